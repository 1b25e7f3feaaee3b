// The loader's audit module: a library loaded under it has its
// relocation-protected segment backed whole, its relocations still right;
// the program and the interaction bench name the module.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The "Anonymous:" kilobytes of the mapping that holds address, from
// /proc/self/smaps; -1 when no mapping holds it.
long anonymousKilobytesAt(const void* address)
{
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long start = 0, end = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> start >> dash >> end && dash == '-') {
            inside = start <= at && at < end;
            continue;
        }
        long kilobytes = 0;
        if (inside && std::sscanf(line.c_str(), "Anonymous: %ld kB", &kilobytes) == 1)
            return kilobytes;
    }
    return -1;
}

// The DT_AUDIT string of an executable's dynamic section; empty if none.
std::string auditNamedBy(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < sizeof(Elf64_Ehdr))
        return {};
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof header);
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (header.e_shoff + sections.size() * sizeof(Elf64_Shdr) > bytes.size())
        return {};
    std::memcpy(sections.data(), bytes.data() + header.e_shoff, sections.size() * sizeof(Elf64_Shdr));
    for (const Elf64_Shdr& section : sections) {
        if (section.sh_type != SHT_DYNAMIC || section.sh_link >= sections.size())
            continue;
        const Elf64_Shdr& strings = sections[section.sh_link];
        for (std::size_t k = 0; (k + 1) * sizeof(Elf64_Dyn) <= section.sh_size; ++k) {
            Elf64_Dyn entry;
            std::memcpy(&entry, bytes.data() + section.sh_offset + k * sizeof entry, sizeof entry);
            if (entry.d_tag == DT_AUDIT && strings.sh_offset + entry.d_un.d_val < bytes.size())
                return std::string(bytes.data() + strings.sh_offset + entry.d_un.d_val);
        }
    }
    return {};
}

// Whether this kernel backs pages on request (the module's one call).
bool kernelBacksPagesOnRequest()
{
    void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED)
        return false;
    const bool backed = madvise(page, 4096, MADV_POPULATE_WRITE) == 0;
    munmap(page, 4096);
    return backed;
}

} // namespace

TEST(RelocationAudit, BacksTheProtectedSegmentWholeAndKeepsItsRelocations)
{
    if (!kernelBacksPagesOnRequest())
        GTEST_SKIP() << "This kernel does not back pages on request; the loader relocates as without the module.";
    void* library = dlopen(TOVIK_RELOCATION_FIXTURE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto* block = static_cast<const unsigned char*>(dlsym(library, "tovikFixtureBlock"));
    const auto* table = static_cast<const int* const*>(dlsym(library, "tovikFixtureTable"));
    const auto* first = static_cast<const int*>(dlsym(library, "tovikFixtureFirst"));
    const auto* second = static_cast<const int*>(dlsym(library, "tovikFixtureSecond"));
    ASSERT_TRUE(block && table && first && second);

    // Before anything reads the block: every page of it is a private copy
    // (anonymous), which only a write or the module's backing makes.
    EXPECT_GE(anonymousKilobytesAt(block), 256);

    // The relocations and the file's contents are as without the module.
    EXPECT_EQ(table[0], first);
    EXPECT_EQ(table[1], second);
    EXPECT_EQ(*table[0], 11);
    EXPECT_EQ(*table[1], 22);
    EXPECT_EQ(block[0], 7);
    EXPECT_EQ(block[(256 << 10) - 1], 0);
    dlclose(library);
}

TEST(RelocationAudit, TheProgramAndTheBenchNameTheModule)
{
    for (const char* executable : {TOVIK_PROGRAM_FILE, TOVIK_BENCH_FILE}) {
        SCOPED_TRACE(executable);
        EXPECT_EQ(auditNamedBy(executable), TOVIK_RELOCATION_MODULE);
    }
    std::ifstream module(TOVIK_RELOCATION_MODULE);
    EXPECT_TRUE(module.good());
}

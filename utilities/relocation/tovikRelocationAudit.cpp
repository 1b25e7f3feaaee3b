// A module of the dynamic loader's audit interface (rtld-audit(7)), named by
// the program's executable (DT_AUDIT): the loader loads it before anything
// else and calls la_objopen for each library it maps, before it relocates it.
//
// The relocations write every page of a library's relocation-protected data
// (its GNU_RELRO segment: vtables, the global offset table) once, and each
// first write is a copy-on-write fault. The OpenGL driver's compiler library
// alone has some 8 MB of it, about two thousand faults when the first GL
// context is made, and on a virtual machine each fault is a trip out of the
// guest. Here the kernel backs the whole segment in one call instead
// (MADV_POPULATE_WRITE): the same private copies of the same file pages, made
// before the loader writes them. Nothing else of the library is touched.
//
// The module runs before the C library is set up, in a namespace of its own,
// so it links nothing (no C library, no C++ runtime) and makes its two
// system calls itself. Kernels without the call refuse it, and the loader then
// relocates as it would without the module.
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/syscall.h>

#include <cstddef>
#include <cstdint>

namespace {

constexpr std::uintptr_t kPage = 4096;
// Segments smaller than this take a few faults; the call is not worth it.
constexpr std::uintptr_t kLeastSegment = 64 << 10;

#if defined(__x86_64__) && defined(MADV_POPULATE_WRITE)
long systemCall(long number, long first, long second, long third)
{
    long result;
    asm volatile("syscall" : "=a"(result) : "a"(number), "D"(first), "S"(second), "d"(third) : "rcx", "r11", "memory");
    return result;
}

// Whether [start, start + bytes) is mapped: mincore refuses unmapped ranges
// without touching them.
bool isMapped(std::uintptr_t start, std::uintptr_t bytes)
{
    const std::uintptr_t first = start & ~(kPage - 1);
    const std::uintptr_t end = (start + bytes + kPage - 1) & ~(kPage - 1);
    unsigned char residency[16];
    if (end - first > sizeof residency * kPage)
        return false;
    return systemCall(SYS_mincore, static_cast<long>(first), static_cast<long>(end - first),
                      reinterpret_cast<long>(residency))
        == 0;
}

void backRelocatedPages(std::uintptr_t base)
{
    // A library's first segment maps its file from offset 0, headers
    // included; a library laid out otherwise is left alone.
    if (!isMapped(base, sizeof(ElfW(Ehdr))))
        return;
    const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(base);
    const unsigned char* id = header->e_ident;
    if (id[EI_MAG0] != ELFMAG0 || id[EI_MAG1] != ELFMAG1 || id[EI_MAG2] != ELFMAG2 || id[EI_MAG3] != ELFMAG3
        || header->e_phentsize != sizeof(ElfW(Phdr)) || header->e_phnum == 0)
        return;
    const std::uintptr_t table = base + header->e_phoff;
    if (!isMapped(table, std::uintptr_t(header->e_phnum) * sizeof(ElfW(Phdr))))
        return;
    const auto* segments = reinterpret_cast<const ElfW(Phdr)*>(table);
    for (unsigned i = 0; i < header->e_phnum; ++i) {
        if (segments[i].p_type != PT_GNU_RELRO || segments[i].p_memsz < kLeastSegment)
            continue;
        // Mapped writable until the loader has relocated it. Its last page
        // may hold the start of the library's writable data: backing it
        // changes nothing there either.
        const std::uintptr_t start = (base + segments[i].p_vaddr) & ~(kPage - 1);
        const std::uintptr_t end = (base + segments[i].p_vaddr + segments[i].p_memsz + kPage - 1) & ~(kPage - 1);
        systemCall(SYS_madvise, static_cast<long>(start), static_cast<long>(end - start), MADV_POPULATE_WRITE);
    }
}
#else
void backRelocatedPages(std::uintptr_t) { }
#endif

} // namespace

extern "C" {

__attribute__((visibility("default"))) unsigned int la_version(unsigned int)
{
    return LAV_CURRENT;
}

// Returns no binding flags: the loader calls the module for nothing else.
__attribute__((visibility("default"))) unsigned int la_objopen(struct link_map* map, Lmid_t namespaceId,
                                                               std::uintptr_t*)
{
    // The program's own namespace only; the program itself has no name here
    // and is relocated already.
    if (namespaceId == LM_ID_BASE && map != nullptr && map->l_addr != 0 && map->l_name != nullptr
        && map->l_name[0] != '\0')
        backRelocatedPages(static_cast<std::uintptr_t>(map->l_addr));
    return 0;
}
}

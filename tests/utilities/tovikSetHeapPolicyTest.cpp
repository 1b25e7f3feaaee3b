#include "tovikAdviseHugePages.h"
#include "tovikSetHeapPolicy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#if __has_include(<malloc.h>) && __has_include(<unistd.h>)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

// Blocks of 512 KB (a file of an import) and 8 MB (a render target of a
// view) lie between the C library's default thresholds (its own mapping
// from 128 KB, the heap top handed back above 128 KB) and the program's
// (32 MB, 64 MB): under the policy they come from the heap, freeing one
// keeps the heap's top where it was, and the next block of the same size
// takes the same memory.
TEST(HeapPolicy, KeepsFreedMemoryOfAnImportWithTheProcess)
{
#if !defined(__GLIBC__)
    GTEST_SKIP() << "the heap policy applies to the GNU C library's allocator only";
#else
    if (!tovikHeapPolicyApplies())
        GTEST_SKIP() << "the heap policy applies to the GNU C library's allocator only";
    tovikSetHeapPolicy();
    for (const std::size_t size : {std::size_t(512) << 10, std::size_t(8) << 20}) {
        char* block = static_cast<char*>(std::malloc(size));
        ASSERT_NE(block, nullptr);
        std::memset(block, 1, size);
        char* top = static_cast<char*>(sbrk(0));
        EXPECT_LT(block, top) << size << ": the block was given its own mapping";
        std::free(block);
        EXPECT_EQ(static_cast<char*>(sbrk(0)), top) << size << ": the heap's top went back to the kernel";
        char* again = static_cast<char*>(std::malloc(size));
        EXPECT_EQ(again, block) << size << ": the freed memory was not taken again";
        std::free(again);
    }
#endif
}

// The policy is in force before the libraries' constructors build their
// tables: the heap those start with is backed by huge pages.
TEST(HeapPolicy, BacksTheFirstHeapBlockWithHugePagesFromTheStart)
{
#if !defined(__GLIBC__) || !defined(__linux__)
    GTEST_SKIP() << "the heap policy applies to the GNU C library's allocator only";
#else
    if (!tovikHeapPolicyApplies())
        GTEST_SKIP() << "the heap policy applies to the GNU C library's allocator only";
    if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage"))
        GTEST_SKIP() << "the kernel has no transparent huge pages";
    std::ifstream maps("/proc/self/smaps");
    ASSERT_TRUE(maps.is_open());
    bool inHeap = false;
    bool advised = false;
    for (std::string line; std::getline(maps, line);) {
        // A mapping's first line starts with its address range.
        const std::string first = line.substr(0, line.find(' '));
        if (first.find('-') != std::string::npos && first.find_first_not_of("0123456789abcdef-") == std::string::npos)
            inHeap = line.find("[heap]") != std::string::npos;
        else if (inHeap && line.rfind("VmFlags:", 0) == 0 && line.find(" hg") != std::string::npos)
            advised = true;
    }
    EXPECT_TRUE(advised) << "no part of the heap is advised for huge pages";
#endif
}

#if defined(__linux__)
namespace {
// The resident share of the [heap] mapping, in kB, from /proc/self/smaps.
long heapResidentKb()
{
    std::ifstream maps("/proc/self/smaps");
    bool inHeap = false;
    long rss = 0;
    for (std::string line; std::getline(maps, line);) {
        const std::string first = line.substr(0, line.find(' '));
        if (first.find('-') != std::string::npos && first.find_first_not_of("0123456789abcdef-") == std::string::npos)
            inHeap = line.find("[heap]") != std::string::npos;
        else if (inHeap && line.rfind("Rss:", 0) == 0)
            rss += std::atol(line.c_str() + 4);
    }
    return rss;
}
} // namespace

// A block whose pages are touched while another thread writes into it: every
// byte the writer wrote keeps its value, the bytes nobody wrote stay zero,
// and every page of the range, its partial first and last pages included,
// is backed afterwards.
TEST(TouchPages, BacksEveryPageAndKeepsWhatAnotherThreadWrites)
{
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t pages = 4096 + 3;
    void* mapping = mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    auto* const bytes = static_cast<unsigned char*>(mapping);
    // The range starts and ends inside a page.
    const std::size_t begin = page / 2 + 17;
    const std::size_t end = pages * page - page / 3;
    auto valueAt = [&](std::size_t i) { return static_cast<unsigned char>(1 + (i / page) % 251); };
    std::thread writer([&] {
        // The byte the toucher uses (the first of each page) and one beside it.
        for (std::size_t p = 0; p < pages; ++p)
            if (p % 3 != 2) {
                bytes[p * page] = valueAt(p * page);
                bytes[p * page + 1] = valueAt(p * page);
            }
    });
    tovikTouchPages(bytes + begin, end - begin);
    writer.join();
    std::vector<unsigned char> resident(pages);
    ASSERT_EQ(mincore(mapping, pages * page, resident.data()), 0);
    std::size_t notBacked = 0;
    for (std::size_t p = 0; p < pages; ++p) {
        notBacked += (resident[p] & 1) == 0;
        const unsigned char expected = p % 3 != 2 ? valueAt(p * page) : 0;
        ASSERT_EQ(bytes[p * page], expected) << "page " << p;
        ASSERT_EQ(bytes[p * page + 1], expected) << "page " << p;
        ASSERT_EQ(bytes[p * page + 2], 0) << "page " << p;
    }
    EXPECT_EQ(notBacked, 0u);
    munmap(mapping, pages * page);
}

// The program's first heap block is backed by a thread started with the
// policy: it becomes resident without the program touching it. While the
// thread runs the heap is not trimmed; once it has ended the usual
// threshold holds again: some 300 MB freed at the heap's top go back.
TEST(HeapPolicy, BacksTheFirstHeapBlockOnAThreadOfItsOwn)
{
    if (!tovikHeapPolicyApplies())
        GTEST_SKIP() << "the heap policy applies to the GNU C library's allocator only";
    // The policy is in force from the program's load (this test's program
    // calls tovikSetHeapPolicy), and this test does not set it again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (tovikHeapBeingBacked() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(tovikHeapBeingBacked());
    // 128 MB, less what the kernel may hold back at the block's ends.
    EXPECT_GE(heapResidentKb(), 120 << 10);

    // Blocks under the policy's own-mapping size, so that they come from
    // the heap.
    std::vector<void*> blocks;
    char* const before = static_cast<char*>(sbrk(0));
    for (int i = 0; i < 30; ++i)
        blocks.push_back(std::malloc(std::size_t(13) << 20));
    char* const grown = static_cast<char*>(sbrk(0));
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        std::free(*it);
    char* const after = static_cast<char*>(sbrk(0));
    ASSERT_GT(grown - before, std::ptrdiff_t(250) << 20) << "the blocks did not come from the heap";
    EXPECT_LT(after, grown) << "the heap kept its top: it is still not trimmed";
}
#endif

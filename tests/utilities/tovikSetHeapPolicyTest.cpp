#include "tovikSetHeapPolicy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#if __has_include(<malloc.h>) && __has_include(<unistd.h>)
#include <malloc.h>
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

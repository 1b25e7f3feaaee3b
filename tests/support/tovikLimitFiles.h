#ifndef TOVIKLIMITFILES_H
#define TOVIKLIMITFILES_H

// A folder laid out as the root of a Linux file system as far as the
// memory figures go (proc/self/cgroup, proc/meminfo and one cgroup v2 group
// under sys/fs/cgroup), for tovikStudyMemory::setSystemRoot: the process
// then seems to lie in a group of that limit and usage, on a machine with
// that much available. Restores the system's own root when it goes.

#include "tovikStudyMemory.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

struct tovikLimitFiles {
    std::string root;

    tovikLimitFiles(const std::string& name, std::uint64_t limit, std::uint64_t usage, std::uint64_t available)
    {
        namespace fs = std::filesystem;
        const fs::path top = fs::path(TOVIK_TEST_OUTPUT_DIR) / ("limit_files_" + name);
        std::error_code ignored;
        fs::remove_all(top, ignored);
        fs::create_directories(top / "proc/self");
        fs::create_directories(top / "sys/fs/cgroup/test.scope");
        std::ofstream(top / "proc/self/cgroup") << "0::/test.scope\n";
        std::ofstream(top / "proc/meminfo") << "MemTotal: 33554432 kB\nMemAvailable: " << available / 1024 << " kB\n";
        std::ofstream(top / "sys/fs/cgroup/test.scope/memory.max") << limit << "\n";
        std::ofstream(top / "sys/fs/cgroup/test.scope/memory.current") << usage << "\n";
        root = top.generic_string();
    }
    // The room an open may take is then limit - usage (when below the
    // machine's figure).
    void use() const { tovikStudyMemory::setSystemRoot(root); }
    ~tovikLimitFiles() { tovikStudyMemory::setSystemRoot("/"); }
};

#endif

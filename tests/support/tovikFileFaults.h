#ifndef TOVIKFILEFAULTS_H
#define TOVIKFILEFAULTS_H

// Test helpers for writers and readers of files that every system has:
// whole files read and written under UTF-8 names, fresh folders, the names
// a save left beside its file. The faults only POSIX can make (a read-only
// folder, a size limit, a full disk, a comma locale built on the spot, pipes
// and links) are in tovikPosixFileFaults.h. Header only; std alone.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>

namespace tovikFileFaults {

// The limit on a refusal that must come at once (a named pipe, a device): a
// call that waited for a writer would wait for ever, so a limit far above
// what a busy machine may add tells the two apart without depending on it.
constexpr std::chrono::seconds kAtOnce{30};

// A UTF-8 path as the system's own (wide names on Windows).
inline std::filesystem::path nativePath(const std::string& path)
{
    return std::filesystem::u8path(path);
}

inline std::string readWhole(const std::string& path)
{
    std::ifstream in(nativePath(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeWhole(const std::string& path, const std::string& text)
{
    std::ofstream(nativePath(path), std::ios::binary | std::ios::trunc) << text;
}

inline bool exists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(nativePath(path), error));
}

// A fresh, empty folder of that name under the test output folder, as a
// UTF-8 path with '/' between its parts.
inline std::string freshFolder(const std::string& name)
{
    const std::filesystem::path dir = nativePath(TOVIK_TEST_OUTPUT_DIR) / nativePath(name);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    std::filesystem::create_directories(dir);
    return dir.generic_u8string();
}

// The names in folder other than those kept, in order, each followed by a
// blank ("" when there are none).
inline std::string namesBeside(const std::string& folder, const std::set<std::string>& kept)
{
    std::set<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(nativePath(folder), error), end; !error && entry != end;
         entry.increment(error))
        names.insert(entry->path().filename().u8string());
    std::string out;
    for (const std::string& name : names)
        if (!kept.count(name))
            out += name + " ";
    return out;
}

} // namespace tovikFileFaults

#endif

#ifndef TOVIKPLATFORM_H
#define TOVIKPLATFORM_H

// The few calls of the operating system that differ between the platforms
// the program builds for, behind one interface: what a path names, files
// opened, written, synced and put in place by handle, the process's id and
// its neighbours' lives, environment variables, the processor clock and the
// advice given about memory pages. tovikPlatformPosix.cpp holds the POSIX
// side (Linux), tovikPlatformWin32.cpp the Win32 side (Windows x86-64); the
// build compiles one of them. Every other file of the program calls this
// interface, or the portable call of the standard library or Qt, and never
// the system itself.
//
// Paths are UTF-8 strings with '/' (or, on Windows, '\') between their
// parts, of any length the file system takes (the Win32 side gives a long
// one to the system with the "\\?\" prefix). Failures are given as errno
// values (ENOENT, EACCES, EEXIST, ENOSPC, EROFS, EINVAL, ENAMETOOLONG, EIO,
// ...) on both sides, so that callers tell causes apart and word them with
// std::strerror; the Win32 side translates the system's codes into these (a
// name the file system refuses is EINVAL, not EIO). A path that is no valid
// UTF-8 is refused with EILSEQ where the system names files in Unicode
// (Windows); POSIX names are bytes and are taken as they are. No call
// throws. Any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovikPlatform {

// ---- What a path names ----------------------------------------------------

enum class FileKind {
    Missing, // nothing of that name
    Regular,
    Folder,
    Link, // a symbolic link or, on Windows, a junction (only when links are not followed)
    Pipe, // a named pipe (FIFO)
    Socket,
    Device, // a character or block device (/dev/zero, NUL, COM1)
    Other
};

struct FileStatus {
    FileKind kind = FileKind::Missing;
    // Regular files only: the size in bytes and the time of the last
    // change in seconds since 1970-01-01 UTC.
    std::uint64_t size = 0;
    double modifiedSeconds = 0;
    // The permission bits (POSIX mode & 07777; on Windows 0666, or 0444 for
    // a read-only file).
    unsigned permissions = 0;
    // Whether this process may write the file: it has a write permission
    // bit and the effective user is let write it (for root, who may write
    // anything, the bits alone decide).
    bool writable = false;
};

// What path names, the end of its links followed, or the link itself when
// followLinks is false. False with error set when the system cannot tell;
// a path that does not exist gives true and FileKind::Missing, and so does
// a link that leads nowhere when links are followed. On Windows only a
// reparse point that stands for another name (a symbolic link, a junction)
// is a link; the other reparse points (a cloud file's placeholder, a
// deduplicated file) are the file or folder they hold.
bool fileStatus(const std::string& path, bool followLinks, FileStatus& status, int& error);

// What kind names, for a sentence: "a regular file", "a folder", "a
// symbolic link", "a named pipe (FIFO)", "a socket", "a device", "not a file
// of any known kind", "nothing".
std::string describe(FileKind kind);

// The text of the link (where it leads, as written in it, relative to the
// link's folder unless absolute), whether or not anything lies there. Empty
// with error set when link is not a link (EINVAL) or cannot be read.
std::string readLink(const std::string& link, int& error);

// Makes a symbolic link at link whose text is text (relative to the link's
// folder unless absolute). Windows lets a process make one only in
// developer mode or with the privilege to (error EACCES otherwise).
bool makeLink(const std::string& text, const std::string& link, int& error);

// Whether a new file can be made in folder by this process.
bool folderWritable(const std::string& folder);

// ---- Files by handle ------------------------------------------------------

// An open file: a descriptor on POSIX, a HANDLE on Windows.
using FileHandle = std::intptr_t;
constexpr FileHandle kNoFile = -1;

// Opens path for reading and keeps it only when the opened file is a
// regular file: the open never waits (a FIFO without a writer, a device),
// and the kind is judged on what was opened, so a file swapped for a pipe
// after a look at its name is caught. kNoFile when refused, with kind set to
// what the path is (FileKind::Regular when the open itself failed, error
// then saying why; kind Missing and error ENOENT when there is nothing).
FileHandle openRegularFileForReading(const std::string& path, FileKind& kind, int& error);

// Creates path for writing, only when nothing of that name exists (error
// EEXIST then), with the permission bits given (less the process's umask;
// Windows: a read-only file when no write bit is given).
FileHandle createNewFile(const std::string& path, unsigned permissions, int& error);

// Up to count bytes at offset; fewer only at the end of the file, -1 (with
// error) on a failure.
long long readAt(FileHandle file, void* target, std::size_t count, std::uint64_t offset, int& error);
// All count bytes at the file's current end; false (with error) when the
// system takes fewer (a full disk: ENOSPC).
bool writeAll(FileHandle file, const void* bytes, std::size_t count, int& error);
// What was written reaches the disk before the call returns.
bool syncToDisk(FileHandle file, int& error);
// Gives the file the permission bits (POSIX; Windows keeps the read-only
// attribute off, as a file it writes is writable).
bool setPermissions(FileHandle file, unsigned permissions, int& error);
// The size of an open regular file in bytes.
std::uint64_t fileSize(FileHandle file);
// Closes the file; the handle is gone even when this reports a failure
// (a write the system had held back and could not make).
bool closeFile(FileHandle file, int& error);

// Puts the closed file replacement in the place of target in one step,
// replacing an earlier target: a reader sees the earlier file whole or the
// new one whole. Both lie in one folder. POSIX rename; Win32 ReplaceFileW
// over an earlier file (which keeps its identity, attributes and access
// list), MoveFileExW otherwise. A failure that passes (another program
// holds the target for a moment: a sharing violation, a denied access,
// EBUSY) is tried again for about a second.
//
// After a failure the earlier file is whole under target's name and
// replacement is untouched, but for one case on Windows: when the system
// moved the earlier file aside and then could put neither file under
// target's name, the earlier file is left as backupName(replacement) and
// the new one as replacement, and target names nothing.
bool replaceFile(const std::string& replacement, const std::string& target, int& error);
// The name the earlier file passes through while replaceFile swaps it on
// Windows: replacement + ".old" (removed once the swap is made).
std::string backupName(const std::string& replacement);
// Removes a file (not a folder).
bool removeFile(const std::string& path, int& error);
// Makes a folder (error EEXIST when something of that name exists), or
// removes an empty one.
bool createFolder(const std::string& path, int& error);
bool removeFolder(const std::string& path, int& error);

// ---- Processes -------------------------------------------------------------

long processId();
// True only when the system says that no process of that id runs now.
bool processEnded(long id);
// When the running process of that id started, in seconds since 1970-01-01
// UTC (to a second or so); -1 when it cannot be told.
double processStartSeconds(long id);

// ---- Environment and clock ------------------------------------------------

// The variable's value; nothing when it is not set.
std::optional<std::string> environmentVariable(const std::string& name);

// Processor time used by every thread of this process so far, in seconds.
double processorSeconds();

// ---- Memory pages ---------------------------------------------------------

// The size of a page of the address space in bytes.
std::size_t pageSize();
// Asks that the whole pages from start for bytes bytes be backed with huge
// pages once written (Linux transparent huge pages; nothing elsewhere).
// Advice only: contents are not touched, refusals are ignored.
void adviseHugePages(void* start, std::size_t bytes);

// Bytes the C library's allocator has handed out and not had back (glibc's
// count of its arenas and of the blocks it mapped on their own); nothing
// where the allocator tells no count, or a sanitizer's allocator stands in
// for it.
std::optional<long long> heldHeapBytes();

// Whether a block of bytes of address space can be had now: it is reserved
// without access (mmap with PROT_NONE, VirtualAlloc with MEM_RESERVE) and
// let go at once, no page of it touched or committed.
bool canReserveAddressSpace(std::size_t bytes);

// ---- Memory left to the process ------------------------------------------

// What the system says of the memory this process may still take, in bytes.
// A figure is empty where the system does not tell it or sets no bound.
struct MemoryRoom {
    // The memory limit of the control group the process lies in, or of a
    // group above it, whichever leaves the least room: that limit less what
    // its group uses now (less the file cache the kernel drops before it
    // ends a process), and the limit itself. Linux cgroup v2 (memory.max,
    // memory.current, inactive_file of memory.stat) or v1
    // (memory.limit_in_bytes, memory.usage_in_bytes, total_inactive_file),
    // whichever holds the memory controller; "max" and v1's largest number
    // are no limit.
    std::optional<std::uint64_t> limitRoom;
    std::optional<std::uint64_t> limit;
    // What the machine can still give without swapping: MemAvailable of
    // /proc/meminfo.
    std::optional<std::uint64_t> machineAvailable;
};

// The figures as the system's files under root give them: "/" for this
// system; a test gives a folder with proc/self/cgroup, proc/meminfo and
// sys/fs/cgroup/... of its own. Linux only: a process beyond its limit is
// ended by the kernel, its allocation never fails. The Win32 side gives no
// figure: there an allocation beyond what the system can commit fails, and
// the program reports that failure itself.
MemoryRoom memoryRoom(const std::string& root);
// Whether memoryRoom reads the system's figures at all: true on Linux,
// false on Windows.
bool tellsMemoryRoom();

// ---- Faults made by tests ------------------------------------------------

// A failure a test makes one of replaceFile's system calls meet, in place
// of the call (the program's path is the same code, the system's answer is
// made up): the calls that move a name (ReplaceFileW and MoveFileExW on
// Windows, rename on POSIX) each take the next fault of the list while it
// lasts.
enum class InjectedFault {
    None, // the call is made
    Busy, // another program holds the file for a moment (a sharing violation; EBUSY)
    Denied, // access is denied (EACCES)
    Failed, // a failure that lasts (EIO)
    // ReplaceFileW only (elsewhere as Failed): the replacement could not be
    // moved and both files keep their names.
    KeptApart,
    // ReplaceFileW only (elsewhere as Failed): the earlier file was moved to
    // the backup name and the replacement was not moved.
    MovedAside,
};
// Replaces the list of faults to come; an empty list ends the injection.
void injectFaults(const std::vector<InjectedFault>& faults);
// The next fault of the list (None when it is empty), taken off it.
InjectedFault takeInjectedFault();

} // namespace tovikPlatform

#endif

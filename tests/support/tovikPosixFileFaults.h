#ifndef TOVIKPOSIXFILEFAULTS_H
#define TOVIKPOSIXFILEFAULTS_H

// Test helpers for writers and readers of files that make their faults with
// POSIX calls: a locale whose decimal separator is a comma (built with
// localedef where the machine has none), a folder the process cannot write
// into, a limit on the size of the files the process writes (a write that
// fails in the middle), a full file system, an ended process and the save
// rule's links and pipes. Each fault is a scope guard that restores the
// process's state. Header only; std and POSIX.

#include "tovikFileFaults.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <locale>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tovikFileFaults {

// Makes a comma locale the global C and C++ locale for the scope. Takes a
// German or French locale the machine has; on a machine with none, builds a
// small one (the POSIX locale with a decimal comma) with localedef under
// outputDir and points LOCPATH at it. active() is false when neither worked.
class CommaLocale {
public:
    explicit CommaLocale(const std::string& outputDir)
    {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"})
            if (use(name))
                return;
        const std::string root = outputDir + "/comma-locale";
        const std::string name = "tovik_comma";
        struct stat s;
        if (::stat((root + "/" + name + "/LC_NUMERIC").c_str(), &s) != 0) {
            // Built in a folder of its own, then moved into place in one
            // rename, so that test processes running side by side never read
            // a half-built locale.
            const std::string work = root + ".build-" + std::to_string(::getpid());
            const std::string source = work + "/comma.src";
            ::mkdir(outputDir.c_str(), 0777);
            ::mkdir(work.c_str(), 0777);
            ::mkdir((work + "/locales").c_str(), 0777);
            writeWhole(source,
                       "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
                       "LC_COLLATE\ncopy \"POSIX\"\nEND LC_COLLATE\n"
                       "LC_MONETARY\ncopy \"POSIX\"\nEND LC_MONETARY\n"
                       "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n"
                       "LC_TIME\ncopy \"POSIX\"\nEND LC_TIME\n"
                       "LC_MESSAGES\ncopy \"POSIX\"\nEND LC_MESSAGES\n");
            // localedef warns (exit 1) about the categories left out.
            const std::string command
                = "localedef -c -i " + source + " -f ANSI_X3.4-1968 " + work + "/locales/" + name + " >/dev/null 2>&1";
            const int status = std::system(command.c_str());
            (void)status;
            if (std::rename((work + "/locales").c_str(), root.c_str()) != 0)
                std::system(("rm -rf " + work + "/locales").c_str());
            std::remove(source.c_str());
            ::rmdir(work.c_str());
        }
        ::setenv("LOCPATH", root.c_str(), 1);
        use(name.c_str());
    }
    ~CommaLocale()
    {
        std::setlocale(LC_ALL, "C");
        std::locale::global(std::locale::classic());
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool active() const { return m_active; }
    const std::string& name() const { return m_name; }

private:
    bool use(const char* name)
    {
        if (!std::setlocale(LC_ALL, name))
            return false;
        char text[16];
        std::snprintf(text, sizeof text, "%g", 1.5);
        if (std::string(text) != "1,5") {
            std::setlocale(LC_ALL, "C");
            return false;
        }
        try {
            std::locale::global(std::locale(name));
        } catch (const std::exception&) {
            std::setlocale(LC_ALL, "C");
            return false;
        }
        std::setlocale(LC_ALL, name); // std::locale::global set it too; keep it whole
        m_name = name;
        m_active = true;
        return true;
    }

    std::string m_name;
    bool m_active = false;
};

// A folder holding one file, then made read-only for the scope. Root passes
// over permission bits, so a process running as root also takes the
// effective user "nobody" for the scope (its real and saved user stay root,
// which brings it back).
class ReadOnlyFolder {
public:
    ReadOnlyFolder(const std::string& folder, const std::string& fileName, const std::string& earlierText)
        : m_folder(folder), m_file(folder + "/" + fileName)
    {
        ::mkdir(folder.c_str(), 0777);
        ::chmod(folder.c_str(), 0777);
        writeWhole(m_file, earlierText);
        ::chmod(m_file.c_str(), 0644);
        ::chmod(folder.c_str(), 0555);
        if (::geteuid() == 0)
            m_droppedRoot = ::seteuid(65534) == 0;
    }
    ~ReadOnlyFolder()
    {
        if (m_droppedRoot)
            (void)::seteuid(0);
        ::chmod(m_folder.c_str(), 0777);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    const std::string& file() const { return m_file; }
    // Names in the folder other than the earlier file (a temporary left
    // behind). Call after the guard is gone or as root.
    static std::string strayNames(const std::string& folder, const std::string& fileName)
    {
        std::string names;
        const std::string command = "ls -A '" + folder + "'";
        if (FILE* p = ::popen(command.c_str(), "r")) {
            char line[512];
            while (std::fgets(line, sizeof line, p)) {
                std::string name(line);
                if (!name.empty() && name.back() == '\n')
                    name.pop_back();
                if (name != fileName)
                    names += name + " ";
            }
            ::pclose(p);
        }
        return names;
    }

private:
    std::string m_folder;
    std::string m_file;
    bool m_droppedRoot = false;
};

// Every file the process writes stops growing at maxBytes for the scope: a
// write past it fails (EFBIG) as it would on a full disk, in the middle of
// the file. The signal the kernel sends with it is ignored for the scope.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t maxBytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        struct rlimit limit = m_old;
        limit.rlim_cur = maxBytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit m_old;
    void (*m_oldHandler)(int);
};

// A folder on a small file system of its own (a tmpfs of 256 KiB) that is
// full but for about `room` bytes, holding one earlier file: a write there
// fails with "No space left on device", as on a full disk. Mounting needs a
// mount namespace of the process's own, taken first (as root, or in a user
// namespace where the kernel allows one), so nobody outside the process
// sees the mount and it goes with the process at the latest. active() is
// false where the machine allows neither; the caller then falls back on
// FileSizeLimit.
class FullFolder {
public:
    FullFolder(const std::string& folder, const std::string& fileName, const std::string& earlierText, long room = 0)
        : m_folder(folder), m_file(folder + "/" + fileName)
    {
        ::mkdir(folder.c_str(), 0777);
        if (!ownMountNamespace())
            return;
        if (::mount("tovik-full", folder.c_str(), "tmpfs", 0, "size=256k,mode=0777") != 0)
            return;
        m_mounted = true;
        writeWhole(m_file, earlierText);
        // Filled page by page to the last byte, then given back its room.
        const std::string filler = folder + "/.filler";
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return;
        const std::string page(4096, 'f');
        off_t size = 0;
        for (;;) {
            const ssize_t n = ::write(fd, page.data(), page.size());
            if (n <= 0)
                break;
            size += n;
        }
        m_active = errno == ENOSPC && ::ftruncate(fd, size > room ? size - room : 0) == 0;
        ::close(fd);
    }
    ~FullFolder()
    {
        if (m_mounted)
            ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    FullFolder(const FullFolder&) = delete;
    FullFolder& operator=(const FullFolder&) = delete;

    bool active() const { return m_active; }
    const std::string& file() const { return m_file; }
    // Names in the folder other than the earlier file and the filler.
    std::string strayNames() const
    {
        std::string names;
        for (const std::string& name : split(ReadOnlyFolder::strayNames(m_folder, "")))
            if (name != ".filler" && m_file != m_folder + "/" + name)
                names += name + " ";
        return names;
    }

private:
    static bool ownMountNamespace()
    {
        static const bool own = [] {
            if (::unshare(CLONE_NEWNS) != 0) {
                // Not root: a user namespace maps this user to root in it.
                const uid_t uid = ::geteuid();
                const gid_t gid = ::getegid();
                if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                    return false;
                writeWhole("/proc/self/setgroups", "deny");
                writeWhole("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
                writeWhole("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
            }
            // Mounts made here never reach the namespace it came from.
            return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        }();
        return own;
    }
    static std::vector<std::string> split(const std::string& names)
    {
        std::vector<std::string> out;
        std::istringstream in(names);
        for (std::string name; in >> name;)
            out.push_back(name);
        return out;
    }

    std::string m_folder;
    std::string m_file;
    bool m_mounted = false;
    bool m_active = false;
};

// The id of a process that has ended: a child that exits at once, waited for.
inline pid_t endedProcessId()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    (void)::waitpid(child, &status, 0);
    return child;
}

// The rule every writer of the program follows, checked on one writer in a
// fresh folder dir: write(path) saves to path and returns the reason of a
// refusal, empty when it saved. A write-protected file (mode 0444, refused
// even as root) is refused with "is write-protected" and left as it was; a
// symbolic link is written through to the file it leads to (in another
// folder), and stays a link; a link to a protected file is refused like the
// file; a loop of links is refused; a named pipe, and a link to one, is
// refused at once (kAtOnce) as "a named pipe (FIFO), not a regular file" and
// stays a pipe; the temporary file a save killed before its rename left
// ("<name>.tmp-<pid>-<n>", its process ended) is removed by the next save of
// that file, which is whole (byte for byte what a save to a fresh name
// writes), and the one of another file is left as it was; no temporary file
// is left in either folder. write must write the same bytes each time.
// Returns what broke the rule, empty when nothing did.
inline std::string checkSaveRule(const std::string& dir, const std::string& suffix,
                                 const std::function<std::string(const std::string&)>& write)
{
    std::string faults;
    const std::string earlier = "earlier content\n";
    const std::string other = dir + "/elsewhere";
    ::mkdir(dir.c_str(), 0777);
    ::mkdir(other.c_str(), 0777);
    auto prepare = [&](const std::string& file) {
        ::chmod(file.c_str(), 0644);
        writeWhole(file, earlier);
    };
    auto link = [&](const std::string& target, const std::string& name) {
        ::unlink((dir + "/" + name).c_str());
        (void)::symlink(target.c_str(), (dir + "/" + name).c_str());
    };
    auto mode = [](const std::string& file) {
        struct stat st;
        return ::stat(file.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    };

    const std::string protectedFile = dir + "/protected" + suffix;
    prepare(protectedFile);
    ::chmod(protectedFile.c_str(), 0444);
    const std::string refusal = write(protectedFile);
    if (refusal.find("is write-protected") == std::string::npos)
        faults += "a protected file was not refused as such (\"" + refusal + "\"); ";
    if (readWhole(protectedFile) != earlier || mode(protectedFile) != 0444)
        faults += "the protected file was replaced; ";

    const std::string real = other + "/real" + suffix;
    prepare(real);
    link("elsewhere/real" + suffix, "link" + suffix);
    const std::string linked = write(dir + "/link" + suffix);
    struct stat st;
    if (!linked.empty())
        faults += "a save through a link was refused (\"" + linked + "\"); ";
    if (::lstat((dir + "/link" + suffix).c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        faults += "the link was replaced by a file; ";
    const std::string content = readWhole(real);
    if (content == earlier || content.empty())
        faults += "the file the link leads to did not get the content; ";

    link("protected" + suffix, "to-protected" + suffix);
    if (write(dir + "/to-protected" + suffix).find("is write-protected") == std::string::npos)
        faults += "a link to a protected file was not refused as such; ";
    if (readWhole(protectedFile) != earlier)
        faults += "the protected file was replaced through a link; ";

    link("loop-b" + suffix, "loop-a" + suffix);
    link("loop-a" + suffix, "loop-b" + suffix);
    if (write(dir + "/loop-a" + suffix).empty())
        faults += "a loop of links was not refused; ";

    const std::string fifo = dir + "/pipe" + suffix;
    ::unlink(fifo.c_str());
    (void)::mkfifo(fifo.c_str(), 0666);
    link("pipe" + suffix, "to-pipe" + suffix);
    for (const std::string& name : {fifo, dir + "/to-pipe" + suffix}) {
        const auto start = std::chrono::steady_clock::now();
        const std::string piped = write(name);
        if (piped.find("is a named pipe (FIFO), not a regular file") == std::string::npos)
            faults += "a named pipe was not refused as such (\"" + piped + "\"); ";
        if (std::chrono::steady_clock::now() - start > kAtOnce)
            faults += "the refusal of a named pipe waited; ";
    }
    if (::lstat(fifo.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode))
        faults += "the named pipe was replaced; ";

    const std::string fresh = dir + "/fresh" + suffix;
    const std::string killed = dir + "/killed" + suffix;
    ::unlink(fresh.c_str());
    prepare(killed);
    const std::string ended = std::to_string(endedProcessId());
    const std::string leftover = killed + ".tmp-" + ended + "-0";
    const std::string othersLeftover = dir + "/other" + suffix + ".tmp-" + ended + "-3";
    const std::string half = "the first half of a save";
    writeWhole(leftover, half);
    writeWhole(othersLeftover, half);
    const std::string freshRefusal = write(fresh);
    const std::string killedRefusal = write(killed);
    if (!freshRefusal.empty() || !killedRefusal.empty())
        faults += "a save was refused (\"" + freshRefusal + killedRefusal + "\"); ";
    if (::lstat(leftover.c_str(), &st) == 0)
        faults += "the temporary file of a killed save outlived the next save; ";
    const std::string saved = readWhole(killed);
    if (saved == earlier || saved != readWhole(fresh))
        faults += "the save after a killed one is not whole; ";
    if (readWhole(othersLeftover) != half)
        faults += "the temporary file of a killed save of another file was touched; ";
    ::unlink(leftover.c_str());
    ::unlink(othersLeftover.c_str());

    const std::string strays = ReadOnlyFolder::strayNames(dir, "elsewhere");
    std::istringstream names(strays);
    for (std::string name; names >> name;)
        if (name != "protected" + suffix && name != "link" + suffix && name != "to-protected" + suffix
            && name != "loop-a" + suffix && name != "loop-b" + suffix && name != "pipe" + suffix
            && name != "to-pipe" + suffix && name != "fresh" + suffix && name != "killed" + suffix)
            faults += "a stray file " + name + " was left; ";
    if (!ReadOnlyFolder::strayNames(other, "real" + suffix).empty())
        faults += "a stray file was left beside the link's file; ";
    return faults;
}

} // namespace tovikFileFaults

#endif

// The Win32 side of tovikPlatform (Windows x86-64). Paths go to the system
// as UTF-16 (the W calls), so that names beyond the code page open.
#include "tovikPlatform.h"

#include "tovikPlatformSide.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <winioctl.h>

namespace tovikPlatform {

namespace {

// UTF-16 of UTF-8 text; false when the text is no valid UTF-8 (the system
// would otherwise name the file with U+FFFD in place of each bad byte, so
// that two different names would give the same file).
bool toWide(const std::string& text, std::wstring& out)
{
    out.clear();
    if (text.empty())
        return true;
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0);
    if (n <= 0)
        return false;
    out.assign(std::size_t(n), L'\0');
    return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), &out[0], n) == n;
}

std::wstring wide(const std::string& text)
{
    std::wstring out;
    if (!toWide(text, out))
        out.clear();
    return out;
}

// Paths from this length on get the "\\?\" form, which the system takes
// beyond MAX_PATH (260) characters; shorter ones keep the usual form, in
// which the system also mends what a user typed (a trailing dot or blank).
constexpr std::size_t kLongPath = 240;
// The longest name of one file or folder, in UTF-16 units.
constexpr std::size_t kLongestName = 255;

bool startsWith(const std::wstring& text, const wchar_t* prefix)
{
    return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

// The "\\?\" form of a long path: whole (the current folder put before a
// relative one, "." and ".." resolved, as the system would) and with the
// UNC form for a share.
std::wstring longForm(const std::wstring& path)
{
    if (path.size() < kLongPath || startsWith(path, L"\\\\?\\") || startsWith(path, L"\\\\.\\"))
        return path;
    std::vector<wchar_t> full(path.size() + MAX_PATH);
    DWORD n = ::GetFullPathNameW(path.c_str(), DWORD(full.size()), full.data(), nullptr);
    if (n >= full.size()) {
        full.resize(n + 1);
        n = ::GetFullPathNameW(path.c_str(), DWORD(full.size()), full.data(), nullptr);
    }
    if (n == 0 || n >= full.size())
        return path; // the system says why when the path is used
    const std::wstring whole(full.data(), n);
    if (startsWith(whole, L"\\\\?\\") || startsWith(whole, L"\\\\.\\"))
        return whole;
    if (startsWith(whole, L"\\\\"))
        return L"\\\\?\\UNC\\" + whole.substr(2);
    return L"\\\\?\\" + whole;
}

// A path for the W calls: UTF-16, '\\' between its parts (ReplaceFileW,
// among others, takes no '/'), long ones in the "\\?\" form. False with
// error EILSEQ for a path that is no valid UTF-8, EINVAL for one that holds
// a zero byte.
bool widePath(const std::string& path, std::wstring& out, int& error)
{
    if (path.find('\0') != std::string::npos) {
        error = EINVAL;
        return false;
    }
    if (!toWide(path, out)) {
        error = EILSEQ;
        return false;
    }
    std::size_t part = 0;
    for (auto& c : out) {
        if (c == L'/')
            c = L'\\';
        part = c == L'\\' ? 0 : part + 1;
        // No file system of Windows takes a longer name in a folder.
        if (part > kLongestName) {
            error = ENAMETOOLONG;
            return false;
        }
    }
    out = longForm(out);
    return true;
}

std::string narrow(const wchar_t* text, std::size_t length)
{
    if (length == 0)
        return std::string();
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, int(length), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text, int(length), &out[0], n, nullptr, nullptr);
    return out;
}

// The errno value closest to a Win32 error code.
int errnoOf(DWORD code)
{
    switch (code) {
    case ERROR_SUCCESS:
        return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_DELETE_PENDING:
        return EACCES;
    case ERROR_USER_MAPPED_FILE:
        return EBUSY;
    // Names the file system refuses: characters it does not take (<, >,
    // ?, * and the like, a colon inside a name), a path of no valid form.
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_NOT_A_REPARSE_POINT:
        return EINVAL;
    case ERROR_NO_UNICODE_TRANSLATION:
        return EILSEQ;
    case ERROR_CANT_RESOLVE_FILENAME:
        return ELOOP;
    case ERROR_BUFFER_OVERFLOW:
        return ENAMETOOLONG;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    case ERROR_NOT_SUPPORTED:
        return ENOSYS;
    default:
        return EIO;
    }
}

int lastError()
{
    return errnoOf(::GetLastError());
}

HANDLE asHandle(FileHandle file)
{
    return reinterpret_cast<HANDLE>(file);
}

FileHandle asFile(HANDLE handle)
{
    return handle == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(handle);
}

bool isSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// What a name says on its own, before anything is opened: the pipe and
// device name spaces ("\\.\pipe\x", "\\.\COM1") and the reserved device
// names (NUL, CON, COM1, ... with or without an extension, in any folder),
// which the system maps to devices whatever the folder holds. Opening a
// pipe to look at it would take one of its server's instances.
FileKind kindByName(const std::wstring& path)
{
    if (path.size() >= 4 && isSeparator(path[0]) && isSeparator(path[1]) && path[2] == L'.' && isSeparator(path[3])) {
        std::wstring rest = path.substr(4);
        for (auto& c : rest)
            c = wchar_t(std::towlower(c));
        if (rest.compare(0, 5, L"pipe\\") == 0 || rest.compare(0, 5, L"pipe/") == 0)
            return FileKind::Pipe;
        return FileKind::Device;
    }
    std::size_t begin = path.size();
    while (begin > 0 && !isSeparator(path[begin - 1]) && path[begin - 1] != L':')
        --begin;
    std::wstring name = path.substr(begin);
    const std::size_t dot = name.find(L'.');
    if (dot != std::wstring::npos)
        name.resize(dot);
    while (!name.empty() && (name.back() == L' '))
        name.pop_back();
    for (auto& c : name)
        c = wchar_t(std::towupper(c));
    if (name == L"CON" || name == L"PRN" || name == L"AUX" || name == L"NUL" || name == L"CONIN$" || name == L"CONOUT$")
        return FileKind::Device;
    if (name.size() == 4 && (name.compare(0, 3, L"COM") == 0 || name.compare(0, 3, L"LPT") == 0) && name[3] >= L'1'
        && name[3] <= L'9')
        return FileKind::Device;
    return FileKind::Missing; // the name alone says nothing
}

// Seconds since 1970-01-01 UTC of a FILETIME (100 ns since 1601-01-01).
double unixSeconds(const FILETIME& time)
{
    const unsigned long long ticks = (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    constexpr unsigned long long kEpochOffset = 116444736000000000ULL;
    return (double(ticks) - double(kEpochOffset)) / 1e7;
}

FileKind kindOfHandle(HANDLE handle, DWORD attributes)
{
    switch (::GetFileType(handle)) {
    case FILE_TYPE_DISK:
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Folder : FileKind::Regular;
    case FILE_TYPE_PIPE:
        return FileKind::Pipe;
    case FILE_TYPE_CHAR:
        return FileKind::Device;
    default:
        return FileKind::Other;
    }
}

// The reparse point's data as FSCTL_GET_REPARSE_POINT gives it (the
// layout of REPARSE_DATA_BUFFER, which the user-mode headers do not
// declare): a tag, then what the tag's owner keeps.
struct ReparseData {
    ULONG tag;
    USHORT length;
    USHORT reserved;
    // Symbolic links and junctions: where the two names lie in the path
    // buffer (bytes from its start). A symbolic link has a flags word before
    // the buffer, a junction none.
    USHORT substituteOffset;
    USHORT substituteLength;
    USHORT printOffset;
    USHORT printLength;
};
constexpr ULONG kTagMountPoint = 0xA0000003u; // a junction
constexpr ULONG kTagSymbolicLink = 0xA000000Cu;
constexpr ULONG kTagUnixLink = 0xA000001Du; // a link made by a Linux subsystem
constexpr ULONG kSymbolicLinkRelative = 1;
constexpr std::size_t kReparseDataBytes = 16 * 1024; // MAXIMUM_REPARSE_DATA_BUFFER_SIZE

// Whether the tag stands for another name (IsReparseTagNameSurrogate).
bool namesAnother(ULONG tag)
{
    return (tag & 0x20000000u) != 0;
}

// The reparse point at name itself, opened without following it.
HANDLE openReparsePoint(const std::wstring& name)
{
    return ::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The tag of the reparse point at name; 0 when it cannot be told.
ULONG reparseTag(const std::wstring& name)
{
    const HANDLE handle = openReparsePoint(name);
    if (handle == INVALID_HANDLE_VALUE)
        return 0;
    FILE_ATTRIBUTE_TAG_INFO information{};
    const bool known
        = ::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &information, sizeof information) != 0;
    ::CloseHandle(handle);
    return known && (information.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? information.ReparseTag : 0;
}

// The text of a name kept in the system's own form: "\??\C:\x" is "C:\x",
// "\??\UNC\server\x" is "\\server\x".
std::wstring withoutObjectPrefix(const std::wstring& name)
{
    if (startsWith(name, L"\\??\\UNC\\"))
        return L"\\\\" + name.substr(8);
    if (startsWith(name, L"\\??\\"))
        return name.substr(4);
    return name;
}

} // namespace

bool fileStatus(const std::string& path, bool followLinks, FileStatus& status, int& error)
{
    status = FileStatus();
    std::wstring name;
    if (!widePath(path, name, error))
        return false;
    if (const FileKind byName = kindByName(name); byName != FileKind::Missing) {
        status.kind = byName;
        status.permissions = 0666;
        return true;
    }
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = ::GetLastError();
        if (errnoOf(code) == ENOENT)
            return true; // FileKind::Missing
        error = errnoOf(code);
        return false;
    }
    if (!followLinks && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && namesAnother(reparseTag(name))) {
        status.kind = FileKind::Link;
        status.permissions = 0666;
        return true;
    }
    // Opened without access to data, links followed: the attributes, size
    // and time of the file the path ends at.
    const HANDLE handle = ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (errnoOf(code) == ENOENT)
            return true; // a link that leads nowhere
        error = errnoOf(code);
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = ::GetFileInformationByHandle(handle, &information) != 0;
    const DWORD own = known ? information.dwFileAttributes : attributes;
    status.kind = kindOfHandle(handle, own);
    ::CloseHandle(handle);
    const bool readOnly = (own & FILE_ATTRIBUTE_READONLY) != 0 && status.kind != FileKind::Folder;
    status.permissions = readOnly ? 0444 : 0666;
    status.writable = !readOnly;
    if (status.kind == FileKind::Regular && known) {
        status.size = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
        status.modifiedSeconds = unixSeconds(information.ftLastWriteTime);
    }
    return true;
}

std::string readLink(const std::string& link, int& error)
{
    std::wstring name;
    if (!widePath(link, name, error))
        return std::string();
    const HANDLE handle = openReparsePoint(name);
    if (handle == INVALID_HANDLE_VALUE) {
        error = lastError();
        return std::string();
    }
    std::vector<unsigned char> data(kReparseDataBytes);
    DWORD got = 0;
    const bool read
        = ::DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(), DWORD(data.size()), &got, nullptr)
        != 0;
    const int failure = read ? 0 : lastError();
    ::CloseHandle(handle);
    if (!read || got < 8) {
        // Not a reparse point at all: no link, as on POSIX.
        error = read || failure == EIO ? EINVAL : failure;
        return std::string();
    }
    ReparseData head{};
    std::memcpy(&head, data.data(), std::min<std::size_t>(sizeof head, got));
    const std::size_t end = std::min<std::size_t>(got, 8 + std::size_t(head.length));
    if (head.tag == kTagUnixLink) {
        // A version word, then the text in UTF-8.
        if (end <= 12) {
            error = EINVAL;
            return std::string();
        }
        return std::string(reinterpret_cast<const char*>(data.data()) + 12, end - 12);
    }
    if (head.tag != kTagSymbolicLink && head.tag != kTagMountPoint) {
        error = EINVAL;
        return std::string();
    }
    const std::size_t buffer = 8 + 8 + (head.tag == kTagSymbolicLink ? 4 : 0);
    ULONG flags = 0;
    if (head.tag == kTagSymbolicLink && got >= 20)
        std::memcpy(&flags, data.data() + 16, 4);
    auto nameAt = [&](USHORT offset, USHORT length) {
        if (buffer + offset + length > end || length % 2 != 0)
            return std::wstring();
        std::wstring text(length / 2, L'\0');
        std::memcpy(&text[0], data.data() + buffer + offset, length);
        return text;
    };
    const std::wstring substitute = nameAt(head.substituteOffset, head.substituteLength);
    const std::wstring print = nameAt(head.printOffset, head.printLength);
    // A relative link keeps its text as written; an absolute one its
    // printed name, which is the system's name without the object prefix.
    std::wstring text;
    if (head.tag == kTagSymbolicLink && (flags & kSymbolicLinkRelative))
        text = substitute.empty() ? print : substitute;
    else
        text = print.empty() ? withoutObjectPrefix(substitute) : print;
    if (text.empty()) {
        error = EINVAL;
        return std::string();
    }
    return narrow(text.data(), text.size());
}

bool makeLink(const std::string& text, const std::string& link, int& error)
{
    std::wstring to, name;
    if (!widePath(link, name, error) || !toWide(text, to)) {
        if (error == 0)
            error = EILSEQ;
        return false;
    }
    for (auto& c : to)
        if (c == L'/')
            c = L'\\';
    // Without the privilege, only in developer mode.
    constexpr DWORD kUnprivileged = 0x2; // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    if (!::CreateSymbolicLinkW(name.c_str(), to.c_str(), kUnprivileged)) {
        error = lastError();
        return false;
    }
    return true;
}

bool folderWritable(const std::string& folder)
{
    // Windows tells no right to create files without trying; a folder
    // marked read-only still takes new files. Creating the file says why.
    FileStatus status;
    int error = 0;
    return fileStatus(folder.empty() ? "." : folder, true, status, error) && status.kind == FileKind::Folder;
}

FileHandle openRegularFileForReading(const std::string& path, FileKind& kind, int& error)
{
    kind = FileKind::Regular;
    error = 0;
    std::wstring name;
    if (!widePath(path, name, error))
        return kNoFile;
    if (const FileKind byName = kindByName(name); byName != FileKind::Missing) {
        kind = byName;
        return kNoFile;
    }
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        kind = FileKind::Folder;
        return kNoFile;
    }
    const HANDLE handle
        = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = lastError();
        if (error == ENOENT)
            kind = FileKind::Missing;
        return kNoFile;
    }
    kind = kindOfHandle(handle, 0);
    if (kind != FileKind::Regular) {
        ::CloseHandle(handle);
        return kNoFile;
    }
    return asFile(handle);
}

FileHandle createNewFile(const std::string& path, unsigned permissions, int& error)
{
    std::wstring name;
    if (!widePath(path, name, error))
        return kNoFile;
    const DWORD attributes = (permissions & 0222) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
    // Shared for deleting, so that the file can be moved over the target
    // while no other writer holds it.
    const HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                        CREATE_NEW, attributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        error = lastError();
    return asFile(handle);
}

long long readAt(FileHandle file, void* target, std::size_t count, std::uint64_t offset, int& error)
{
    auto* into = static_cast<char*>(target);
    std::size_t done = 0;
    while (done < count) {
        OVERLAPPED at{};
        const std::uint64_t position = offset + done;
        at.Offset = DWORD(position & 0xffffffffu);
        at.OffsetHigh = DWORD(position >> 32);
        const DWORD want = DWORD(count - done < 0x40000000u ? count - done : 0x40000000u);
        DWORD got = 0;
        if (!::ReadFile(asHandle(file), into + done, want, &got, &at)) {
            const DWORD code = ::GetLastError();
            if (code == ERROR_HANDLE_EOF)
                break;
            error = errnoOf(code);
            return -1;
        }
        if (got == 0)
            break;
        done += got;
    }
    return static_cast<long long>(done);
}

bool writeAll(FileHandle file, const void* bytes, std::size_t count, int& error)
{
    const auto* from = static_cast<const char*>(bytes);
    while (count > 0) {
        const DWORD want = DWORD(count < 0x40000000u ? count : 0x40000000u);
        DWORD written = 0;
        if (!::WriteFile(asHandle(file), from, want, &written, nullptr)) {
            error = lastError();
            return false;
        }
        if (written == 0) {
            error = ENOSPC;
            return false;
        }
        from += written;
        count -= written;
    }
    return true;
}

bool syncToDisk(FileHandle file, int& error)
{
    if (!::FlushFileBuffers(asHandle(file))) {
        error = lastError();
        return false;
    }
    return true;
}

bool setPermissions(FileHandle, unsigned, int&)
{
    // The file was made writable; an earlier file's access list stays with
    // the target through ReplaceFileW.
    return true;
}

std::uint64_t fileSize(FileHandle file)
{
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(asHandle(file), &size) || size.QuadPart < 0)
        return 0;
    return static_cast<std::uint64_t>(size.QuadPart);
}

bool closeFile(FileHandle file, int& error)
{
    if (!::CloseHandle(asHandle(file))) {
        error = lastError();
        return false;
    }
    return true;
}

namespace {

// The system's answer made up for a test (InjectedFault); false when the
// call is to be made. replacing: the call is ReplaceFileW, whose own
// failures may have moved the earlier file to the backup name first.
bool injected(const std::wstring& target, const std::wstring& backup, bool replacing)
{
    DWORD code = ERROR_SUCCESS;
    switch (takeInjectedFault()) {
    case InjectedFault::None:
        return false;
    case InjectedFault::Busy:
        code = ERROR_SHARING_VIOLATION;
        break;
    case InjectedFault::Denied:
        code = ERROR_ACCESS_DENIED;
        break;
    case InjectedFault::Failed:
        code = ERROR_GEN_FAILURE;
        break;
    case InjectedFault::KeptApart:
        code = replacing ? ERROR_UNABLE_TO_MOVE_REPLACEMENT : ERROR_GEN_FAILURE;
        break;
    case InjectedFault::MovedAside:
        code = ERROR_GEN_FAILURE;
        if (replacing && ::MoveFileExW(target.c_str(), backup.c_str(), 0))
            code = ERROR_UNABLE_TO_MOVE_REPLACEMENT_2;
        break;
    }
    ::SetLastError(code);
    return true;
}

bool replaceNamed(const std::wstring& target, const std::wstring& replacement, const std::wstring& backup)
{
    if (injected(target, backup, true))
        return false;
    return ::ReplaceFileW(target.c_str(), replacement.c_str(), backup.c_str(),
                          REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr)
        != 0;
}

bool moveNamed(const std::wstring& from, const std::wstring& to)
{
    if (injected(to, std::wstring(), false))
        return false;
    return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

} // namespace

namespace side {

bool replaceOnce(const std::string& replacement, const std::string& target, const std::string& backup, int& error)
{
    std::wstring from, to, aside;
    if (!widePath(replacement, from, error) || !widePath(target, to, error) || !widePath(backup, aside, error))
        return false;
    const DWORD attributes = ::GetFileAttributesW(to.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // Keeps the earlier file's identity, attributes and access list.
        // With a backup name the system never leaves the target without a
        // file but in the one case below.
        if (replaceNamed(to, from, aside)) {
            ::DeleteFileW(aside.c_str());
            return true;
        }
        const DWORD code = ::GetLastError();
        if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
            // The earlier file lies under the backup name, the new one
            // under its own: either is put under the target's name.
            if (moveNamed(from, to)) {
                ::DeleteFileW(aside.c_str());
                return true;
            }
            error = lastError();
            // The earlier file back, tried for about a second whatever
            // the failure: the target is never to be left without a file.
            for (const DWORD pause : {0, 20, 80, 300, 600}) {
                ::Sleep(pause);
                if (moveNamed(aside, to))
                    return false;
            }
            // Neither could be put back: both stay, under their names.
            // Given as a lasting failure, so that the new file is kept.
            if (error == EACCES || error == EBUSY)
                error = EIO;
            return false;
        }
        // The swap could not be made (some file systems cannot), both files
        // keep their names: then the plain move, which replaces the earlier
        // file in one step too.
        if (code != ERROR_UNABLE_TO_MOVE_REPLACEMENT && code != ERROR_UNABLE_TO_REMOVE_REPLACED
            && code != ERROR_INVALID_PARAMETER && code != ERROR_NOT_SUPPORTED) {
            error = errnoOf(code);
            return false;
        }
    }
    if (!moveNamed(from, to)) {
        error = lastError();
        return false;
    }
    return true;
}

} // namespace side

bool removeFile(const std::string& path, int& error)
{
    std::wstring name;
    if (!widePath(path, name, error))
        return false;
    if (!::DeleteFileW(name.c_str())) {
        error = lastError();
        return false;
    }
    return true;
}

bool createFolder(const std::string& path, int& error)
{
    std::wstring name;
    if (!widePath(path, name, error))
        return false;
    if (!::CreateDirectoryW(name.c_str(), nullptr)) {
        error = lastError();
        return false;
    }
    return true;
}

bool removeFolder(const std::string& path, int& error)
{
    std::wstring name;
    if (!widePath(path, name, error))
        return false;
    if (!::RemoveDirectoryW(name.c_str())) {
        error = lastError();
        return false;
    }
    return true;
}

long processId()
{
    return static_cast<long>(::GetCurrentProcessId());
}

bool processEnded(long id)
{
    if (id <= 0)
        return false;
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(id));
    if (!process)
        return ::GetLastError() == ERROR_INVALID_PARAMETER; // no such process
    DWORD code = 0;
    const bool ended = ::GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    ::CloseHandle(process);
    return ended;
}

double processStartSeconds(long id)
{
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(id));
    if (!process)
        return -1;
    FILETIME created{}, exited{}, kernel{}, user{};
    const bool known = ::GetProcessTimes(process, &created, &exited, &kernel, &user) != 0;
    ::CloseHandle(process);
    return known ? unixSeconds(created) : -1;
}

std::optional<std::string> environmentVariable(const std::string& name)
{
    const std::wstring key = wide(name);
    std::vector<wchar_t> value(256);
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD n = ::GetEnvironmentVariableW(key.c_str(), value.data(), DWORD(value.size()));
        if (n == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND)
                return std::nullopt;
            return std::string(); // set, and empty
        }
        if (n < value.size())
            return narrow(value.data(), n);
        value.resize(n);
    }
}

double processorSeconds()
{
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    auto seconds = [](const FILETIME& t) {
        return double((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

std::size_t pageSize()
{
    SYSTEM_INFO information{};
    ::GetSystemInfo(&information);
    return information.dwPageSize > 0 ? information.dwPageSize : 4096;
}

void adviseHugePages(void*, std::size_t)
{
    // Large pages need a privilege the program does not ask for.
}

std::optional<long long> heldHeapBytes()
{
    return std::nullopt; // the C runtime's heap tells no count of its own
}

bool canReserveAddressSpace(std::size_t bytes)
{
    void* block = ::VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS);
    if (!block)
        return false;
    ::VirtualFree(block, 0, MEM_RELEASE);
    return true;
}

MemoryRoom memoryRoom(const std::string&)
{
    // Windows ends no process for its memory: an allocation beyond what the
    // system can commit fails, and the program reports that failure. Its
    // available physical memory is no bound either, as the paging file takes
    // what does not fit.
    return MemoryRoom();
}

bool tellsMemoryRoom()
{
    return false;
}

} // namespace tovikPlatform

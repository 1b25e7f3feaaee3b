// The Win32 side of tovikPlatform (Windows x86-64). Paths go to the system
// as UTF-16 (the W calls), so that names beyond the code page open.
#include "tovikPlatform.h"

#include <cerrno>
#include <cwctype>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace tovikPlatform {

namespace {

std::wstring wide(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(std::size_t(n > 0 ? n : 0), L'\0');
    if (n > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), &out[0], n);
    return out;
}

// A path for the W calls: UTF-16, '\\' between its parts (ReplaceFileW,
// among others, takes no '/').
std::wstring widePath(const std::string& path)
{
    std::wstring out = wide(path);
    for (auto& c : out)
        if (c == L'/')
            c = L'\\';
    return out;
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
    case ERROR_BAD_PATHNAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD:
        return EACCES;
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

} // namespace

bool fileStatus(const std::string& path, bool followLinks, FileStatus& status, int& error)
{
    status = FileStatus();
    const std::wstring name = widePath(path);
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
    if (!followLinks && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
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
    const std::wstring name = widePath(link);
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        error = attributes == INVALID_FILE_ATTRIBUTES ? lastError() : EINVAL;
        return std::string();
    }
    // The file the link ends at, as a whole path: the system follows every
    // link on the way.
    const HANDLE handle = ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = lastError();
        return std::string();
    }
    std::vector<wchar_t> text(MAX_PATH + 1);
    DWORD n = ::GetFinalPathNameByHandleW(handle, text.data(), DWORD(text.size()), FILE_NAME_NORMALIZED);
    if (n >= text.size()) {
        text.resize(n + 1);
        n = ::GetFinalPathNameByHandleW(handle, text.data(), DWORD(text.size()), FILE_NAME_NORMALIZED);
    }
    const int failure = n == 0 ? lastError() : 0;
    ::CloseHandle(handle);
    if (n == 0 || n >= text.size()) {
        error = n == 0 ? failure : ENAMETOOLONG;
        return std::string();
    }
    std::wstring target(text.data(), n);
    if (target.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        target = L"\\\\" + target.substr(8);
    else if (target.compare(0, 4, L"\\\\?\\") == 0)
        target = target.substr(4);
    return narrow(target.data(), target.size());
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
    const std::wstring name = widePath(path);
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
    const DWORD attributes = (permissions & 0222) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
    // Shared for deleting, so that the file can be moved over the target
    // while no other writer holds it.
    const HANDLE handle = ::CreateFileW(widePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                        nullptr, CREATE_NEW, attributes, nullptr);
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

bool replaceFile(const std::string& replacement, const std::string& target, int& error)
{
    const std::wstring from = widePath(replacement);
    const std::wstring to = widePath(target);
    const DWORD attributes = ::GetFileAttributesW(to.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // Keeps the earlier file's identity, attributes and access list.
        if (::ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
            return true;
        const DWORD code = ::GetLastError();
        // The earlier file could not be moved aside (some file systems
        // cannot): then the plain move, which replaces it in one step too.
        if (code != ERROR_UNABLE_TO_MOVE_REPLACEMENT && code != ERROR_UNABLE_TO_MOVE_REPLACEMENT_2
            && code != ERROR_UNABLE_TO_REMOVE_REPLACED && code != ERROR_INVALID_PARAMETER
            && code != ERROR_NOT_SUPPORTED) {
            error = errnoOf(code);
            return false;
        }
    }
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = lastError();
        return false;
    }
    return true;
}

bool removeFile(const std::string& path, int& error)
{
    if (!::DeleteFileW(widePath(path).c_str())) {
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

MemoryRoom memoryRoom(const std::string&)
{
    // Windows ends no process for its memory: an allocation beyond what the
    // system can commit fails, and the program reports that failure. Its
    // available physical memory is no bound either, as the paging file takes
    // what does not fit.
    return MemoryRoom();
}

} // namespace tovikPlatform

#include "tovikAtomicFile.h"

#include "tovikSaveTarget.h"

#include "tovikPlatform.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <locale>
#include <streambuf>
#include <system_error>
#include <vector>

namespace {

std::atomic<unsigned> temporaryCounter{0};

const char kTemporaryInfix[] = ".tmp-";

// The pid of a name "<name>.tmp-<pid>-<n>" (both numbers decimal digits
// only), or 0 when entry is not such a name of name.
long temporaryOwner(const std::string& entry, const std::string& name)
{
    const std::string prefix = name + kTemporaryInfix;
    if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0)
        return 0;
    long long pid = 0;
    std::size_t i = prefix.size();
    const std::size_t pidStart = i;
    while (i < entry.size() && entry[i] >= '0' && entry[i] <= '9' && i - pidStart < 10)
        pid = pid * 10 + (entry[i++] - '0');
    if (i == pidStart || i == entry.size() || entry[i] != '-')
        return 0;
    const std::size_t counterStart = ++i;
    while (i < entry.size() && entry[i] >= '0' && entry[i] <= '9')
        ++i;
    // The earlier file a swap set aside (tovikPlatform::backupName).
    const std::string aside = tovikPlatform::backupName(std::string());
    if (i != counterStart && entry.size() - i == aside.size() && entry.compare(i, aside.size(), aside) == 0)
        i = entry.size();
    if (i == counterStart || i != entry.size() || pid <= 0 || pid > 0x7fffffff)
        return 0;
    return long(pid);
}

// Where the last '/' (or '\\' on Windows paths) of path lies.
std::size_t lastSeparator(const std::string& path)
{
    return path.find_last_of("/\\");
}

} // namespace

int tovikAtomicFile::removeStaleTemporaries(const std::string& path)
{
    const std::size_t slash = lastSeparator(path);
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty())
        return 0;
    std::error_code error;
    std::filesystem::directory_iterator entries(std::filesystem::u8path(folder), error);
    if (error)
        return 0;
    int removed = 0;
    for (const std::filesystem::directory_iterator end; entries != end; entries.increment(error)) {
        if (error)
            break;
        const std::string entry = entries->path().filename().u8string();
        const long owner = temporaryOwner(entry, name);
        if (owner == 0)
            continue;
        const std::string file = (slash == std::string::npos ? std::string() : folder) + entry;
        tovikPlatform::FileStatus s;
        int failure = 0;
        if (!tovikPlatform::fileStatus(file, false, s, failure) || s.kind != tovikPlatform::FileKind::Regular)
            continue;
        bool stale = tovikPlatform::processEnded(owner);
        if (!stale) {
            // The pid runs: its writer's file, unless the file predates it.
            // Start times are known to a second or so; keep a margin.
            const double start = tovikPlatform::processStartSeconds(owner);
            stale = start > 0 && s.modifiedSeconds + 2 < start;
        }
        if (stale && tovikPlatform::removeFile(file, failure))
            ++removed;
    }
    return removed;
}

// The stream's buffer over the temporary file's descriptor. It keeps the
// system's reason for the first failed write, which a std::ofstream loses.
class tovikAtomicFile::Buffer : public std::streambuf {
public:
    explicit Buffer(tovikPlatform::FileHandle file) : m_file(file), m_bytes(1 << 16)
    {
        setp(m_bytes.data(), m_bytes.data() + m_bytes.size());
    }
    ~Buffer() override { close(); }

    int error() const { return m_error; }
    // Writes what is buffered, syncs the file to disk and closes it; false
    // (error() says why) when any of it fails.
    bool finish()
    {
        if (sync() != 0)
            return false;
        if (!tovikPlatform::syncToDisk(m_file, m_error))
            return false;
        const tovikPlatform::FileHandle file = m_file;
        m_file = tovikPlatform::kNoFile;
        return tovikPlatform::closeFile(file, m_error);
    }
    void close()
    {
        int error = 0;
        if (m_file != tovikPlatform::kNoFile)
            tovikPlatform::closeFile(m_file, error);
        m_file = tovikPlatform::kNoFile;
    }

protected:
    int_type overflow(int_type c) override
    {
        if (sync() != 0)
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override
    {
        if (m_error != 0 || m_file == tovikPlatform::kNoFile) {
            setp(m_bytes.data(), m_bytes.data() + m_bytes.size());
            if (m_error == 0)
                m_error = EBADF;
            return -1;
        }
        const bool written = tovikPlatform::writeAll(m_file, pbase(), std::size_t(pptr() - pbase()), m_error);
        setp(m_bytes.data(), m_bytes.data() + m_bytes.size());
        if (!written && m_error == 0)
            m_error = EIO;
        return written ? 0 : -1;
    }

private:
    tovikPlatform::FileHandle m_file;
    int m_error = 0;
    std::vector<char> m_bytes;
};

tovikAtomicFile::tovikAtomicFile(const std::string& requested) : m_path(requested), m_stream(nullptr)
{
    m_stream.imbue(std::locale::classic());
    m_stream.setstate(std::ios::badbit); // until the temporary file is open
    // A link is written through to its file, which is replaced in its own
    // folder; a protected file is refused.
    std::string refusal;
    m_targetPath = tovikSaveTarget::resolve(requested, refusal);
    if (m_targetPath.empty()) {
        m_error = "cannot save " + requested + ": " + refusal;
        return;
    }
    const std::string& path = m_targetPath;
    tovikPlatform::FileStatus earlier;
    int error = 0;
    if (!tovikPlatform::fileStatus(path, true, earlier, error)) {
        fail("cannot save", path, error);
        return;
    }
    const bool hasEarlier = earlier.kind != tovikPlatform::FileKind::Missing;
    m_hadEarlier = hasEarlier;
    if (hasEarlier && earlier.kind != tovikPlatform::FileKind::Regular) {
        // Swapped in since the look at the target: never replaced.
        m_error = "cannot save " + requested + ": " + path + " is " + tovikPlatform::describe(earlier.kind)
            + ", not a regular file";
        return;
    }
    removeStaleTemporaries(path);
    // A fresh name that no other writer (another object, another process)
    // holds: the exclusive creation refuses one that exists.
    tovikPlatform::FileHandle file = tovikPlatform::kNoFile;
    for (int attempt = 0; attempt < 100 && file == tovikPlatform::kNoFile; ++attempt) {
        m_temporaryPath = path + kTemporaryInfix + std::to_string(tovikPlatform::processId()) + "-"
            + std::to_string(temporaryCounter++);
        file = tovikPlatform::createNewFile(m_temporaryPath, 0666, error);
        if (file == tovikPlatform::kNoFile && error != EEXIST)
            break;
    }
    if (file == tovikPlatform::kNoFile) {
        m_temporaryPath.clear();
        // Mostly the folder is the cause: say so, and which folder.
        const std::size_t slash = lastSeparator(path);
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        if (error == ENOENT)
            m_error = "cannot save " + path + ": the folder " + folder + " does not exist";
        else if (error == EACCES || error == EPERM || error == EROFS)
            m_error = "cannot save " + path + ": the folder " + folder + " cannot be written to ("
                + std::strerror(error) + ")";
        else
            fail("cannot create a temporary file beside", path, error);
        return;
    }
    if (hasEarlier) // at worst the file gets the usual bits
        (void)tovikPlatform::setPermissions(file, earlier.permissions, error);
    m_buffer = std::make_unique<Buffer>(file);
    m_stream.rdbuf(m_buffer.get()); // clears the state
    m_open = true;
}

tovikAtomicFile::~tovikAtomicFile()
{
    discard();
}

bool tovikAtomicFile::copyExisting()
{
    if (!m_open)
        return false;
    tovikPlatform::FileKind kind = tovikPlatform::FileKind::Regular;
    int error = 0;
    const tovikPlatform::FileHandle file = tovikPlatform::openRegularFileForReading(m_targetPath, kind, error);
    if (file == tovikPlatform::kNoFile) {
        if (kind == tovikPlatform::FileKind::Missing)
            return true;
        if (kind != tovikPlatform::FileKind::Regular) {
            m_error
                = "cannot read " + m_targetPath + ": it is " + tovikPlatform::describe(kind) + ", not a regular file";
            discard();
            return false;
        }
        fail("cannot read", m_targetPath, error);
        return false;
    }
    char bytes[8192];
    for (std::uint64_t offset = 0;;) {
        const long long n = tovikPlatform::readAt(file, bytes, sizeof bytes, offset, error);
        if (n < 0) {
            int ignored = 0;
            tovikPlatform::closeFile(file, ignored);
            fail("cannot read", m_targetPath, error);
            return false;
        }
        if (n == 0)
            break;
        m_stream.write(bytes, n);
        offset += std::uint64_t(n);
    }
    tovikPlatform::closeFile(file, error);
    return true;
}

bool tovikAtomicFile::commit()
{
    if (!m_open)
        return false;
    m_stream.flush();
    // The bytes reach the disk before the name moves, so that a crash right
    // after the rename never leaves an empty file under the target's name.
    if (!m_stream || !m_buffer->finish()) {
        fail("cannot write", m_path, m_buffer->error());
        return false;
    }
    int error = 0;
    if (!tovikPlatform::replaceFile(m_temporaryPath, m_targetPath, error)) {
        tovikPlatform::FileStatus now;
        int ignored = 0;
        const std::string aside = tovikPlatform::backupName(m_temporaryPath);
        if (m_hadEarlier && tovikPlatform::fileStatus(m_targetPath, false, now, ignored)
            && now.kind == tovikPlatform::FileKind::Missing) {
            // Neither file could be put under the target's name: both are
            // kept, and the reason says where.
            m_error = "cannot rename " + m_temporaryPath + " to " + m_targetPath + ": "
                + (error != 0 ? std::strerror(error) : "input/output error") + "; the earlier file is kept as " + aside
                + ", the new one as " + m_temporaryPath;
            m_temporaryPath.clear();
            discard();
            return false;
        }
        fail("cannot rename " + m_temporaryPath + " to", m_targetPath, error);
        return false;
    }
    m_temporaryPath.clear();
    m_open = false;
    m_stream.setstate(std::ios::badbit); // nothing more reaches the file
    return true;
}

void tovikAtomicFile::discard()
{
    if (m_buffer)
        m_buffer->close();
    m_stream.setstate(std::ios::badbit);
    int error = 0;
    if (!m_temporaryPath.empty())
        tovikPlatform::removeFile(m_temporaryPath, error);
    m_temporaryPath.clear();
    m_open = false;
}

void tovikAtomicFile::fail(const std::string& what, const std::string& file, int error)
{
    m_error = what + " " + file + ": " + (error != 0 ? std::strerror(error) : "input/output error");
    discard();
}

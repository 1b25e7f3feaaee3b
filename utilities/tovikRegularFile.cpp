/*
 * Turns the platform layer's file kind and errno value into one sentence of refusal. The yes-or-no
 * test and the whole-file reader both go through the same opener, so they refuse a path in the
 * same words, and each closes the handle it received before returning.
 */
#include "tovikRegularFile.h"

#include <cerrno>

tovikPlatform::FileHandle tovikOpenRegularFile(const std::string& path, std::string& problem)
{
    tovikPlatform::FileKind kind = tovikPlatform::FileKind::Regular;
    int error = 0;
    const tovikPlatform::FileHandle file = tovikPlatform::openRegularFileForReading(path, kind, error);
    if (file != tovikPlatform::kNoFile) {
        problem.clear();
        return file;
    }
    // The kind is tested before the error code, so a folder is named as one whatever errno came
    // with it; only a kind still Regular is explained by errno.
    if (kind == tovikPlatform::FileKind::Missing)
        problem = "the file does not exist";
    else if (kind != tovikPlatform::FileKind::Regular)
        problem = "not a regular file but " + tovikPlatform::describe(kind);
    else if (error == EACCES || error == EPERM)
        problem = "the file cannot be opened: permission denied";
    else if (error == EILSEQ)
        problem = "the file cannot be opened: its name is no valid UTF-8 text";
    else if (error == EINVAL)
        problem = "the file cannot be opened: the system does not take its name";
    else if (error == ENAMETOOLONG)
        problem = "the file cannot be opened: its name is too long";
    else
        problem = "the file cannot be opened";
    return tovikPlatform::kNoFile;
}

bool tovikIsRegularFile(const std::string& path, std::string& problem)
{
    const tovikPlatform::FileHandle file = tovikOpenRegularFile(path, problem);
    if (file == tovikPlatform::kNoFile)
        return false;
    int error = 0;
    tovikPlatform::closeFile(file, error);
    return true;
}

bool tovikReadWholeFile(const std::string& path, std::uint64_t maxBytes, std::string& text, std::string& problem)
{
    text.clear();
    const tovikPlatform::FileHandle file = tovikOpenRegularFile(path, problem);
    if (file == tovikPlatform::kNoFile)
        return false;
    const std::uint64_t size = tovikPlatform::fileSize(file);
    int error = 0;
    // Checked before the buffer is allocated, so an oversized file costs no memory; exactly
    // maxBytes still passes.
    bool read = size <= maxBytes;
    if (!read) {
        problem = "a file larger than " + std::to_string(maxBytes) + " bytes";
    } else {
        text.assign(static_cast<std::size_t>(size), '\0');
        // A short count is a failure too: if 100 bytes were expected and 60 arrive, the partial
        // text is dropped.
        read = tovikPlatform::readAt(file, &text[0], text.size(), 0, error) == static_cast<long long>(size);
        if (!read) {
            text.clear();
            problem = "the file cannot be read";
        }
    }
    tovikPlatform::closeFile(file, error);
    return read;
}

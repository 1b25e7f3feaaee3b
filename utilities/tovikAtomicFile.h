#ifndef TOVIKATOMICFILE_H
#define TOVIKATOMICFILE_H

// A file that nobody ever finds half-written. Every file the program saves
// goes through this class: the headless libraries call it, the code that has
// Qt at hand through tovikSaveWhole (renderer/gl), which hands it the bytes.
// So one rule names the temporary files and clears those a killed save left.
//
//     tovikAtomicFile file(path);
//     file.stream() << "v " << x << ' ' << y << ' ' << z << '\n';
//     if (!file.commit())
//         report(file.errorString());
//
// The constructor creates a temporary file beside the target, in the same
// folder (so that the final rename never crosses a file system), named
// "<name>.tmp-<pid>-<n>". What the caller writes goes there. commit()
// flushes it, syncs it to disk, closes it and renames it over the target in
// one step: a reader sees either the earlier file whole or the new one
// whole. Every failure on the way (the folder refuses the temporary file, a
// write, flush, sync or close fails, the disk is full, the rename fails)
// makes commit() return false with the reason in errorString(), removes the
// temporary file and leaves the earlier file as it was. (On Windows, where
// the swap of the two names may move the earlier file aside first, the one
// failure that leaves neither file under the target's name keeps both, and
// errorString() names where each lies.) An object destroyed without commit()
// discards what was written.
//
// Numbers: stream() is imbued with the classic locale, so 1.5 is written
// "1.5" whatever locale the program or Qt has made global. Write numbers
// through it with operator<<; never through printf-family calls, which
// follow the C library's locale (a decimal comma under a German one).
//
// The target (tovikSaveTarget): a symbolic link is written through, so the
// file it leads to gets the new content, replaced in that file's folder, and
// the link stays a link; a write-protected file is refused (isOpen() false,
// errorString() "cannot save <path>: <path> is write-protected") and stays
// as it was.
//
// The new file keeps the earlier file's permission bits; a file that did not
// exist gets the usual ones (0666 less the process's umask).
//
// Leftovers: a writer killed before commit() or discard() leaves its
// temporary file behind. The constructor first removes, beside the target,
// the files named exactly "<name>.tmp-<pid>-<n>" (or "<name>.tmp-<pid>-<n>.old",
// an earlier file set aside by a swap that was cut short) whose process has ended, or
// that are older than the process now holding that pid (the pid was taken
// again); a temporary file of a writer that is still running stays.
//
// Appending (a log): copyExisting() first copies the earlier file's bytes,
// then the caller writes what it appends.
//
// Not thread-safe; one object per file written, used by one thread.

#include <memory>
#include <ostream>
#include <string>

class tovikAtomicFile {
public:
    explicit tovikAtomicFile(const std::string& requested);
    ~tovikAtomicFile();
    tovikAtomicFile(const tovikAtomicFile&) = delete;
    tovikAtomicFile& operator=(const tovikAtomicFile&) = delete;

    // False when the temporary file could not be made; errorString() says why.
    // Writing to stream() is then harmless and commit() returns false.
    bool isOpen() const { return m_open; }
    std::ostream& stream() { return m_stream; }
    // Copies the earlier file, if there is one, into the temporary file.
    // False (with the reason) when it exists but cannot be read.
    bool copyExisting();
    // Makes the written text the file. False, with the reason, on any
    // failure; the earlier file is then untouched. Call once.
    bool commit();
    // Drops the temporary file; the earlier file is untouched.
    void discard();
    // What failed, naming the target ("cannot write <path>: No space left on
    // device"; "cannot save <path>: the folder <folder> cannot be written to
    // (Permission denied)"); empty while nothing failed.
    const std::string& errorString() const { return m_error; }
    const std::string& path() const { return m_path; }

    // The leftover removal the constructor does, on its own: the number of
    // files removed.
    static int removeStaleTemporaries(const std::string& path);

private:
    class Buffer;
    void fail(const std::string& what, const std::string& file, int error);

    std::string m_path; // as the caller named it
    std::string m_targetPath; // the file replaced: m_path, or where its links lead
    std::string m_temporaryPath;
    std::unique_ptr<Buffer> m_buffer;
    std::ostream m_stream;
    std::string m_error;
    bool m_open = false;
    bool m_hadEarlier = false; // a file lay under the target's name when the save began
};

#endif

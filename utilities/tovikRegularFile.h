#ifndef TOVIKREGULARFILE_H
#define TOVIKREGULARFILE_H

// Reading what must be a regular file: every loader of the program opens
// its file through these, so that a named pipe, a device, a socket or a
// folder picked in a dialog is refused at once, naming what it is, and no
// read ever waits on one.

#include "tovikPlatform.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Opens `path` for reading without waiting (a FIFO would make a plain open
// wait for a writer) and keeps it only when the opened file is a regular
// file. The handle (close it with tovikPlatform::closeFile), or
// tovikPlatform::kNoFile with `problem` saying why: "the file does not
// exist", "the file cannot be opened: permission denied" (or ": its name is
// no valid UTF-8 text", ": the system does not take its name", ": its name
// is too long"), "the file cannot be opened", "not a regular file but a
// named pipe (FIFO)" (or "a folder", "a device", "a socket").
tovikPlatform::FileHandle tovikOpenRegularFile(const std::string& path, std::string& problem);
// Whether `path` opens as a regular file, as tovikOpenRegularFile judges it.
bool tovikIsRegularFile(const std::string& path, std::string& problem);

// Reads a whole regular file of at most `maxBytes` bytes into `text`. False,
// with `problem` set as tovikOpenRegularFile words it, or "a file larger
// than <maxBytes> bytes", "the file cannot be read"; an empty file gives
// true and an empty text.
bool tovikReadWholeFile(const std::string& path, std::uint64_t maxBytes, std::string& text, std::string& problem);

#endif

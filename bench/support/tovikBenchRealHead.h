#ifndef TOVIKBENCHREALHEAD_H
#define TOVIKBENCHREALHEAD_H

// The real head of mricron-data (181 x 217 x 181, 1 mm), unpacked into a
// folder of the system's temporary directory named after the bench and read
// by the program's own NIfTI import (its progress lines kept off the
// output). Null, after a line on the error stream, when it cannot be read.

#include "NiftiFileLoader3DAcquisition.h"
#include "tovikAcquisition.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

// A file read by the program's own NIfTI import, its progress lines kept off
// the output; null when the import refuses it.
inline std::unique_ptr<tovikAcquisition> loadBenchFileQuietly(const std::string& file)
{
    std::ostringstream quiet;
    std::streambuf* coutBuffer = std::cout.rdbuf(quiet.rdbuf());
    NiftiFileLoader3DAcquisition loader;
    std::unique_ptr<tovikAcquisition> volume(loader.loadImage(file));
    std::cout.rdbuf(coutBuffer);
    return volume;
}

inline std::unique_ptr<tovikAcquisition> loadBenchRealHead(const std::string& benchName)
{
    const std::string head = "/usr/share/mricron/templates/ch2.nii.gz";
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / benchName;
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "ch2.nii").string();
    if (std::system(("gzip -dc '" + head + "' > '" + file + "'").c_str()) != 0) {
        std::fprintf(stderr, "cannot decompress %s (mricron-data)\n", head.c_str());
        return nullptr;
    }
    std::unique_ptr<tovikAcquisition> volume = loadBenchFileQuietly(file);
    if (!volume || !volume->getData()) {
        std::fprintf(stderr, "the import failed for %s\n", file.c_str());
        return nullptr;
    }
    return volume;
}

#endif

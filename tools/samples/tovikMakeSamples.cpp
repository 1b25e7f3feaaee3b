// Writes the sample DICOM series of the README: the MNI single-subject head
// of Debian's mricron-data as an axial MR series, one file per slice, into
// an existing empty folder.
//
// Usage: tovik_make_samples <folder>
#include "tovikMniHeadSeries.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tovik_make_samples <folder>\n");
        return 2;
    }
    try {
        const tovikMniHead head = loadMniHead();
        tovikMniSeriesOptions options;
        options.modality = "MR";
        options.plane = tovikSeriesPlane::Axial;
        options.seriesDescription = "MNI head, axial";
        const std::vector<std::string> files = writeMniSeries(head, argv[1], options);
        std::printf("wrote %zu slices of the MNI head into %s\n", files.size(), argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

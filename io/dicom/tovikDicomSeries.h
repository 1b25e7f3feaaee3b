#ifndef TOVIKDICOMSERIES_H
#define TOVIKDICOMSERIES_H

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// One image series of a folder, as the header walk found it.
struct tovikDicomSeriesSummary {
    std::string uid;
    std::string number; // Series Number (0020,0011); empty when absent
    std::string description; // Series Description (0008,103E)
    std::string modality; // Modality (0008,0060)
    std::size_t files = 0;
    // Several slices at distinct positions along one normal, of one
    // orientation, not a localizer: one 3-D volume.
    bool formsVolume = false;
    // One multi-frame file (an enhanced file), which may hold a volume.
    bool oneMultiFrameFile = false;
    // The series in words: series 3 "T1 MPRAGE" (MR, 176 files).
    std::string words() const;
};

// The image series a folder import reads.
struct tovikDicomSeries {
    std::size_t filesListed = 0; // every file under the folder, recursively
    std::size_t seriesFound = 0; // distinct non-empty Series Instance UIDs of image files
    std::string seriesUID; // the chosen series, padding stripped; empty when none
    std::vector<std::string> files; // the chosen series' files, in slice order
    // Every series found, in byte-wise UID order, and the chosen one.
    std::vector<tovikDicomSeriesSummary> summaries;
    tovikDicomSeriesSummary chosen;
    // Of each file of `files`, as its header gives it: Image Position
    // (Patient) (all three values, else none), Image Orientation (Patient),
    // Echo Number and Image Type (empty when absent).
    std::vector<std::vector<double>> positions, orientations;
    std::vector<std::string> echoNumbers, imageTypes;
    // Files that could not be read, with the reason: those that cannot be
    // opened at all (they may hold a slice of any series) and damaged files
    // whose header names the chosen series.
    std::vector<std::pair<std::string, std::string>> unreadable;
    // Damaged DICOM files whose series could not be read (they may hold a
    // slice of the chosen series, or of none), with the reason; the import
    // goes on without them and says so.
    std::vector<std::pair<std::string, std::string>> passedOver;
};

// Throws std::runtime_error (operation `where`, e.g. "tovikDicomReader::
// importDicomImage") naming the first unreadable file of `series`: a series
// is read whole or not at all.
void refuseUnreadableFiles(const tovikDicomSeries& series, const std::string& folder, const std::string& where);

// Lists `folder` recursively (names starting with a dot are passed over,
// links to folders are not followed, links that lead nowhere are passed over
// with a warning) and walks the header of every file once (checkDicomHeader),
// which gives its Series Instance UID (0020,000E), SOP Class UID (0008,0016)
// and slice-order attributes. A file joins a series when its structure is
// sound, its UID is not empty after its blank and NUL padding are stripped,
// it has Rows (0028,0010) and its SOP class, when present, is an image
// storage; unreadable files, DICOMDIRs and other non-image objects join none
// (unreadable ones are listed, see `unreadable`).
// UIDs are compared whole. The chosen series is the one that forms one 3-D
// volume (see tovikDicomSeriesSummary::formsVolume) of the smallest UID in
// byte-wise order; when none does, a series of one multi-frame file of the
// smallest UID; when there is none either, the smallest UID. Its files are
// stable-sorted by the slice order (tovikDicomProcessor::sortFunc) from the
// listing, which is in name order; files no rule separates keep that order
// (the import then says why they do not form one volume). Never throws.
tovikDicomSeries findDicomSeries(const std::string& folder);

// How many volumes the files at `positions` (patient frame, mm) are when
// every position along the unit `normal` is held the same number of times,
// more than once (within 0.01 mm); 0 for any other files.
std::size_t volumesAtSamePositions(const std::vector<std::array<double, 3>>& positions,
                                   const std::array<double, 3>& normal);

// What tells the volumes of a series apart, in words, from each file's Echo
// Number and Image Type: "2 echoes", "2 image types: M and P", "2 echoes and
// 2 image types: ..."; empty when neither differs among the files.
std::string volumeKinds(const std::vector<std::string>& echoNumbers, const std::vector<std::string>& imageTypes);

// The files under `folder`, as findDicomSeries lists them.
std::vector<std::string> listDicomFolder(const std::string& folder);

#endif

#ifndef TOVIKDICOMSERIES_H
#define TOVIKDICOMSERIES_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// The image series a folder import reads.
struct tovikDicomSeries {
    std::size_t filesListed = 0; // every file under the folder, recursively
    std::size_t seriesFound = 0; // distinct non-empty Series Instance UIDs of image files
    std::string seriesUID; // the chosen series, padding stripped; empty when none
    std::vector<std::string> files; // the chosen series' files, in slice order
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
// UIDs are compared whole. The chosen series is the smallest UID in
// byte-wise order; its files are stable-sorted by the slice order
// (tovikDicomProcessor::sortFunc) from the listing, which is in name order.
// Never throws on a bad file; throws the slice order's error when two files
// of the chosen series cannot be ordered.
tovikDicomSeries findDicomSeries(const std::string& folder);

// The files under `folder`, as findDicomSeries lists them.
std::vector<std::string> listDicomFolder(const std::string& folder);

#endif

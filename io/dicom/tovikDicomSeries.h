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
    // Its study: Study Instance UID (0020,000D), Study Description
    // (0008,1030), Study Date (0008,0020) and Study Time (0008,0030).
    std::string studyUID, studyDescription, studyDate, studyTime;
    // The study in words, set when the folder holds series of several
    // studies (two sessions of one subject): study "Head" of 2022-04-07
    // 15:01:38, with the Study Instance UID when two studies read alike.
    std::string study;
    // Several slices at distinct positions along one normal, of one
    // orientation, not a localizer: one 3-D volume.
    bool formsVolume = false;
    // A volume that stacks without a gap where slices are missing (nor
    // slices off the stack): the stacking will not refuse it.
    bool formsCompleteVolume = false;
    // One multi-frame file (an enhanced file), which may hold a volume.
    bool oneMultiFrameFile = false;
    // The series in words: series 3 "T1 MPRAGE" (MR, 176 files), followed
    // by ", " and its study when `study` is set.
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
    // Files of the chosen series that are another file's image (the same
    // SOP Instance UID at the same position, with the same pixels and
    // rescale), each with the file kept in `files`: left out, one slice
    // each image.
    std::vector<std::pair<std::string, std::string>> copies;
    // Pairs of files of the chosen series with the same SOP Instance UID at
    // the same position but other pixels or rescale (two versions of one
    // image), with the UID and the difference ("other pixels", "another
    // rescale"): the series is refused, naming them.
    struct DifferingImages {
        std::string first, second, uid, difference;
    };
    std::vector<DifferingImages> differing;
    // Files of `files` whose SOP Instance UID another file of the series
    // at another position holds too: they are read as the slices their
    // positions give, and the import says so.
    std::size_t sharingUID = 0;
};

// Throws std::runtime_error (operation `where`, e.g. "tovikDicomReader::
// importDicomImage") naming the first unreadable file of `series`: a series
// is read whole or not at all.
void refuseUnreadableFiles(const tovikDicomSeries& series, const std::string& folder, const std::string& where);
// Throws std::runtime_error (operation `where`) naming the first pair of
// `series.differing`: one image in two versions is no slice to show.
void refuseDifferingImages(const tovikDicomSeries& series, const std::string& folder, const std::string& where);

// Lists `folder` recursively (names starting with a dot are passed over,
// links to folders are not followed, links that lead nowhere are passed over
// with a warning) and walks the header of every file once (checkDicomHeader),
// which gives its Series Instance UID (0020,000E), SOP Class UID (0008,0016)
// and slice-order attributes. A file joins a series when its structure is
// sound, its UID is not empty after its blank and NUL padding are stripped,
// it has Rows (0028,0010) and its SOP class, when present, is an image
// storage; unreadable files, DICOMDIRs and other non-image objects join none
// (unreadable ones are listed, see `unreadable`).
// UIDs are compared whole. Files of one series with the same SOP Instance
// UID (0008,0018) at the same position are taken as one image when the
// series is chosen; of the chosen series they are then compared whole
// (bytes, else the decoded pixels and the rescale): copies are left out
// (`copies`), others are `differing`. The chosen series is the one that
// forms one complete 3-D volume (see tovikDicomSeriesSummary::
// formsCompleteVolume) of the smallest UID in byte-wise order; when none
// does, one that forms a volume all the same (a slice missing); when none
// does, a series of one multi-frame file of the smallest UID; when there is
// none either, the smallest UID. Its files are stable-sorted by the slice
// order (tovikDicomProcessor::sortFunc) from the listing, which is in name
// order; files no rule separates keep that order (the import then says why
// they do not form one volume). Never throws.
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

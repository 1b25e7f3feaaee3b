#ifndef TOVIKREFORMATTINGSTATE_H
#define TOVIKREFORMATTINGSTATE_H

// The reformatting state file: what rebuilds the layers of an automatic or a
// temporal reformatting on the same volume. Plain text, one value per line,
// in this order:
//
//     noise threshold            decimal integer
//     cutting-plane position     decimal integer (slice along z)
//     dura-mater thickness       decimal integer (millimetres)
//     mode                       1 automatic, 2 temporal
//     skip the measuring         1 or 0
//     first picked point         x y z (temporal mode only)
//     second picked point        x y z (temporal mode only)
//     peeling depth              decimal integer
//
// The points are normalised volume coordinates in [-1, 1], written with the
// default float form of a stream (six significant digits). Numbers are
// always written and read in the classic locale, whatever locale the
// program has made global. Readers accept any whitespace between values
// (line feeds, carriage returns, spaces).
//
// The reader accepts a file only when it parsed it whole: every value
// present and a number, nothing after the depth, the skip flag 0 or 1, the
// mode automatic or temporal (a manual reformatting is painted by hand and
// cannot be rebuilt from these values), and the threshold, the cutting-plane
// position, the thickness and the depth inside the ranges of the controls
// they are shown on (a value outside belongs to another volume or to a
// damaged file), and each point inside the volume (within the scale factors
// of its axes, tovikCursorFrame).

#include <array>
#include <string>

struct tovikReformattingState {
    int noiseThreshold = 0;
    int crCutPosition = 0;
    int duraThickness = 0;
    int crMode = 1;
    bool skipMeasuring = true;
    // Temporal mode only: the two picked points, x, y and z.
    std::array<std::array<float, 3>, 2> pickedPoints{};
    int crDepth = 0;
};

// Largest values the reader accepts (the controls' own ranges; each starts
// at 0).
struct tovikReformattingStateLimits {
    int maxCutPosition = 0; // slices of the volume
    int maxDepth = 0; // depth slider maximum
    int maxThickness = 40; // dura-mater thickness field maximum
    int maxNoiseThreshold = 65535; // noise-threshold slider maximum: the volume's largest value
    // Largest |coordinate| of a picked point on each axis: the volume's
    // scale factors (tovikCursorFrame::scaleFactor), 1 on its longest axis.
    std::array<float, 3> pointExtent{{1.0f, 1.0f, 1.0f}};
};

enum class tovikReformattingStateStatus { Ok, NotOpen, Empty, Malformed, WriteFailed };

struct tovikReformattingStateResult {
    tovikReformattingStateStatus status = tovikReformattingStateStatus::Ok;
    std::string message; // empty when status is Ok
    bool ok() const { return status == tovikReformattingStateStatus::Ok; }
};

// The file's text for a state. Temporal mode writes both points.
std::string tovikFormatReformattingState(const tovikReformattingState& state);

// Parses text (the whole file). On success fills state; otherwise leaves it
// untouched and says why in the result.
tovikReformattingStateResult tovikParseReformattingState(const std::string& text,
                                                         const tovikReformattingStateLimits& limits,
                                                         tovikReformattingState& state);

// Reads and parses a file; NotOpen, Empty or Malformed when it cannot be used.
tovikReformattingStateResult tovikReadReformattingStateFile(const std::string& path,
                                                            const tovikReformattingStateLimits& limits,
                                                            tovikReformattingState& state);

// Writes the file whole or not at all (tovikAtomicFile). WriteFailed, with
// the reason, when any step fails; the earlier file is then left as it was.
tovikReformattingStateResult tovikWriteReformattingStateFile(const std::string& path,
                                                             const tovikReformattingState& state);

// The shared members the file stores, and back.
tovikReformattingState tovikReformattingStateFromControl();
void tovikApplyReformattingStateToControl(const tovikReformattingState& state);

#endif

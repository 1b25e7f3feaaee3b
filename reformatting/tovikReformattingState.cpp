/*
 * Converts a reformatting state between the shared tovikControl members, a tovikReformattingState
 * and the text of a state file. Saving goes from the control members through the formatter into an
 * atomic file; loading reads the whole file, parses it into a state and leaves copying that state
 * into the control members to a separate call. The formatter and the parser must keep the same
 * order of values, because the text carries no labels and a value is known by its position alone.
 * Failures come back as a status with a message for the user.
 */
#include "tovikReformattingState.h"

#include "tovikAtomicFile.h"
#include "tovikControl.h"
#include "tovikRegularFile.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <locale>
#include <sstream>
#include <vector>

namespace {

// Builds each result that is not Ok; success is returned as {}, whose default status is Ok.
tovikReformattingStateResult failure(tovikReformattingStateStatus status, const std::string& message)
{
    tovikReformattingStateResult result;
    result.status = status;
    result.message = message;
    return result;
}

// One whitespace-separated token as a whole number of type T, in the classic
// locale; false when any character is left over ("1.5", "12x") or the value
// does not fit.
template <typename T> bool parseWhole(const std::string& token, T& value)
{
    std::istringstream in(token);
    // A stream starts with the global locale, where grouping or a decimal comma could change how
    // digits are read.
    in.imbue(std::locale::classic());
    T v{};
    in >> v;
    if (in.fail())
        return false;
    in >> std::ws;
    // Reading "12" runs into the end of the token and sets eof, while "1.5" read as an int stops
    // at the point and leaves it unset.
    if (!in.eof())
        return false;
    // Written only after both checks, so a refused token leaves the caller's value as it was.
    value = v;
    return true;
}

// Relative slack for a point written on the volume's face.
const float kPointRounding = 1e-5f;

// In file order: entry i names integers[i] in the parser, and the first three entries also label
// its range checks.
const char* const kValueNames[]
    = {"noise threshold", "cutting-plane position", "dura-mater thickness", "mode", "skip-measuring flag"};

} // namespace

std::string tovikFormatReformattingState(const tovikReformattingState& state)
{
    std::ostringstream out;
    // With a grouping locale 1500 could be written as "1,500", which parseWhole refuses.
    out.imbue(std::locale::classic());
    out << state.noiseThreshold << '\n'
        << state.crCutPosition << '\n'
        << state.duraThickness << '\n'
        << state.crMode << '\n'
        << (state.skipMeasuring ? 1 : 0) << '\n';
    // The parser expects the six coordinates under this same condition; writing them in another
    // mode would put a coordinate where it looks for the depth.
    if (state.crMode == 2) {
        for (const auto& p : state.pickedPoints)
            out << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
    }
    out << state.crDepth << '\n';
    return out.str();
}

tovikReformattingStateResult tovikParseReformattingState(const std::string& text,
                                                         const tovikReformattingStateLimits& limits,
                                                         tovikReformattingState& state)
{
    // Splitting first lets the parser count the values, quote a bad one in its message and notice
    // leftovers. Text of nothing but whitespace yields no tokens and is reported as Empty.
    std::vector<std::string> tokens;
    {
        std::istringstream in(text);
        in.imbue(std::locale::classic());
        std::string token;
        while (in >> token)
            tokens.push_back(token);
    }
    if (tokens.empty())
        return failure(tovikReformattingStateStatus::Empty, "The file is empty.");

    // Collected aside, so that a failure at any later check leaves the caller's state untouched.
    tovikReformattingState read;
    int integers[5] = {};
    std::size_t next = 0;
    for (int i = 0; i < 5; ++i, ++next) {
        if (next >= tokens.size())
            return failure(tovikReformattingStateStatus::Malformed,
                           std::string("The file ends before the ") + kValueNames[i] + ".");
        if (!parseWhole(tokens[next], integers[i]))
            return failure(tovikReformattingStateStatus::Malformed,
                           std::string("The ") + kValueNames[i] + " \"" + tokens[next] + "\" is not a whole number.");
    }
    read.noiseThreshold = integers[0];
    read.crCutPosition = integers[1];
    read.duraThickness = integers[2];
    read.crMode = integers[3];
    // Checked before going on, because the mode decides what follows: in mode 1 the depth is token
    // 5 (counted from 0) of 6, in mode 2 the points fill tokens 5 to 10 and the depth is token 11
    // of 12.
    if (read.crMode != 1 && read.crMode != 2)
        return failure(tovikReformattingStateStatus::Malformed,
                       "The mode " + std::to_string(read.crMode)
                           + " cannot be rebuilt from a state file (1 automatic, 2 temporal).");
    if (integers[4] != 0 && integers[4] != 1)
        return failure(tovikReformattingStateStatus::Malformed, "The skip-measuring flag must be 0 or 1.");
    read.skipMeasuring = integers[4] == 1;

    if (read.crMode == 2) {
        for (int p = 0; p < 2; ++p) {
            for (int c = 0; c < 3; ++c, ++next) {
                const std::string which = std::string(p == 0 ? "first" : "second") + " picked point";
                if (next >= tokens.size())
                    return failure(tovikReformattingStateStatus::Malformed, "The file ends inside the " + which + ".");
                float v = 0.0f;
                // The finite test is needed beside the range test below, since a comparison with
                // NaN is false and would let it pass.
                if (!parseWhole(tokens[next], v) || !std::isfinite(v))
                    return failure(tovikReformattingStateStatus::Malformed,
                                   "A coordinate of the " + which + " \"" + tokens[next] + "\" is not a number.");
                // Six significant digits may round a point on the volume's
                // face a little past it.
                const float largest = limits.pointExtent[std::size_t(c)];
                // For example, an extent of 0.6666667 is written as 0.666667, slightly above
                // itself; the slack accepts values up to about 0.666673.
                if (std::fabs(v) > largest * (1.0f + kPointRounding)) {
                    std::ostringstream range;
                    range.imbue(std::locale::classic());
                    range << "The "
                          << "xyz"[c] << " coordinate " << tokens[next] << " of the " << which
                          << " lies outside the volume (" << -largest << " to " << largest << " on that axis).";
                    return failure(tovikReformattingStateStatus::Malformed, range.str());
                }
                read.pickedPoints[p][c] = v;
            }
        }
    }

    if (next >= tokens.size())
        return failure(tovikReformattingStateStatus::Malformed, "The file ends before the peeling depth.");
    if (!parseWhole(tokens[next], read.crDepth))
        return failure(tovikReformattingStateStatus::Malformed,
                       "The peeling depth \"" + tokens[next] + "\" is not a whole number.");
    ++next;
    // After the increment next counts the tokens used, so any difference means surplus text, and
    // tokens[next] is then a valid element to quote.
    if (next != tokens.size())
        return failure(tovikReformattingStateStatus::Malformed,
                       "The file holds more than a state: \"" + tokens[next] + "\" after the peeling depth.");

    // Ranges are tested only once the whole text has parsed, so a missing or surplus value is
    // reported before one out of range. A negative limit counts as 0, which leaves 0 as the one
    // accepted value.
    const struct {
        const char* name;
        int value;
        int largest;
    } ranged[] = {{kValueNames[0], read.noiseThreshold, limits.maxNoiseThreshold},
                  {kValueNames[1], read.crCutPosition, limits.maxCutPosition},
                  {kValueNames[2], read.duraThickness, limits.maxThickness},
                  {"peeling depth", read.crDepth, limits.maxDepth}};
    for (const auto& r : ranged)
        if (r.value < 0 || r.value > std::max(0, r.largest))
            return failure(tovikReformattingStateStatus::Malformed,
                           std::string("The ") + r.name + " " + std::to_string(r.value) + " lies outside 0 to "
                               + std::to_string(std::max(0, r.largest)) + " of this study.");
    state = read;
    return {};
}

tovikReformattingStateResult tovikReadReformattingStateFile(const std::string& path,
                                                            const tovikReformattingStateLimits& limits,
                                                            tovikReformattingState& state)
{
    // A state is a few dozen bytes; anything far larger is not one.
    constexpr std::size_t kMaxBytes = 64 * 1024;
    // Opened as a regular file only: a pipe or a device picked in the file
    // dialog is refused at once instead of blocking the window.
    std::string text;
    std::string problem;
    if (!tovikReadWholeFile(path, kMaxBytes, text, problem)) {
        // rfind with position 0 tests whether the text starts with the phrase. The phrases must
        // match the wording of tovikReadWholeFile; a problem worded otherwise falls through to the
        // plain NotOpen message.
        if (problem.rfind("a file larger than", 0) == 0)
            return failure(tovikReformattingStateStatus::Malformed, "The file is too large to be a state file.");
        if (problem.rfind("not a regular file", 0) == 0)
            return failure(tovikReformattingStateStatus::NotOpen,
                           "The file is not open: " + path + " is " + problem + ".");
        return failure(tovikReformattingStateStatus::NotOpen, "The file is not open.");
    }
    if (text.empty())
        return failure(tovikReformattingStateStatus::Empty, "The file is empty.");
    return tovikParseReformattingState(text, limits, state);
}

tovikReformattingStateResult tovikWriteReformattingStateFile(const std::string& path,
                                                             const tovikReformattingState& state)
{
    tovikAtomicFile file(path);
    file.stream() << tovikFormatReformattingState(state);
    // The stream is not tested after the write above; commit() alone decides whether the save
    // succeeded, and its reason is passed on.
    if (!file.commit())
        return failure(tovikReformattingStateStatus::WriteFailed, file.errorString());
    return {};
}

tovikReformattingState tovikReformattingStateFromControl()
{
    tovikReformattingState state;
    state.noiseThreshold = tovikControl::noiseThreshold;
    state.crCutPosition = tovikControl::crCutPosition;
    state.duraThickness = tovikControl::duraThickness;
    state.crMode = tovikControl::crMode;
    state.skipMeasuring = tovikControl::skipMeasuring;
    // Picks beyond the second are ignored, and missing ones stay at 0, 0, 0. They are copied in
    // any mode, but the formatter writes them only in mode 2.
    for (std::size_t i = 0; i < 2 && i < tovikControl::pickedPoints.size(); ++i) {
        const auto& p = tovikControl::pickedPoints[i];
        state.pickedPoints[i] = {p.x, p.y, p.z};
    }
    // The peeling depth as the dialog's depth slider holds it: steps under
    // the fitted surface.
    state.crDepth = std::max(0, tovikControl::crDepth - tovikControl::crZeroDepthLayer);
    return state;
}

void tovikApplyReformattingStateToControl(const tovikReformattingState& state)
{
    tovikControl::noiseThreshold = state.noiseThreshold;
    tovikControl::crCutPosition = state.crCutPosition;
    tovikControl::duraThickness = state.duraThickness;
    tovikControl::crMode = state.crMode;
    tovikControl::skipMeasuring = state.skipMeasuring;
    // A state of another mode carries no points from its file, so the picks already held are kept.
    // In mode 2 the list is cleared first and ends with exactly two.
    if (state.crMode == 2) {
        tovikControl::pickedPoints.clear();
        for (const auto& p : state.pickedPoints)
            tovikControl::pickedPoints.emplace_back(p[0], p[1], p[2]);
    }
    tovikControl::crDepth = state.crDepth;
}

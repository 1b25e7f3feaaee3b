/*
 * Turns a registration matrix and its two levels into text and back. Reading fetches the whole
 * file and hands it to parse, which splits it at blanks, converts and tests the matrix values
 * first and the levels last, and returns a filled record only when everything has passed. Writing
 * sends the text of format through a file object whose commit decides success. The share of one
 * volume that lands inside the other is estimated separately, by mapping sample points through the
 * matrix.
 */
#include "tovikRegistrationMatrixFile.h"

#include "tovikAtomicFile.h"
#include "tovikRegularFile.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <sstream>
#include <system_error>
#include <vector>

namespace tovikRegistrationMatrixFile {

namespace {

const int kMatrixValues = 16;
const int kLevels = 2;
const int kMaxLevel = 65535;
// |det| of the 3 x 3 part over the product of its row lengths is 1 for a
// rotation, whatever the scaling of its rows, and 0 for a singular part
// (Hadamard's inequality bounds it by 1).
const double kSingularRatio = 1e-9;

std::string shortest(float value)
{
    // to_chars writes no terminating zero, so r.ptr marks the end of the text; even a long float
    // such as -1.17549435e-38 fits the buffer easily.
    char buffer[32];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

bool isBlank(char c)
{
    // The six blanks of the C locale, compared directly so that neither the global locale nor a
    // negative char matters.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::vector<std::string> tokens(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    for (;;) {
        while (i < text.size() && isBlank(text[i]))
            ++i;
        if (i == text.size())
            break;
        const std::size_t start = i;
        while (i < text.size() && !isBlank(text[i]))
            ++i;
        out.push_back(text.substr(start, i - start));
    }
    return out;
}

// Succeeds only when the conversion uses up the whole token: "2a" stops at the a, and "180.0" read
// as an int stops at the point. from_chars ignores the locale and takes no leading plus sign.
template <typename T> bool parseWhole(const std::string& token, T& value)
{
    const char* first = token.data();
    const char* last = first + token.size();
    const std::from_chars_result r = std::from_chars(first, last, value);
    return r.ec == std::errc() && r.ptr == last;
}

ReadResult refuse(const std::string& reason)
{
    ReadResult result;
    result.status = ReadStatus::Malformed;
    result.reason = reason;
    return result;
}

} // namespace

std::string format(const tovikRegistrationMatrixRecord& record)
{
    std::string text;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            text += shortest(record.matrix[4 * r + c]) + ' ';
        text += '\n';
    }
    text += '\n' + std::to_string(record.firstLevel) + "\n\n" + std::to_string(record.secondLevel) + '\n';
    return text;
}

bool isInvertible(const float matrix[16])
{
    // An affine matrix [A t; 0 1] is invertible exactly when A is, whatever
    // its translation: its inverse is [A^-1  -A^-1 t; 0 1].
    double a[3][3], t[3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            a[r][c] = matrix[4 * r + c];
        t[r] = matrix[4 * r + 3];
    }
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(matrix[i]))
            return false;
    double rowLengths = 1;
    for (int r = 0; r < 3; ++r)
        rowLengths *= std::sqrt(a[r][0] * a[r][0] + a[r][1] * a[r][1] + a[r][2] * a[r][2]);
    // The cofactors, transposed: A^-1 = adjugate / det.
    double adjugate[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // The indices wrap round, which puts the cofactor's sign into the order of the
            // products: for r = 0, c = 1 they are 2, 0, 1, 2, giving a[2][1] a[0][2] - a[2][2]
            // a[0][1].
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            adjugate[r][c] = a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1];
        }
    const double det = a[0][0] * adjugate[0][0] + a[0][1] * adjugate[1][0] + a[0][2] * adjugate[2][0];
    // Both tests are written as negations so that a NaN fails them too. A row of zeros gives
    // rowLengths 0 and is refused here, before anything is divided by det.
    if (!(rowLengths > 0) || !(std::fabs(det) > kSingularRatio * rowLengths))
        return false;
    // The inverse must be a matrix of floats too, as the views hold it.
    const double largest = std::numeric_limits<float>::max();
    for (int r = 0; r < 3; ++r) {
        // Collects element r of -A^-1 t, the inverse's translation. A large shift over a small
        // scaling can leave the range of a float even when A^-1 itself fits.
        double shift = 0;
        for (int c = 0; c < 3; ++c) {
            const double v = adjugate[r][c] / det;
            if (!(std::fabs(v) <= largest))
                return false;
            shift -= v * t[c];
        }
        if (!(std::fabs(shift) <= largest))
            return false;
    }
    return true;
}

double insideShare(const float matrix[16], const int floatingDimensions[3], const int referenceDimensions[3])
{
    for (int i = 0; i < 3; ++i)
        if (floatingDimensions[i] < 1 || referenceDimensions[i] < 1)
            return 0;
    // The centres of a 16 x 16 x 16 lattice of equal cells over the box.
    const int kSteps = 16;
    int inside = 0;
    for (int k = 0; k < kSteps; ++k)
        for (int j = 0; j < kSteps; ++j)
            for (int i = 0; i < kSteps; ++i) {
                const int step[3] = {i, j, k};
                double p[3];
                // Cell centres: for 32 voxels, step 0 gives 0.5 and step 15 gives 30.5, within the
                // box from -0.5 to 31.5. With the identity and a reference only 16 voxels long on
                // one axis, steps 0 to 7 pass there (14.5 against a limit of 15.5), so the share
                // is 0.5.
                for (int a = 0; a < 3; ++a)
                    p[a] = (step[a] + 0.5) / kSteps * floatingDimensions[a] - 0.5;
                bool in = true;
                for (int r = 0; r < 3 && in; ++r) {
                    const double q = matrix[4 * r] * p[0] + matrix[4 * r + 1] * p[1] + matrix[4 * r + 2] * p[2]
                        + matrix[4 * r + 3];
                    in = q >= -0.5 && q <= referenceDimensions[r] - 0.5;
                }
                inside += in ? 1 : 0;
            }
    return double(inside) / (kSteps * kSteps * kSteps);
}

ReadResult parse(const std::string& text)
{
    if (text.empty()) {
        ReadResult result;
        result.status = ReadStatus::Empty;
        result.reason = "the file is empty";
        return result;
    }
    const std::vector<std::string> values = tokens(text);
    // A surplus is refused before any conversion, a shortage only on reaching the first absent
    // value: ten good numbers report 10 of the 16, but a bad third one is reported first.
    if (values.size() > std::size_t(kMatrixValues + kLevels))
        return refuse("it holds " + std::to_string(values.size())
                      + " numbers or words where a matrix file holds 18 (16 matrix values, then 2 threshold levels)");
    tovikRegistrationMatrixRecord record;
    for (int i = 0; i < kMatrixValues; ++i) {
        if (i >= int(values.size()))
            return refuse("it holds " + std::to_string(values.size()) + " of the 16 matrix values");
        float v = 0;
        // The separate finiteness test is needed because from_chars accepts words such as "inf"
        // and "nan" as floats.
        if (!parseWhole(values[std::size_t(i)], v) || !std::isfinite(v))
            return refuse("matrix value " + std::to_string(i + 1) + " (\"" + values[std::size_t(i)]
                          + "\") is not a finite number");
        record.matrix[i] = v;
    }
    const float* last = record.matrix + 12;
    if (std::fabs(last[0]) > kAffineTolerance || std::fabs(last[1]) > kAffineTolerance
        || std::fabs(last[2]) > kAffineTolerance || std::fabs(last[3] - 1) > kAffineTolerance)
        return refuse("the last row of the matrix is " + values[12] + " " + values[13] + " " + values[14] + " "
                      + values[15] + " where an affine matrix has 0 0 0 1");
    if (!isInvertible(record.matrix))
        return refuse("the matrix cannot be inverted");
    // Counting tokens from 0, token 16 goes to firstLevel and token 17 to secondLevel.
    int* levels[kLevels] = {&record.firstLevel, &record.secondLevel};
    for (int i = 0; i < kLevels; ++i) {
        const std::size_t k = std::size_t(kMatrixValues + i);
        if (k >= values.size())
            return refuse("the threshold level " + std::to_string(i + 1) + " is missing");
        int level = 0;
        if (!parseWhole(values[k], level) || level < 0 || level > kMaxLevel)
            return refuse("the threshold level " + std::to_string(i + 1) + " (\"" + values[k]
                          + "\") is not a whole number from 0 to 65535");
        *levels[i] = level;
    }
    ReadResult result;
    result.status = ReadStatus::Read;
    result.record = record;
    return result;
}

ReadResult read(const std::string& path)
{
    auto notOpen = [&](const std::string& reason) {
        ReadResult result;
        result.status = ReadStatus::NotOpen;
        result.reason = reason;
        return result;
    };
    // A device (/dev/zero) never ends and a pipe may block: only regular
    // files are opened, and the open itself never waits.
    std::string text;
    std::string problem;
    // The status depends on the wording of problem, where rfind at position 0 tests for a prefix.
    // A file too large or not regular gives Malformed; a folder and all other failures give
    // NotOpen. Changing those texts at their source therefore changes the status that callers see.
    if (!tovikReadWholeFile(path, kMaxFileBytes, text, problem)) {
        if (problem.rfind("a file larger than", 0) == 0)
            return refuse("the file is larger than " + std::to_string(kMaxFileBytes / 1024)
                          + " KiB, and a matrix file is a few hundred bytes");
        if (problem.rfind("not a regular file", 0) == 0 && problem != "not a regular file but a folder")
            return refuse(path + " is " + problem);
        return notOpen(problem == "the file cannot be read" ? "can't read " + path : "can't open " + path);
    }
    return parse(text);
}

bool write(const std::string& path, const tovikRegistrationMatrixRecord& record, std::string& error)
{
    tovikAtomicFile file(path);
    file.stream() << format(record);
    // The outcome is known only after commit. error is cleared on success, so a message from an
    // earlier call does not linger.
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    error.clear();
    return true;
}

} // namespace tovikRegistrationMatrixFile

/*
 * Each test builds a NIfTI or Analyze header, writes it with voxel bytes into a folder of its own,
 * and imports the file through loadNifti. The result carries either a volume or the text printed
 * on the two output streams, and the checks read samples, spacing, directions, notes and messages
 * from it. Expected values are written out by hand or worked out here from the header's numbers,
 * so that the import is not compared with itself. The header is changed in steps, with later
 * settings overriding earlier ones, so a case's own change has to come after the common grid, type
 * and spacing.
 */
#include "niftiLoad.h"
#include "niftiTestFile.h"

#include "AcquisitionType.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The cast goes from double to the file's type before the byte order is applied. A value outside
// an integer type's range has no defined result, so a case must list values that fit its datatype;
// NaN and infinities belong with the floating types.
template <typename T> std::vector<unsigned char> storedAs(const std::vector<double>& values, bool bigEndian)
{
    std::vector<T> typed;
    for (double v : values)
        typed.push_back(static_cast<T>(v));
    return voxelBytes(typed, bigEndian);
}

// Maps the NIfTI datatype code to the C++ type its voxels are stored in. A new datatype in the
// tables below needs an entry here and the matching width in bitsOf.
std::vector<unsigned char> stored(int datatype, const std::vector<double>& values, bool bigEndian)
{
    switch (datatype) {
    case 2:
        return storedAs<std::uint8_t>(values, bigEndian);
    case 256:
        return storedAs<std::int8_t>(values, bigEndian);
    case 4:
        return storedAs<std::int16_t>(values, bigEndian);
    case 512:
        return storedAs<std::uint16_t>(values, bigEndian);
    case 8:
        return storedAs<std::int32_t>(values, bigEndian);
    case 16:
        return storedAs<float>(values, bigEndian);
    case 64:
        return storedAs<double>(values, bigEndian);
    case 768:
        return storedAs<std::uint32_t>(values, bigEndian);
    }
    // A code without an entry gives no bytes, so the file written would end after its header.
    return {};
}

// Bits per voxel for the header's bitpix. The 32-bit codes 8, 16 and 768 fall to the default, and
// so does a code not listed, which would then carry a wrong width.
int bitsOf(int datatype)
{
    switch (datatype) {
    case 2:
    case 256:
        return 8;
    case 4:
    case 512:
        return 16;
    case 64:
        return 64;
    default:
        return 32;
    }
}

// Row i is the world direction of voxel axis i, in NIfTI's frame of right, anterior, superior.
const double kIdentity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
// Left and posterior are the negative directions of the NIfTI frame, so these axes already run the
// way the imported volume's do. Voxels written with them keep their file order, and a test of
// values need not undo a mirroring.
const double kLpsAxes[3][3] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}};

// A row of values along x, in the LPS voxel order already (no mirroring).
NiftiTestHeader rowHeader(int datatype, std::size_t n, bool bigEndian)
{
    NiftiTestHeader h;
    h.bigEndian = bigEndian;
    h.setGrid(int(n), 1, 1);
    h.datatype = std::int16_t(datatype);
    h.bitpix = std::int16_t(bitsOf(datatype));
    h.setSform(kLpsAxes);
    return h;
}

// dataSize counts bytes and a sample takes two, so half of it is the number of samples to copy.
std::vector<std::uint16_t> samplesOf(const tovikAcquisition& v)
{
    return std::vector<std::uint16_t>(v.data, v.data + v.dataSize / 2);
}

} // namespace

// The stored value of each datatype becomes a 16-bit sample that keeps the
// order of the values: whole values that fit are kept (negative volumes
// shifted up by their minimum), any other range is spread over the 16 bits;
// NaN and infinities give 0. Every finite value comes back from its sample
// through the volume's value map within half a step.
TEST(NiftiFileLoader, ConvertsEveryDatatypeWithoutWrapping)
{
    // The four floats go into the header's scaling and calibration fields, and samples lists what
    // the volume must hold in file order. Calibration limits of 0 and 0 stand for no window.
    struct Case {
        const char* name;
        int datatype;
        std::vector<double> values;
        float slope, inter, calMin, calMax;
        std::vector<std::uint16_t> samples;
    };
    // Rows long enough for the conversion's vector lanes: whole floats -3..36
    // (kept, shifted by 3), and the same with one value made fractional in
    // a lane (spread: (v - low) x 65535 / (high - low), rounded).
    std::vector<double> longWhole, longFraction;
    std::vector<std::uint16_t> longWholeSamples, longFractionSamples;
    // Index 5 holds 2 in the whole row and 2.5 in the other. That single fraction changes the rule
    // for the entire row, from keeping values to spreading them.
    for (int i = 0; i < 40; ++i) {
        longWhole.push_back(i - 3);
        longWholeSamples.push_back(std::uint16_t(i));
        longFraction.push_back(i == 5 ? 2.5 : i - 3);
    }
    // The fraction lies inside the range, so low is still -3 and the width 39. The 2.5 becomes
    // floor(5.5 x 65535 / 39 + 0.5) = 9242, and its neighbour 3 becomes 10082.
    for (double v : longFraction)
        longFractionSamples.push_back(std::uint16_t(std::floor((v + 3) * 65535.0 / 39.0 + 0.5)));
    // Some rows worked out: int32 -5, 70000, 10 has a width of 70005, so 10 gives 15 x 65535 /
    // 70005 = 14.04, sample 14. With the window 100 to 200, the values 50, 150, 300 are clamped to
    // 100, 150, 200 and shifted to 0, 50, 100. With the window 0 to 1 the spread runs over the
    // window and not over the values found: 0.25 is the lowest value present, yet gives 16384 and
    // not 0.
    const Case cases[] = {
        {"long row of whole floats", 16, longWhole, 0, 0, 0, 0, longWholeSamples},
        {"long row with one fraction", 16, longFraction, 0, 0, 0, 0, longFractionSamples},
        {"uint8", 2, {0, 7, 255}, 0, 0, 0, 0, {0, 7, 255}},
        {"int8 signed, shifted", 256, {-1, 0, 127, -128}, 0, 0, 0, 0, {127, 128, 255, 0}},
        {"int16 CT: air darker than bone", 4, {-1000, 0, 1500}, 1, 0, 0, 0, {0, 1000, 2500}},
        {"int16 without negatives unshifted", 4, {3, 32767}, 0, 0, 0, 0, {3, 32767}},
        {"uint16", 512, {0, 65535, 1234}, 0, 0, 0, 0, {0, 65535, 1234}},
        {"int32 beyond 16 bits spread", 8, {-5, 70000, 10}, 0, 0, 0, 0, {0, 65535, 14}},
        {"float spread, non-finite 0", 16, {70000.5, 2.9, kNaN, kInf, -kInf}, 0, 0, 0, 0, {65535, 0, 0, 0, 0}},
        {"float map of 0..1", 16, {0, 0.25, 1, 0.5}, 0, 0, 0, 0, {0, 16384, 65535, 32768}},
        {"whole floats that fit keep their values", 16, {-3, 7, 100, kNaN}, 0, 0, 0, 0, {0, 10, 103, 0}},
        {"fractional slope", 4, {0, 1, 3}, 0.5f, 0, 0, 0, {0, 21845, 65535}},
        {"slope and intercept", 4, {0, 5, -5}, 2, 10, 0, 0, {10, 20, 0}},
        {"slope 0: stored values", 2, {3, 4}, 0, 5, 0, 0, {3, 4}},
        {"slope NaN: stored values", 2, {3, 4}, float(kNaN), 7, 0, 0, {3, 4}},
        {"negative slope shifted", 2, {0, 10}, -1, 0, 0, 0, {10, 0}},
        {"calibration window", 4, {50, 150, 300}, 0, 0, 100, 200, {0, 50, 100}},
        {"calibration window below zero", 4, {-1100, -1000, 0, 2000}, 0, 0, -1000, 1000, {0, 0, 1000, 2000}},
        {"fractional calibration window spread", 16, {0.25, 0.5, 0.75, 2}, 0, 0, 0, 1, {16384, 32768, 49151, 65535}},
        {"inverted calibration window ignored", 4, {50, 150, 300}, 0, 0, 200, 100, {50, 150, 300}},
    };
    const std::string dir = testFolder("values");
    // Counts over cases and byte orders together, so no file is written over by a later one.
    int n = 0;
    for (const Case& c : cases)
        for (bool bigEndian : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (bigEndian ? ", big-endian" : ", little-endian"));
            NiftiTestHeader h = rowHeader(c.datatype, c.values.size(), bigEndian);
            h.sclSlope = c.slope;
            h.sclInter = c.inter;
            h.calMin = c.calMin;
            h.calMax = c.calMax;
            const std::string path = dir + "/v" + std::to_string(n++) + ".nii";
            writeNiftiFile(path, h, stored(c.datatype, c.values, bigEndian));

            const NiftiLoad r = loadNifti(path);
            ASSERT_TRUE(r.volume) << r.err;
            EXPECT_EQ(samplesOf(*r.volume), c.samples);
            // The limits are those of the samples present, not of the 16-bit range: the window 0
            // to 1 case has umin 16384.
            EXPECT_EQ(r.volume->umin, *std::min_element(c.samples.begin(), c.samples.end()));
            EXPECT_EQ(r.volume->umax, *std::max_element(c.samples.begin(), c.samples.end()));
            // A slope of 0 or NaN switches the whole scaling off, intercept included: stored 3 and
            // 4 with slope 0 and intercept 5 stay 3 and 4.
            const bool scaled = std::isfinite(c.slope) && c.slope != 0.0f;
            // The strict comparison leaves out both the unset pair 0, 0 and the inverted pair 200,
            // 100.
            const bool window = c.calMin < c.calMax;
            // Rounding to the nearest sample moves a value by at most half a sample step. The
            // factor just above 1 leaves room for floating-point error where a value falls exactly
            // halfway.
            const double halfStep = 0.5 * r.volume->getValueSlope() * (1 + 1e-6);
            for (std::size_t i = 0; i < c.values.size(); ++i) {
                // The file holds the nearest float, so a value such as 2.9 must be compared as
                // that float and not as the double in the table.
                const double stored = c.datatype == 16 ? double(float(c.values[i])) : c.values[i];
                double v = scaled ? stored * double(c.slope) + double(c.inter) : stored;
                // NaN and infinities share sample 0 with the lowest value, so they cannot come
                // back through the value map.
                if (!std::isfinite(v))
                    continue;
                // What lies outside the window comes back as the window's edge: 300 under 100 to
                // 200 returns as 200.
                if (window)
                    v = std::min(std::max(v, double(c.calMin)), double(c.calMax));
                EXPECT_NEAR(r.volume->valueOf(r.volume->data[i]), v, halfStep) << "value " << i;
            }
        }
}

// Checks the fields beside the samples, using a big-endian file so that header numbers have to be
// swapped as well.
TEST(NiftiFileLoader, FillsTheVolumeRecord)
{
    const std::string path = testFolder("record") + "/record.nii";
    NiftiTestHeader h = rowHeader(4, 2, true);
    h.setSpacing(0.75f, 1.0f, 2.5f);
    h.setSform(kLpsAxes);
    h.qoffset[0] = 12; // translations are not used
    h.srow[0][3] = -90;
    writeNiftiFile(path, h, stored(4, {1, 2}, true));

    const NiftiLoad r = loadNifti(path);
    ASSERT_TRUE(r.volume) << r.err;
    const tovikAcquisition& v = *r.volume;
    // rfind with position 0 matches at the start alone, so this line must be the first thing
    // printed.
    EXPECT_EQ(r.out.rfind("NiftiFileLoader3DAcquisition -->> load file" + path + "...\n", 0), 0u);
    EXPECT_EQ(v.type, MRI_T1_T2_ACQUISITION);
    EXPECT_EQ(v.modality, "---");
    EXPECT_EQ(v.acquisitionPath, path);
    EXPECT_EQ(v.bitsAllocated, 16);
    EXPECT_EQ(v.bitsStored, 16);
    EXPECT_EQ(v.highBit, 15);
    EXPECT_EQ(v.samplesPerPixel, 1);
    EXPECT_EQ(v.pixelRepresentation, 0);
    EXPECT_FLOAT_EQ(v.rescaleSlope, 1.0f);
    EXPECT_FLOAT_EQ(v.rescaleIntercept, 0.0f);
    // Two voxels of two bytes each.
    EXPECT_EQ(v.dataSize, 4u);
    // The origin stays 0 although the header carries offsets of 12 and -90.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(v.origin[i], 0.0);
    EXPECT_DOUBLE_EQ(v.pixelSpacing[0], 0.75);
    EXPECT_DOUBLE_EQ(v.pixelSpacing[2], 2.5);
    EXPECT_TRUE(v.getInstitutionName().empty());
}

// Names with letters beyond ASCII, of the file and of its folder, open on
// every system, a single file and a header with its image file alike.
TEST(NiftiFileLoader, OpensFilesWhoseNamesHoldLettersBeyondAscii)
{
    const std::string dir = testFolder("names/Ñandú 研究");
    NiftiTestHeader h;
    h.setGrid(3, 4, 2);
    h.datatype = 512;
    h.bitpix = 16;
    h.setSpacing(0.8f, 1.2f, 2.5f);
    h.setSform(kLpsAxes);
    // Unsigned 16-bit values in LPS order are the samples themselves.
    std::vector<std::uint16_t> values;
    // Each value spells its own position, with x running fastest: voxel (2, 3, 1) holds 7 + 20 +
    // 300 + 1000 = 1327. A swapped axis or a shifted start therefore shows in the number itself.
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 3; ++i)
                values.push_back(std::uint16_t(7 + 10 * i + 100 * j + 1000 * k));
    for (const std::string name : {"José.nii", "мозг.nii", "脑.nii", "Ångström 脑.hdr"}) {
        SCOPED_TRACE(name);
        const bool pair = name.substr(name.size() - 4) == ".hdr";
        h.magic = pair ? "ni1" : "n+1";
        // In a single file the voxels follow the 348-byte header and 4 extension bytes; in a pair
        // they start at the first byte of the image file.
        h.voxOffset = pair ? 0 : 352;
        const std::string path = dir + "/" + name;
        writeNiftiFile(path, h, voxelBytes(values, false));
        const NiftiLoad r = loadNifti(path);
        ASSERT_TRUE(r.volume) << r.err;
        const tovikAcquisition& v = *r.volume;
        EXPECT_EQ(v.acquisitionPath, path);
        ASSERT_EQ(v.dimensions[0], 3);
        ASSERT_EQ(v.dimensions[1], 4);
        ASSERT_EQ(v.dimensions[2], 2);
        // The header stores the spacing as a float, so the expected number is 0.8f widened, which
        // differs from the double 0.8.
        EXPECT_DOUBLE_EQ(v.pixelSpacing[0], double(0.8f));
        EXPECT_DOUBLE_EQ(v.pixelSpacing[1], double(1.2f));
        EXPECT_DOUBLE_EQ(v.pixelSpacing[2], 2.5);
        for (int k = 0; k < 2; ++k)
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 3; ++i)
                    EXPECT_EQ(sampleAt(v, i, j, k), 7 + 10 * i + 100 * j + 1000 * k) << i << " " << j << " " << k;
    }
}

// Orientation: each sample must land where its world position says, with
// voxel x towards the patient's left, y posterior and z superior. The
// expected axes are written out by hand per case (NIfTI frame: right,
// anterior, superior); the check places every voxel of a 2 x 3 x 4 grid
// from them, without the import's own arithmetic.
TEST(NiftiFileLoader, PutsEveryVoxelAtItsPatientPosition)
{
    // set changes a header that already has its grid, type and spacing. The expected axes are
    // repeated by hand beside it and not taken from the header, so that an error in building the
    // header shows too.
    struct Case {
        const char* name;
        std::function<void(NiftiTestHeader&)> set;
        double axes[3][3]; // expected world direction of voxel axes 0, 1, 2 (NIfTI frame)
        // Text that standard output must contain. With a null pointer the output is not looked at,
        // so an unexpected warning would not fail the case.
        const char* warning;
    };
    const Case cases[] = {
        {"sform along the NIfTI axes",
         [](NiftiTestHeader& h) { h.setSform(kIdentity); },
         {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
         nullptr},
        {"sform already in LPS order",
         [](NiftiTestHeader& h) { h.setSform(kLpsAxes); },
         {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
         nullptr},
        {"qform identity", [](NiftiTestHeader& h) { h.qformCode = 1; }, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, nullptr},
        {"qform identity, qfac -1: slices run downwards",
         [](NiftiTestHeader& h) {
             h.qformCode = 1;
             // pixdim[0] holds the qform's handedness factor: -1 reverses the third voxel axis
             // after the rotation.
             h.pixdim[0] = -1;
         },
         {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
         nullptr},
        {"qform quarter turn about z",
         [](NiftiTestHeader& h) {
             h.qformCode = 1;
             // This is the quaternion's z part, sin 45°; the scalar part follows from unit length
             // as about 0.7071. The turn of 90° takes voxel x to anterior and voxel y to the
             // patient's left.
             h.quatern[2] = 0.70710677f;
         },
         {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
         nullptr},
        {"qform half turn about y, qfac -1",
         [](NiftiTestHeader& h) {
             h.qformCode = 2;
             // A half turn about y reverses x and z; the factor -1 below then reverses z again,
             // which leaves x alone pointing the other way.
             h.quatern[1] = 1;
             h.pixdim[0] = -1;
         },
         {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
         nullptr},
        {"sform wins over qform",
         [](NiftiTestHeader& h) {
             h.qformCode = 1;
             h.quatern[2] = 0.70710677f;
             h.setSform(kLpsAxes);
         },
         {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
         nullptr},
        {"both codes 0: the default, quaternion and srow ignored",
         [](NiftiTestHeader& h) {
             h.quatern[0] = 1; // a half turn about x, were it used
             h.setSform(kLpsAxes);
             // Cleared after setSform, so that the matrix is filled in but marked as not to be
             // used.
             h.sformCode = 0;
         },
         {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
         nullptr},
        {"Analyze 7.5: the default, whatever its history area holds",
         [](NiftiTestHeader& h) {
             h.magic = "";
             // These bytes are where a NIfTI header keeps its two form codes, the quaternion, the
             // offsets and the srow matrix. Filling them with non-zero numbers (byte 252 gets 9324
             // mod 256 = 108) shows that the import does not read them as an orientation without
             // the magic.
             for (int offset = 252; offset < 328; ++offset)
                 h.poke.push_back({offset, static_cast<unsigned char>(offset * 37)});
         },
         {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
         nullptr},
        {"sform of zeros falls back to the qform",
         [](NiftiTestHeader& h) {
             h.sformCode = 1;
             h.qformCode = 1;
             // Makes the qform differ from the default axes, so that a fall back to the default
             // instead of the qform would be noticed.
             h.pixdim[0] = -1;
         },
         {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
         "sform affine (sform_code = 1) gives no usable"},
        {"sagittal slices, every axis reversed",
         [](NiftiTestHeader& h) {
             // Voxel x runs to posterior, y to inferior and z to the patient's left. In the volume
             // the file's axes 0, 1, 2 become patient axes 1, 2, 0, and the second one is
             // mirrored.
             const double axes[3][3] = {{0, -1, 0}, {0, 0, -1}, {-1, 0, 0}};
             h.setSform(axes);
         },
         {{0, -1, 0}, {0, 0, -1}, {-1, 0, 0}},
         nullptr},
        {"sform with a negative pixdim keeps its own directions",
         [](NiftiTestHeader& h) {
             h.setSform(kLpsAxes);
             h.pixdim[2] = -2; // |pixdim| is the spacing
         },
         {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
         nullptr},
    };

    const std::string dir = testFolder("orientation");
    const int n[3] = {3, 3, 4}; // odd: a middle column and row map onto themselves
    // Three different spacings, so that a spacing left on the wrong axis after a reordering is
    // caught.
    const double pixdim[3] = {1, 2, 3};
    std::vector<double> values;
    for (int k = 0; k < n[2]; ++k)
        for (int j = 0; j < n[1]; ++j)
            for (int i = 0; i < n[0]; ++i)
                values.push_back(i + 10 * j + 100 * k);

    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NiftiTestHeader h;
        h.setGrid(n[0], n[1], n[2]);
        h.datatype = 512;
        h.bitpix = 16;
        h.setSpacing(float(pixdim[0]), float(pixdim[1]), float(pixdim[2]));
        // Runs after the common settings, since some cases overwrite a pixdim entry set just
        // above.
        c.set(h);
        const std::string path = dir + "/o" + std::to_string(index++) + (h.magic.empty() ? ".hdr" : ".nii");
        // The Analyze case is a header with an image file of its own, whose voxels start at byte
        // 0.
        if (h.magic.empty())
            h.voxOffset = 0;
        writeNiftiFile(path, h, stored(512, values, false));

        const NiftiLoad r = loadNifti(path);
        ASSERT_TRUE(r.volume) << r.err;
        const tovikAcquisition& v = *r.volume;
        if (c.warning) {
            EXPECT_NE(r.out.find(c.warning), std::string::npos) << r.out;
        }

        // Patient (LPS) direction of each file axis, and which patient axis it runs along.
        double lps[3][3];
        int along[3];
        for (int i = 0; i < 3; ++i) {
            // The patient frame here counts left and posterior as positive, so the first two
            // components change sign and the third stays.
            lps[i][0] = -c.axes[i][0];
            lps[i][1] = -c.axes[i][1];
            lps[i][2] = c.axes[i][2];
            // The directions in the table are unit vectors along one axis, so a single component
            // is 1 or -1 and 0.5 separates it from the zeros.
            along[i] = std::fabs(lps[i][0]) > 0.5 ? 0 : std::fabs(lps[i][1]) > 0.5 ? 1 : 2;
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(v.dimensions[along[i]], n[i]);
            EXPECT_DOUBLE_EQ(v.pixelSpacing[along[i]], pixdim[i]);
            // After the reordering the volume's axes are the patient's own, so the direction
            // matrix is the identity whatever the file's orientation was.
            for (int col = 0; col < 3; ++col)
                EXPECT_NEAR(v.dirCos[i][col], i == col ? 1.0 : 0.0, 1e-6) << "row " << i;
        }
        // Every voxel: its index along each patient axis counts from the
        // lowest patient coordinate of the grid.
        for (int k = 0; k < n[2]; ++k)
            for (int j = 0; j < n[1]; ++j)
                for (int i = 0; i < n[0]; ++i) {
                    const int idx[3] = {i, j, k};
                    int u[3];
                    // For each patient axis, finds the file axis running along it and counts from
                    // the far end if that axis points to the negative side. In the sagittal case
                    // file voxel (1, 0, 2) goes to (2, 1, 2): z gives the first index, x the
                    // second, and y = 0 is mirrored to 3 - 1 - 0 = 2. The sample there must be
                    // 201.
                    for (int a = 0; a < 3; ++a)
                        for (int axis = 0; axis < 3; ++axis)
                            if (along[axis] == a)
                                u[a] = lps[axis][a] > 0 ? idx[axis] : n[axis] - 1 - idx[axis];
                    ASSERT_EQ(sampleAt(v, u[0], u[1], u[2]), i + 10 * j + 100 * k)
                        << "file voxel " << i << "," << j << "," << k;
                }
    }
}

// Sizes that say nothing (zero, NaN) are replaced by 1 mm with a note, a negative one is taken by
// its magnitude, and a size outside 0.001 to 1000 mm stops the import.
TEST(NiftiFileLoader, ReplacesUnusableVoxelSizesAndWarnsOfABitpixMismatch)
{
    const std::string dir = testFolder("sizes");
    NiftiTestHeader h = rowHeader(2, 3, false);
    h.setSpacing(0.0f, std::numeric_limits<float>::quiet_NaN(), -2.0f);
    // The datatype decides how voxels are read; the wrong bitpix leads to a warning, and the
    // samples below still come out as 5, 6, 7.
    h.bitpix = 16; // datatype 2 has 8 bits per voxel
    writeNiftiFile(dir + "/sizes.nii", h, stored(2, {5, 6, 7}, false));

    const NiftiLoad r = loadNifti(dir + "/sizes.nii");
    ASSERT_TRUE(r.volume) << r.err;
    EXPECT_DOUBLE_EQ(r.volume->pixelSpacing[0], 1.0);
    EXPECT_DOUBLE_EQ(r.volume->pixelSpacing[1], 1.0);
    EXPECT_DOUBLE_EQ(r.volume->pixelSpacing[2], 2.0);
    EXPECT_NE(r.out.find("pixdim[1] = 0 is no voxel size"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("pixdim[2] = nan is no voxel size"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("bitpix = 16 does not match datatype 2"), std::string::npos) << r.out;
    EXPECT_EQ(samplesOf(*r.volume), (std::vector<std::uint16_t>{5, 6, 7}));
    // The sizes put in place are the window's to tell, not the terminal's.
    ASSERT_EQ(r.volume->importNotes.size(), 2u);
    EXPECT_EQ(r.volume->importNotes[0],
              "The header's pixdim[1] = 0 is no voxel size; the voxels are shown 1 mm long "
              "along axis 1, a size the file does not give.");
    EXPECT_NE(r.volume->importNotes[1].find("pixdim[2] = nan"), std::string::npos) << r.volume->importNotes[1];

    // Sizes no image has are refused rather than shown.
    for (float size : {1e-30f, 1e30f, 1e-4f, 2e3f}) {
        SCOPED_TRACE(size);
        // Sets all three sizes anew, so the zero and NaN from above are gone and the second one
        // alone can cause the refusal.
        h.setSpacing(1.0f, size, 1.0f);
        writeNiftiFile(dir + "/sizes.nii", h, stored(2, {5, 6, 7}, false));
        const NiftiLoad refused = loadNifti(dir + "/sizes.nii");
        EXPECT_FALSE(refused.volume);
        EXPECT_NE(refused.err.find("The voxel size pixdim[2] = "), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find(" mm is no size of an image's voxels (0.001 to 1000 mm are read)"),
                  std::string::npos)
            << refused.err;
    }
    // Both limits belong to the accepted range. As a float, 1e-3f lies slightly above 0.001, so
    // the lower one passes a comparison in double too.
    for (float size : {1e-3f, 1e3f}) {
        h.setSpacing(1.0f, size, 1.0f);
        writeNiftiFile(dir + "/sizes.nii", h, stored(2, {5, 6, 7}, false));
        EXPECT_TRUE(loadNifti(dir + "/sizes.nii").volume) << size;
    }
}

// Imports the same row once without and once with the NIfTI magic. The row's header carries an
// sform in patient order, which counts for the NIfTI file alone; the Analyze file gets the default
// axes and a note about the side.
TEST(NiftiFileLoader, AnalyzeFileSaysWhichSideIsTakenForLeft)
{
    const std::string dir = testFolder("analyze_side");
    NiftiTestHeader h = rowHeader(2, 3, false);
    for (const char* magic : {"", "n+1"}) {
        SCOPED_TRACE(magic);
        h.magic = magic;
        const std::string path = dir + (*magic ? "/side.nii" : "/side.hdr");
        writeNiftiFile(path, h, stored(2, {5, 6, 7}, false));
        const NiftiLoad r = loadNifti(path);
        ASSERT_TRUE(r.volume) << r.err;
        if (*magic) {
            EXPECT_TRUE(r.volume->importNotes.empty());
            // A NIfTI file records its orientation, so there is no note to examine.
            continue;
        }
        ASSERT_EQ(r.volume->importNotes.size(), 1u);
        EXPECT_EQ(
            r.volume->importNotes[0].rfind("An Analyze 7.5 file does not record which side is the patient's left", 0),
            0u);
        // The voxel x axis runs towards the patient's right: voxel 0 is on
        // the left.
        EXPECT_EQ(samplesOf(*r.volume), (std::vector<std::uint16_t>{7, 6, 5}));
    }
}

// Dimension handling: a 4-D series of one volume and a 2-D image are volumes.
TEST(NiftiFileLoader, ReadsHeadersThatDescribeOneVolume)
{
    const std::string dir = testFolder("ranks");
    for (int rank : {2, 4}) {
        SCOPED_TRACE(rank);
        NiftiTestHeader h = rowHeader(2, 2, false);
        // dim[0] says how many of the following dimensions count.
        h.dim[0] = std::int16_t(rank);
        h.dim[2] = 2;
        // With rank 2 the zero lies beyond the dimensions in use and must be passed over, although
        // a zero inside them is refused; the volume then gets a depth of 1.
        h.dim[3] = rank == 2 ? 0 : 1; // unused beyond dim[0]
        const std::string path = dir + "/r" + std::to_string(rank) + ".nii";
        writeNiftiFile(path, h, stored(2, {1, 2, 3, 4}, false));
        const NiftiLoad r = loadNifti(path);
        ASSERT_TRUE(r.volume) << r.err;
        EXPECT_EQ(r.volume->dimensions[0], 2);
        EXPECT_EQ(r.volume->dimensions[1], 2);
        EXPECT_EQ(r.volume->dimensions[2], 1);
    }
}

// Every bad header gives its reason and no volume.
TEST(NiftiFileLoader, RefusesHeadersThatMakeNoVolume)
{
    // voxelBytes is the number of bytes written after the header, chosen apart from the grid so
    // that a file can be complete or short. onStdout picks the stream that must hold the message:
    // unhandled datatypes and a file that is not NIfTI are reported on standard output, the other
    // refusals on standard error.
    struct Case {
        const char* name;
        std::function<void(NiftiTestHeader&)> set;
        std::size_t voxelBytes;
        const char* message;
        bool onStdout;
    };
    // The size limit is checked on 16-bit samples, not on the file's bytes: 1024 x 1024 x 1024
    // voxels make 2147483648 bytes, two more than the limit, which is one sample. Both oversized
    // cases write just 8 voxel bytes, so the size has to be refused before the file's length is
    // compared.
    const Case cases[] = {
        {"4-D series",
         [](NiftiTestHeader& h) {
             h.dim[0] = 4;
             // Voxels for all 20 volumes are written, so the refusal comes from the fourth
             // dimension and not from a short file.
             h.dim[4] = 20;
         },
         8 * 20, "Not a 3-D volume: dim[0] = 4 and dim[4] = 20", false},
        {"dim[0] 0", [](NiftiTestHeader& h) { h.dim[0] = 0; }, 8, "dim[0] = 0", false},
        {"dim[0] 8", [](NiftiTestHeader& h) { h.dim[0] = 8; }, 8, "dim[0] = 8", false},
        {"zero dimension", [](NiftiTestHeader& h) { h.dim[2] = 0; }, 8, "Dimension 2 is 0", false},
        {"negative dimension", [](NiftiTestHeader& h) { h.dim[1] = -3; }, 8, "Dimension 1 is -3", false},
        {"two negative dimensions",
         [](NiftiTestHeader& h) {
             // Two negative dimensions multiply to a positive count, -2 x 2 x -2 = 8, which even
             // matches the bytes in the file. Checking the product would miss this; each dimension
             // has to be checked by itself.
             h.dim[1] = -2;
             h.dim[3] = -2;
         },
         8, "Dimension 1 is -2", false},
        {"beyond the size limit", [](NiftiTestHeader& h) { h.setGrid(32767, 32767, 32767); }, 8,
         "bytes of samples, more than the", false},
        {"one voxel past the size limit of every volume", [](NiftiTestHeader& h) { h.setGrid(1024, 1024, 1024); }, 8,
         "2147483648 bytes of samples, more than the 2147483646", false},
        {"voxel data short by one byte", [](NiftiTestHeader& h) { h.setGrid(2, 2, 2); }, 7,
         "voxel data are shorter than the header says: 8 bytes needed from byte 352, the file holds 7", false},
        {"datatype 64",
         [](NiftiTestHeader& h) {
             // The file holds the full 8 voxels of 8 bytes, so nothing but the datatype is left to
             // refuse. The two datatype cases below are filled to their full length likewise.
             h.datatype = 64;
             h.bitpix = 64;
         },
         64, "NiftiFileLoader3DAcquisition -->> Unable to handle datatype = 64!\n", true},
        {"datatype 128",
         [](NiftiTestHeader& h) {
             h.datatype = 128;
             h.bitpix = 24;
         },
         24, "NiftiFileLoader3DAcquisition -->> Unable to handle datatype = 128!\n", true},
        {"datatype 768",
         [](NiftiTestHeader& h) {
             h.datatype = 768;
             h.bitpix = 32;
         },
         32, "NiftiFileLoader3DAcquisition -->> Unable to handle datatype = 768!\n", true},
        {"not NIfTI", [](NiftiTestHeader& h) { h.sizeofHdr = 1; }, 8,
         "NiftiFileLoader3DAcquisition::loadImage -->> load file failed\n", true},
    };
    const std::string dir = testFolder("refusals");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NiftiTestHeader h = rowHeader(2, 8, false);
        // Turns the row of 8 voxels into a 2 x 2 x 2 grid of one byte each, the sound header that
        // each case then spoils in its own way.
        h.setGrid(2, 2, 2);
        c.set(h);
        const std::string path = dir + "/bad" + std::to_string(n++) + ".nii";
        writeNiftiFile(path, h, std::vector<unsigned char>(c.voxelBytes, 9));

        const NiftiLoad r = loadNifti(path);
        EXPECT_FALSE(r.volume);
        const std::string& stream = c.onStdout ? r.out : r.err;
        EXPECT_NE(stream.find(c.message), std::string::npos) << "stdout:\n" << r.out << "stderr:\n" << r.err;
    }
}

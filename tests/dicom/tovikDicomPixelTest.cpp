// Pixel conversion: staging, the series-wide shift, saturation, bit masks
// and the byte-count checks, on small files written for each case.
#include "tovikDicomFixture.h"
#include "tovikDicomTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

namespace {
// A 4 x 1 image of `modality` with the given samples.
tovikDicomFixtureFile row(const std::string& modality, const std::vector<int>& values, int bitsStored = 16,
                          int pixelRepresentation = 0)
{
    tovikDicomFixtureFile file;
    file.modality = modality;
    file.columns = static_cast<std::uint16_t>(values.size());
    file.rows = 1;
    file.bitsStored = static_cast<std::uint16_t>(bitsStored);
    file.highBit = static_cast<std::uint16_t>(bitsStored > 0 ? bitsStored - 1 : 0);
    file.pixelRepresentation = static_cast<std::uint16_t>(pixelRepresentation);
    file.setSamples(values);
    return file;
}

std::vector<int> samplesOf(const tovikAcquisition& volume)
{
    return std::vector<int>(volume.data, volume.data + volume.dataSize / 2);
}

std::unique_ptr<tovikAcquisition> importOne(const std::string& name, const tovikDicomFixtureFile& file)
{
    const std::string path = makeFixtureFolder(name) + "/image.dcm";
    writeDicomFixture(path, file);
    return importDicom(path);
}

// Two slices at z 0 and 1 in one folder.
std::string twoSlices(const std::string& name, tovikDicomFixtureFile first, tovikDicomFixtureFile second)
{
    const std::string folder = makeFixtureFolder(name);
    first.setPosition(0, 0, 0);
    second.setPosition(0, 0, 1);
    writeDicomFixture(folder + "/a.dcm", first);
    writeDicomFixture(folder + "/b.dcm", second);
    return folder;
}
} // namespace

TEST(DicomPixels, SignedSeriesIsShiftedOnceBySeriesMinimum)
{
    // Minima -1024 and -2000: one shift of 2000 for the whole series keeps
    // the two slices comparable (a shift per file would stripe the volume).
    const std::string folder
        = twoSlices("shift_once", row("CT", {-1024, 0, 100, 5}, 16, 1), row("CT", {-2000, 0, 100, 5}, 16, 1));
    const auto volume = importDicom(folder);
    EXPECT_EQ(samplesOf(*volume), (std::vector<int>{976, 2000, 2100, 2005, 0, 2000, 2100, 2005}));
    EXPECT_EQ(volume->umin, 0);
    EXPECT_EQ(volume->umax, 2100);
}

TEST(DicomPixels, NonNegativeSignedDataIsStoredUnchanged)
{
    const auto volume = importOne("signed_positive", row("CT", {0, 7, 300, 32767}, 16, 1));
    EXPECT_EQ(samplesOf(*volume), (std::vector<int>{0, 7, 300, 32767}));
}

TEST(DicomPixels, SignedTwelveBitsAreSignExtendedAndHighBitsIgnored)
{
    // 0xFC00 keeps 0xC00 in its 12 bits: -1024; 0xFFFF is -1; 0x1064 has an
    // overlay bit above the 12 stored bits and reads 100.
    const auto volume = importOne("signed12", row("CT", {0, 0x1064, 0xFFFF, 0xFC00}, 12, 1));
    EXPECT_EQ(samplesOf(*volume), (std::vector<int>{1024, 1124, 1023, 0}));
}

TEST(DicomPixels, BitsStoredBeyondBitsAllocatedIsRefused)
{
    // The file declares values of 20 bits in words of 16: whichever bits
    // were read, they would not be the values it declares.
    const std::string path = makeFixtureFolder("bits20") + "/image.dcm";
    writeDicomFixture(path, row("MR", {40000, 1, 2, 3}, 20));
    EXPECT_EQ(importError(path),
              "tovikDicomReader::importDicomImage -> Failed to read: " + path
                  + " (Bits Stored 20 in 16 allocated bits)");
}

// The values of rescaled files, worked out from the stored values and each
// file's rescale: whole values that fit are the samples (shifted by a
// negative minimum, which the value map records); values that are no whole
// numbers or span more than 65535 are spread over 0..65535 and recovered
// through the value map within half a step.
TEST(DicomPixels, RescaledValuesAreKeptThroughTheValueMap)
{
    struct File {
        std::vector<int> stored;
        double slope, intercept;
    };
    struct Case {
        const char* name;
        const char* modality;
        std::vector<File> files;
        std::vector<int> samples; // expected exactly; empty when spread
        double offset; // of the value map when exact
        int bitsStored = 16, pixelRepresentation = 0;
    };
    const Case cases[] = {
        // 40000 x 2 + 10 = 80010 does not fit 16 bits: the values are spread,
        // none held at 65535.
        {"mr_beyond_16_bits", "MR", {{{0, 100, 30000, 40000}, 2.0, 10.0}}, {}, 0.0},
        // The volume records the slope as 1; the values are the file's.
        {"mr_slope_below_one", "MR", {{{0, 100, 200, 300}, 0.0123, 0.0}}, {}, 0.0},
        {"mr_fractional_intercept", "MR", {{{0, 1, 2, 3}, 1.0, 0.5}}, {}, 0.0},
        {"mr_negative_intercept", "MR", {{{0, 5, 10, 20}, 1.0, -5.0}}, {0, 5, 10, 20}, -5.0},
        // A fractional slope whose values are all whole keeps them.
        {"mr_half_slope_of_even_values", "MR", {{{0, 2, 4, 1000}, 0.5, 0.0}}, {0, 1, 2, 500}, 0.0},
        // CT samples are the stored values; the map adds the intercept.
        {"ct_not_rescaled", "CT", {{{-1000, 0, 1000, 3000}, 1.0, -1024.0}}, {0, 1000, 2000, 4000}, -2024.0, 16, 1},
        {"pt_own_rescales_whole",
         "PT",
         {{{1000, 2000, 0, 10}, 0.5, 0.0}, {{1000, 2000, 0, 10}, 2.0, 1.0}},
         {500, 1000, 0, 5, 2001, 4001, 1, 21},
         0.0},
        {"pt_own_rescales_fractional",
         "PT",
         {{{1000, 2000, 0, 11}, 0.5, 0.0}, {{1000, 2000, 0, 10}, 0.013, 1.0}},
         {},
         0.0},
        // The second file reaches below the first, the third beyond 65535
        // above that minimum: the earlier files are kept all the same.
        {"pt_widening",
         "PT",
         {{{0, 10, 20, 30}, 1.0, 0.0}, {{0, 10, 20, 30}, 1.0, -100.0}, {{40000, 0, 1, 2}, 2.0, 0.0}},
         {},
         0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = makeFixtureFolder(std::string("values_") + c.name);
        std::vector<double> values;
        for (std::size_t f = 0; f < c.files.size(); ++f) {
            tovikDicomFixtureFile file = row(c.modality, c.files[f].stored, c.bitsStored, c.pixelRepresentation);
            file.setRescale(c.files[f].slope, c.files[f].intercept);
            file.setPosition(0, 0, double(f));
            writeDicomFixture(folder + "/f" + std::to_string(f) + ".dcm", file);
            for (int stored : c.files[f].stored)
                values.push_back(stored * c.files[f].slope + c.files[f].intercept);
        }
        const auto volume = importDicom(c.files.size() == 1 ? folder + "/f0.dcm" : folder);
        const std::vector<int> samples = samplesOf(*volume);
        ASSERT_EQ(samples.size(), values.size());
        if (!c.samples.empty()) {
            EXPECT_EQ(samples, c.samples);
            EXPECT_EQ(volume->getValueSlope(), 1.0);
            EXPECT_EQ(volume->getValueOffset(), c.offset);
            continue;
        }
        const double low = *std::min_element(values.begin(), values.end());
        const double high = *std::max_element(values.begin(), values.end());
        EXPECT_DOUBLE_EQ(volume->getValueSlope(), (high - low) / 65535);
        EXPECT_DOUBLE_EQ(volume->getValueOffset(), low);
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(volume->valueOf(samples[i]), values[i], 0.5 * volume->getValueSlope() * (1 + 1e-9))
                << "value " << i;
    }
}

// The one rule of every modality and word size: value = stored x slope +
// intercept, the stored value being the word's Bits Stored bits, read as
// two's complement when signed. Worked out here from the words written and
// each file's header, and read back through the volume's value map; CT
// samples are the stored values themselves (shifted by a negative series
// minimum), the map carrying the rescale.
TEST(DicomPixels, EveryValueIsStoredTimesSlopePlusIntercept)
{
    struct Layout {
        int bitsAllocated, bitsStored;
        std::vector<int> words[2]; // of the two files of a folder
    };
    const Layout layouts[] = {
        {8, 8, {{0, 1, 127, 128, 200, 255}, {3, 60, 129, 254, 5, 9}}},
        {16, 16, {{0, 1, 1000, 32767, 32768, 65535}, {7, 40000, 2, 12, 30000, 65000}}},
        // Bits above the 12 stored are set in some words and ignored.
        {16, 12, {{0, 0x1064, 2047, 2048, 0xFFFF, 4095}, {5, 0xF800, 100, 3000, 0x8001, 17}}},
    };
    struct Rescale {
        double slope, intercept;
    };
    const Rescale rescales[] = {{1.0, 0.0}, {2.0, 10.0}, {1.0, -1024.0}, {0.5, -3.25}, {-1.0, 100.0}};
    for (const char* modality : {"CT", "MR", "NM", "PT"})
        for (const Layout& layout : layouts)
            for (int pixelRepresentation : {0, 1})
                for (const Rescale& rescale : rescales)
                    for (bool folder : {false, true}) {
                        std::ostringstream name;
                        name << modality << "_" << layout.bitsAllocated << "_" << layout.bitsStored << "_"
                             << (pixelRepresentation ? "signed" : "unsigned") << "_" << rescale.slope << "_"
                             << rescale.intercept << (folder ? "_folder" : "_file");
                        SCOPED_TRACE(name.str());
                        const std::string where = makeFixtureFolder("rule_" + name.str());
                        std::vector<int> stored;
                        std::vector<double> values;
                        const int files = folder ? 2 : 1;
                        for (int f = 0; f < files; ++f) {
                            // A PT folder's second file has a rescale of its own.
                            const Rescale own = std::string(modality) == "PT" && f == 1
                                ? Rescale{rescale.slope * 3, rescale.intercept + 7}
                                : rescale;
                            tovikDicomFixtureFile file = row(modality, {}, layout.bitsStored, pixelRepresentation);
                            file.bitsAllocated = static_cast<std::uint16_t>(layout.bitsAllocated);
                            file.columns = static_cast<std::uint16_t>(layout.words[f].size());
                            file.setSamples(layout.words[f]);
                            file.setRescale(own.slope, own.intercept);
                            file.setPosition(0, 0, 2.5 * f);
                            writeDicomFixture(where + "/f" + std::to_string(f) + ".dcm", file);
                            const int mask = (1 << layout.bitsStored) - 1;
                            for (int word : layout.words[f]) {
                                int v = word & mask;
                                if (pixelRepresentation && v >= (1 << (layout.bitsStored - 1)))
                                    v -= 1 << layout.bitsStored;
                                stored.push_back(v);
                                values.push_back(v * own.slope + own.intercept);
                            }
                        }
                        std::unique_ptr<tovikAcquisition> volume;
                        try {
                            volume = importDicom(folder ? where : where + "/f0.dcm");
                        } catch (const std::exception& e) {
                            ADD_FAILURE() << e.what();
                            continue;
                        }
                        const std::vector<int> samples = samplesOf(*volume);
                        ASSERT_EQ(samples.size(), values.size());
                        if (std::string(modality) == "CT") {
                            const int lowest = *std::min_element(stored.begin(), stored.end());
                            for (std::size_t i = 0; i < stored.size(); ++i)
                                EXPECT_EQ(samples[i], stored[i] - std::min(0, lowest)) << "sample " << i;
                        }
                        // Exact where the samples hold the stored values or whole
                        // values; within half a step where values are spread.
                        bool exact = std::string(modality) == "CT";
                        if (!exact) {
                            exact = true;
                            for (double v : values)
                                exact = exact && v == std::floor(v);
                            const double low = *std::min_element(values.begin(), values.end());
                            const double high = *std::max_element(values.begin(), values.end());
                            exact = exact && high - std::min(low, 0.0) <= 65535;
                        }
                        const double tolerance = exact ? 1e-9 : 0.5 * std::fabs(volume->getValueSlope()) * (1 + 1e-9);
                        for (std::size_t i = 0; i < values.size(); ++i)
                            EXPECT_NEAR(volume->valueOf(samples[i]), values[i], tolerance) << "value " << i;
                    }
}

TEST(DicomPixels, PETUsesEachFilesOwnRescale)
{
    tovikDicomFixtureFile first = row("PT", {1000, 2000, 0, 10});
    first.setRescale(0.5, 0.0);
    tovikDicomFixtureFile second = row("PT", {1000, 2000, 0, 10});
    second.setRescale(2.0, 1.0);
    const auto volume = importDicom(twoSlices("pt_rescale", first, second));
    EXPECT_EQ(volume->type, PET_ACQUISITION);
    EXPECT_EQ(samplesOf(*volume), (std::vector<int>{500, 1000, 0, 5, 2001, 4001, 1, 21}));
    // The volume records the last file's rescale.
    EXPECT_FLOAT_EQ(volume->rescaleSlope, 2.0f);
    EXPECT_FLOAT_EQ(volume->rescaleIntercept, 1.0f);
}

TEST(DicomPixels, SeriesWhoseMinimumFallsFileAfterFileIsShiftedOnce)
{
    // Every file lower than the one before: -10 per file, down to -110.
    const std::string folder = makeFixtureFolder("falling_minimum");
    const int files = 12;
    std::vector<int> expected;
    for (int i = 0; i < files; ++i) {
        tovikDicomFixtureFile file = row("PT", {0, 1, 2, 3});
        file.setRescale(1.0, -10.0 * i);
        file.setPosition(0, 0, i);
        writeDicomFixture(folder + "/f" + std::to_string(i) + ".dcm", file);
        for (int v = 0; v < 4; ++v)
            expected.push_back(v - 10 * i + 10 * (files - 1));
    }
    const auto volume = importDicom(folder);
    EXPECT_EQ(samplesOf(*volume), expected);
}

TEST(DicomPixels, CTValuesAreNotRescaled)
{
    tovikDicomFixtureFile file = row("CT", {-1000, 0, 1000, 3000}, 16, 1);
    file.setRescale(1.0, -1024.0);
    const auto volume = importOne("ct_rescale", file);
    EXPECT_EQ(samplesOf(*volume), (std::vector<int>{0, 1000, 2000, 4000}));
    EXPECT_FLOAT_EQ(volume->rescaleIntercept, -1024.0f);
}

TEST(DicomPixels, EightBitSamplesAreWidenedToSixteen)
{
    tovikDicomFixtureFile file = row("MR", {0, 1, 128, 255});
    file.bitsAllocated = 8;
    file.bitsStored = 8;
    file.highBit = 7;
    file.setSamples({0, 1, 128, 255});
    const auto volume = importOne("eight_bit", file);
    EXPECT_EQ(volume->bitsAllocated, 16);
    EXPECT_EQ(volume->dataSize, 8u);
    EXPECT_EQ(samplesOf(*volume), (std::vector<int>{0, 1, 128, 255}));
    EXPECT_EQ(volume->umax, 255);
}

// Rows long enough for the conversion's vector blocks (1024, 16) and its
// rest, against the stored values worked out one by one: the bits above Bits
// Stored cleared, signed values sign-extended, the series shifted once by its
// minimum when negative.
TEST(DicomPixels, LongRowsAreConvertedLikeEachSampleAlone)
{
    struct Layout {
        int bitsAllocated, bitsStored, pixelRepresentation;
    };
    const Layout layouts[] = {{16, 16, 0}, {16, 16, 1}, {16, 12, 1}, {16, 12, 0}, {8, 8, 0}, {8, 8, 1}, {8, 7, 1}};
    for (const Layout& layout : layouts) {
        SCOPED_TRACE("bits allocated " + std::to_string(layout.bitsAllocated) + ", stored "
                     + std::to_string(layout.bitsStored) + ", signed " + std::to_string(layout.pixelRepresentation));
        const unsigned wordMask = layout.bitsAllocated == 8 ? 0xFFu : 0xFFFFu;
        const unsigned mask = (1u << layout.bitsStored) - 1;
        std::vector<int> words, stored;
        unsigned state = 12345;
        for (int i = 0; i < 1024 + 4 * 16 + 12; ++i) {
            state = state * 1103515245u + 12345u;
            // The extremes first: 0, all bits set, the sign bit alone, the
            // largest positive stored value; then words of every kind.
            const unsigned signBit = 1u << (layout.bitsStored - 1);
            const unsigned extremes[] = {0u, wordMask, signBit, signBit - 1};
            const unsigned word = i < 4 ? extremes[i] : (state >> 8) & wordMask;
            words.push_back(static_cast<int>(word));
            int value = static_cast<int>(word & mask);
            if (layout.pixelRepresentation && (value & (1 << (layout.bitsStored - 1))))
                value -= 1 << layout.bitsStored;
            stored.push_back(value);
        }
        tovikDicomFixtureFile file = row("MR", stored, layout.bitsStored, layout.pixelRepresentation);
        file.bitsAllocated = static_cast<std::uint16_t>(layout.bitsAllocated);
        // The words as written, with the bits above Bits Stored set too.
        file.setSamples(words);
        const auto volume
            = importOne("long_row_" + std::to_string(layout.bitsAllocated) + "_" + std::to_string(layout.bitsStored)
                            + "_" + std::to_string(layout.pixelRepresentation),
                        file);
        ASSERT_TRUE(volume);
        const int lowest = *std::min_element(stored.begin(), stored.end());
        std::vector<int> expected;
        for (const int value : stored)
            expected.push_back(value - std::min(0, lowest));
        EXPECT_EQ(samplesOf(*volume), expected);
        EXPECT_EQ(volume->umin, *std::min_element(expected.begin(), expected.end()));
        EXPECT_EQ(volume->umax, *std::max_element(expected.begin(), expected.end()));
    }
}

TEST(DicomPixels, ExtraPixelBytesAreIgnored)
{
    tovikDicomFixtureFile file = row("MR", {1, 2, 3, 4, 99, 98});
    file.columns = 4;
    const auto volume = importOne("extra_bytes", file);
    EXPECT_EQ(samplesOf(*volume), (std::vector<int>{1, 2, 3, 4}));
}

TEST(DicomPixels, UnusablePixelDataIsRefused)
{
    const std::string refused = "tovikMRIDicomProcessor::processDicomFile -> Can't process the Pixel Data of ";
    struct Case {
        const char* name;
        void (*change)(tovikDicomFixtureFile&);
        const char* reason; // what the error says is wrong
    };
    const Case cases[] = {
        {"short", [](tovikDicomFixtureFile& f) { f.pixelBytes.resize(f.pixelBytes.size() - 2); },
         "its Pixel Data holds fewer bytes than its 4 x 1 x 1 pixels need (8)!"},
        {"empty", [](tovikDicomFixtureFile& f) { f.pixelBytes.clear(); }, "it holds no Pixel Data!"},
        {"zero_rows", [](tovikDicomFixtureFile& f) { f.rows = 0; }, ""},
        {"rgb",
         [](tovikDicomFixtureFile& f) {
             f.samplesPerPixel = 3;
             f.photometric = "RGB";
             f.pixelBytes.resize(f.pixelBytes.size() * 3);
         },
         "its pixels have 3 samples each (colour); only grey images of one sample per pixel are read!"},
        {"32_bits",
         [](tovikDicomFixtureFile& f) {
             f.bitsAllocated = 32;
             f.bitsStored = 32;
             f.highBit = 31;
             f.pixelBytes.resize(f.pixelBytes.size() * 2);
         },
         "its pixels are of type UINT32; pixels of 8- and 16-bit integers are read!"},
        // More frames than a 16-bit depth can hold.
        {"70000_frames",
         [](tovikDicomFixtureFile& f) {
             f.columns = 1;
             f.rows = 1;
             f.frames = 70000;
             f.pixelBytes.assign(140000, 1);
         },
         "its image of 1 x 1 x 70000 pixels is too large: at most 65535 columns, rows and frames are read!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tovikDicomFixtureFile file = row("MR", {1, 2, 3, 4});
        c.change(file);
        const std::string path = makeFixtureFolder(std::string("refused_") + c.name) + "/image.dcm";
        writeDicomFixture(path, file);
        const std::string error = importError(path);
        // GDCM's reader itself refuses an image without rows.
        const std::string expected = std::string(c.name) == "zero_rows"
            ? "tovikDicomReader::importDicomImage -> Failed to read: " + path + " (the DICOM library cannot read it)"
            : refused + path + ": " + c.reason;
        EXPECT_EQ(error, expected);
    }
}

TEST(DicomPixels, LaterFileOfAnotherLayoutIsRefused)
{
    struct Case {
        const char* name;
        void (*change)(tovikDicomFixtureFile&);
    };
    const Case cases[] = {
        {"columns",
         [](tovikDicomFixtureFile& f) {
             f.columns = 2;
             f.setSamples({1, 2});
         }},
        {"rows",
         [](tovikDicomFixtureFile& f) {
             f.rows = 2;
             f.setSamples({1, 2, 3, 4, 5, 6, 7, 8});
         }},
        {"bits_allocated",
         [](tovikDicomFixtureFile& f) {
             f.bitsAllocated = 8;
             f.bitsStored = 8;
             f.highBit = 7;
             f.setSamples({1, 2, 3, 4, 5, 6, 7, 8});
         }},
        {"pixel_representation", [](tovikDicomFixtureFile& f) { f.pixelRepresentation = 1; }},
        {"short", [](tovikDicomFixtureFile& f) { f.pixelBytes.resize(6); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tovikDicomFixtureFile second = row("MR", {1, 2, 3, 4});
        c.change(second);
        const std::string folder = twoSlices(std::string("layout_") + c.name, row("MR", {1, 2, 3, 4}), second);
        const std::string error = importError(folder);
        EXPECT_EQ(error.rfind("tovikDicomProcessor::processDirectory -> Can't process the Pixel Data of " + folder, 0),
                  0u)
            << error;
        EXPECT_NE(error.find(std::string(c.name) == "short" ? "fewer bytes than" : "differs from the first file's"),
                  std::string::npos)
            << error;
    }
}

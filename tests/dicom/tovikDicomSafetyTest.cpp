// Damaged files must end in a clear error: no abort inside the DICOM
// library, no memory corruption, no gigabytes for a kilobyte file, no
// minutes. Each import runs in a child process under a memory and a time
// limit, so a crash fails its case instead of the whole run.
#include "tovikAddressSpace.h"
#include "tovikBytesRead.h"
#include "tovikDicomFileCheck.h"
#include "tovikDicomFixture.h"
#include "tovikDicomTestSupport.h"
#include "tovikSanitizer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>
#include <stdexcept>
#include <string>

namespace {
const long memoryLimit = 1L << 30; // bytes
const unsigned timeLimit = 120; // seconds: a bomb's refusal takes seconds under load and the sanitizers
// What the refusal of a small file may take at its peak, in kB: the process
// and its libraries, and no buffer the file's lengths asked for. The
// sanitizer's shadow and quarantine weigh more.
#ifdef TOVIK_ADDRESS_SANITIZER
const long smallFilePeak = memoryLimit / 1024;
#else
const long smallFilePeak = 64 * 1024;
#endif

// What an import in a child process came to.
struct ChildOutcome {
    std::string report; // "error: <text>", "volume" or "other: <text>"
    int status = 0; // as waitpid gives it
    long peakKilobytes = 0;
};

// `headroom`: the child may grow by this many bytes instead of up to the
// memory limit.
ChildOutcome importInChild(const std::string& path, long headroom = 0)
{
    int channel[2];
    if (pipe(channel) != 0)
        throw std::runtime_error("pipe failed");
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        close(channel[0]);
#ifndef TOVIK_ADDRESS_SANITIZER
        // The sanitizer reserves terabytes of address space for its shadow:
        // there only the peak resident size is checked.
        const long limit = headroom > 0 ? tovikAddressSpace() + headroom : memoryLimit;
        const rlimit memory{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        setrlimit(RLIMIT_AS, &memory);
#endif
        alarm(timeLimit);
        std::string report;
        try {
            importDicom(path);
            report = "volume";
        } catch (const std::runtime_error& error) {
            report = std::string("error: ") + error.what();
        } catch (const std::exception& error) {
            report = std::string("other: ") + error.what();
        }
        const ssize_t written = write(channel[1], report.data(), report.size());
        (void)written;
        close(channel[1]);
        std::fflush(nullptr);
        _exit(0);
    }
    close(channel[1]);
    ChildOutcome outcome;
    char buffer[4096];
    ssize_t count;
    while ((count = read(channel[0], buffer, sizeof buffer)) > 0)
        outcome.report.append(buffer, static_cast<std::size_t>(count));
    close(channel[0]);
    rusage usage{};
    wait4(child, &outcome.status, 0, &usage);
    outcome.peakKilobytes = usage.ru_maxrss;
    return outcome;
}

std::string describe(const ChildOutcome& outcome)
{
    if (WIFSIGNALED(outcome.status))
        return std::string("killed by signal ") + strsignal(WTERMSIG(outcome.status))
            + (WTERMSIG(outcome.status) == SIGALRM ? " (time limit)" : "");
    return "exit status " + std::to_string(WEXITSTATUS(outcome.status)) + ", " + outcome.report;
}

// Damaged files written by the fixture writer into a folder of the test's
// own (tests run in parallel processes): the named cases, or all of them.
std::string writeDamaged(const std::string& name, const std::vector<std::string>& cases = {})
{
    const std::string folder = makeFixtureFolder("damaged_" + name);
    std::string command = std::string("/usr/bin/python3 ") + TOVIK_DAMAGED_DICOM_WRITER + " '" + folder + "'";
    for (const std::string& c : cases)
        command += " " + c;
    command += " > /dev/null";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
    return folder;
}
} // namespace

TEST(DicomSafety, DamagedFilesEndInAClearErrorWithinLimits)
{
    struct Case {
        const char* name;
        const char* reason; // part of the error text
    };
    const Case cases[] = {
        {"mr_intercept_without_slope", "Rescale Intercept without Rescale Slope"},
        {"rt_dose_without_frame_count", "RT Dose grid without Number of Frames"},
        {"palette_without_lut", "without its lookup tables"},
        {"palette_damaged_lut", "damaged lookup tables"},
        {"palette_named_by_prefix", "without its lookup tables"},
        {"palette_of_256_entries_for_16_bit_pixels", "256 entries of 16 bits from 0 for 16-bit pixels"},
        {"bits_allocated_1_signed", "Bits Allocated 1"},
        {"jpeg_bits_allocated_32", "Bits Allocated 32 in compressed Pixel Data"},
        {"rows_as_sh", "(0028,0010) stored as SH instead of US"},
        {"bits_allocated_as_ss", "(0028,0100) stored as SS instead of US"},
        {"position_as_fd", "(0020,0032) stored as FD instead of DS"},
        {"orientation_as_fl", "(0020,0037) stored as FL instead of DS"},
        {"orientation_five_values", "damaged Image Orientation"},
        {"orientation_not_numbers", "damaged Image Orientation"},
        {"orientation_zero", "damaged Image Orientation"},
        {"spacing_as_fd", "(0028,0030) stored as FD instead of DS"},
        {"image_dimensions_as_cs", "(0028,0005) stored as CS instead of US"},
        {"lossy_compression_as_ss", "(0028,2110) stored as SS instead of CS"},
        {"recognition_code_other", "Recognition Code of another kind (\"TOVIK 1.0 \")"},
        {"recognition_code_blank", "Recognition Code of another kind (\"  \")"},
        {"recognition_code_after_a_space", "Recognition Code of another kind (\" ACR-NEMA 2.0 \")"},
        {"acr_nema_3_0", "neither \"ACR-NEMA 1.0\" nor \"ACR-NEMA 2.0\" but \"ACR-NEMA 3.0\""},
        {"acr_nema_3_0_big_endian", "neither \"ACR-NEMA 1.0\" nor \"ACR-NEMA 2.0\" but \"ACR-NEMA 3.0\""},
        {"acr_nema_without_version", "but \"ACR-NEMA\""},
        {"acr_nema_mips_2_0", "but \"MIPS 2.0\""},
        {"acr_nema_2_0_padded", "but \"ACR-NEMA 2.0    \""},
        {"acr_nema_2_0_after_a_space", "but \" ACR-NEMA 2.0 \""},
        {"acr_nema_code_of_zeros", "but \"\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\""},
        {"acr_nema_code_of_130_bytes", "but \"ACR-NEMA 2.00000000000000000000000000000\"... (130 bytes)"},
        {"private_class_of_no_image", "not an image (SOP class 1.2.392.200036.9116.7.8.1.1.1)"},
        {"unknown_transfer_syntax", "a transfer syntax that is not known (1.2.840.10008.1.2.77)"},
        {"meta_version_as_sq", "a sequence in the file meta group"},
        {"compressed_pixel_data_as_of", "(7FE0,0010) stored as OF instead of OB"},
        {"rle_three_samples_of_two_segments", "RLE frame of 2 segments where the data set needs 3"},
        {"rle_one_sample_of_three_segments", "Bits Allocated 24 in compressed Pixel Data"},
        {"jpeg_ls_other_rows", "holds 64 x 64 pixels where the data set declares 64 x 32"},
        {"jpeg_ls_other_columns", "holds 64 x 64 pixels where the data set declares 128 x 64"},
        {"jpeg_ls_8_bit_in_16_allocated", "a JPEG-LS frame of 8-bit samples where the data set allocates 16"},
        {"jpeg_other_rows", "holds 256 x 1024 pixels where the data set declares 256 x 512"},
        {"jpeg_stray_bytes", "stray bytes between the segments of a compressed frame header"},
        {"jpeg_jfif_version_2", "JFIF marker of version 2"},
        {"jpeg_adobe_transform_2", "Adobe colour transform that is not known (2)"},
        {"jpeg_lossy_precision_10", "10-bit lossy samples in 16 allocated bits"},
        {"jpeg_lossless_precision_4", "4-bit lossless samples in 16 allocated bits"},
        {"jpeg_2000_rows_1", "holds 256 x 1024 pixels where the data set declares 256 x 1"},
        {"jpeg_2000_other_columns", "holds 64 x 64 pixels where the data set declares 128 x 64"},
        {"jpeg_ls_huge_dimensions", "declares 32767 x 32767"},
        {"jpeg_2000_huge_dimensions", "declares 32767 x 32767"},
        {"jpeg_2000_segment_beyond_codestream", "JPEG 2000 marker segment longer than its codestream"},
        {"jpeg_2000_tiles_counted_as_none", "a JPEG 2000 image of 1 x 0 tiles as its decoder counts them"},
        {"jpeg_2000_no_marker_in_main_header", "bytes that are no marker in a JPEG 2000 main header"},
        {"jpeg_2000_precincts_without_sizes", "a damaged JPEG 2000 coding style segment"},
        {"native_length_beyond_file", "Pixel Data declares 2147352578 bytes and the file holds 394"},
        {"sequence_delimiter_with_length", "sequence delimiter of non-zero length"},
        {"item_delimiter_with_length", "item delimiter of non-zero length"},
        {"undefined_length_of_another_vr", "element of undefined length stored as OB"},
        {"item_of_odd_length_without_group_length", "item of an odd number of bytes"},
        {"deflate_bomb", "far more than the image it declares"},
        // The DICOM library reads this data set in the other byte order,
        // where its one length is 0x46000000: the walk reads it the same way.
        {"byte_order_the_library_reads_otherwise", "an element longer than what holds it (byte 12)"},
    };
    const std::string folder = writeDamaged("all");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + c.name + ".dcm";
        ASSERT_TRUE(std::filesystem::exists(path));
        const ChildOutcome outcome = importInChild(path);
        const std::string what = describe(outcome);
        std::printf("%-36s %7ld kB  %s\n", c.name, outcome.peakKilobytes, what.c_str());
        EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << what;
        EXPECT_EQ(outcome.report.rfind("error: ", 0), 0u) << what;
        EXPECT_NE(outcome.report.find(c.reason), std::string::npos) << what;
        EXPECT_LT(outcome.peakKilobytes, smallFilePeak) << what;
    }
}

TEST(DicomSafety, NeighboursOfTheDamagedFilesStillImport)
{
    // The same edits where GDCM copes: the guards refuse no more than they must.
    const char* const cases[] = {
        "ct_intercept_without_slope", // only its MR path needs the slope
        "mr_slope_without_intercept",
        "recognition_code_empty",
        "recognition_code_acr_nema",
        "acr_nema_1_0",
        "acr_nema_2_0",
        "acr_nema_2_0_big_endian",
        "acr_nema_code_empty",
        "jpeg_ls_8_bit",
        "jpeg_ls_10_bit",
        "jpeg_ls_12_bit",
        "jpeg_fill_bytes_between_segments", // fill bytes are no stray bytes
        "palette_of_4096_entries_for_16_bit_pixels",
        "item_of_odd_length", // GDCM reads it when the meta group has its length
    };
    const std::string folder = writeDamaged("neighbours", std::vector<std::string>(std::begin(cases), std::end(cases)));
    for (const char* name : cases) {
        SCOPED_TRACE(name);
        const ChildOutcome outcome = importInChild(folder + "/" + name + ".dcm");
        EXPECT_EQ(outcome.report, "volume") << describe(outcome);
    }
}

#ifndef TOVIK_ADDRESS_SANITIZER
TEST(DicomSafety, RunningOutOfMemoryIsARuntimeError)
{
    // A sound 64 MB file where the import may grow by 48 MB only: the
    // allocation that fails, inside the DICOM library or not, ends in the
    // loader's error.
    tovikDicomFixtureFile file;
    file.columns = 2048;
    file.rows = 2048;
    file.frames = 8;
    file.pixelBytes.assign(std::size_t(2048) * 2048 * 8 * 2, 1);
    const std::string path = makeFixtureFolder("out_of_memory") + "/large.dcm";
    writeDicomFixture(path, file);
    const ChildOutcome outcome = importInChild(path, 48L << 20);
    std::filesystem::remove(path);
    EXPECT_TRUE(WIFEXITED(outcome.status)) << describe(outcome);
    EXPECT_EQ(outcome.report,
              "error: DicomFileLoader3DAcquisition::loadImage -> Not enough memory to import " + path + "!");
}
#endif

namespace {
std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The data set of a written file's bytes alone: no preamble, no "DICM" and
// no meta group (whose length is stated).
std::string bareDataSet(const std::string& bytes)
{
    std::uint32_t metaLength = 0;
    std::memcpy(&metaLength, bytes.data() + 132 + 8, 4);
    return bytes.substr(132 + 12 + metaLength);
}

// Slice `index` of a small axial MR series, 1 mm apart, every sample `index + 1`.
tovikDicomFixtureFile seriesSlice(int index, std::uint16_t size = 4)
{
    tovikDicomFixtureFile file;
    file.columns = size;
    file.rows = size;
    file.setSamples(std::vector<int>(std::size_t(size) * size, index + 1));
    file.setPosition(0, 0, index);
    const double row[3] = {1, 0, 0};
    const double column[3] = {0, 1, 0};
    file.setOrientation(row, column);
    file.setPixelSpacing(1, 1);
    file.setInstanceNumber(index + 1);
    return file;
}

std::vector<int> sliceValues(const tovikAcquisition& volume)
{
    std::vector<int> values;
    for (int z = 0; z < volume.dimensions[2]; ++z)
        values.push_back(sampleAt(volume, 0, 0, z));
    return values;
}
} // namespace

TEST(DicomSafety, DanglingLinksInAFolderArePassedOverWithoutLosingSlices)
{
    const std::string folder = makeFixtureFolder("dangling_link");
    const std::string elsewhere = makeFixtureFolder("dangling_link_target");
    for (int i = 0; i < 4; ++i)
        writeDicomFixture((i == 2 ? elsewhere : folder) + "/slice" + std::to_string(i) + ".dcm", seriesSlice(i));
    // A link that leads to a slice, and links that lead nowhere before,
    // between and after the slices in name order.
    std::filesystem::create_symlink(elsewhere + "/slice2.dcm", folder + "/slice2.dcm");
    for (const char* name : {"a_missing", "slice1b", "z_missing"})
        std::filesystem::create_symlink(folder + "/no/such/file", folder + "/" + name);
    const auto volume = importDicom(folder);
    EXPECT_EQ(sliceValues(*volume), (std::vector<int>{1, 2, 3, 4}));
}

TEST(DicomSafety, EachFileIsReadOnce)
{
    // Files of 128 kB, so that their headers weigh little.
    const std::string folder = makeFixtureFolder("read_once");
    long long total = 0;
    for (int i = 0; i < 6; ++i) {
        const std::string path = folder + "/slice" + std::to_string(i) + ".dcm";
        writeDicomFixture(path, seriesSlice(i, 256));
        total += static_cast<long long>(std::filesystem::file_size(path));
    }
    struct Case {
        const char* what;
        std::string path;
        long long bytes;
    };
    const Case cases[] = {
        {"one file", folder + "/slice0.dcm", total / 6},
        {"a folder", folder, total},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const long long before = tovikBytesRead();
        importDicom(c.path);
        const long long read = tovikBytesRead() - before;
        EXPECT_GE(read, c.bytes);
        EXPECT_LT(read, c.bytes + c.bytes / 5) << read << " bytes read for " << c.bytes;
    }
}

TEST(DicomSafety, FilesWithoutPreambleAreReadAndStillWalked)
{
    // The same series with and without the 128-byte preamble and "DICM":
    // the same volume, one file or the folder.
    const std::string withPreamble = makeFixtureFolder("preamble");
    const std::string without = makeFixtureFolder("no_preamble");
    for (int i = 0; i < 3; ++i) {
        const std::string name = "/slice" + std::to_string(i) + ".dcm";
        writeDicomFixture(withPreamble + name, seriesSlice(i));
        const std::string bytes = fileBytes(withPreamble + name);
        ASSERT_EQ(bytes.substr(128, 4), "DICM");
        std::ofstream(without + name, std::ios::binary) << bytes.substr(132);
    }
    const auto reference = importDicom(withPreamble);
    const auto volume = importDicom(without);
    EXPECT_EQ(sliceValues(*volume), (std::vector<int>{1, 2, 3}));
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(volume->origin[i], reference->origin[i]);
    EXPECT_EQ(importDicom(without + "/slice1.dcm")->dimensions[2], 1);

    // A real file: its meta group starts the file.
    const std::string ct = fileBytes(pydicomFile("CT_small.dcm"));
    const std::string stripped = makeFixtureFolder("no_preamble_ct") + "/CT_small.dcm";
    std::ofstream(stripped, std::ios::binary) << ct.substr(132);
    const auto strippedVolume = importDicom(stripped);
    const auto original = importDicom(pydicomFile("CT_small.dcm"));
    ASSERT_EQ(strippedVolume->getDataSize(), original->getDataSize());
    EXPECT_EQ(std::memcmp(strippedVolume->getData(), original->getData(), original->getDataSize()), 0);

    // The guards hold without a preamble: a raw data set (meta group cut
    // away too) of a file GDCM would abort on.
    const std::string damaged
        = fileBytes(writeDamaged("no_preamble", {"recognition_code_other"}) + "/recognition_code_other.dcm");
    const std::string raw = makeFixtureFolder("no_preamble_damaged") + "/raw.dcm";
    std::ofstream(raw, std::ios::binary) << bareDataSet(damaged);
    const ChildOutcome outcome = importInChild(raw);
    EXPECT_NE(outcome.report.find("Recognition Code of another kind"), std::string::npos) << describe(outcome);
}

TEST(DicomSafety, DeflatedDataSetsAreInflatedNoFurtherThanTheImageTheyDeclare)
{
    // Files of 0.17 and 0.9 MB whose one private value inflates to 160 and
    // 900 MB of zeros, in front of an image of 8 kB: the walk stops at the
    // same point of both, where that value's length shows, before inflating
    // it, and the import is refused in a few megabytes of memory.
    const std::string folder = writeDamaged("deflate_bombs", {"deflate_bomb", "deflate_bomb_of_900_mb"});
    std::uint64_t reached = 0;
    for (const char* name : {"deflate_bomb", "deflate_bomb_of_900_mb"}) {
        SCOPED_TRACE(name);
        const std::string path = folder + "/" + name + ".dcm";
        const tovikDicomFileCheck check = checkDicomFile(path);
        EXPECT_FALSE(check.wellFormed);
        EXPECT_NE(check.problem.find("far more than the image it declares"), std::string::npos) << check.problem;
        EXPECT_LT(check.inflatedBytes, 1u << 20);
        if (reached != 0) {
            EXPECT_EQ(check.inflatedBytes, reached);
        }
        reached = check.inflatedBytes;
        const ChildOutcome outcome = importInChild(path);
        EXPECT_NE(outcome.report.find("far more than the image it declares"), std::string::npos) << describe(outcome);
        EXPECT_LT(outcome.peakKilobytes, smallFilePeak) << describe(outcome);
    }
}

TEST(DicomSafety, AFolderWithOneAcrNemaSliceOfAnotherRecognitionCodeIsRefusedWithoutAbort)
{
    // Three slices of a series and a fourth of the same series without meta
    // group or SOP Class UID, as ACR-NEMA writers left them: read with the
    // others when its Recognition Code is one the DICOM library reads as
    // ACR-NEMA, refused with its name otherwise.
    struct Case {
        const char* code;
        const char* outcome; // "volume" or part of the error
    };
    const Case cases[] = {
        {"ACR-NEMA 2.0", "volume"},
        {"ACR-NEMA 3.0", "Failed to read: "},
        {"MIPS 2.0", "but \"MIPS 2.0\""},
        {"ACR-NEMA 2.0  ", "but \"ACR-NEMA 2.0  \""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string folder = makeFixtureFolder("acr_nema_slice");
        for (int i = 0; i < 3; ++i)
            writeDicomFixture(folder + "/slice" + std::to_string(i) + ".dcm", seriesSlice(i));
        tovikDicomFixtureFile acrNema = seriesSlice(3);
        acrNema.implicitVR = true;
        acrNema.text[gdcm::Tag(0x0008, 0x0010)] = c.code;
        acrNema.omit.insert(gdcm::Tag(0x0008, 0x0016));
        const std::string written = folder + "/written.tmp";
        writeDicomFixture(written, acrNema);
        const std::string bytes = fileBytes(written);
        std::filesystem::remove(written);
        std::ofstream(folder + "/slice3.dcm", std::ios::binary) << bareDataSet(bytes);
        const ChildOutcome outcome = importInChild(folder);
        ASSERT_TRUE(WIFEXITED(outcome.status)) << describe(outcome);
        if (std::string(c.outcome) == "volume") {
            EXPECT_EQ(outcome.report, "volume");
            EXPECT_EQ(sliceValues(*importDicom(folder)), (std::vector<int>{1, 2, 3, 4}));
        } else {
            EXPECT_EQ(outcome.report.rfind("error: ", 0), 0u) << outcome.report;
            EXPECT_NE(outcome.report.find("neither \"ACR-NEMA 1.0\" nor \"ACR-NEMA 2.0\""), std::string::npos)
                << outcome.report;
            EXPECT_NE(outcome.report.find(c.outcome), std::string::npos) << outcome.report;
            EXPECT_NE(outcome.report.find(folder + "/slice3.dcm ("), std::string::npos) << outcome.report;
        }
    }
}

TEST(DicomSafety, PixelFormatsTheLibraryAssertsOnAreRefusedFromTheirElements)
{
    // The file that ended the program: a bare MR data set (no preamble, no
    // meta group, no SOP Class UID, so the DICOM library reads it the
    // ACR-NEMA way) of 64 x 64 pixels, Bits Stored 16, High Bit 15 and no
    // Bits Allocated; the library's pixel format then asserts on its
    // default 8 stored bits in 0 allocated. With its neighbours: the bits
    // the library's accessors assert on or would silently read otherwise,
    // each refused from the elements, in the bare data set and in a whole
    // file with its meta group, in either VR encoding.
    struct Case {
        const char* name;
        void (*change)(tovikDicomFixtureFile&);
        const char* reason; // part of the error, or "" when the file imports
        std::uint16_t firstSample; // of an import
    };
    const std::uint16_t word = 0xF123;
    const Case cases[] = {
        {"no_bits_allocated", [](tovikDicomFixtureFile& f) { f.omit.insert(gdcm::Tag(0x0028, 0x0100)); },
         "(no Bits Allocated, which every image needs)", 0},
        {"bits_stored_above_allocated",
         [](tovikDicomFixtureFile& f) {
             f.bitsAllocated = 8;
             f.pixelBytes.resize(64 * 64);
         },
         "(Bits Stored 16 in 8 allocated bits)", 0},
        {"bits_stored_0", [](tovikDicomFixtureFile& f) { f.bitsStored = 0; }, "(Bits Stored 0 in 16 allocated bits)",
         0},
        {"high_bit_at_allocated", [](tovikDicomFixtureFile& f) { f.highBit = 16; },
         "(High Bit 16 in 16 allocated bits)", 0},
        {"high_bit_above_stored",
         [](tovikDicomFixtureFile& f) {
             f.bitsStored = 12;
             f.highBit = 15;
         },
         "(High Bit 15 with Bits Stored 12 (only samples stored from bit 0, High Bit 11, are read))", 0},
        {"high_bit_below_stored",
         [](tovikDicomFixtureFile& f) {
             f.bitsStored = 12;
             f.highBit = 7;
         },
         "(High Bit 7 with Bits Stored 12 (", 0},
        {"samples_per_pixel_empty", [](tovikDicomFixtureFile& f) { f.text[gdcm::Tag(0x0028, 0x0002)] = ""; },
         "(a damaged Samples per Pixel)", 0},
        {"planar_configuration_2",
         [](tovikDicomFixtureFile& f) { f.text[gdcm::Tag(0x0028, 0x0006)] = std::string("\x02\x00", 2); },
         "(Planar Configuration 2)", 0},
        // The library's own defaults where an element is missing or empty:
        // all the bits allocated stored, the high bit their last.
        {"no_bits_stored_nor_high_bit",
         [](tovikDicomFixtureFile& f) {
             f.omit.insert(gdcm::Tag(0x0028, 0x0101));
             f.omit.insert(gdcm::Tag(0x0028, 0x0102));
         },
         "", word},
        {"empty_bits_stored",
         [](tovikDicomFixtureFile& f) {
             f.text[gdcm::Tag(0x0028, 0x0101)] = "";
             f.text[gdcm::Tag(0x0028, 0x0102)] = "";
         },
         "", word},
        {"12_of_16_bits",
         [](tovikDicomFixtureFile& f) {
             f.bitsStored = 12;
             f.highBit = 11;
         },
         "", word & 0x0FFF},
    };
    for (const Case& c : cases)
        for (bool bare : {true, false})
            for (bool implicitVR : {false, true}) {
                const std::string name
                    = std::string(c.name) + (bare ? "_bare" : "_file") + (implicitVR ? "_implicit" : "_explicit");
                SCOPED_TRACE(name);
                tovikDicomFixtureFile file;
                file.columns = 64;
                file.rows = 64;
                file.implicitVR = implicitVR;
                file.pixelBytes.resize(std::size_t(64) * 64 * 2);
                for (std::size_t i = 0; i < file.pixelBytes.size(); i += 2) {
                    file.pixelBytes[i] = word & 0xFF;
                    file.pixelBytes[i + 1] = word >> 8;
                }
                if (bare)
                    file.omit.insert(gdcm::Tag(0x0008, 0x0016));
                c.change(file);
                const std::string folder = makeFixtureFolder("pixel_format_" + name);
                const std::string path = folder + "/image.dcm";
                writeDicomFixture(path, file);
                if (bare) {
                    const std::string bytes = bareDataSet(fileBytes(path));
                    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
                }
                // Open File, and a folder that holds only this file.
                for (const std::string& opened : {path, folder}) {
                    const ChildOutcome outcome = importInChild(opened);
                    if (!WIFEXITED(outcome.status)) {
                        ADD_FAILURE() << opened << ": " << describe(outcome);
                        continue;
                    }
                    if (*c.reason == '\0') {
                        ASSERT_EQ(outcome.report, "volume") << describe(outcome);
                        EXPECT_EQ(sampleAt(*importDicom(opened), 5, 7, 0), c.firstSample);
                        continue;
                    }
                    EXPECT_EQ(outcome.report.rfind("error: ", 0), 0u) << outcome.report;
                    EXPECT_NE(outcome.report.find(" -> "), std::string::npos) << outcome.report;
                    EXPECT_NE(outcome.report.find(path + " " + c.reason), std::string::npos) << outcome.report;
                }
            }
}

// The import front: path and modality checks, the descriptive texts, the
// information print, the slice-order comparison and which imports are
// reoriented.
#include "tovikDicomFixture.h"
#include "tovikDicomElement.h"
#include "tovikDicomProcessor.h"
#include "tovikDicomTestSupport.h"
#include "tovikMRIDicomProcessor.h"
#include "tovikPosixFileFaults.h"

#include <gdcmDataElement.h>
#include <gdcmDataSet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {
// A 2 x 2 image that the tests use as a sound starting point and then alter. A test that changes
// the rows, columns or samples per pixel has to adjust the pixel bytes as well, unless the
// mismatch is what it tests.
tovikDicomFixtureFile image(const std::string& modality)
{
    tovikDicomFixtureFile file;
    file.modality = modality;
    file.columns = 2;
    file.rows = 2;
    file.setSamples({1, 2, 3, 4});
    return file;
}

// Returns the path of the file written, so the call can be passed straight to an import. The name
// picks the folder, and the file in it is called image.dcm in every case.
std::string writeOne(const std::string& name, const tovikDicomFixtureFile& file)
{
    const std::string path = makeFixtureFolder(name) + "/image.dcm";
    writeDicomFixture(path, file);
    return path;
}

// A data set of text elements for the slice-order comparison.
gdcm::DataSet dataSet(const std::vector<std::pair<gdcm::Tag, std::string>>& elements)
{
    // Elements that are not listed stay absent, which is how the cases leave out a trigger time or
    // an instance number.
    gdcm::DataSet set;
    for (const auto& [tag, value] : elements) {
        gdcm::DataElement element(tag);
        // Instance Number is an integer string, while the other three tags used here are decimal
        // strings.
        element.SetVR(tag == gdcm::Tag(0x0020, 0x0013) ? gdcm::VR::IS : gdcm::VR::DS);
        element.SetByteValue(value.data(), static_cast<std::uint32_t>(value.size()));
        set.Insert(element);
    }
    return set;
}

// Trigger Time, Image Position (Patient), Slice Location and Instance Number: the elements from
// which the slice order cases are built.
const gdcm::Tag triggerTime(0x0018, 0x1060);
const gdcm::Tag position(0x0020, 0x0032);
const gdcm::Tag sliceLocation(0x0020, 0x1041);
const gdcm::Tag instance(0x0020, 0x0013);
} // namespace

// Each refusal is compared as a whole, including the class and method named in front, so rewording
// a message in the import means changing it here too.
TEST(DicomReader, RefusalsCarryTheirTexts)
{
    EXPECT_EQ(importError("/no/such/file.dcm"),
              "tovikDicomReader::importDicomImage -> The file /no/such/file.dcm does not exist on the system!");

    // The lambdas capture nothing and so convert to plain function pointers; each one alters a
    // fresh MR image.
    struct Case {
        const char* name;
        void (*change)(tovikDicomFixtureFile&);
        const char* error;
    };
    // Modalities are matched exactly, so lower case ct is refused. An empty modality and an absent
    // one give the same text, with nothing before the exclamation mark. A file without a series
    // UID gets as far as its modality's processor, and the error names that processor.
    const Case cases[] = {
        {"ot", [](tovikDicomFixtureFile& f) { f.modality = "OT"; },
         "tovikDicomReader::createDicomProcessor -> Can't handle this modality: OT!"},
        {"lower_case", [](tovikDicomFixtureFile& f) { f.modality = "ct"; },
         "tovikDicomReader::createDicomProcessor -> Can't handle this modality: ct!"},
        {"empty_modality", [](tovikDicomFixtureFile& f) { f.modality = ""; },
         "tovikDicomReader::createDicomProcessor -> Can't handle this modality: !"},
        {"no_modality", [](tovikDicomFixtureFile& f) { f.omit.insert(gdcm::Tag(0x0008, 0x0060)); },
         "tovikDicomReader::createDicomProcessor -> Can't handle this modality: !"},
        {"ct_without_series",
         [](tovikDicomFixtureFile& f) {
             f.modality = "CT";
             f.omit.insert(gdcm::Tag(0x0020, 0x000e));
         },
         "tovikCTDicomProcessor::processFile -> Series Instance UID attribute not found!"},
        {"mr_without_series", [](tovikDicomFixtureFile& f) { f.omit.insert(gdcm::Tag(0x0020, 0x000e)); },
         "tovikMRIDicomProcessor::processDicomFile -> Series Instance UID attribute not found!"},
        {"pt_without_series",
         [](tovikDicomFixtureFile& f) {
             f.modality = "PT";
             f.omit.insert(gdcm::Tag(0x0020, 0x000e));
         },
         "tovikPETDicomProcessor::processFile -> Series Instance UID attribute not found!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tovikDicomFixtureFile file = image("MR");
        c.change(file);
        EXPECT_EQ(importError(writeOne(std::string("refusal_") + c.name, file)), c.error);
    }
    // GDCM's image reader itself refuses a storage class it does not know.
    tovikDicomFixtureFile unknown = image("MR");
    // Only the start of this message is compared, since the reason in the brackets is not fixed
    // here.
    unknown.sopClassUID = "1.2.3.4.5.6";
    const std::string path = writeOne("refusal_unknown_storage", unknown);
    EXPECT_THAT(importError(path),
                ::testing::StartsWith("tovikDicomReader::importDicomImage -> Failed to read: " + path + " ("));
}

// Each block damages one thing in an otherwise readable file and expects an ordinary import error.
// A check lost from the import could end the whole test program here instead of failing one
// expectation.
TEST(DicomReader, FilesThatWouldAbortOrExhaustTheDicomLibraryAreRefused)
{
    // Planar Configuration 2 of a colour image: GDCM's image asserts on it.
    tovikDicomFixtureFile planar = image("MR");
    planar.samplesPerPixel = 3;
    planar.photometric = "RGB";
    // 4 pixels x 3 samples x 2 bytes are 24 bytes, so the length is right and only the planar
    // configuration is wrong.
    planar.pixelBytes.resize(24);
    // The value is 2 as a little-endian 16-bit number. The length is passed explicitly because the
    // string contains a zero byte, at which a plain literal would end.
    planar.text[gdcm::Tag(0x0028, 0x0006)] = std::string("\x02\x00", 2);
    const std::string planarPath = writeOne("abort_planar", planar);
    EXPECT_THAT(importError(planarPath),
                ::testing::StartsWith("tovikDicomReader::importDicomImage -> Failed to read: " + planarPath + " ("));

    // An unknown VR in the file meta group: GDCM's meta reader asserts.
    const std::string metaPath = writeOne("abort_meta_vr", image("MR"));
    std::string bytes;
    {
        std::ifstream in(metaPath, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Finds element (0002,0002) by its little-endian tag followed by its VR.
    const std::size_t at = bytes.find(std::string("\x02\x00\x02\x00UI", 6));
    ASSERT_NE(at, std::string::npos);
    // The VR comes after the four tag bytes, so this turns UI into MI and leaves every length as
    // it was. The damaged bytes are used again for the folder case at the end.
    bytes[at + 4] = 'M';
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the import opens it.
    std::ofstream(metaPath, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_THAT(importError(metaPath),
                ::testing::StartsWith("tovikDicomReader::importDicomImage -> Failed to read: " + metaPath + " ("));

    // A deflated data set: read when sound; when damaged, refused at once
    // (GDCM spends half a minute and gigabytes of memory on this one).
    EXPECT_EQ(importError(pydicomFile("image_dfl.dcm")),
              "tovikDicomReader::createDicomProcessor -> Can't handle this modality: OT!");
    std::string deflated;
    {
        std::ifstream in(pydicomFile("image_dfl.dcm"), std::ios::binary);
        deflated.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // An insert beyond the end of the string would throw, so the file has to be longer than the
    // offset used next.
    ASSERT_GT(deflated.size(), 3218u);
    deflated.insert(3218, std::string("\xc5\x34\x8a\xdc", 4));
    const std::string damagedPath = makeFixtureFolder("abort_deflated") + "/image.dcm";
    std::ofstream(damagedPath, std::ios::binary) << deflated;
    EXPECT_THAT(importError(damagedPath),
                ::testing::StartsWith("tovikDicomReader::importDicomImage -> Failed to read: " + damagedPath + " ("));

    // A Pixel Data length far beyond the file and the image: GDCM would
    // allocate it whole.
    std::string mr;
    {
        std::ifstream in(pydicomFile("MR_small.dcm"), std::ios::binary);
        mr.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The pattern is the tag (7FE0,0010), the VR OW and two reserved bytes. The 32-bit length of
    // an explicit OW element follows directly, at offset 8.
    const std::size_t pixelData = mr.find(std::string("\xe0\x7f\x10\x00OW\0\0", 8));
    ASSERT_NE(pixelData, std::string::npos);
    // Read as little-endian this is 0x70000000, a length of 1879048192 bytes. The pixel bytes
    // themselves are left alone.
    mr.replace(pixelData + 8, 4, std::string("\x00\x00\x00\x70", 4));
    const std::string hugePath = makeFixtureFolder("abort_huge_length") + "/image.dcm";
    std::ofstream(hugePath, std::ios::binary) << mr;
    EXPECT_THAT(importError(hugePath),
                ::testing::StartsWith("tovikDicomReader::importDicomImage -> Failed to read: " + hugePath + " ("));

    // Samples per Pixel 2: GDCM's pixel format asserts.
    tovikDicomFixtureFile twoSamples = image("MR");
    twoSamples.samplesPerPixel = 2;
    // 4 pixels x 2 samples x 2 bytes are 16 bytes, so the sample count is the only thing wrong
    // with the file.
    twoSamples.pixelBytes.resize(16);
    const std::string twoSamplesPath = writeOne("abort_two_samples", twoSamples);
    EXPECT_THAT(
        importError(twoSamplesPath),
        ::testing::StartsWith("tovikDicomReader::importDicomImage -> Failed to read: " + twoSamplesPath + " ("));

    // A data set SOP class that GDCM does not know beside a known one in
    // the meta group, and a file cut inside its meta group.
    tovikDicomFixtureFile plan = image("MR");
    plan.sopClassUID = "1.2.840.10008.5.1.4.1.1.481.5"; // RT Plan in both places
    // With implicit VR an element of the data set is a 4-byte tag, a 4-byte length and then the
    // value, which the offset of 8 below relies on.
    plan.implicitVR = true;
    std::string fixture;
    {
        std::ifstream in(writeOne("abort_source", plan), std::ios::binary);
        fixture.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string unknownClass = fixture;
    const std::size_t sopClass = unknownClass.find(std::string("\x08\x00\x16\x00", 4));
    ASSERT_NE(sopClass, std::string::npos);
    // 8 skips the tag and the length, and 23 is the number of characters in
    // "1.2.840.10008.5.1.4.1.1", so the dot before 481 is replaced. The value keeps its length and
    // the elements after it stay in place.
    unknownClass[sopClass + 8 + 23] = 'F'; // "1.2.840.10008.5.1.4.1.1F481.5"
    const std::string unknownClassPath = makeFixtureFolder("abort_unknown_class") + "/image.dcm";
    std::ofstream(unknownClassPath, std::ios::binary) << unknownClass;
    EXPECT_THAT(
        importError(unknownClassPath),
        ::testing::StartsWith("tovikDicomReader::importDicomImage -> Failed to read: " + unknownClassPath + " ("));

    // The file is cut exactly where element (0002,0003) starts, so the elements before it are
    // whole and the meta group ends too early.
    const std::size_t instance = fixture.find(std::string("\x02\x00\x03\x00UI", 6));
    ASSERT_NE(instance, std::string::npos);
    const std::string cutMetaPath = makeFixtureFolder("abort_cut_meta") + "/image.dcm";
    std::ofstream(cutMetaPath, std::ios::binary) << fixture.substr(0, instance);
    EXPECT_THAT(importError(cutMetaPath),
                ::testing::StartsWith("tovikDicomReader::importDicomImage -> Failed to read: " + cutMetaPath + " ("));

    // A damaged RLE segment table: GDCM's decoder reads out of bounds.
    std::string rle;
    {
        std::ifstream in(pydicomFile("MR_small_RLE.dcm"), std::ios::binary);
        rle.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The segment table of an RLE frame starts with the number of segments, here 2, followed by
    // the offset of the first one, here 64, all as little-endian 32-bit numbers.
    const std::size_t table = rle.find(std::string("\x02\x00\x00\x00\x40\x00\x00\x00", 8));
    ASSERT_NE(table, std::string::npos);
    // Byte 3 is the highest byte of the little-endian count, so a single changed byte is enough.
    rle[table + 3] = '\xa5'; // segment count 0xA5000002
    const std::string rlePath = makeFixtureFolder("abort_rle") + "/image.dcm";
    std::ofstream(rlePath, std::ios::binary) << rle;
    EXPECT_THAT(importError(rlePath),
                ::testing::StartsWith("tovikDicomReader::importDicomImage -> Failed to read: " + rlePath + " ("));

    // An RT Dose grid with fewer frame offsets than frames: GDCM's image
    // helper reads past the offsets.
    std::string dose;
    {
        std::ifstream in(pydicomFile("rtdose.dcm"), std::ios::binary);
        dose.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The first match is the Frame Increment Pointer's value, the second the element.
    const std::string offsetsTag("\x04\x30\x0c\x00", 4);
    // The second search starts 4 bytes after the first match, just past the tag found there, so it
    // cannot return the same place again.
    const std::size_t offsets = dose.find(offsetsTag, dose.find(offsetsTag) + 4);
    ASSERT_NE(offsets, std::string::npos);
    // Puts the two low bytes of the length together, low byte first. Without the casts a byte of
    // 0x80 or more could be negative as a char and spoil the sum of bits.
    const std::uint32_t offsetsLength
        = static_cast<unsigned char>(dose[offsets + 4]) | static_cast<unsigned char>(dose[offsets + 5]) << 8;
    // Backslashes separate the values of a decimal string. Turning them into spaces leaves a
    // single value where there was a list, while the element keeps its length and the rest of the
    // file its position.
    for (std::size_t i = offsets + 8; i < offsets + 8 + offsetsLength; ++i)
        if (dose[i] == '\\')
            dose[i] = ' ';
    const std::string dosePath = makeFixtureFolder("abort_dose_offsets") + "/image.dcm";
    std::ofstream(dosePath, std::ios::binary) << dose;
    EXPECT_THAT(importError(dosePath),
                ::testing::StartsWith("tovikDicomReader::importDicomImage -> Failed to read: " + dosePath + " ("));

    // The same file in a folder is passed over, not fatal.
    const std::string folder = makeFixtureFolder("abort_in_folder");
    // These are the bytes with the damaged VR from above. One slice in the result shows that the
    // broken file neither stops the import nor counts as a slice.
    std::ofstream(folder + "/broken.dcm", std::ios::binary) << bytes;
    writeDicomFixture(folder + "/good.dcm", image("MR"));
    EXPECT_EQ(importDicom(folder)->dimensions[2], 1);
}

TEST(DicomReader, ModalityPicksTheProcessor)
{
    // MR and NM share one acquisition type, so the modality text is what still tells their volumes
    // apart.
    const std::pair<const char*, AcquisitionType> cases[] = {
        {"MR", MRI_T1_T2_ACQUISITION}, {"NM", MRI_T1_T2_ACQUISITION}, {"PT", PET_ACQUISITION}, {"CT", CT_ACQUISITION}};
    for (const auto& [modality, type] : cases) {
        SCOPED_TRACE(modality);
        const auto volume = importDicom(writeOne(std::string("modality_") + modality, image(modality)));
        EXPECT_EQ(volume->type, type);
        EXPECT_EQ(volume->modality, modality);
    }
}

// The sample block is moved whole into a block of the new size for the 8-
// and 16-bit types; any other type leaves it where it is.
TEST(DicomReader, SampleBlockMovesIntoABlockOfTheNewSize)
{
    // Inherits the constructors and opens up the scalar type, which reallocMemory looks at, so the
    // type can be set without importing a file.
    struct Probe : tovikMRIDicomProcessor {
        using tovikMRIDicomProcessor::tovikMRIDicomProcessor;
        void setScalarType(std::int32_t type) { scalarType = type; }
    };
    Probe processor(makeFixtureFolder("realloc_probe"));
    const struct {
        std::int32_t type;
        bool moves;
    } cases[] = {{0, true}, {1, true}, {4, true}, {5, true}, {-1, false}, {8, false}, {10, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        processor.setScalarType(c.type);
        // The block has five samples although the first call is told of only 6 bytes, or three
        // samples. The last one serves as a mark to check when the block is not moved.
        std::uint16_t* old = new std::uint16_t[5]{7, 11, 13, 17, 19};
        // Grows from three samples to four (a byte count rounded down to
        // whole samples): the three come across.
        std::uint16_t* grown = processor.reallocMemory(old, 6, 9);
        // A null result means that the block was not taken over, so it is still readable and has
        // to be freed here.
        if (!c.moves) {
            EXPECT_EQ(grown, nullptr);
            EXPECT_EQ(old[4], 19); // still the caller's
            delete[] old;
            continue;
        }
        ASSERT_NE(grown, nullptr);
        // Only the three samples carried over are compared; nothing is expected of the fourth,
        // which is new.
        EXPECT_EQ(std::vector<std::uint16_t>(grown, grown + 3), (std::vector<std::uint16_t>{7, 11, 13}));
        // Shrinks to two samples: only they are copied.
        std::uint16_t* shrunk = processor.reallocMemory(grown, 8, 4);
        ASSERT_NE(shrunk, nullptr);
        EXPECT_EQ(std::vector<std::uint16_t>(shrunk, shrunk + 2), (std::vector<std::uint16_t>{7, 11}));
        // Only the last block is freed here, because a call that succeeds takes over the block it
        // was given. The old pointers must not be used or deleted afterwards.
        delete[] shrunk;
    }
}

TEST(DicomReader, DescriptiveTextsAreCopied)
{
    tovikDicomFixtureFile file = image("MR");
    // This value, Acquisition Contrast, is appended to the modality with a hyphen, which gives
    // MR-T2 below.
    file.text[gdcm::Tag(0x0008, 0x9209)] = "T2";
    file.text[gdcm::Tag(0x0008, 0x0080)] = ""; // present, empty
    file.text[gdcm::Tag(0x0008, 0x1090)] = " Scanner\\Other "; // first value, padding removed
    file.text[gdcm::Tag(0x0008, 0x103e)] = "T2 axial";
    file.text[gdcm::Tag(0x0010, 0x0020)] = "P-17";
    file.text[gdcm::Tag(0x0010, 0x0030)] = "19750321";
    const auto volume = importDicom(writeOne("descriptions", file));
    EXPECT_EQ(volume->modality, "MR-T2");
    // An element that is present but empty gives a text that is set and empty, whereas the study
    // description, which the file does not have, stays unset. The assertion also guards the
    // dereference on the next line.
    ASSERT_TRUE(volume->institutionName);
    EXPECT_EQ(*volume->institutionName, "");
    EXPECT_EQ(volume->getManufacturerModelName(), "Scanner");
    EXPECT_EQ(volume->getSeriesDescription(), "T2 axial");
    EXPECT_EQ(volume->getPatientID(), "P-17");
    EXPECT_EQ(volume->getPatientBirthDate(), "21/03/1975");
    EXPECT_FALSE(volume->studyDescription);
}

TEST(DicomReader, ShortOrOddBirthDatesNeverFailTheImport)
{
    // The date is cut by position: four characters of year, two of month and the rest as the day.
    // Parts that run short are shortened or left empty, but both slashes stay: 1975032 has the day
    // 2, and 19750 has the month 0 and no day.
    const std::pair<const char*, const char*> dates[]
        = {{"19750321", "21/03/1975"}, {"1975032", "2/03/1975"}, {"197503", "/03/1975"},
           {"19750", "/0/1975"},       {"1975", "//1975"},       {"19", "//19"}};
    for (const auto& [date, expected] : dates)
        EXPECT_EQ(tovikDicomProcessor::formatBirthDate(date), expected) << date;

    // The shortest date also goes through a whole import, to show that the formatting is reached
    // without an exception.
    tovikDicomFixtureFile file = image("MR");
    file.text[gdcm::Tag(0x0010, 0x0030)] = "19";
    EXPECT_EQ(importDicom(writeOne("short_birth_date", file))->getPatientBirthDate(), "//19");
}

TEST(DicomReader, InformationPrintListsThePresentElements)
{
    tovikDicomFixtureFile file = image("MR");
    file.text[gdcm::Tag(0x0008, 0x103e)] = "T1";
    file.text[gdcm::Tag(0x0010, 0x0020)] = "P-1";
    const std::string path = writeOne("print", file);
    // Capturing starts after the fixture is written, so what is collected comes from the import
    // alone.
    testing::internal::CaptureStdout();
    importDicom(path);
    const std::string out = testing::internal::GetCapturedStdout();
    // The block is matched without gaps from banner to banner, so the order of the lines is fixed,
    // and an element the file lacks must not leave a line of its own, not even an empty one.
    EXPECT_THAT(out,
                testing::HasSubstr("************************* Dicom Info *************************\n"
                                   "Serie Description: T1\n"
                                   "Modality Name: MR\n"
                                   "Patient Code: P-1\n"
                                   "Number Of Dimensions: 2\n"
                                   "Pixel Representation: 0\n"
                                   "Scalar Type: 4, UINT16\n"
                                   "PhotometricInterpretation: MONOCHROME2\n"
                                   "**************************************************************\n"));
}

TEST(DicomReader, SingleMRFileIsReorientedButCTAndPETFilesKeepTheirOrder)
{
    // Rows towards P, columns towards I: a sagittal slice.
    const double row[3] = {0, 1, 0};
    // The third component is -1, and it is the value found again in dirCos[1][2] for the files
    // that are not reoriented.
    const double column[3] = {0, 0, -1};
    for (const char* modality : {"MR", "CT", "PT"}) {
        SCOPED_TRACE(modality);
        tovikDicomFixtureFile file = image(modality);
        file.setOrientation(row, column);
        file.setPosition(0, 0, 0);
        const auto volume = importDicom(writeOne(std::string("single_") + modality, file));
        // For MR the direction matrix becomes the identity. The pixel rows run along y and the
        // columns along z, so the x axis is left with the thickness of the single slice and has a
        // dimension of 1.
        if (std::string(modality) == "MR") {
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    EXPECT_DOUBLE_EQ(volume->dirCos[r][c], r == c ? 1.0 : 0.0);
            EXPECT_EQ(volume->dimensions[0], 1);
        } else {
            // Here dirCos still holds the row direction in its first row and the column direction
            // in its second, and the first dimension is still the 2 columns of the file.
            EXPECT_DOUBLE_EQ(volume->dirCos[0][1], 1.0);
            EXPECT_DOUBLE_EQ(volume->dirCos[1][2], -1.0);
            EXPECT_EQ(volume->dimensions[0], 2);
        }
    }
}

TEST(DicomReader, SliceOrderRules)
{
    struct Case {
        const char* name;
        gdcm::DataSet first, second;
        bool firstComesFirst;
    };
    // Position decides first, along the axis on which the two differ most: from 3 to -2 in x
    // outweighs 0.5 in y, and the lower x comes first. Where x and z both differ by 5 no axis
    // dominates, and the slice locations 9 and 3 decide. At equal positions the trigger time
    // counts before the instance number, but only if both data sets have one.
    const Case cases[] = {
        // The slices of one volume, acquired interleaved.
        {"position wins over trigger time", dataSet({{triggerTime, "20"}, {position, "0\\0\\0"}}),
         dataSet({{triggerTime, "10"}, {position, "0\\0\\5"}}), true},
        // The volumes of a time series at one position.
        {"same position, trigger time", dataSet({{triggerTime, "20"}, {position, "0\\0\\5"}, {instance, "1"}}),
         dataSet({{triggerTime, "10"}, {position, "0\\0\\5"}, {instance, "2"}}), false},
        {"dominant axis z", dataSet({{position, "0\\0\\10"}}), dataSet({{position, "0\\0\\12.5"}}), true},
        {"dominant axis x, descending", dataSet({{position, "3\\0\\0"}}), dataSet({{position, "-2\\0.5\\0"}}), false},
        {"no dominant axis, slice location", dataSet({{position, "0\\0\\0"}, {sliceLocation, "9"}}),
         dataSet({{position, "5\\0\\5"}, {sliceLocation, "3"}}), false},
        {"same position, instance number", dataSet({{position, "1\\1\\1"}, {instance, "7"}}),
         dataSet({{position, "1\\1\\1"}, {instance, "3"}}), false},
        {"second without trigger time", dataSet({{triggerTime, "5"}, {instance, "1"}}), dataSet({{instance, "2"}}),
         true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tovikDicomProcessor::sortFunc(c.first, c.second), c.firstComesFirst) << c.name;

    // Two data sets that agree in everything compared have no order, and neither have two of which
    // only one has an instance number. Both cases throw instead of returning an arbitrary answer.
    const gdcm::DataSet same = dataSet({{position, "1\\1\\1"}, {instance, "4"}});
    EXPECT_THROW(tovikDicomProcessor::sortFunc(same, same), std::runtime_error);
    EXPECT_THROW(tovikDicomProcessor::sortFunc(dataSet({}), dataSet({{instance, "1"}})), std::runtime_error);
}

TEST(DicomReader, DecimalTextsAreReadLikeAtofInTheCLocale)
{
    // Leading blanks are skipped and reading stops at the first character that cannot belong to
    // the number. So a unit is ignored, a backslash ends the first of several values, and a text
    // without a number gives 0.
    const std::pair<const char*, double> cases[]
        = {{"0.5", 0.5}, {" 1.5e2mm", 150.0}, {"+3", 3.0}, {"-0.25\\7", -0.25}, {"abc", 0.0}, {"", 0.0}};
    for (const auto& [text, value] : cases)
        EXPECT_DOUBLE_EQ(tovikDicomElement::parseDecimal(text), value) << text;
    // The same table is read again under a locale with a decimal comma. A parser that followed the
    // locale would stop at the point and read 0.5 as 0.
    tovikFileFaults::CommaLocale comma(TOVIK_TEST_OUTPUT_DIR);
    // Without this check the second round could pass in an ordinary locale and prove nothing.
    ASSERT_TRUE(comma.active());
    for (const auto& [text, value] : cases)
        EXPECT_DOUBLE_EQ(tovikDicomElement::parseDecimal(text), value) << text << " under " << comma.name();
}

// The study model: what a load stores, what it refuses, the tables and
// texture descriptions of a study, and table replacement.
#include "ModelAcquisitionSet.h"
#include "RegistrationListener.h"
#include "WindowRegistry.h"
#include "niftiTestFile.h"
#include "tovikAbstractRender.h"
#include "tovikAcquisition.h"
#include "tovikControl.h"
#include "tovikDicomFixture.h"
#include "tovikHeadMask.h"
#include "tovikRenderRegistration3D.h"
#include "tovikTextureManager.h"
#include "tovikTransferFunction.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>
#include <stdexcept>
#include <string>

namespace {

// A 4 x 3 x 2 uint8 NIfTI file whose voxels run 0, 10, 20, ... 230.
std::string writeSmallNifti(const std::string& name)
{
    NiftiTestHeader h;
    h.setGrid(4, 3, 2);
    std::vector<unsigned char> voxels;
    for (int i = 0; i < 24; ++i)
        voxels.push_back((unsigned char)(10 * i));
    const std::string path = testFolder("study_" + name) + "/small.nii";
    writeNiftiFile(path, h, voxels);
    return path;
}

// A 2 x 2 MR slice at height z whose samples are z + 0..3.
tovikDicomFixtureFile mrSlice(double z)
{
    tovikDicomFixtureFile file;
    file.columns = 2;
    file.rows = 2;
    const int v = int(z);
    file.setSamples({v, v + 1, v + 2, v + 3});
    file.setPosition(0, 0, z);
    const double row[3] = {1, 0, 0};
    const double column[3] = {0, 1, 0};
    file.setOrientation(row, column);
    file.setPixelSpacing(1, 1);
    return file;
}

// Loads quietly (the model and the importers print progress lines).
void load(ModelAcquisitionSet& model, const std::string& path, bool isNifti)
{
    testing::internal::CaptureStdout();
    try {
        model.loadAcquisition(path, isNifti);
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    testing::internal::GetCapturedStdout();
}

std::string loadError(ModelAcquisitionSet& model, const std::string& path, bool isNifti)
{
    testing::internal::CaptureStderr();
    try {
        load(model, path, isNifti);
    } catch (const std::runtime_error& e) {
        testing::internal::GetCapturedStderr();
        return e.what();
    }
    testing::internal::GetCapturedStderr();
    return "";
}

std::vector<int> typesOf(const ModelAcquisition& entry)
{
    std::vector<int> types;
    for (const tovikAbstractRender* r : entry.renderers)
        types.push_back(r->getType());
    return types;
}

const std::vector<int> kStudyTypes = {1, 3, 2, 4};

} // namespace

TEST(ModelAcquisitionSet, NiftiLoadMakesAStudyEntryWithItsRenderersTablesAndTextures)
{
    ModelAcquisitionSet model;
    QObject receiver;
    std::vector<std::vector<tovikAbstractRender*>> announced;
    QObject::connect(WindowRegistry::instance(), &WindowRegistry::windowRequested, &receiver,
                     [&](std::vector<tovikAbstractRender*>* renderers) { announced.push_back(*renderers); });
    load(model, writeSmallNifti("nifti"), true);

    ASSERT_EQ(model.entries.size(), 1u);
    const ModelAcquisition& entry = *model.entries[0];
    // The window registry was asked for the study's tab, with its renderers.
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0], entry.renderers);
    tovikAcquisition* volume = entry.acquisition;
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(typesOf(entry), kStudyTypes);
    for (tovikAbstractRender* r : entry.renderers)
        EXPECT_EQ(r->getAcquisition(), volume);

    // Equalisation table: umax + 1 entries, published for the other views;
    // the largest sample maps to the top of the 16-bit range.
    EXPECT_EQ(volume->getUMax(), 230);
    ASSERT_NE(volume->equalizationTable, nullptr);
    EXPECT_EQ(volume->equalizationTableSize, 231u);
    EXPECT_EQ(volume->equalizationTable[230], 65535);
    EXPECT_EQ(volume->equalizationTable[0], 0);
    EXPECT_EQ(tovikControl::volumeData, volume->equalizationTable);
    EXPECT_EQ(tovikControl::Umax, 230);

    // Default table: the 256-entry grey ramp of a 16-bit volume.
    ASSERT_NE(entry.transferFunction, nullptr);
    EXPECT_EQ(entry.transferFunction->getSize(), 256);
    EXPECT_EQ(entry.transferFunction->getKind(), 3);
    EXPECT_EQ(entry.transferFunction->getData()[0], 0);
    EXPECT_EQ(entry.transferFunction->getData()[255], 254);

    tovikTextureManager& textures = tovikTextureManager::instance();
    EXPECT_TRUE(textures.isTransferFunctionPending(volume->id, 1));
    EXPECT_TRUE(textures.isVolumePending(volume->id, 0));
}

TEST(ModelAcquisitionSet, RealNiftiAndDicomFilesOpenAsStudiesOfTheirKind)
{
    ModelAcquisitionSet model;
    load(model, NIBABEL_TEST_FILES "/anatomical.nii", true);
    load(model, "/usr/lib/python3/dist-packages/pydicom/data/test_files/CT_small.dcm", false);
    ASSERT_EQ(model.entries.size(), 2u);
    EXPECT_EQ(model.entries[0]->acquisition->type, MRI_T1_T2_ACQUISITION);
    EXPECT_EQ(model.entries[1]->acquisition->type, CT_ACQUISITION);
    for (const ModelAcquisition* entry : model.entries) {
        EXPECT_EQ(typesOf(*entry), kStudyTypes);
        EXPECT_EQ(entry->acquisition->equalizationTableSize, std::uint32_t(entry->acquisition->getUMax()) + 1);
    }
}

// Every study gets an id of its own, whichever import read it and in
// whichever order: the textures, the registration's studies and the tissue
// statistics find a study by that id.
TEST(ModelAcquisitionSet, StudiesOfEitherImportGetIdsOfTheirOwn)
{
    const std::string nifti = writeSmallNifti("ids");
    const std::string folder = makeFixtureFolder("study_ids_folder");
    for (int z = 0; z < 3; ++z)
        writeDicomFixture(folder + "/s" + std::to_string(z), mrSlice(10.0 * z));
    struct Case {
        const char* name;
        bool firstIsNifti, secondIsNifti;
    };
    const Case cases[] = {
        {"NIfTI then DICOM", true, false},
        {"DICOM then NIfTI", false, true},
        {"two NIfTI", true, true},
        {"two DICOM", false, false},
    };
    std::vector<tovikStudyId> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelAcquisitionSet model;
        load(model, c.firstIsNifti ? nifti : folder, c.firstIsNifti);
        load(model, c.secondIsNifti ? nifti : folder, c.secondIsNifti);
        ASSERT_EQ(model.entries.size(), 2u);
        const tovikAcquisition* first = model.entries[0]->acquisition;
        const tovikAcquisition* second = model.entries[1]->acquisition;
        EXPECT_NE(first->id, second->id);
        // Each study's textures are described under its own id.
        tovikTextureManager& textures = tovikTextureManager::instance();
        EXPECT_TRUE(textures.isVolumePending(first->id, 0));
        EXPECT_TRUE(textures.isVolumePending(second->id, 0));
        seen.push_back(first->id);
        seen.push_back(second->id);
    }
    // Unique over the whole run, across models too.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());

    // A volume has no id until a model opens it; the ids handed out are
    // all ones the texture manager keys by, and come round again.
    testing::internal::CaptureStdout();
    const std::unique_ptr<tovikAcquisition> read(ModelAcquisitionSet::readVolume(nifti, true));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(read->id, kNoStudy);
    const tovikStudyId next = ModelAcquisitionSet::takeStudyId();
    for (int i = 1; i < kStudyIdCount; ++i)
        ASSERT_LT(ModelAcquisitionSet::takeStudyId(), kStudyIdCount);
    EXPECT_EQ(ModelAcquisitionSet::takeStudyId(), next);
}

TEST(ModelAcquisitionSet, AnImageWithoutBackgroundStartsWithoutANoiseFloor)
{
    // Slices that their tissue fills: the darkest lobe of the MR (71 % of
    // the slice) is tissue, that of the CT the lung (about -820 HU), not the
    // noise of a background.
    for (const char* name : {"MR_small.dcm", "CT_small.dcm"}) {
        SCOPED_TRACE(name);
        ModelAcquisitionSet model;
        load(model, std::string("/usr/lib/python3/dist-packages/pydicom/data/test_files/") + name, false);
        ASSERT_EQ(model.entries.size(), 1u);
        EXPECT_EQ(model.entries[0]->acquisition->getNoiseThreshold(), 0);
    }
}

// Scanners' heads open with their background below the noise floor and the
// head above it. The head is worked out here from the samples alone (a
// generous threshold: -500 HU for the CT, a tenth of the 99.5th percentile
// for the MRs; closed, filled, see tovikHeadMask.h): the floor lies above at
// least 95 % of the voxels outside it, below that threshold (the skin is
// kept), and what lies at or above the floor casts the head's shadow along
// every axis.
TEST(ModelAcquisitionSet, ScannersHeadsStartWithTheirBackgroundBelowTheFloor)
{
    const std::string root = TOVIK_SCANNER_DATA;
    if (!QFileInfo(QString::fromStdString(root)).isDir())
        GTEST_SKIP() << "no scanner series in " << root;
    for (const char* series : {"mr_t1_supine", "mr_t1_decubitus_right", "ct_exam"}) {
        SCOPED_TRACE(series);
        ModelAcquisitionSet model;
        load(model, root + "/" + series, false);
        ASSERT_EQ(model.entries.size(), 1u);
        const tovikAcquisition& volume = *model.entries[0]->acquisition;
        const int floor = volume.getNoiseThreshold();
        const std::size_t count = volume.getDataSize() / 2;
        const std::uint16_t* samples = volume.getData();
        const int generous = tovikHeadMask::generousLevel(volume);
        const std::vector<char> head = tovikHeadMask::headMask(volume, generous);
        std::size_t outside = 0, below = 0;
        std::vector<char> kept(count);
        for (std::size_t i = 0; i < count; ++i) {
            outside += !head[i];
            below += !head[i] && samples[i] < floor;
            kept[i] = samples[i] >= floor;
        }
        ASSERT_GT(outside, count / 5);
        EXPECT_GT(floor, 0);
        EXPECT_LT(floor, generous);
        EXPECT_GE(double(below), 0.95 * double(outside)) << below << " of " << outside << " below " << floor;
        const tovikHeadMask::Grid grid(volume);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_GE(tovikHeadMask::shadowDice(grid, kept, head, axis), 0.9) << "along axis " << axis;
    }
}

TEST(ModelAcquisitionSet, DicomFolderLoadMakesAStudyEntry)
{
    const std::string folder = makeFixtureFolder("study_mr_folder");
    for (int z = 0; z < 3; ++z)
        writeDicomFixture(folder + "/s" + std::to_string(z), mrSlice(10.0 * z));
    ModelAcquisitionSet model;
    load(model, folder, false);
    ASSERT_EQ(model.entries.size(), 1u);
    const tovikAcquisition* volume = model.entries[0]->acquisition;
    EXPECT_EQ(volume->type, MRI_T1_T2_ACQUISITION);
    EXPECT_EQ(volume->getDimensions(2), 3);
    EXPECT_EQ(typesOf(*model.entries[0]), kStudyTypes);
}

TEST(ModelAcquisitionSet, FailedLoadsStoreNothing)
{
    ModelAcquisitionSet model;
    const std::string bad = testFolder("study_bad") + "/bad.nii";
    writeBytes(bad, std::vector<unsigned char>(40, 7));
    EXPECT_EQ(loadError(model, bad, true),
              "ModelAcquisitionSet::loadNiftiFile -> Can't handle this file! The file holds "
              "40 bytes, less than the 348-byte header");
    // The DICOM import's own text passes through.
    const std::string missing = testFolder("study_missing") + "/none";
    EXPECT_NE(loadError(model, missing, false), "");
    EXPECT_TRUE(model.entries.empty());
}

// Every refusal reaches the user as the path and the reason in plain words,
// without the class and operation names of the error text.
TEST(ModelAcquisitionSet, RefusalsAreDescribedInPlainWords)
{
    using Source = ModelAcquisitionSet::Source;
    const std::string folder = testFolder("study_refusals");
    NiftiTestHeader fourD;
    fourD.setGrid(4, 3, 2);
    fourD.dim[0] = 4;
    fourD.dim[4] = 7;
    writeNiftiFile(folder + "/series.nii", fourD, std::vector<unsigned char>(4 * 3 * 2 * 7, 1));
    writeBytes(folder + "/head.nii.gz", {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3});
    NiftiTestHeader float64;
    float64.setGrid(4, 3, 2);
    float64.datatype = 64;
    float64.bitpix = 64;
    writeNiftiFile(folder + "/doubles.nii", float64, std::vector<unsigned char>(4 * 3 * 2 * 8, 0));
    const std::string small = writeSmallNifti("refusals_small");
    struct Case {
        const char* name;
        std::string path;
        Source source;
        int maxSide; // the graphics driver's limit, 0 for none
        const char* reason;
    };
    const Case cases[] = {
        {"4-D", folder + "/series.nii", Source::Nifti, 0,
         "Not a 3-D volume: dim[0] = 4 and dim[4] = 7 (only single volumes are read)."},
        {"gzip", folder + "/head.nii.gz", Source::Nifti, 0,
         "The file is gzip-compressed; compressed files are not read (decompress it first)."},
        {"datatype", folder + "/doubles.nii", Source::Nifti, 0, "The voxels are of datatype 64 (64-bit float)"},
        {"NIfTI as DICOM", small, Source::DicomFile, 0,
         "is not a DICOM file but a NIfTI-1 or Analyze 7.5 header: open it through the NIfTI button!"},
        {"texture limit", small, Source::Nifti, 3,
         "The volume of 4 x 3 x 2 voxels is larger than this graphics driver can show: at most 3 voxels along each "
         "side."},
        {"no folder", folder + "/none", Source::DicomFolder, 0, "does not exist on the system!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelAcquisitionSet model;
        model.setMaxVolumeSide(c.maxSide);
        const std::string error = loadError(model, c.path, c.source == Source::Nifti);
        EXPECT_TRUE(model.entries.empty());
        const std::string text = ModelAcquisitionSet::describeLoadFailure(c.path, error, c.source);
        const std::string opening = std::string(c.source == Source::DicomFolder ? "The folder " : "The file ") + c.path
            + " could not be opened.\n\n";
        EXPECT_EQ(text.rfind(opening, 0), 0u) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_EQ(text.find("::"), std::string::npos) << text;
        EXPECT_EQ(text.find("->"), std::string::npos) << text;
        EXPECT_EQ(text.find("Can't handle this file"), std::string::npos) << text;
    }
}

TEST(ModelAcquisitionSet, AThirdStudyIsRefusedBeforeReading)
{
    ModelAcquisitionSet model;
    const std::string path = writeSmallNifti("third");
    load(model, path, true);
    load(model, path, true);
    // The path does not exist: the refusal comes before any import.
    const std::string text = loadError(model, "/nonexistent/file.nii", true);
    EXPECT_EQ(text,
              "ModelAcquisitionSet::loadAcquisition -> This version only supports simultaneous studies of "
              "two modalities.");
    EXPECT_EQ(model.entries.size(), 2u);
}

TEST(ModelAcquisitionSet, AVolumeOfAnotherKindIsRefusedWithAMessage)
{
    ModelAcquisitionSet model;
    auto* volume = new tovikAcquisition; // type NO_ACQUISITION
    try {
        model.openStudy(volume);
        FAIL() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Only MR, PET and CT volumes can be opened"), std::string::npos);
    }
    EXPECT_TRUE(model.entries.empty());
}

TEST(ModelAcquisitionSet, EqualisedCopyMapsEverySampleAndClampsToTheTable)
{
    tovikAcquisition volume;
    volume.dimensions[0] = 3;
    volume.dimensions[1] = 1;
    volume.dimensions[2] = 1;
    volume.setData(new std::uint16_t[3]{0, 2, 9}); // 9 lies beyond the table
    const unsigned short table[3] = {100, 200, 300};
    std::unique_ptr<unsigned short[]> out(ModelAcquisitionSet::equalizeVolume(&volume, table, 3));
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out[1], 300);
    EXPECT_EQ(out[2], 300);
    std::unique_ptr<unsigned short[]> none(ModelAcquisitionSet::equalizeVolume(&volume, nullptr, 0));
    EXPECT_EQ(none[2], 0);
}

TEST(ModelAcquisitionSet, TableReplacementOnlyForStudyEntries)
{
    ModelAcquisitionSet model;
    load(model, writeSmallNifti("tables"), true);
    ModelAcquisition& study = *model.entries[0];
    const tovikStudyId id = study.acquisition->id;
    auto* table = new tovikTransferFunction(new unsigned char[4096 * 4](), 4096, 2);
    EXPECT_TRUE(model.setTransferFunction(0, table));
    EXPECT_EQ(study.transferFunction, table);
    EXPECT_TRUE(tovikTextureManager::instance().isTransferFunctionPending(id, 1));

    // A registration entry, an index outside the list and a null table
    // leave every entry as it was.
    model.entries.push_back(new ModelAcquisition);
    for (int index : {1, 2, -1, 65536})
        EXPECT_FALSE(model.setTransferFunction(index, new tovikTransferFunction(new unsigned char[4](), 1, 2)));
    EXPECT_FALSE(model.setTransferFunction(0, nullptr));
    EXPECT_EQ(model.entries[1]->transferFunction, nullptr);
    EXPECT_EQ(study.transferFunction, table);
}

// Each stored entry is announced once through the window registry, with its
// own renderer list, after it is stored (a receiver sees it as the last
// entry); a refused one is not. A registration entry is announced alike.
TEST(ModelAcquisitionSet, RegistrationEntriesNeedTwoStudiesAndTheirRenderers)
{
    ModelAcquisitionSet model;
    QObject receiver;
    std::vector<std::vector<tovikAbstractRender*>> announced;
    std::vector<std::size_t> storedWhenAnnounced;
    QObject::connect(WindowRegistry::instance(), &WindowRegistry::windowRequested, &receiver,
                     [&](std::vector<tovikAbstractRender*>* renderers) {
                         announced.push_back(*renderers);
                         storedWhenAnnounced.push_back(model.entries.size());
                     });
    const std::string path = writeSmallNifti("registration");
    load(model, path, true);
    load(model, path, true);
    ASSERT_EQ(announced.size(), 2u);
    EXPECT_EQ(announced[0], model.entries[0]->renderers);
    EXPECT_EQ(announced[1], model.entries[1]->renderers);
    EXPECT_EQ(storedWhenAnnounced, (std::vector<std::size_t>{1, 2}));
    testing::internal::CaptureStderr();
    EXPECT_THROW(model.createRegistrationView(0, 5), std::runtime_error);
    EXPECT_THROW(model.createRegistrationView(0, 0), std::runtime_error);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(model.entries.size(), 2u);
    EXPECT_EQ(announced.size(), 2u);

    // The renderers of types 5, 7, 6, 8 over both volumes; the 3D one also
    // takes the listener and a copy of the pre-alignment record.
    struct Listener : RegistrationListener {
        void update() override { }
    } listener;
    PreAlignmentOptions options;
    options.useLandmarks = 1;
    ModelAcquisition* entry = model.createRegistration(0, 1, &listener, &options);
    ASSERT_EQ(model.entries.size(), 3u);
    ASSERT_EQ(announced.size(), 3u);
    EXPECT_EQ(announced[2], entry->renderers);
    ASSERT_EQ(entry->renderers.size(), 4u);
    const int types[4] = {5, 7, 6, 8};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(entry->renderers[static_cast<std::size_t>(i)]->getType(), types[i]);
    auto* fused = static_cast<tovikRenderRegistration3D*>(entry->renderers[0]);
    EXPECT_EQ(fused->getAcquisition(), model.entries[0]->acquisition);
    EXPECT_EQ(fused->getFloatingAcquisition(), model.entries[1]->acquisition);
    EXPECT_EQ(fused->getRegistrationListener(), &listener);
    EXPECT_EQ(fused->getPreAlignment().useLandmarks, 1);
    fused->setRegistrationListener(nullptr);
}

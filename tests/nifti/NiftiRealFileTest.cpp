// Real files of two Debian packages (nibabel's test data, the MRI templates
// of mricron-data), each compared voxel by voxel with an independent reading
// by nibabel (tests/nifti/nibabelLpsReference.py), which reorders the voxels
// into the LPS order with its own orientation code.

#include "niftiLoad.h"
#include "niftiTestFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

const std::string kNibabelData = "/usr/lib/python3/dist-packages/nibabel/tests/data/";
const std::string kTemplates = "/usr/share/mricron/templates/";

int run(const std::string& command)
{
    return std::system(command.c_str());
}

std::string quoted(const std::string& path)
{
    return "'" + path + "'";
}

struct Reference {
    int dims[3] = {0, 0, 0};
    double spacing[3] = {0, 0, 0};
    std::vector<std::uint16_t> samples;
};

// One file to check: its path, a folder of its own, and the orientation the
// reference is to assume ("best": the file's own, "default": none).
struct RealFile {
    std::string path;
    std::string dir;
    const char* orientation = "best";
    std::string what;
};

// nibabel's readings of the files, in one run of the script.
std::vector<Reference> nibabelReferences(const std::vector<RealFile>& files)
{
    const std::string script = std::string(TOVIK_SOURCE_DIR) + "/tests/nifti/nibabelLpsReference.py";
    std::string command = "/usr/bin/python3 " + quoted(script);
    for (const RealFile& f : files)
        command += " " + quoted(f.path) + " " + quoted(f.dir + "/reference.raw") + " " + f.orientation;
    const std::string text = files.front().dir + "/reference.txt";
    EXPECT_EQ(run(command + " > " + quoted(text)), 0) << "nibabel failed: " << command;

    std::vector<Reference> refs(files.size());
    std::ifstream in(text);
    std::string word;
    for (std::size_t n = 0; n < files.size(); ++n) {
        Reference& ref = refs[n];
        in >> word >> ref.dims[0] >> ref.dims[1] >> ref.dims[2];
        in >> word >> ref.spacing[0] >> ref.spacing[1] >> ref.spacing[2];
        std::ifstream samples(files[n].dir + "/reference.raw", std::ios::binary);
        ref.samples.resize(std::size_t(ref.dims[0]) * ref.dims[1] * ref.dims[2]);
        samples.read(reinterpret_cast<char*>(ref.samples.data()), std::streamsize(ref.samples.size() * 2));
    }
    return refs;
}

// Loads each file and checks it against nibabel: grid, spacing, direction
// rows and every sample.
void expectSameAsNibabel(const std::vector<RealFile>& files)
{
    const std::vector<Reference> refs = nibabelReferences(files);
    for (std::size_t n = 0; n < files.size(); ++n) {
        SCOPED_TRACE(files[n].path + ": " + files[n].what);
        const Reference& ref = refs[n];
        const NiftiLoad r = loadNifti(files[n].path);
        ASSERT_TRUE(r.volume) << r.err;
        const tovikAcquisition& v = *r.volume;
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(v.dimensions[a], ref.dims[a]) << "axis " << a;
            EXPECT_NEAR(v.pixelSpacing[a], ref.spacing[a], 1e-6) << "axis " << a;
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(v.dirCos[a][c], a == c ? 1.0 : 0.0, 1e-5) << "row " << a;
        }
        ASSERT_EQ(v.dataSize, ref.samples.size() * 2);
        std::size_t differing = 0, first = 0;
        for (std::size_t e = 0; e < ref.samples.size(); ++e)
            if (v.data[e] != ref.samples[e] && differing++ == 0)
                first = e;
        EXPECT_EQ(differing, 0u) << "first at sample " << first << ": " << v.data[first] << " instead of "
                                 << ref.samples[first];
    }
}

std::string gunzipped(const std::string& source, const std::string& dir, const std::string& name)
{
    const std::string target = dir + "/" + name;
    EXPECT_EQ(run("gzip -dc " + quoted(source) + " > " + quoted(target)), 0);
    return target;
}

// Pairs a real header with a .img of the size it asks for, filled with a
// pattern that tells every voxel from its mirror images.
std::string pairWithImage(const std::string& header, const std::string& dir, std::size_t voxels, int bytesPerVoxel,
                          bool bigEndian)
{
    const std::string target = dir + "/pair.hdr";
    EXPECT_EQ(run("cp " + quoted(header) + " " + quoted(target)), 0);
    std::vector<std::int16_t> values(voxels);
    for (std::size_t e = 0; e < voxels; ++e)
        values[e] = std::int16_t((e * 37 + e / 91 * 101 + e / 9919 * 211) % 14000) - 2000;
    std::vector<unsigned char> bytes;
    if (bytesPerVoxel == 1)
        for (std::int16_t v : values)
            bytes.push_back(static_cast<unsigned char>(v));
    else
        bytes = voxelBytes(values, bigEndian);
    writeBytes(dir + "/pair.img", bytes);
    return target;
}

} // namespace

TEST(NiftiRealFiles, MniHeadTemplateMatchesNibabel)
{
    // sform_code 4 with a quaternion that would turn the head upside down
    // were it used (qform_code 0).
    const std::string dir = testFolder("real_ch2");
    expectSameAsNibabel({{gunzipped(kTemplates + "ch2.nii.gz", dir, "ch2.nii"), dir, "best", "uint8, sform only"}});
}

TEST(NiftiRealFiles, TemplatesOfOtherOrientationsMatchNibabel)
{
    const std::pair<const char*, const char*> templates[] = {
        {"natbrainlab.nii.gz", "uint8, qform and sform 2, x towards the left"},
        {"JHU-WhiteMatter-labels-2mm.nii.gz", "uint8 labels, codes 4, qfac -1"},
        {"inia19-t1-brain.nii.gz", "float, sform only, 0.5 mm, calibration window"},
        {"inia19-NeuroMaps.nii.gz", "int16 labels, codes 1, calibration window"},
    };
    std::vector<RealFile> files;
    for (const auto& t : templates) {
        const std::string dir = testFolder(std::string("real_") + t.first);
        files.push_back({gunzipped(kTemplates + t.first, dir, "volume.nii"), dir, "best", t.second});
    }
    expectSameAsNibabel(files);
}

TEST(NiftiRealFiles, NibabelTestFilesMatchNibabel)
{
    const std::pair<const char*, const char*> tests[] = {
        {"anatomical.nii", "big-endian int16 with negative values, x towards the left"},
        {"reoriented_anat_moved.nii", "big-endian float"},
        {"resampled_anat_moved.nii", "big-endian float, every voxel NaN"},
    };
    std::vector<RealFile> files;
    for (const auto& t : tests)
        files.push_back({kNibabelData + t.first, testFolder(std::string("real_") + t.first), "best", t.second});
    expectSameAsNibabel(files);
}

TEST(NiftiRealFiles, RealHeadersWithTheirImageFilesMatchNibabel)
{
    const std::string niftiDir = testFolder("real_nifti1_pair");
    const std::string analyzeDir = testFolder("real_analyze_pair");
    expectSameAsNibabel({
        {pairWithImage(kNibabelData + "nifti1.hdr", niftiDir, 91 * 109 * 91, 2, false), niftiDir, "best",
         "\"ni1\" pair, int16, calibration window 0 to 9968"},
        {pairWithImage(kNibabelData + "analyze.hdr", analyzeDir, 91 * 109 * 91, 1, true), analyzeDir, "default",
         "big-endian Analyze 7.5, dim[0] 4 of one volume, SPM scale factor"},
    });
}

TEST(NiftiRealFiles, RefusesTheFourDimensionalAndTheCompressedFile)
{
    NiftiLoad r = loadNifti(kNibabelData + "functional.nii");
    EXPECT_FALSE(r.volume);
    EXPECT_NE(r.err.find("Not a 3-D volume: dim[0] = 4 and dim[4] = 20"), std::string::npos) << r.err;

    r = loadNifti(kNibabelData + "example4d.nii.gz");
    EXPECT_FALSE(r.volume);
    EXPECT_NE(r.out.find("load file failed"), std::string::npos);
    EXPECT_NE(r.err.find("compressed files are not read"), std::string::npos) << r.err;
}

// The real head written by nibabel as a float map of 0..1 (a probability map,
// a normalised PET): the values are not whole numbers, so they are spread
// over the 16-bit range and each comes back through the volume's value map
// within half a 16-bit step. The 8-bit head, read the same way, gives the
// expected values voxel by voxel.
TEST(NiftiRealFiles, FloatMapOfTheRealHeadKeepsItsValues)
{
    const std::string dir = testFolder("real_float_map");
    const std::string head = gunzipped(kTemplates + "ch2.nii.gz", dir, "ch2.nii");
    const std::string map = dir + "/ch2-map.nii";
    ASSERT_EQ(run("/usr/bin/python3 -c \"import nibabel as nib, numpy as np; i = nib.load('" + head
                  + "'); h = i.header.copy(); h.set_data_dtype(np.float32); h['cal_min'] = 0; h['cal_max'] = 0; "
                    "d = np.asarray(i.dataobj).astype(np.float32) / np.float32(255); "
                    "nib.save(nib.Nifti1Image(d, i.affine, h), '"
                  + map + "')\""),
              0);
    const NiftiLoad bytes = loadNifti(head);
    const NiftiLoad floats = loadNifti(map);
    ASSERT_TRUE(bytes.volume) << bytes.err;
    ASSERT_TRUE(floats.volume) << floats.err;
    const tovikAcquisition& v = *floats.volume;
    ASSERT_EQ(v.dataSize, bytes.volume->dataSize);
    // The map spans the head's darkest to its brightest voxel.
    const double darkest = double(float(bytes.volume->umin) / 255.0f);
    const double brightest = double(float(bytes.volume->umax) / 255.0f);
    EXPECT_DOUBLE_EQ(v.getValueOffset(), darkest);
    EXPECT_DOUBLE_EQ(v.getValueSlope(), (brightest - darkest) / 65535);
    std::size_t worst = 0;
    double error = 0.0;
    for (std::size_t e = 0; e < v.dataSize / 2; ++e) {
        const double expected = double(float(bytes.volume->data[e]) / 255.0f);
        const double off = std::fabs(v.valueOf(v.data[e]) - expected);
        if (off > error) {
            error = off;
            worst = e;
        }
    }
    EXPECT_LE(error, 0.5 * v.getValueSlope() * (1 + 1e-6)) << "at sample " << worst;
    // Not all zeros, as truncation to whole numbers made them.
    EXPECT_EQ(v.umax, 65535);
}

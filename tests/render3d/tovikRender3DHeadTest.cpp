// The real head template ray-cast as the program shows a study: equalised
// samples, the default MR preset's table, a frontal and a lateral view and
// a cut through the head. The images go to the test output folder to be
// looked at; the checks make sure the head fills the middle of the view
// and the background stays grey. A pick at start-up lands on the skin.
#include "tovikFixtureStudyId.h"
#include "tovikRender3DTestStudy.h"

#include "NiftiFileLoader3DAcquisition.h"
#include "equalizeHistogram.h"
#include "tovikTransferCurves.h"

#include <QFile>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {
const int kHeadView = 256;

// The preset's curves sampled into the editor's 4096-entry RGBA table.
std::vector<unsigned char> presetTable(const char* resource)
{
    QFile file(resource);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    tovikTransferCurves curves;
    EXPECT_EQ(tovikParseTransferText(file.readAll(), curves), QString());
    std::vector<unsigned char> table(4096 * 4);
    for (int channel = 0; channel < 4; ++channel) {
        const QVector<QPointF>& points = curves.channels[channel];
        for (int i = 0; i < 4096; ++i) {
            const double x = i / 4096.0;
            double y = points.isEmpty() ? 1.0 : points.last().y();
            for (int k = 1; k < points.size(); ++k)
                if (x <= points[k].x()) {
                    const QPointF a = points[k - 1], b = points[k];
                    y = b.x() > a.x() ? a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x()) : a.y();
                    break;
                }
            table[i * 4 + channel] = static_cast<unsigned char>(std::lround(255.0 * (1.0 - y)));
        }
    }
    return table;
}

QImage grab(tovikRender3D& renderer)
{
    const std::vector<unsigned char> p = drawFrame(renderer, kHeadView, kHeadView);
    QImage image(kHeadView, kHeadView, QImage::Format_RGB32);
    for (int y = 0; y < kHeadView; ++y)
        for (int x = 0; x < kHeadView; ++x) {
            const unsigned char* q = &p[(static_cast<size_t>(y) * kHeadView + x) * 4];
            image.setPixel(x, y, qRgb(q[0], q[1], q[2]));
        }
    return image;
}

bool isGrey(QRgb c)
{
    return qRed(c) == 128 && qGreen(c) == 128 && qBlue(c) == 128;
}

// Fraction of the pixels in the centred square of side n that are not the
// background grey.
double coverage(const QImage& image, int n)
{
    int count = 0;
    const int lo = (image.width() - n) / 2;
    for (int y = lo; y < lo + n; ++y)
        for (int x = lo; x < lo + n; ++x)
            count += isGrey(image.pixel(x, y)) ? 0 : 1;
    return static_cast<double>(count) / (n * n);
}

// The head as the study model queues it: read by the program's NIfTI
// import, equalised samples and the preset table in the texture manager.
struct HeadStudy {
    std::unique_ptr<tovikAcquisition> head;
    std::unique_ptr<std::uint16_t[]> ownedTable;
    // The texture manager reads the table when it uploads it.
    std::vector<unsigned char> rgba;

    bool load()
    {
        const QString nifti = QString(TOVIK_TEST_OUTPUT_DIR) + "/render3d_ch2.nii";
        QProcess gunzip;
        gunzip.setStandardOutputFile(nifti);
        gunzip.start("gunzip", {"-c", "/usr/share/mricron/templates/ch2.nii.gz"});
        if (!gunzip.waitForFinished(60000))
            return false;
        NiftiFileLoader3DAcquisition loader;
        head.reset(loader.loadImage(nifti.toStdString()));
        QFile::remove(nifti);
        if (!head)
            return false;
        const int dx = head->getDimensions(0), dy = head->getDimensions(1), dz = head->getDimensions(2);
        std::uint16_t* table = nullptr;
        equalizeHistogram(dx, dy, dz, head->getData(), head->getBitsAllocated(), head->getUMax(), table);
        ownedTable.reset(table);
        head->equalizationTable = table;
        head->equalizationTableSize = static_cast<std::uint32_t>(head->getUMax() + 1);
        const size_t voxels = static_cast<size_t>(dx) * dy * dz;
        unsigned short* equalised = new unsigned short[voxels];
        for (size_t k = 0; k < voxels; ++k)
            equalised[k] = table[head->getData()[k]];
        rgba = presetTable(":/dicom_rmi");
        head->id = tovikFixtureStudyId();
        const tovikStudyId id = head->id;
        tovikTextureManager::instance().setVolumeData(id, GL_R16, dx, dy, dz, GL_RED, GL_UNSIGNED_SHORT, equalised, 0);
        tovikTextureManager::instance().setTransferFunctionData(id, GL_RGBA32F, 4096, GL_RGBA, GL_UNSIGNED_BYTE,
                                                                rgba.data(), 1);
        return true;
    }
};
}

TEST(Render3DHead, HeadTemplateRendersAsAHead)
{
    resetSharedState();
    HeadStudy study;
    ASSERT_TRUE(study.load());
    tovikAcquisition* head = study.head.get();

    tovikGlTestView view(tovikTestFormat(), nullptr);
    ASSERT_TRUE(view.start(kHeadView, kHeadView));
    tovikRender3D renderer;
    startRenderer(renderer, *head, kHeadView, kHeadView);
    const QString dir = QString(TOVIK_TEST_OUTPUT_DIR) + "/render3d_head_";

    // Facing the head: the volume's z (superior) up the screen, its y
    // (posterior) away from the viewer.
    const float h = std::sqrt(0.5f);
    const vmath::Quaternion<float> frontal(h, -h, 0.0f, 0.0f);
    renderer.setRotation(frontal);
    const QImage front = grab(renderer);
    front.save(dir + "frontal.png");
    // From the patient's left: a quarter turn about the screen's vertical.
    renderer.setRotation(vmath::Quaternion<float>(h, 0.0f, -h, 0.0f) * frontal);
    const QImage side = grab(renderer);
    side.save(dir + "lateral.png");
    // A cut through the middle of the head along the axial plane, seen
    // along its normal: the section shows the brain.
    tovikControl::markPointsMode = true;
    tovikControl::clippingPlaneNormal = vmath::Vector3f(0.0f, 0.0f, 1.0f);
    tovikControl::clippingPlanePoint = vmath::Vector3f(0.0f, 0.0f, 0.0f);
    const QImage cut = grab(renderer);
    cut.save(dir + "axial_cut.png");
    resetSharedState();

    for (const QImage* image : {&front, &side, &cut}) {
        // The corners are background; the head fills most of the middle.
        EXPECT_TRUE(isGrey(image->pixel(2, 2)));
        EXPECT_TRUE(isGrey(image->pixel(kHeadView - 3, kHeadView - 3)));
        EXPECT_GT(coverage(*image, kHeadView / 2), 0.9);
    }
    // Seen from the front and from the side the head is a different shape:
    // deeper (front to back) than it is wide.
    auto width = [](const QImage& image) {
        int left = image.width(), right = -1;
        for (int x = 0; x < image.width(); ++x)
            if (!isGrey(image.pixel(x, image.height() / 2))) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        return right - left;
    };
    EXPECT_GT(width(side), width(front) + 10);
}

// At start-up (noise threshold 0, no turn: the top of the head faces the
// viewer, the volume's +z towards the eye) a right press on the head puts
// the cursor on the skin its ray meets first. The skin is found in the
// samples alone: going down the voxel column under the pick, where the
// samples first rise above the background (0 in this head; its scalp's
// outer layer fades from about 50 to 7 over a few millimetres), between
// voxel centres, linearly.
TEST(Render3DHead, PickAtStartUpLandsOnTheSkin)
{
    resetSharedState();
    HeadStudy study;
    ASSERT_TRUE(study.load());
    tovikAcquisition& head = *study.head;
    const int dims[3] = {head.getDimensions(0), head.getDimensions(1), head.getDimensions(2)};
    ASSERT_EQ(dims[1], 217);
    ASSERT_EQ(head.getPixelSpacing(2), 1.0);
    auto at = [&](int i, int j, int k) { return double(head.getData()[i + dims[0] * (j + std::size_t(dims[1]) * k)]); };
    const double level = 1.0;

    tovikGlTestView view(tovikTestFormat(), nullptr);
    ASSERT_TRUE(view.start(kHeadView, kHeadView));
    tovikRender3D renderer;
    startRenderer(renderer, head, kHeadView, kHeadView);
    drawFrame(renderer, kHeadView, kHeadView);

    // The cursor's frame: one unit is half the largest extent (217 mm), the
    // volume's centre at 0.
    const double unit = 217.0 / 2.0;
    int checked = 0;
    for (int row = 72; row <= 184; row += 16)
        for (int column = 72; column <= 184; column += 16) {
            const vmath::Vector3f p = renderer.pickSurfacePoint(column, row).value();
            const double mm[3] = {p.x * unit + dims[0] / 2.0, p.y * unit + dims[1] / 2.0, p.z * unit + dims[2] / 2.0};
            const int i = int(std::floor(mm[0])), j = int(std::floor(mm[1]));
            ASSERT_TRUE(i >= 0 && i < dims[0] && j >= 0 && j < dims[1]) << column << ", " << row;
            double skin = -1.0;
            for (int k = dims[2] - 1; k >= 0 && skin < 0.0; --k)
                if (at(i, j, k) >= level) {
                    const double above = k + 1 < dims[2] ? at(i, j, k + 1) : 0.0;
                    skin = k + 1.5 - (level - above) / (at(i, j, k) - above);
                }
            ASSERT_GE(skin, 0.0) << "no head under pixel " << column << ", " << row;
            EXPECT_NEAR(mm[2], skin, 1.0) << "pixel " << column << ", " << row;
            ++checked;
        }
    EXPECT_EQ(checked, 64);
    resetSharedState();
}

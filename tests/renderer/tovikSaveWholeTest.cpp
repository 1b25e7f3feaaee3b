// Images and bytes written whole: an earlier file survives every failure
// byte for byte, and the reason says what failed.
#include "tovikSaveWhole.h"

#include "tovikPosixFileFaults.h"

#include <QImage>
#include <gtest/gtest.h>

#include <memory>

using namespace tovikFileFaults;

namespace {

// A failing mkdir is ignored, so calls with the same name return the same folder with its earlier
// files still in it. The chmod opens the folder again if a run left it without write permission,
// and restores the bits the umask took from the mode given to mkdir.
std::string folder(const std::string& name)
{
    const std::string dir = std::string(TOVIK_TEST_OUTPUT_DIR) + "/savewhole_" + name;
    ::mkdir(TOVIK_TEST_OUTPUT_DIR, 0777);
    ::mkdir(dir.c_str(), 0777);
    ::chmod(dir.c_str(), 0777);
    return dir;
}

// 300 x 200 of noise: a PNG of it takes far more than a few pages.
QImage noise()
{
    QImage image(300, 200, QImage::Format_RGB32);
    // The fixed start value gives the same picture on every run. The unsigned arithmetic wraps at
    // 32 bits; the low bits of such a generator repeat quickly, so the shift by 8 drops them and
    // leaves 24 bits for red, green and blue.
    quint32 state = 12345;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            image.setPixel(x, y, state >> 8);
        }
    return image;
}

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

TEST(tovikSaveWhole, WritesTheImageInTheFormatOfTheSuffix)
{
    const std::string dir = folder("formats");
    const QImage image = noise();
    // Both formats are lossless, so the pixels can be compared exactly, which a jpg would not
    // survive. The capital suffix checks that case does not matter.
    for (const char* name : {"view.png", "view.BMP"}) {
        const QString path = q(dir + "/" + name);
        ASSERT_EQ(tovikSaveWhole::saveImage(image, path), QString()) << name;
        const QImage back(path);
        // QImage equality takes the format into account, and a reader may choose another one than
        // RGB32, so the image is converted first.
        EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), image) << name;
    }
    EXPECT_EQ(ReadOnlyFolder::strayNames(dir, "view.png"), "view.BMP ");
}

// Each failure leaves the earlier file as it was and names its cause.
TEST(tovikSaveWhole, FailuresKeepTheEarlierFileAndSayWhatFailed)
{
    const std::string earlier = "earlier image bytes";
    const QImage image = noise();
    {
        const std::string dir = folder("unknown");
        writeWhole(dir + "/view.xyz", earlier);
        const QString reason = tovikSaveWhole::saveImage(image, q(dir + "/view.xyz"));
        EXPECT_EQ(reason, "\"xyz\" is not an image format this program writes (png, jpg or bmp)");
        EXPECT_EQ(readWhole(dir + "/view.xyz"), earlier);
        EXPECT_EQ(tovikSaveWhole::saveImage(QImage(), q(dir + "/view.png")), "the view has no image to save");
        // The null image was aimed at view.png in this folder, so a file created before the
        // refusal would be listed here.
        EXPECT_EQ(ReadOnlyFolder::strayNames(dir, "view.xyz"), "");
    }
    {
        const std::string dir = folder("missing");
        const QString reason = tovikSaveWhole::saveImage(image, q(dir + "/no/such/view.png"));
        EXPECT_EQ(reason, q("cannot save " + dir + "/no/such/view.png: the folder " + dir + "/no/such does not exist"));
    }
    {
        const std::string dir = folder("readonly");
        // Declared outside the inner block because readOnly ends with that block, before the file
        // and folder are checked.
        QString reason;
        {
            ReadOnlyFolder readOnly(dir, "view.png", earlier);
            reason = tovikSaveWhole::saveImage(image, q(readOnly.file()));
        }
        EXPECT_EQ(
            reason,
            q("cannot save " + dir + "/view.png: the folder " + dir + " cannot be written to (Permission denied)"));
        EXPECT_EQ(readWhole(dir + "/view.png"), earlier);
        EXPECT_EQ(ReadOnlyFolder::strayNames(dir, "view.png"), "");
    }
    {
        // The disk fills up in the middle of the image; where no file
        // system can be mounted, a limit on the file size stands for it.
        const std::string dir = folder("full");
        // 300 x 200 pixels at 3 bytes make 180000 bytes of noise, which hardly compress, so the
        // image hits the 16384 limit partway, as do the 200000 bytes below.
        FullFolder full(dir, "view.png", earlier, 16384);
        // Held by pointer so that the limit, where it is needed, lasts to the end of the block and
        // covers both saves.
        std::unique_ptr<FileSizeLimit> limit;
        if (!full.active()) {
            writeWhole(full.file(), earlier);
            limit = std::make_unique<FileSizeLimit>(16384);
        }
        const std::string cause = full.active() ? "No space left on device" : "File too large";
        EXPECT_EQ(tovikSaveWhole::saveImage(image, q(full.file())), q("cannot write " + full.file() + ": " + cause));
        EXPECT_EQ(readWhole(full.file()), earlier);
        // The bytes alone, as the transfer-function files are written.
        EXPECT_EQ(tovikSaveWhole::saveBytes(q(full.file()), QByteArray(200000, 'x')),
                  q("cannot write " + full.file() + ": " + cause));
        EXPECT_EQ(readWhole(full.file()), earlier);
        if (full.active()) {
            EXPECT_EQ(full.strayNames(), "");
        }
    }
}

TEST(tovikSaveWhole, SavesThroughLinksAndRefusesProtectedFiles)
{
    const QImage image = noise();
    EXPECT_EQ(
        checkSaveRule(folder("saverule"), ".png",
                      [&](const std::string& path) { return tovikSaveWhole::saveImage(image, q(path)).toStdString(); }),
        "");
    // Has to follow the check above: folder returns the same directory, and protected.png is
    // expected to be in it, still write-protected.
    EXPECT_EQ(tovikSaveWhole::saveBytes(q(folder("saverule") + "/protected.png"), "x"),
              q("cannot save " + folder("saverule") + "/protected.png: " + folder("saverule")
                + "/protected.png is write-protected"));
}

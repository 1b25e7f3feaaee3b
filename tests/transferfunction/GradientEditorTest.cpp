/*
 * Checks the transfer function editor through its public calls: points put on the colour and alpha
 * strips, curves loaded and saved as text, and curves computed by FTWindow from an equalisation
 * table. Most cases use the Editor fixture, which shows the widget at a fixed size and keeps the
 * tables it emits. Points therefore appear in three scales: strip pixels, fractions of the strip
 * in curves() and in the files, and entries of the 4096-entry table. Refused loads and saves are
 * checked for what they leave behind as well as for their message, so the tests set up known
 * earlier contents first.
 */
#include "FTWindow.h"
#include "GradientEditor.h"
#include "HoverPoints.h"
#include "ShadeWidget.h"
#include "tovikPosixFileFaults.h"
#include "tovikTransferCurves.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QAbstractButton>
#include <QPushButton>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Turns a braced list of points into the polygon the strips take. The points are in strip pixels,
// x from 0 to 380 and y from 0 to 40 in the fixture below.
QPolygonF poly(const QVector<QPointF>& points)
{
    return QPolygonF(points);
}

// Creates the common output folder on the way, but no folder that is part of the name:
// "no-such-folder/curves.tff" stays a path whose folder is missing, which the failing saves rely
// on.
QString outputPath(const QString& name)
{
    QDir().mkpath(TOVIK_TEST_OUTPUT_DIR "/transferfunction");
    return QString(TOVIK_TEST_OUTPUT_DIR "/transferfunction/") + name;
}

// The file is opened without QIODevice::Text, so line ends reach the disk as given. A failed
// ASSERT_TRUE leaves this helper alone; it is recorded, but the calling test goes on.
void writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// An editor whose strips are 380 x 40 pixels, keeping every table it emits.
struct Editor {
    GradientEditor editor{nullptr};
    // Owns the tables the editor emits, newest last, and frees them with delete[]. The editor
    // hands over a raw pointer, so a second receiver must not free it too.
    std::vector<std::unique_ptr<unsigned char[]>> tables;

    Editor()
    {
        // With dialogs off a failed load or save is reported through its return value and
        // lastError(), and no message box is raised.
        editor.setReportErrorsInDialog(false);
        QObject::connect(&editor, &GradientEditor::transferFunctionChanged,
                         [this](unsigned char* table) { tables.emplace_back(table); });
        // A width of 382 leaves the strips 380 pixels, the number that the pixel positions in the
        // tests are worked out from.
        editor.resize(382, 200);
        editor.show();
        // EXPECT and not ASSERT, because gtest's fatal checks return from the function and cannot
        // be used in a constructor.
        EXPECT_EQ(editor.redShade()->size(), QSize(380, 40));
        EXPECT_EQ(editor.alphaShade()->size(), QSize(380, 40));
        // Drops whatever was emitted while the widget was laid out and shown, so that a test
        // counts its own tables from zero.
        tables.clear();
    }
    // Null until something has been emitted. The pointer holds while further tables arrive, since
    // the vector moves the owners and not the arrays, but not past tables.clear().
    const unsigned char* last() const { return tables.empty() ? nullptr : tables.back().get(); }
};

// Numbers of points in the order red, green, blue, alpha, as an array so that one comparison
// covers the four channels.
std::array<int, 4> counts(const tovikTransferCurves& c)
{
    return {c.channels[0].size(), c.channels[1].size(), c.channels[2].size(), c.channels[3].size()};
}

} // namespace

TEST(GradientEditor, DefaultPresetGivesTheExpectedPointsAndTable)
{
    Editor e;
    ASSERT_TRUE(e.editor.loadFromFile(":/dicom_rmi")) << e.editor.lastError().toStdString();
    EXPECT_EQ(e.tables.size(), 4u); // one per channel assignment
    const QPolygonF red = e.editor.redShade()->getPoints();
    ASSERT_EQ(red.size(), 4);
    // Fractions of the strip turned into pixels: 0.3 x 380 = 114, 0.8 x 380 = 304, and for y 0.8 x
    // 40 = 32.
    EXPECT_FLOAT_EQ(red[1].x(), 114);
    EXPECT_FLOAT_EQ(red[2].x(), 304);
    EXPECT_FLOAT_EQ(red[1].y(), 32);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(e.editor.redShade()->hoverPoints()->pointLock(i), 0u);

    // The alpha ramp rises with the entry index to about full.
    const unsigned char* table = e.last();
    ASSERT_NE(table, nullptr);
    // An entry is four bytes, red, green, blue, alpha, so entry i starts at 4 * i and its alpha is
    // at 4 * i + 3.
    EXPECT_EQ(table[3], 0);
    for (int i = 256; i < 4096; i += 256)
        EXPECT_GE(table[4 * i + 3], table[4 * (i - 256) + 3]) << i;
    EXPECT_GE(table[4 * 4095 + 3], 250);
    // Grey: the three colour curves are equal.
    for (int i = 0; i < 4096; i += 97)
        EXPECT_TRUE(table[4 * i] == table[4 * i + 1] && table[4 * i] == table[4 * i + 2]) << i;
    // The table is sampleColor entry by entry.
    for (int i : {0, 1000, 2047, 4095}) {
        const QColor c = e.editor.sampleColor(i);
        EXPECT_EQ(QColor(table[4 * i], table[4 * i + 1], table[4 * i + 2], table[4 * i + 3]), c) << i;
    }
}

TEST(GradientEditor, PresetLoadedBeforeShowFollowsTheStripSize)
{
    // How a study tab builds its editor: load first, lay out later.
    GradientEditor editor(nullptr);
    editor.setReportErrorsInDialog(false);
    // At this point the strips have not been given their final size, so the points loaded here
    // must be rescaled when the layout comes.
    ASSERT_TRUE(editor.loadFromFile(":/dicom_rmi"));
    editor.resize(382, 200);
    editor.show();
    ASSERT_EQ(editor.redShade()->width(), 380);
    const QPolygonF red = editor.redShade()->getPoints();
    ASSERT_EQ(red.size(), 4);
    // The same pixels as when the preset is loaded after showing. The tolerance allows for the
    // rounding of scaling from one strip size to another.
    EXPECT_NEAR(red[1].x(), 114, 1e-3);
    EXPECT_NEAR(red[2].x(), 304, 1e-3);
    EXPECT_NEAR(red[3].x(), 380, 1e-3);
    EXPECT_NEAR(red[1].y(), 32, 1e-3);
}

TEST(GradientEditor, EveryPresetLoads)
{
    struct Preset {
        const char* name;
        std::array<int, 4> counts;
    };
    const Preset presets[] = {
        {":/dicom_rmi", {4, 4, 4, 2}},
        {":/default_rmi", {5, 5, 5, 2}},
        {":/dicom_rmi_initial", {2, 2, 2, 2}},
        {":/dicom_pet", {4, 7, 7, 4}},
        {":/dicom_pet_hot_meta_blue", {4, 3, 5, 2}},
        {":/dicom_pet_20_step", {30, 34, 30, 2}},
    };
    Editor e;
    for (const Preset& p : presets) {
        // One editor takes the presets in turn, so the counts also show that a load replaces the
        // curves before it: points left over from a longer preset would raise them.
        EXPECT_TRUE(e.editor.loadFromFile(p.name)) << p.name << e.editor.lastError().toStdString();
        EXPECT_EQ(counts(e.editor.curves()), p.counts) << p.name;
    }
    // Stepped scale: red drops from full to 159/255 between columns 12/255 and 13/255.
    ASSERT_TRUE(e.editor.loadFromFile(":/dicom_pet_20_step"));
    // curves() gives fractions of the strip and not pixels, hence the comparison with n / 255
    // whatever the widget's size.
    const tovikTransferCurves c = e.editor.curves();
    EXPECT_NEAR(c.channels[0][1].x(), 12.0 / 255, 1e-6);
    EXPECT_NEAR(c.channels[0][2].y(), 159.0 / 255, 1e-6);
    EXPECT_NEAR(c.channels[1][31].x(), 242.0 / 255, 1e-6);
}

TEST(GradientEditor, SaveAddsTheSuffixAndReadsBackToSixDigits)
{
    Editor e;
    e.editor.redShade()->assignPoints(poly({QPointF(0, 40), QPointF(127.3, 11.1), QPointF(380, 0)}));
    e.editor.alphaShade()->setShadePoints(poly({QPointF(0, 40), QPointF(380, 3)}));
    const QString base = outputPath("saved");
    // A file left by an earlier run would satisfy the existence check below even if this save
    // wrote nothing.
    QFile::remove(base + ".tff");
    ASSERT_TRUE(e.editor.saveToFile(base)) << e.editor.lastError().toStdString();
    ASSERT_TRUE(QFile::exists(base + ".tff"));

    Editor other;
    ASSERT_TRUE(other.editor.loadFromFile(base + ".tff")) << other.editor.lastError().toStdString();
    const tovikTransferCurves a = e.editor.curves();
    const tovikTransferCurves b = other.editor.curves();
    ASSERT_EQ(counts(a), counts(b));
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < a.channels[c].size(); ++i) {
            // Compared as fractions of the strip: the middle red point (127.3, 11.1) is 127.3 /
            // 380 = 0.335 and 11.1 / 40 = 0.2775.
            EXPECT_NEAR(a.channels[c][i].x(), b.channels[c][i].x(), 1e-6) << c << " " << i;
            EXPECT_NEAR(a.channels[c][i].y(), b.channels[c][i].y(), 1e-6) << c << " " << i;
        }
    // Loaded end points are free.
    EXPECT_EQ(other.editor.alphaShade()->hoverPoints()->pointLock(1), 0u);

    // A name with a suffix is kept as it is.
    ASSERT_TRUE(e.editor.saveToFile(outputPath("saved.txt")));
    EXPECT_TRUE(QFile::exists(outputPath("saved.txt")));
}

// Saved and loaded back under names with letters beyond ASCII, in a folder
// named so too.
TEST(GradientEditor, SavesAndLoadsUnderNamesBeyondAscii)
{
    Editor e;
    e.editor.redShade()->assignPoints(poly({QPointF(0, 40), QPointF(127.3, 11.1), QPointF(380, 0)}));
    const QString folder = outputPath(QString::fromUtf8("Ñandú 研究"));
    // The folder's whole listing is compared at the end, so files from an earlier run have to go
    // first.
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* name : {"José", "мозг", "脑"}) {
        SCOPED_TRACE(name);
        const QString base = folder + "/" + QString::fromUtf8(name);
        ASSERT_TRUE(e.editor.saveToFile(base)) << e.editor.lastError().toStdString();
        EXPECT_TRUE(QFile::exists(base + ".tff"));
        Editor other;
        ASSERT_TRUE(other.editor.loadFromFile(base + ".tff")) << other.editor.lastError().toStdString();
        EXPECT_EQ(counts(other.editor.curves()), counts(e.editor.curves()));
        EXPECT_NEAR(other.editor.curves().channels[0][1].x(), e.editor.curves().channels[0][1].x(), 1e-6);
    }
    // The exact list shows that the suffix was added once and that no temporary file stayed
    // behind. Sorting by name follows the code points: Latin, then Cyrillic, then Chinese.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              QStringList({QString::fromUtf8("José.tff"), QString::fromUtf8("мозг.tff"), QString::fromUtf8("脑.tff")}));
}

// Saved and loaded under a decimal-comma locale (C library, C++ and Qt
// alike), the file is the same text; a save that cannot finish leaves the
// earlier file as it was.
TEST(GradientEditor, SaveIsLocaleFreeAndNeverHalfWritten)
{
    using namespace tovikFileFaults;
    Editor e;
    e.editor.redShade()->assignPoints(poly({QPointF(0, 40), QPointF(127.3, 11.1), QPointF(380, 0)}));
    const QString reference = outputPath("reference.tff");
    ASSERT_TRUE(e.editor.saveToFile(reference)) << e.editor.lastError().toStdString();
    const std::string expected = readWhole(reference.toStdString());
    // Without a decimal point in the reference text, the comparison with the file saved under the
    // comma locale would prove nothing.
    ASSERT_NE(expected.find('.'), std::string::npos);
    {
        CommaLocale comma(TOVIK_TEST_OUTPUT_DIR);
        ASSERT_TRUE(comma.active());
        // Qt keeps a default locale of its own beside those of the C and C++ libraries, so it is
        // set separately here and put back to C before the block ends.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        ASSERT_TRUE(e.editor.saveToFile(outputPath("comma.tff")));
        Editor other;
        ASSERT_TRUE(other.editor.loadFromFile(outputPath("comma.tff"))) << other.editor.lastError().toStdString();
        // Reloads the reference so that both editors hold curves that went through the text. The
        // points set by hand could differ from them in the last digits, and the next check is for
        // exact equality.
        ASSERT_TRUE(e.editor.loadFromFile(reference));
        EXPECT_EQ(other.editor.curves().channels, e.editor.curves().channels);
        ASSERT_TRUE(writeTransferPointsText({{0.0f, 1.0f}, {0.5f, 0.25f}}, outputPath("points.tff").toStdString()));
        QLocale::setDefault(QLocale::c());
    }
    EXPECT_EQ(readWhole(outputPath("comma.tff").toStdString()), expected);
    // A block is a count followed by one point per line. The given points are written three times,
    // for the colours, and a fixed alpha ramp follows, its right end first.
    EXPECT_EQ(readWhole(outputPath("points.tff").toStdString()),
              "2\n0 1\n0.5 0.25\n2\n0 1\n0.5 0.25\n"
              "2\n0 1\n0.5 0.25\n2\n1 0\n0 1\n");

    const std::string folder = outputPath("readonly").toStdString();
    {
        ReadOnlyFolder readOnly(folder, "curves.tff", "earlier");
        EXPECT_FALSE(e.editor.saveToFile(QString::fromStdString(readOnly.file())));
        // Fails for the same folder, but has no editor to report to, so lastError() below is still
        // the message of the save before it.
        EXPECT_FALSE(writeTransferPointsText({{0.0f, 1.0f}}, readOnly.file()));
    }
    // The folder is the cause, not the earlier file.
    EXPECT_EQ(e.editor.lastError().toStdString(),
              "The transfer function was not saved: cannot save " + folder + "/curves.tff: the folder " + folder
                  + " cannot be written to (Permission denied)");
    EXPECT_EQ(readWhole(folder + "/curves.tff"), "earlier");
    EXPECT_EQ(ReadOnlyFolder::strayNames(folder, "curves.tff"), "");
    writeWhole(outputPath("midway.tff").toStdString(), "earlier");
    {
        // Half the size of the finished text, so that the write starts and then fails part of the
        // way through, after the point where a simple overwrite would have destroyed the earlier
        // contents.
        FileSizeLimit limit(expected.size() / 2);
        EXPECT_FALSE(e.editor.saveToFile(outputPath("midway.tff")));
    }
    EXPECT_TRUE(e.editor.lastError().contains("File too large")) << e.editor.lastError().toStdString();
    EXPECT_EQ(readWhole(outputPath("midway.tff").toStdString()), "earlier");

    // A disk with a little room, less than the file needs.
    FullFolder full(outputPath("full").toStdString(), "curves.tff", "earlier", 8);
    // Where the full folder could not be set up, this part is passed over and does not fail the
    // test.
    if (full.active()) {
        EXPECT_FALSE(e.editor.saveToFile(QString::fromStdString(full.file())));
        EXPECT_EQ(e.editor.lastError().toStdString(),
                  "The transfer function was not saved: cannot write " + full.file() + ": No space left on device");
        EXPECT_EQ(readWhole(full.file()), "earlier");
        EXPECT_EQ(full.strayNames(), "");
    }
}

TEST(GradientEditor, FailedSaveSaysSo)
{
    Editor e;
    EXPECT_FALSE(e.editor.saveToFile(outputPath("no-such-folder/curves.tff")));
    EXPECT_EQ(e.editor.lastError(),
              "The transfer function was not saved: cannot save " + outputPath("no-such-folder/curves.tff")
                  + ": the folder " + outputPath("no-such-folder") + " does not exist");

    // With dialogs on, the message shows without blocking.
    e.editor.setReportErrorsInDialog(true);
    EXPECT_FALSE(e.editor.saveToFile(outputPath("no-such-folder/curves.tff")));
    const auto boxes = e.editor.findChildren<QMessageBox*>();
    // Just one box: the first failed save above ran with dialogs off and left none.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0]->windowTitle(), "Alert");
    EXPECT_EQ(boxes[0]->text(), e.editor.lastError());

    // An editor in a window's menu (closed by the time a file is read): the
    // box stands over the window, modal to it, and Return answers it.
    QWidget window;
    auto* menu = new QMenu(&window);
    auto* inMenu = new GradientEditor(menu);
    window.show();
    // This editor was not told how to report errors, so the check also covers the default, which
    // is to show the box.
    EXPECT_FALSE(inMenu->saveToFile(outputPath("no-such-folder/curves.tff")));
    const auto shown = window.findChildren<QMessageBox*>();
    ASSERT_EQ(shown.size(), 1);
    // findChildren searches the whole tree, so a box owned by the menu would be found as well; the
    // parent has to be checked on its own.
    EXPECT_EQ(shown[0]->parentWidget(), &window);
    EXPECT_EQ(shown[0]->windowModality(), Qt::WindowModal);
    // defaultButton() returns a QPushButton and button() a QAbstractButton; the cast gives both
    // sides the same pointer type.
    EXPECT_EQ(static_cast<QAbstractButton*>(shown[0]->defaultButton()), shown[0]->button(QMessageBox::Ok));
}

TEST(GradientEditor, RefusedLoadLeavesTheCurvesAndEmitsNothing)
{
    Editor e;
    ASSERT_TRUE(e.editor.loadFromFile(":/dicom_pet"));
    const tovikTransferCurves before = e.editor.curves();
    // Forgets the tables of the good load, so that the check for an empty list further down covers
    // all the refused loads.
    e.tables.clear();

    const QString bad = outputPath("bad.tff");
    // In turn: a negative count, a count far beyond the points that follow, a point that is not a
    // number, and two channel blocks where four are needed.
    for (const QByteArray& text : {QByteArray("-1\n0\n0\n0\n"), QByteArray("99999999\n0 1\n"),
                                   QByteArray("4\n0 1\nabc\n"), QByteArray("2\n0 1\n1 0\n2\n0 1\n1 0\n")}) {
        writeFile(bad, text);
        EXPECT_FALSE(e.editor.loadFromFile(bad)) << text.constData();
        EXPECT_TRUE(e.editor.lastError().contains("bad.tff")) << e.editor.lastError().toStdString();
        EXPECT_EQ(e.editor.curves().channels, before.channels) << text.constData();
    }
    EXPECT_FALSE(e.editor.loadFromFile(outputPath("missing.tff")));
    EXPECT_EQ(e.editor.curves().channels, before.channels);
    // A named pipe or a device is refused at once, naming what it is; the
    // read never waits for a writer.
    const QString pipe = outputPath("pipe.tff");
    // mkfifo fails if the name already exists, as it would after an earlier run.
    QFile::remove(pipe);
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0666), 0);
    // The two would hang a plain read in different ways: opening a pipe waits for a writer, and
    // /dev/zero has no end.
    for (const QString& special : {pipe, QString("/dev/zero")}) {
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(e.editor.loadFromFile(special));
        // elapsed() counts milliseconds, hence the factor of 1000 on the limit given in seconds.
        EXPECT_LT(clock.elapsed(), 1000 * tovikFileFaults::kAtOnce.count());
        EXPECT_TRUE(e.editor.lastError().startsWith("Can't read the transfer function " + special
                                                    + ": not a regular file but a "))
            << e.editor.lastError().toStdString();
    }
    EXPECT_EQ(e.editor.curves().channels, before.channels);
    EXPECT_TRUE(e.tables.empty());

    // The error clears with the next good load.
    EXPECT_TRUE(e.editor.loadFromFile(":/dicom_rmi"));
    EXPECT_TRUE(e.editor.lastError().isEmpty());
}

TEST(GradientEditor, CrlfFileLoadsAsItsLfTwin)
{
    Editor e;
    QFile preset(":/dicom_pet");
    ASSERT_TRUE(preset.open(QIODevice::ReadOnly));
    QByteArray text = preset.readAll();
    text.replace("\n", "\r\n");
    writeFile(outputPath("crlf.tff"), text);
    ASSERT_TRUE(e.editor.loadFromFile(outputPath("crlf.tff"))) << e.editor.lastError().toStdString();
    const tovikTransferCurves crlf = e.editor.curves();
    ASSERT_TRUE(e.editor.loadFromFile(":/dicom_pet"));
    EXPECT_EQ(crlf.channels, e.editor.curves().channels);
}

TEST(GradientEditor, CoincidentPointsMergeIntoOneStop)
{
    Editor e;
    QGradientStops last;
    QObject::connect(&e.editor, &GradientEditor::gradientStopsChanged,
                     [&last](const QGradientStops& stops) { last = stops; });
    const QPolygonF empty;
    // With the other three strips emptied, the stops come from the red points alone and can be
    // counted.
    e.editor.greenShade()->assignPoints(empty);
    e.editor.blueShade()->assignPoints(empty);
    e.editor.alphaShade()->assignPoints(empty);
    // Exactly equal x: one stop; x differing in the fraction: two stops at 100.
    e.editor.redShade()->assignPoints(poly({QPointF(0, 40), QPointF(100, 20), QPointF(100, 20), QPointF(380, 0)}));

    // Four points, two of them at x = 100, give three stops; the merged one stands at 100 / 380,
    // about 0.263.
    ASSERT_EQ(last.size(), 3);
    EXPECT_DOUBLE_EQ(last[1].first, 100.0 / 380);

    e.editor.redShade()->assignPoints(poly({QPointF(0, 40), QPointF(100, 20), QPointF(100.5, 20), QPointF(380, 0)}));
    // 100 and 100.5 are different points and both are kept, but a stop's position drops the
    // fraction of the pixel, so the two stops share 100 / 380.
    ASSERT_EQ(last.size(), 4);
    EXPECT_DOUBLE_EQ(last[1].first, 100.0 / 380);
    EXPECT_DOUBLE_EQ(last[2].first, 100.0 / 380);
}

// Over a linear equalisation (table[v] = 65535 v / 4000) the ramp of a
// window over the middle half of the samples is a straight ramp over the
// middle half of the table: black up to entry 1024, mid-grey at 2048, white
// from 3072.
TEST(GradientEditor, WindowLevelCurveFromFTWindow)
{
    Editor e;
    FTWindow ft;
    // Without curve points the call must leave the editor alone, which the empty table list shows.
    ft.applyToEditor(&e.editor); // nothing built yet
    EXPECT_TRUE(e.tables.empty());

    // One entry for each sample value from 0 to 4000, hence 4001; the count passed to
    // buildWindowLevelCurve is the number of entries, not the greatest value.
    std::vector<unsigned short> equalisation(4001);
    for (std::size_t v = 0; v < equalisation.size(); ++v)
        equalisation[v] = static_cast<unsigned short>(std::lround(65535.0 * double(v) / 4000.0));
    ft.windowLevel = startWindowLevel(0, 4000);
    // Width 2000 about level 2000 covers the samples 1000 to 3000, a quarter to three quarters of
    // the range, and so the entries 1024 to 3072 of 4096.
    ft.windowLevel.windowWidth = ft.windowLevel.windowLevel = 2000;
    ASSERT_TRUE(ft.buildWindowLevelCurve(equalisation.data(), 4001));
    ft.applyToEditor(&e.editor);
    EXPECT_EQ(e.tables.size(), 5u); // four assignments and the final update
    EXPECT_EQ(e.editor.greenShade()->getPoints().size(), int(ft.curvePoints.size()));
    // The window shapes the colours; alpha gets a plain ramp over the full strip whatever the
    // window is.
    EXPECT_EQ(e.editor.alphaShade()->getPoints(), poly({QPointF(0, 40), QPointF(380, 0)}));

    const unsigned char* table = e.last();
    for (int i : {0, 500, 1020}) {
        EXPECT_EQ(table[4 * i], 0) << i;
    }
    for (int i : {1040, 1536, 2048, 2560, 3060}) {
        // Entry i is judged at its middle, i + 0.5: entry 2048 should hold 255 x 1024.5 / 2048,
        // about 127.6. The tolerance of one level covers rounding to bytes, and the entries tested
        // keep clear of the two corners.
        EXPECT_NEAR(table[4 * i + 1], 255.0 * (i + 0.5 - 1024) / 2048, 1.0) << i;
    }
    for (int i : {3080, 4095}) {
        EXPECT_EQ(table[4 * i + 2], 255) << i;
    }

    ft.windowLevel.windowWidth = 0; // refused rather than dividing by zero
    EXPECT_FALSE(ft.buildWindowLevelCurve(equalisation.data(), 4001));
    // A refused build also clears the curve of the good one before it, so an outdated window
    // cannot be applied by mistake.
    EXPECT_TRUE(ft.curvePoints.empty());
    EXPECT_FALSE(ft.buildWindowLevelCurve(nullptr, 0));
}

TEST(GradientEditor, CortexBandFromTheEqualisationTable)
{
    FTWindow ft;
    std::vector<unsigned short> table(1001);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<unsigned short>(2 * i);
    // The greatest sample value, which is the last index of the 1001-entry table; thresholds are
    // held to it before the table is read.
    ft.windowLevel.maxValue = 1000;
    ft.equalisedMax = 2000;
    ft.windowLevel.cortexScale = 0.5f;
    ft.windowLevel.cortexShift = 0;
    ft.meanGM = 300;
    ft.stdGM = 41;
    ft.meanWM = 600;
    ft.stdWM = 61;
    ASSERT_TRUE(ft.buildCortexCurve(table.data()));
    ASSERT_EQ(ft.curvePoints.size(), 6u);
    // From table[trunc(300 + 20.5)] / 2000 to table[trunc(600 - 30.5)] / 2000.
    EXPECT_FLOAT_EQ(ft.curvePoints[1].first, 640 / 2000.0f);
    // The small step keeps the two points apart; at exactly the same x they would merge into one
    // gradient stop.
    EXPECT_FLOAT_EQ(ft.curvePoints[2].first, 640 / 2000.0f + 0.0001f);
    EXPECT_FLOAT_EQ(ft.curvePoints[3].first, 1138 / 2000.0f);
    EXPECT_FLOAT_EQ(ft.curvePoints[4].second, 1.0f);

    // Thresholds beyond the table are kept inside it.
    ft.meanWM = 5000;
    ASSERT_TRUE(ft.buildCortexCurve(table.data()));
    // The threshold 5000 - 30.5 lies far past the table and is held at index 1000, whose value
    // 2000 over equalisedMax gives 1.
    EXPECT_FLOAT_EQ(ft.curvePoints[3].first, 1.0f);
    ft.equalisedMax = 0;
    // equalisedMax is the divisor of the positions, so 0 is refused.
    EXPECT_FALSE(ft.buildCortexCurve(table.data()));
}

TEST(GradientEditor, CurveTextWrittenFromNumbersLoads)
{
    const QString path = outputPath("from-numbers.tff");
    ASSERT_TRUE(writeTransferPointsText({{0.0f, 1.0f}, {0.5f, 0.25f}, {1.0f, 0.0f}}, path.toStdString()));
    Editor e;
    ASSERT_TRUE(e.editor.loadFromFile(path)) << e.editor.lastError().toStdString();
    // Three points for each colour as given, but two for alpha, because the writer adds its own
    // ramp there.
    EXPECT_EQ(counts(e.editor.curves()), (std::array<int, 4>{3, 3, 3, 2}));
    // The fractions 0.5 and 0.25 on a strip of 380 x 40 pixels: 0.5 x 380 = 190 and 0.25 x 40 =
    // 10.
    EXPECT_EQ(e.editor.blueShade()->getPoints()[1], QPointF(190, 10));
    EXPECT_FALSE(writeTransferPointsText({}, outputPath("no-such-folder/x.tff").toStdString()));
}

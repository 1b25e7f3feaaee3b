// The main window's form laid out at the two screen sizes it must serve
// (1280 x 800 and 1920 x 1080), without GL: every group, label, button,
// spin box and slider of the four tool tabs gets at least the height it
// asks for, every text its whole width, and nothing lies outside its tab.
// With TOVIK_SCREENSHOT_DIR set the test also saves each tab's strip there
// as a PNG, for a look by eye.
#include "tovikInterfaceFont.h"
#include "ui_QMainWindowTOVIK.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QResource>
#include <QMainWindow>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// The form as the window shows it: the "Layout" page gone, the hidden holders
// hidden, the slice and clipping ranges of a 512-voxel axis (three digits).
struct Form {
    QMainWindow window;
    Ui::QMainWindowTOVIK ui;
    explicit Form(const QSize& size)
    {
        ui.setupUi(&window);
        ui.m_tabWidgetTools->removeTab(0);
        ui.m_pushButtonSavePreferences->hide();
        ui.m_pushButtonPrint->hide();
        ui.m_frame->hide();
        ui.m_frame_create_widgets_not_visibles->hide();
        for (QSpinBox* spin : window.findChildren<QSpinBox*>())
            if (spin != ui.m_spinBoxBlender)
                spin->setRange(1, 512);
        ui.m_spinBoxThreshold->setRange(0, 4095);
        window.resize(size);
        window.show();
        QApplication::processEvents();
    }
};

bool showsText(const QWidget* w)
{
    if (const QLabel* label = qobject_cast<const QLabel*>(w))
        return !label->text().isEmpty();
    if (const QAbstractButton* button = qobject_cast<const QAbstractButton*>(w))
        return !button->text().isEmpty() || !button->icon().isNull();
    return qobject_cast<const QGroupBox*>(w) || qobject_cast<const QComboBox*>(w)
        || qobject_cast<const QAbstractSpinBox*>(w);
}

// What a control lacks to be read and used where it stands; empty when nothing.
QString shortfall(const QWidget* w, const QWidget* page)
{
    const QSize hint = w->sizeHint();
    QString what;
    if (w->height() < hint.height())
        what += QString(" height %1 < %2").arg(w->height()).arg(hint.height());
    if (showsText(w) && w->width() < hint.width())
        what += QString(" width %1 < %2").arg(w->width()).arg(hint.width());
    const QRect onPage(w->mapTo(page, QPoint(0, 0)), w->size());
    if (!page->rect().contains(onPage))
        what += " outside its tab";
    return what;
}

void saveStrip(const Form& form, const QString& name)
{
    const QByteArray dir = qgetenv("TOVIK_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    form.ui.m_frame4_2->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(name));
}

} // namespace

TEST(MainWindowLayout, EveryToolTabControlGetsTheRoomItAsksForAtBothScreenSizes)
{
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        Form form(size);
        QTabWidget* tools = form.ui.m_tabWidgetTools;
        ASSERT_EQ(tools->count(), 4);
        for (int tab = 0; tab < tools->count(); ++tab) {
            tools->setCurrentIndex(tab);
            QApplication::processEvents();
            QWidget* page = tools->widget(tab);
            const QString where = QString("%1x%2 %3: ").arg(size.width()).arg(size.height()).arg(tools->tabText(tab));
            int checked = 0;
            for (QWidget* w : page->findChildren<QWidget*>()) {
                if (!w->isVisibleTo(page) || (w->inherits("QFrame") && !w->inherits("QLabel")))
                    continue; // separator lines; the frames' contents are checked themselves
                if (w->parentWidget() && qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
                    continue; // a spin box's own line edit
                ++checked;
                const QString what = shortfall(w, page);
                EXPECT_TRUE(what.isEmpty()) << qPrintable(where + w->objectName() + what);
            }
            EXPECT_GT(checked, 3) << qPrintable(where);
            // The tab's whole page is seen: the strip holds the tab widget.
            EXPECT_GE(form.ui.m_frame4_2->height(), form.ui.m_frame4_2->sizeHint().height()) << qPrintable(where);
            saveStrip(form, QString("tools-%1-%2x%3.png").arg(tab).arg(size.width()).arg(size.height()));
        }
        // Every tab's title reads whole.
        QTabBar* bar = tools->tabBar();
        for (int tab = 0; tab < tools->count(); ++tab)
            EXPECT_GE(bar->tabRect(tab).width(), bar->fontMetrics().horizontalAdvance(tools->tabText(tab)))
                << qPrintable(tools->tabText(tab));
    }
}

// The interface font is added from the bytes compiled into the program: no
// copy of the file is kept in the heap. The font database's records of a
// font (as large as a small font) are made at its first addition and shared
// by the next ones, so the font is added once by its name first (which
// reads the file into a copy the database keeps) and the heap's growth is
// measured over the second addition alone.
TEST(MainWindowFont, TheInterfaceFontIsAddedWithoutACopyOfItsFile)
{
#if defined(__GLIBC__)
    const QResource font(":/Fonts/Ubuntu-R.ttf");
    ASSERT_TRUE(font.isValid());
    ASSERT_GT(font.size(), 100000);
    EXPECT_EQ(font.compressionAlgorithm(), QResource::NoCompression);
    ASSERT_GE(QFontDatabase::addApplicationFont(":/Fonts/Ubuntu-R.ttf"), 0);
    const struct mallinfo2 before = mallinfo2();
    const int id = tovikAddInterfaceFont();
    const struct mallinfo2 after = mallinfo2();
    ASSERT_GE(id, 0);
    EXPECT_FALSE(QFontDatabase::applicationFontFamilies(id).isEmpty());
    const long long grown = static_cast<long long>(after.uordblks + after.hblkhd)
        - static_cast<long long>(before.uordblks + before.hblkhd);
    EXPECT_LT(grown, font.size() / 2) << "the heap grew by " << grown << " bytes for a font of " << font.size();
#else
    GTEST_SKIP() << "the heap is measured through glibc's mallinfo2";
#endif
}

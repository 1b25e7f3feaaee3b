/*
 * Builds the reformatting dialog's widgets by hand at fixed pixel positions: one group box with a
 * row of mode buttons above a stack of seven pages. Small helpers create, name and place a widget,
 * and setupUi calls them page by page, keeping the pointers that the dialog works with. Object
 * names matter, because the closing connectSlotsByName pairs them with the dialog's slots. So does
 * the order of the pages, which gives them the numbers QDialogCR switches by.
 */
#include "Ui_QDialogCR.h"

#include <QFont>
#include <QMetaObject>

namespace {

// Creates a widget as a child of parent, which then owns and deletes it. The position counts from
// the parent's top left corner, and no layout adjusts it, so whatever reaches beyond the parent is
// cut off.
template <class W> W* make(QWidget* parent, const char* name, int x, int y, int w, int h)
{
    W* widget = new W(parent);
    // The name has to equal the middle part of the slot's name, odd spellings included:
    // m_pushButton_maual is what on_m_pushButton_maual_clicked is looked up by.
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

// Qt wraps a rich-text tooltip over several lines, while a plain one stays as long as its text.
// The text goes in unescaped, so a character special to HTML must be written as an entity, as the
// measuring tip does for the quotes around Start.
QString richText(const char* text)
{
    return QStringLiteral("<html><head/><body><p>%1</p></body></html>").arg(QString::fromUtf8(text));
}

// Sets the size alone; the family stays that of the application's default font.
QFont pointFont(int points)
{
    QFont font;
    font.setPointSize(points);
    return font;
}

QPushButton* button(QWidget* parent, const char* name, int x, int y, int w, int h, const char* text)
{
    QPushButton* b = make<QPushButton>(parent, name, x, y, w, h);
    b->setText(QString::fromUtf8(text));
    return b;
}

// Takes a QString where button takes UTF-8 bytes, so a result of richText can be passed straight
// in.
QLabel* makeLabel(QWidget* parent, const char* name, int x, int y, int w, int h, const QString& text)
{
    QLabel* l = make<QLabel>(parent, name, x, y, w, h);
    l->setText(text);
    return l;
}

QFrame* makeLine(QWidget* parent, const char* name, int x, int y, int w, int h)
{
    QFrame* f = make<QFrame>(parent, name, x, y, w, h);
    f->setFrameShape(QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    return f;
}

QWidget* makePage(QStackedWidget* stack, const char* name)
{
    // Made without a parent because addWidget takes the page over. Each call appends, so the order
    // of the calls is the numbering: the third page made has index 2.
    QWidget* p = new QWidget();
    p->setObjectName(QString::fromLatin1(name));
    stack->addWidget(p);
    return p;
}

} // namespace

void Ui_QDialogCR::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("QDialogCR"));
    dialog->resize(433, 201);
    dialog->setWindowTitle(QStringLiteral("Dialog"));

    // Leaves a margin of 10 on every side: 10 + 413 + 10 = 433 across and 10 + 181 + 10 = 201
    // down.
    groupBox = make<QGroupBox>(dialog, "groupBox", 10, 10, 413, 181);
    groupBox->setTitle(QStringLiteral("Curvilinear Reformatting"));
    frame = make<QFrame>(groupBox, "frame", 10, 20, 393, 31);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    // The four mode buttons are 76 wide at steps of 80, which leaves gaps of 4. Exit stands 8
    // further on and is not among the buttons that setModeButtonsEnabled switches, so the dialog
    // can be left while a mode is in progress.
    m_pushButton_maual = button(frame, "m_pushButton_maual", 0, 0, 76, 23, "Manual");
    m_pushButton_automatic = button(frame, "m_pushButton_automatic", 80, 0, 76, 23, "Automatic");
    m_pushButton_temporal = button(frame, "m_pushButton_temporal", 160, 0, 76, 23, "Temporal");
    m_load_rc = button(frame, "m_load_rc", 240, 0, 76, 23, "Load");
    m_exit = button(frame, "m_exit", 324, 0, 50, 23, "Exit");

    // The stack starts below the mode row, so that row stays in view whichever page is in front.
    m_stackedWidget_rc = make<QStackedWidget>(groupBox, "m_stackedWidget_rc", 10, 60, 393, 111);

    // Page 0: manual mode.
    page = makePage(m_stackedWidget_rc, "page");
    m_buttomPaint = button(page, "m_buttomPaint", 0, 0, 61, 31, "  Paint  ");
    m_buttomPaint->setToolTip(
        richText("Manual mode: Paint the region of interest on the 3D view with left button of mouse pressed."));
    m_buttomReset = button(page, "m_buttomReset", 70, 0, 61, 31, " Reset ");
    m_buttomReset->setToolTip(richText("Reset reformatting"));
    m_buttomReset->setEnabled(false);
    m_buttomReset->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_buttomCrop = button(page, "m_buttomCrop", 140, 0, 61, 31, "Crop");
    m_buttomCrop->setToolTip(richText("Crop the volume under the painted region."));
    m_buttomCrop->setEnabled(false);
    // These limits also clamp a geometry set directly; 61 x 31 lies within 50 to 80 by 18 to 40
    // and is kept.
    m_buttomCrop->setMinimumSize(50, 18);
    m_buttomCrop->setMaximumSize(80, 40);
    m_buttomCrop->setIconSize(QSize(16, 16));
    // connectSlotsByName ties a slot to the first child bearing its name, so the Cancel buttons of
    // two pages need two names and two slots, though both slots do the same.
    m_cancelManual = button(page, "m_cancelManual", 210, 0, 61, 31, "Cancel");

    // Page 1: region of interest.
    page_3 = makePage(m_stackedWidget_rc, "page_3");
    groupBox_2 = make<QGroupBox>(page_3, "groupBox_2", 19, -1, 261, 81);
    groupBox_2->setTitle(QStringLiteral("Region of Interest"));
    // No range is set here, so the slider starts with Qt's default of 0 to 99. The field below
    // takes whole numbers within whatever range the slider has at the time.
    m_sliderCR = make<QSlider>(groupBox_2, "m_sliderCR", 20, 20, 101, 22);
    m_sliderCR->setOrientation(Qt::Horizontal);
    m_sliderCR->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_sliderCR->setToolTip(richText("Displace the cutting plane in the direction head - feet."));
    m_buttonComputeCR = button(groupBox_2, "m_buttonComputeCR", 130, 10, 61, 31, "Select");
    m_buttonComputeCR->setToolTip(
        richText("Compute the region to be cropped automatically. The region is painted in green."));
    m_lineEditCR_SlidePosition = make<QLineEdit>(groupBox_2, "m_lineEditCR_SlidePosition", 60, 50, 51, 22);
    m_lineEditCR_SlidePosition->setMaximumWidth(85);
    m_lineEditCR_SlidePosition->setFont(pointFont(10));
    m_lineEditCR_SlidePosition->setToolTip(richText("measured distance"));
    label = makeLabel(groupBox_2, "label", 20, 50, 38, 21, QStringLiteral(" Slice"));
    label->setToolTip(richText("The corresponding axial slice to the cutting view plane."));
    // Select above ends at y = 41 and this button starts at 42, so both rows fit the box's height
    // of 81.
    pushButton = button(groupBox_2, "pushButton", 130, 42, 61, 31, "Reset");
    m_crop_button_new = button(groupBox_2, "m_crop_button_new", 192, 10, 61, 31, "Crop");
    // Stays off until on_m_buttonComputeCR_clicked has been run by Select.
    m_crop_button_new->setEnabled(false);

    // Page 2: the mode choice.
    page_6 = makePage(m_stackedWidget_rc, "page_6");
    // An HLine frame draws its line halfway down its rectangle, so this one, at 70 with height 20,
    // shows near 80, just under the label that ends at 78.
    line = makeLine(page_6, "line", 0, 70, 381, 20);
    line_2 = makeLine(page_6, "line_2", 0, 40, 381, 20);
    line_3 = makeLine(page_6, "line_3", 0, 10, 381, 20);
    line_4 = makeLine(page_6, "line_4", 0, 100, 381, 16);
    // The labels overlap the rectangles of the line frames. Made after them, they lie on top and
    // their text is not covered.
    label_7 = makeLabel(page_6, "label_7", 0, 0, 393, 18,
                        QStringLiteral("Manual: paint on the volume to select the region of interest"));
    label_8 = makeLabel(page_6, "label_8", 0, 30, 393, 18,
                        QStringLiteral("Automatic: select the region of interest using a plane"));
    label_9 = makeLabel(page_6, "label_9", 0, 60, 393, 18,
                        QStringLiteral("Temporal: automatic version + adjustment of the temporal"));
    label_10 = makeLabel(page_6, "label_10", 0, 90, 393, 18,
                         QStringLiteral("Load: available  only for automatic and temporal version"));

    // Page 3: automatic and temporal modes.
    page_5 = makePage(m_stackedWidget_rc, "page_5");
    m_new_cr = button(page_5, "m_new_cr", 30, 20, 75, 23, "New");
    // As the only radio button in its parent it can be switched off by a click as well as on. A
    // second one on this page would make the two exclusive.
    m_skip_measuring = make<QRadioButton>(page_5, "m_skip_measuring", 10, 50, 140, 21);
    m_skip_measuring->setText(QStringLiteral("Skip Measuring"));
    // chooseLayeredMode checks it again at every choice of a mode, so an earlier change by the
    // user does not carry over.
    m_skip_measuring->setChecked(true);
    m_skip_measuring->setMaximumSize(300, 135);
    m_cancel_rc = button(page_5, "m_cancel_rc", 170, 20, 75, 23, "Cancel");

    // Page 4: picked points.
    page_4 = makePage(m_stackedWidget_rc, "page_4");
    // The two fields on rows of their own, wide enough for the three slice
    // numbers of a point ("SAG 512, COR 512, AXI 512") beside their labels;
    // the buttons on the row below.
    m_groupBox_selecting__points = make<QGroupBox>(page_4, "m_groupBox_selecting__points", 10, 0, 330, 96);
    m_groupBox_selecting__points->setTitle(QStringLiteral("Selecting Points on 3D view"));
    m_groupBox_selecting__points->setToolTip(
        QStringLiteral("Selecting a point on the 3D view by clicking on the right button"));
    m_groupBox_selecting__points->setMaximumHeight(100);
    QWidget* points = m_groupBox_selecting__points;
    m_point1 = make<QLineEdit>(points, "m_point1", 62, 18, 250, 21);
    m_point2 = make<QLineEdit>(points, "m_point2", 62, 42, 250, 21);
    const QString pointTip = QStringLiteral(
        "After clicking on the selected point, the space is filled with the coordinates of the selected voxel.");
    label_5 = makeLabel(points, "label_5", 10, 19, 50, 19, QStringLiteral("Point 1"));
    label_5->setToolTip(pointTip);
    label_6 = makeLabel(points, "label_6", 10, 43, 50, 19, QStringLiteral("Point 2"));
    label_6->setToolTip(pointTip);
    m_enable_mouse_cr = make<QCheckBox>(points, "m_enable_mouse_cr", 10, 68, 70, 21);
    m_enable_mouse_cr->setText(QStringLiteral("Enable"));
    m_pickpoint = button(points, "m_pickpoint", 90, 67, 61, 23, "Pick");
    m_pickpoint->setToolTip(QStringLiteral("To confirm each selected point"));
    m_reset_pick = button(points, "m_reset_pick", 160, 67, 61, 23, "Reset");
    // Ends at 251 + 61 = 312, in line with the right edge of the two fields, 62 + 250.
    m_nextcr = button(points, "m_nextcr", 251, 67, 61, 23, "Next");
    // The same starting state that clearPickedPoints restores: empty fields and no way on.
    m_nextcr->setEnabled(false);

    // Page 5: measuring.
    page_7 = makePage(m_stackedWidget_rc, "page_7");
    m_groupBoxMeasure = make<QGroupBox>(page_7, "m_groupBoxMeasure", 0, 0, 330, 81);
    m_groupBoxMeasure->setTitle(QStringLiteral("Measuring"));
    // Children without a font of their own, such as the Start button, inherit these 9 points;
    // those given pointFont(10) below keep their 10.
    m_groupBoxMeasure->setFont(pointFont(9));
    m_groupBoxMeasure->setToolTip(richText(
        "Measuring the distance between two selected points for getting the maximal depth value of the dura-mater. "
        "The selection is activated and a hair-cross cursor is popped up after clicking on &quot;Start&quot;. "
        "Keeping the left button of mouse pressed, the cursor can be moved in any of three 2D views. Pressing the "
        "right button of the mouse a point is selected."));
    QWidget* measure = m_groupBoxMeasure;
    m_pushButtonStartMeasuring = button(measure, "m_pushButtonStartMeasuring", 10, 20, 75, 23, "Start");
    m_pushButtonStartMeasuring->setToolTip(richText("For entering the selection mode of two points"));
    m_pushButtonStartMeasuring->setMaximumWidth(80);
    // Wide enough for six significant digits in any unit ("0.00123457").
    m_lineEditMeasureResult = make<QLineEdit>(measure, "m_lineEditMeasureResult", 122, 50, 95, 22);
    // The user cannot type here but can still select and copy the result.
    m_lineEditMeasureResult->setReadOnly(true);
    m_lineEditMeasureResult->setFont(pointFont(10));
    m_lineEditMeasureResult->setToolTip(richText("measured distance"));
    m_comboBoxMeasureUnits = make<QComboBox>(measure, "m_comboBoxMeasureUnits", 50, 50, 70, 22);
    // Where this family is not installed, Qt's font matching picks another one.
    QFont unitsFont(QStringLiteral("MS Shell Dlg 2"), 10, QFont::Normal);
    m_comboBoxMeasureUnits->setFont(unitsFont);
    label_3 = makeLabel(measure, "label_3", 10, 50, 40, 22, QStringLiteral("Units"));
    label_3->setFont(pointFont(10));
    m_pushButtonClean_CancelMeasuring
        = button(measure, "m_pushButtonClean_CancelMeasuring", 88, 20, 96, 23, "Clean/Cancel");
    m_pushButtonClean_CancelMeasuring->setToolTip(richText("Clean the selected points or cance the selection mode"));
    // The upper row is tightly packed: Clean/Cancel ends at 184, this label runs from 186 to 232,
    // and the spin box starts right there. A longer text needs the widgets after it moved.
    m_labelDepthCR_2 = makeLabel(measure, "m_labelDepthCR_2", 186, 20, 46, 22, richText("Range"));
    m_labelDepthCR_2->setToolTip(richText("Set dura-mater depth"));
    m_labelDepthCR_2->setFont(pointFont(10));
    m_spinBoxThickness = make<QSpinBox>(measure, "m_spinBoxThickness", 232, 20, 52, 22);
    // This range is what a typed thickness is checked against, so 41 is refused and the previous
    // value comes back.
    m_spinBoxThickness->setRange(0, 40);
    m_spinBoxThickness->setFont(pointFont(10));
    m_spinBoxThickness->setToolTip(richText("in floating point"));
    label_4 = makeLabel(measure, "label_4", 288, 20, 31, 20, QStringLiteral("mm"));
    // The lower row ends with this button: the list runs to 120, the result from 122 to 217, and
    // Next from 220 to 295, inside the box's 330.
    m_next_measuring = button(measure, "m_next_measuring", 220, 50, 75, 23, "Next");

    // Page 6: peeling.
    page_2 = makePage(m_stackedWidget_rc, "page_2");
    m_sliderDepthCR = make<QSlider>(page_2, "m_sliderDepthCR", 10, 20, 121, 22);
    m_sliderDepthCR->setOrientation(Qt::Horizontal);
    // The slider's 0 to 300 and the box's 0.0 to 55.0 mm are separate scales that nothing in this
    // form ties together. The slider reports to m_sliderDepthCR_valueChanged, the box to
    // peelToDepth.
    m_sliderDepthCR->setRange(0, 300);
    m_sliderDepthCR->setPageStep(10);
    m_sliderDepthCR->setValue(0);
    m_sliderDepthCR->setToolTip(richText("or move the slider. Measuring tool can be used to get the search range."));
    m_singleLayer = make<QCheckBox>(page_2, "m_singleLayer", 140, 50, 106, 18);
    m_singleLayer->setText(QStringLiteral("Single Layer"));
    m_singleLayer->setToolTip(richText("Enable the single layer view of the brain surface."));
    m_spinBoxDepthCR = make<QDoubleSpinBox>(page_2, "m_spinBoxDepthCR", 140, 20, 60, 22);
    // on_m_crop_button_new_clicked turns the box on once a crop has given it layers to peel.
    m_spinBoxDepthCR->setEnabled(false);
    // QDoubleSpinBox rounds its range and values to the decimals in force, so they are set before
    // the range. One decimal is enough for steps of 0.5.
    m_spinBoxDepthCR->setDecimals(1);
    m_spinBoxDepthCR->setRange(0.0, 55.0);
    m_spinBoxDepthCR->setSingleStep(0.5);
    m_spinBoxDepthCR->setFont(pointFont(10));
    m_spinBoxDepthCR->setToolTip(
        richText("Peeling depth in millimetres: type it or step it; the nearest layer is shown."));
    m_labelDepthCR = makeLabel(page_2, "m_labelDepthCR", 140, 0, 48, 20, richText("Depth"));
    m_labelDepthCR->setToolTip(richText("Set peeling depth"));
    m_labelDepthCR->setFont(pointFont(10));
    label_2 = makeLabel(page_2, "label_2", 202, 20, 31, 21, QStringLiteral("mm"));
    m_checkBox_lineCR = make<QCheckBox>(page_2, "m_checkBox_lineCR", 10, 50, 91, 18);
    m_checkBox_lineCR->setText(QStringLiteral("Show Line"));
    m_checkBox_lineCR->setToolTip(richText("Showing the cropping curve on the 2D slice views."));
    m_save_rc = button(page_2, "m_save_rc", 260, 0, 75, 23, "Save");
    m_reset_rc = button(page_2, "m_reset_rc", 260, 30, 75, 23, "Reset");
    m_exportbutton = button(page_2, "m_exportbutton", 260, 60, 75, 23, "Export");

    // The slots are connected last: filling the list and choosing the page reach none of them.
    m_comboBoxMeasureUnits->addItems({QStringLiteral("mm."), QStringLiteral("cm."), QStringLiteral("mts.")});
    // Index 2 is the mode choice, QDialogCR's kStartPage.
    m_stackedWidget_rc->setCurrentIndex(2);
    // Looks the children up by object name, so they all have to exist by now. A slot whose name or
    // parameters match no signal stays unconnected with no more than a warning at run time; the
    // parameters also pick the overload, as with the text form of currentIndexChanged.
    QMetaObject::connectSlotsByName(dialog);
}

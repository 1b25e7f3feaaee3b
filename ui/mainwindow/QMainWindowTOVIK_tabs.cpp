// Study tabs: building a study's tab and views, tab addressing, the
// transfer-function loop back into the study model, and fitting the shared
// tool controls to the current tab.
#include "QMainWindowTOVIK.h"
#include "ui_QMainWindowTOVIK.h"

#include "GradientEditor.h"
#include "ModelAcquisitionSet.h"
#include "QCheckedTabWidget.h"
#include "QFrameContentWindow.h"
#include "QWidgetOpenGL3D.h"
#include "QWidgetOpenGL2D.h"
#include "QWidgetOpenGLRegistration2D.h"
#include "tovikAbstractRender.h"
#include "tovikAcquisition.h"
#include "tovikContext.h"
#include "tovikControl.h"
#include "tovikRender2D.h"
#include "tovikRenderRegistration2D.h"
#include "tovikOutOfMemory.h"
#include "tovikTabControls.h"
#include "tovikTransferFunction.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {
const char* const kRegistrationTabText = "Reg";
const int kStudyRendererCount = 4;
const int kEditorTableSize = 4096;
// Address space kept free for the graphics driver beside the study's
// texture while a study's views draw their first frames: its contexts,
// frame buffers and compiled programs, which it allocates where a failure
// ends the process instead of reaching the program.
const std::size_t kGraphicsDriverAddressSpace = std::size_t(112) << 20;
} // namespace

// ---------------------------------------------------------------- addressing

int QMainWindowTOVIK::getCurrentTabIndex() const
{
    const int current = ui->m_tabWidget_reg->currentIndex();
    if (current < 0)
        return -1;
    int registrations = 0, studies = 0;
    for (int i = 0; i <= current; ++i) {
        if (ui->m_tabWidget_reg->tabText(i) == kRegistrationTabText)
            ++registrations;
        else
            ++studies;
    }
    return isCurrentTabRegistration() ? registrations - 1 : studies - 1;
}

int QMainWindowTOVIK::countRegistrationTabs() const
{
    int n = 0;
    for (int i = 0; i < ui->m_tabWidget_reg->count(); ++i)
        if (ui->m_tabWidget_reg->tabText(i) == kRegistrationTabText)
            ++n;
    return n;
}

int QMainWindowTOVIK::countStudyTabs() const
{
    return ui->m_tabWidget_reg->count() - countRegistrationTabs();
}

bool QMainWindowTOVIK::isCurrentTabRegistration() const
{
    const int current = ui->m_tabWidget_reg->currentIndex();
    return current >= 0 && ui->m_tabWidget_reg->tabText(current) == kRegistrationTabText;
}

std::optional<tovikStudyId> QMainWindowTOVIK::getCurrentStudyId() const
{
    if (!tovikControl::registrationDone)
        return std::nullopt;
    const tovikAcquisition* volume = studyVolume(getCurrentTabIndex());
    return volume ? std::optional<tovikStudyId>(volume->id) : std::nullopt;
}

bool QMainWindowTOVIK::isCurrentStudyReference() const
{
    const std::optional<tovikStudyId> id = getCurrentStudyId();
    return id && *id == tovikControl::floatingAcquisitionId;
}

int QMainWindowTOVIK::findTabOfStudy(tovikStudyId id) const
{
    for (int k = 0; k < m_viewsAxial.size(); ++k) {
        const tovikAcquisition* volume = studyVolume(k);
        if (volume && volume->id == id)
            return k;
    }
    return -1;
}

tovikAcquisition* QMainWindowTOVIK::studyVolume(int k) const
{
    // The study's four renderers share one volume; every 2D view holds its renderer.
    if (k < 0 || k >= m_viewsAxial.size() || !m_viewsAxial[k]->getRenderer())
        return nullptr;
    return m_viewsAxial[k]->getRenderer()->getAcquisition();
}

tovikAcquisition* QMainWindowTOVIK::currentTabVolume() const
{
    if (isCurrentTabRegistration())
        return currentRegistrationTabVolume();
    return studyVolume(getCurrentTabIndex());
}

// ---------------------------------------------------------------- building

namespace {

// The volume of a study's renderer list: the 3D renderer's, or the axial
// one's when the 3D renderer could not be made.
tovikAcquisition* volumeOfRendererList(const std::vector<tovikAbstractRender*>& r)
{
    for (tovikAbstractRender* renderer : {r[0], r[3]})
        if (renderer && renderer->getAcquisition())
            return renderer->getAcquisition();
    return nullptr;
}

// A study's list holds the 3D renderer and the sagittal, coronal and axial
// ones, all over one volume; a registration's starts with type 5. The views
// are built even without the 3D renderer, so that a study is still seen in 2D.
bool isStudyRendererList(const std::vector<tovikAbstractRender*>* renderers)
{
    if (!renderers || static_cast<int>(renderers->size()) != kStudyRendererCount)
        return false;
    const std::vector<tovikAbstractRender*>& r = *renderers;
    if (r[0] && r[0]->getType() != 1)
        return false;
    const int planes[] = {0, 3, 2, 4};
    for (int i = 1; i < kStudyRendererCount; ++i)
        if (!r[i] || r[i]->getType() != planes[i])
            return false;
    return volumeOfRendererList(r) != nullptr;
}

// The tab's title: the volume's modality text; where the import leaves it
// empty ("---" for NIfTI), the file's name, so that two such studies can
// be told apart.
QString studyTabTitle(const tovikAcquisition& volume)
{
    const QString modality = QString::fromUtf8(volume.modality.c_str());
    if (!modality.isEmpty() && modality != "---")
        return modality;
    const QString name = QFileInfo(QString::fromUtf8(volume.acquisitionPath.c_str())).fileName();
    return name.isEmpty() ? modality : name;
}

// Shows a transfer-function file dialog from the editor's menu: the menu
// closes first (a popup keeps the keyboard while it is up), and the file
// name field takes the focus, so that what the user types lands there.
void showFileDialogFromMenu(QMenu* menu, QFileDialog* dialog)
{
    menu->close();
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    if (QLineEdit* name = dialog->findChild<QLineEdit*>("fileNameEdit"))
        name->setFocus(Qt::OtherFocusReason);
}

// A transfer-function file dialog of an editor, kept in slot: made at the
// first call (to open an existing file or to save one), its chosen file
// going to the editor's slot.
QFileDialog* transferFunctionDialog(QPointer<QFileDialog>& slot, QWidget* parent, const QString& caption, bool save,
                                    QObject* editor, const char* editorSlot)
{
    if (slot.isNull()) {
        slot = new QFileDialog(parent, caption, QString(), "Transferfunctions *.tff");
        slot->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        slot->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        QObject::connect(slot, SIGNAL(fileSelected(QString)), editor, editorSlot);
    }
    return slot;
}

} // namespace

QWidget* QMainWindowTOVIK::createTabPage(std::initializer_list<QWidget*> views)
{
    m_tabClipStates.append(TabClipState());
    m_tabThresholdStates.append(TabThresholdState());
    m_tabSliceStates.append(TabSliceState());
    m_tabWindowStates.append(TabWindowState());

    QWidget* page = new QWidget();
    m_tabPages.append(page);
    QGridLayout* pageLayout = new QGridLayout(page);
    QFrameContentWindow* frame = new QFrameContentWindow(page);
    m_frameContents.push_back(frame);
    pageLayout->addWidget(frame);
    // Not shown with the page: shown once it holds its views, its rows
    // take their shares in one pass.
    frame->hide();
    if (views.size() != 0)
        placeTabViews(views);
    return page;
}

void QMainWindowTOVIK::placeTabViews(std::initializer_list<QWidget*> views)
{
    QFrameContentWindow* frame = m_frameContents.back();
    for (QWidget* view : views) {
        view->hide();
        frame->addView(view);
        markViewFrame(view, false);
    }
    frame->show();
    // Each view's window is mapped into a frame already on the screen, the
    // 3D view's last: its expose, and so its first frame, follow those of
    // the slices.
    for (auto view = std::rbegin(views); view != std::rend(views); ++view)
        (*view)->show();
}

void QMainWindowTOVIK::addStudyTab(std::vector<tovikAbstractRender*>* renderers)
{
    const int count = ui->m_tabWidget_reg->count();
    const int index = countStudyTabs();

    ui->m_tabWidgetExtraTools->setEnabled(true);
    enableReformattingDialog();
    ui->m_checkBox_cortex->setEnabled(true);

    // Window and level start from the volume loaded last; the tab shown
    // until now keeps its own.
    storeWindowLevel();
    m_windowLevelTab = count;
    const float umax = static_cast<float>(tovikControl::Umax);
    const tovikAcquisition* opened = isStudyRendererList(renderers) ? (*renderers)[0]->getAcquisition() : nullptr;
    tovikWindowLevel start = opened != nullptr ? startWindowLevel(opened->getUMin(), opened->getUMax())
                                               : startWindowLevel(0, tovikControl::Umax);
    start.cortexShift = m_ftWindow.windowLevel.cortexShift;
    start.cortexScale = m_ftWindow.windowLevel.cortexScale;
    m_ftWindow.windowLevel = start;
    endCortexMode();
    tovikControl::cortexMode = false;
    tovikControl::windowCenterStart = 0.5f * umax;
    tovikControl::displayMean = 0.5f * umax;
    tovikControl::windowOffset = 0;
    tovikControl::windowWidthStart = umax;
    tovikControl::displayStd = 127;
    if (opened != nullptr)
        m_ftWindow.buildWindowLevelCurve(opened->equalizationTable, opened->equalizationTableSize);
    // The tab opens drawing the preset (below), not the ramp: its overlay
    // says so until a window/level drag draws the ramp.
    tovikControl::windowRampDrawn = false;
    if (isStudyRendererList(renderers))
        showWindowInValues((*renderers)[0]->getAcquisition());

    if (isStudyRendererList(renderers)) {
        try {
            buildStudyTab(*renderers, count, index);
        } catch (...) {
            // Most likely memory that ran out: the study model takes its
            // entry back, so nothing may be left on its renderers.
            removeUnfinishedStudyTab(count, index);
            throw;
        }
    }

    setViewToolsEnabled(countStudyTabs() != 0);
}

void QMainWindowTOVIK::buildStudyTab(std::vector<tovikAbstractRender*>& r, int count, int index)
{
    // The views' first frames compile the driver's programs and make the
    // study's texture inside the graphics driver, whose shader compiler
    // ends the process when the address space runs out in there: the tab
    // is built only where that room is to be had, and refused otherwise as
    // the study model's own allocations are.
    const tovikAcquisition& volume = *volumeOfRendererList(r);
    const std::size_t room = kGraphicsDriverAddressSpace
        + std::size_t(2) * volume.getDimensions(0) * volume.getDimensions(1) * volume.getDimensions(2);
    if (!tovikHasRoomFor(room))
        throw tovikOutOfMemory(room, "the study's views and its texture in the graphics driver");
    // Each view is listed the moment it is made (the lists have the room
    // already), so that a failure further on finds every view to take out.
    for (QList<QWidgetOpenGL2D*>* views : {&m_viewsAxial, &m_viewsSagittal, &m_viewsCoronal})
        views->reserve(index + 1);
    m_views3D.reserve(index + 1);
    QWidget* view3D = createStudyView3D(r[0]);
    m_viewsAxial.append(new QWidgetOpenGL2D(r[3], m_glFormat, this, m_context, Qt::WindowFlags()));
    m_viewsSagittal.append(new QWidgetOpenGL2D(r[1], m_glFormat, this, m_context, Qt::WindowFlags()));
    m_viewsCoronal.append(new QWidgetOpenGL2D(r[2], m_glFormat, this, m_context, Qt::WindowFlags()));
    QWidgetOpenGL2D* axial = m_viewsAxial.last();
    QWidgetOpenGL2D* sagittal = m_viewsSagittal.last();
    QWidgetOpenGL2D* coronal = m_viewsCoronal.last();

    QWidget* page = createTabPage({});
    // The tab starts at its study's own noise floor: the controls it
    // restores on becoming current must not carry the previous tab's level
    // into the new study (the 3D view keeps its level in the volume).
    TabThresholdState& threshold = m_tabThresholdStates.last();
    threshold.threshold = std::clamp(int(volume.getNoiseThreshold()), 0, std::max(volume.getUMax(), 0));
    threshold.thresholdEnabled = threshold.threshold > 0;

    ui->m_tabWidget_reg->addTab(page, studyTabTitle(*volumeOfRendererList(r)));
    ui->m_tabWidget_reg->setTabCheckable(page, true);
    ui->m_tabWidget_reg->setCurrentIndex(count);
    // The views go into the page once the tab bar has its final height
    // (the first tab shows it, the check box makes it taller). Each view's
    // window and those around it are created or given a size there, once:
    // the X server reports every size a window is given, and a report of
    // an earlier size handled after a later one was set resizes the window
    // back to it, when a loaded machine delivers the reports apart, after
    // the view may have drawn its first frame. Given its size before its
    // window is mapped, a view has every report handled before the expose
    // that starts its first frame.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    placeTabViews({view3D, axial, sagittal, coronal});
    setupControlsForCurrentTab();

    connectStudyView3D(index, StudyViewConnections::Tools);
    for (QWidgetOpenGL2D* view : {axial, sagittal, coronal})
        connect(ui->m_checkBoxCursor, SIGNAL(toggled(bool)), view, SLOT(setMouseState(bool)));

    QMenu* menu = new QMenu(this);
    m_menusTF.push_back(menu);
    QVBoxLayout* menuLayout = new QVBoxLayout();
    GradientEditor* editor = new GradientEditor(menu);
    m_gradientEditors.push_back(editor);
    editor->setObjectName(QString("gradiente_%1").arg(index));
    menuLayout->addWidget(editor);
    editor->setMinimumWidth(380);
    QFrame* buttons = new QFrame(menu);
    QHBoxLayout* buttonLayout = new QHBoxLayout(buttons);
    buttonLayout->setSpacing(6);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    QPushButton* saveButton = new QPushButton("Save TF", buttons);
    QPushButton* loadButton = new QPushButton("Load TF", buttons);
    buttonLayout->addWidget(saveButton);
    buttonLayout->addWidget(loadButton);
    menuLayout->addWidget(buttons);
    menu->setLayout(menuLayout);

    connect(editor, SIGNAL(transferFunctionChanged(unsigned char*)), this, SLOT(updateTransferTexture(unsigned char*)));

    // The editor's two file dialogs are made at their first use: made
    // with the tab, they cost as much as building one of its views.
    auto openDialog = std::make_shared<QPointer<QFileDialog>>();
    auto saveDialog = std::make_shared<QPointer<QFileDialog>>();
    connect(loadButton, &QPushButton::clicked, this, [this, menu, editor, openDialog]() {
        showFileDialogFromMenu(menu,
                               transferFunctionDialog(*openDialog, this, tr("Abrir Arquivo TransferFunction"), false,
                                                      editor, SLOT(loadFromFile(QString))));
    });
    connect(saveButton, &QPushButton::clicked, this, [this, menu, editor, saveDialog]() {
        showFileDialogFromMenu(menu,
                               transferFunctionDialog(*saveDialog, this, tr("Salvar Arquivo TransferFunction"), true,
                                                      editor, SLOT(saveToFile(QString))));
    });

    // The new tab is current, so the preset's table reaches this study.
    editor->loadFromFile(":/dicom_rmi");

    connectStudyView3D(index, StudyViewConnections::Rendering);
    connectStudyView3D(index, StudyViewConnections::Focus);
    for (QWidgetOpenGL2D* view : {axial, sagittal, coronal})
        connect(view, SIGNAL(lastFocus(int)), this, SLOT(lastFocusWidget(int)));
    for (QWidgetOpenGL2D* view : {axial, sagittal, coronal})
        connect(view, SIGNAL(updateCursor()), this, SLOT(updateCursorScreen()));
    connectStudyView3D(index, StudyViewConnections::Cursor);
    for (QWidgetOpenGL2D* view : {axial, sagittal, coronal})
        connect(view, SIGNAL(updateCursor()), this, SLOT(updateValueSliderfromCursor2D()));
    for (QWidgetOpenGL2D* view : {axial, sagittal, coronal})
        connect(view, SIGNAL(updateMarkPoint()), this, SLOT(updateValuesMarkPoints()));
    for (QWidgetOpenGL2D* view : {axial, sagittal, coronal})
        connect(view, &QWidgetOpenGL2D::statusMessage, this, &QMainWindowTOVIK::setStatus);
    for (QWidgetOpenGL2D* view : {axial, sagittal, coronal})
        connect(view, SIGNAL(updateWindowWidth(float, float)), this, SLOT(update_window_width(float, float)));
}

void QMainWindowTOVIK::removeUnfinishedStudyTab(int count, int index)
{
    if (ui->m_tabWidget_reg->count() > count)
        ui->m_tabWidget_reg->removeTab(count);
    // The views first, while the renderers they release are there.
    while (m_views3D.size() > index)
        delete m_views3D.takeLast();
    for (QList<QWidgetOpenGL2D*>* views : {&m_viewsAxial, &m_viewsSagittal, &m_viewsCoronal})
        while (views->size() > index)
            delete views->takeLast();
    dropTabPagesFrom(count);
    // A menu holds its editor.
    while (m_menusTF.size() > std::size_t(index)) {
        delete m_menusTF.back();
        m_menusTF.pop_back();
    }
    if (m_gradientEditors.size() > std::size_t(index))
        m_gradientEditors.resize(std::size_t(index));
}

void QMainWindowTOVIK::dropTabPagesFrom(int count)
{
    // A page holds its frame.
    while (m_tabPages.size() > count)
        delete m_tabPages.takeLast();
    if (m_frameContents.size() > std::size_t(count))
        m_frameContents.resize(std::size_t(count));
    while (m_tabClipStates.size() > count)
        m_tabClipStates.removeLast();
    while (m_tabThresholdStates.size() > count)
        m_tabThresholdStates.removeLast();
    while (m_tabSliceStates.size() > count)
        m_tabSliceStates.removeLast();
    while (m_tabWindowStates.size() > count)
        m_tabWindowStates.removeLast();
    if (m_windowLevelTab >= count)
        m_windowLevelTab = -1;
}

void QMainWindowTOVIK::updateTransferTexture(unsigned char* data)
{
    // The table belongs to the study of the editor that sent it (study tabs
    // come first, in the order of their editors), else to the current tab.
    int i = ui->m_tabWidget_reg->currentIndex();
    bool studyTab = i >= 0 && !isCurrentTabRegistration();
    auto* editor = qobject_cast<GradientEditor*>(sender());
    const auto sent = std::find(m_gradientEditors.begin(), m_gradientEditors.end(), editor);
    if (editor != nullptr && sent != m_gradientEditors.end()) {
        i = int(sent - m_gradientEditors.begin());
        studyTab = true;
    }
    // The model takes the table in every case (and releases one it cannot use).
    tovikTransferFunction* table = new tovikTransferFunction(data, kEditorTableSize, 2);
    if (!studyTab) {
        delete table;
        return;
    }
    m_studyModel->setTransferFunction(i, table);
    // A curve the user edited or loaded replaces the ramp: the overlay no
    // longer prints a window and level.
    if (!m_applyingCurve && i == ui->m_tabWidget_reg->currentIndex() && tovikControl::windowRampDrawn
        && !editorDrawsWindowRamp(currentStudyEditor()))
        tovikControl::windowRampDrawn = false;
    // A new table comes with every step of a window/level or curve drag:
    // the tab's views draw it once per event-loop turn, the 3D view at its
    // moving size while a button is held.
    const bool dragging = tovikControl::windowLevelChanged || QGuiApplication::mouseButtons() != Qt::NoButton;
    if (i < static_cast<int>(m_frameContents.size()))
        for (QWidget* view : m_frameContents[i]->getViews()) {
            auto* view3D = qobject_cast<QWidgetOpenGL3D*>(view);
            if (view3D && dragging)
                view3D->updateWhileMoving();
            else
                view->update();
        }
}

bool QMainWindowTOVIK::editorDrawsWindowRamp(GradientEditor* editor) const
{
    // A strip resized (the editor's menu shown) rescales the same curve.
    if (editor == nullptr)
        return false;
    const tovikTransferCurves curves = editor->curves();
    const std::vector<std::pair<float, float>>& ramp = m_ftWindow.curvePoints;
    for (int c = tovikTransferCurves::Red; c <= tovikTransferCurves::Blue; ++c) {
        const QVector<QPointF>& points = curves.channels[std::size_t(c)];
        if (points.size() != int(ramp.size()))
            return false;
        for (std::size_t k = 0; k < ramp.size(); ++k)
            if (std::abs(points[int(k)].x() - std::clamp(ramp[k].first, 0.0f, 1.0f)) > 1e-3
                || std::abs(points[int(k)].y() - std::clamp(ramp[k].second, 0.0f, 1.0f)) > 1e-3)
                return false;
    }
    return true;
}

// ---------------------------------------------------------------- controls

void QMainWindowTOVIK::setupControlsForCurrentTab()
{
    const QScopedValueRollback<bool> settingUp(m_settingUpControls, true);
    tovikAcquisition* volume = currentTabVolume();
    if (!volume)
        return;
    const int dimX = volume->getDimensions(0);
    const int dimY = volume->getDimensions(1);
    const int dimZ = volume->getDimensions(2);

    setupReformattingControls(dimZ, getCurrentTabIndex() == 0, volume->getPixelSpacing(0), volume->getPixelSpacing(1),
                              volume->getPixelSpacing(2));

    struct Clip {
        QSlider* slider;
        QSpinBox* spin;
        int dimension;
        bool low;
    };
    const Clip clips[] = {{ui->m_sliderClipXLeft, ui->m_spinBoxXLeftClipping, dimX, true},
                          {ui->m_sliderClipXRight, ui->m_spinBoxXRightClipping, dimX, false},
                          {ui->m_sliderClipYBottom, ui->m_spinBoxYBottomClipping, dimY, true},
                          {ui->m_sliderClipYTop, ui->m_spinBoxYTopClipping, dimY, false},
                          {ui->m_sliderClipZBack, ui->m_spinBoxZBackClipping, dimZ, true},
                          {ui->m_sliderClipZFront, ui->m_spinBoxZFrontClipping, dimZ, false}};
    for (const Clip& c : clips) {
        c.slider->setMaximum(c.dimension);
        c.slider->setMinimum(1);
        c.slider->setPageStep(c.dimension / 10);
        const int value = c.low ? 1 : c.dimension;
        c.slider->setSliderPosition(value);
        c.slider->setValue(value);
    }
    for (const Clip& c : clips) {
        c.spin->setMaximum(c.dimension);
        c.spin->setMinimum(1);
        c.spin->setValue(c.low ? 1 : c.dimension);
    }

    struct Slice {
        QSlider* slider;
        QSpinBox* spin;
        int dimension;
    };
    const Slice slices[] = {{ui->m_sliderAxialSlice, ui->m_spinBoxAxialSlice, dimZ},
                            {ui->m_sliderCoronalSlice, ui->m_spinBoxCoronalSlice, dimY},
                            {ui->m_sliderSagitalSlice, ui->m_spinBoxSagitalSlice, dimX}};
    for (const Slice& s : slices) {
        s.slider->setRange(1, s.dimension);
        s.slider->setSliderPosition(s.dimension / 2);
        s.slider->setValue(s.dimension / 2);
        s.spin->setRange(1, s.dimension);
        s.spin->setValue(s.dimension / 2);
    }

    setupThresholdControls(*volume, !isCurrentTabRegistration());
    ui->m_checkBoxSynchronizeWithClipping->setChecked(false);
}

void QMainWindowTOVIK::setupThresholdControls(const tovikAcquisition& volume, bool studyTab)
{
    const int umax = volume.getUMax();
    const int level = studyTab ? std::clamp(int(volume.getNoiseThreshold()), 0, std::max(umax, 0)) : 0;
    ui->m_horizontalSliderThreshold->setMinimum(0);
    ui->m_horizontalSliderThreshold->setMaximum(umax);
    // The box reads and takes the study's values; the threshold stays a sample.
    ui->m_spinBoxThreshold->setValueMap(volume.getValueSlope(), volume.getValueOffset());
    ui->m_spinBoxThreshold->setMinimum(0);
    ui->m_spinBoxThreshold->setMaximum(umax);
    // A noisy background would fill the 3D view's box: the study starts with
    // the noise cut. The slots run whatever the controls held before, so
    // that the tab's record and its 3D view take the values.
    ui->m_checkBoxEnableThreshold->setChecked(level > 0);
    on_m_checkBoxEnableThreshold_stateChanged(level > 0 ? 1 : 0);
    ui->m_horizontalSliderThreshold->setValue(level);
    on_m_horizontalSliderThreshold_valueChanged(level);
    if (!studyTab)
        return;
    m_studySetupStatus = level > 0 ? tr("ThresholdNoise set to %1, above the noise of the background in the "
                                        "volume's histogram: the 3D view leaves that noise out. Untick it to draw "
                                        "every voxel.")
                                         .arg(ui->m_spinBoxThreshold->text())
                                   : QString();
    // A single slice is a box one voxel thick: seen from any side but its
    // own face the ray cast meets next to nothing, and the user must not
    // take the empty view for a failed load.
    if (volume.getDimensions(0) == 1 || volume.getDimensions(1) == 1 || volume.getDimensions(2) == 1)
        m_studySetupStatus += QString(m_studySetupStatus.isEmpty() ? "" : " ")
            + tr("The volume is a single slice, one voxel deep: the 3D view has no depth to draw and shows next to "
                 "nothing; the 2D views show the slice.");
    if (!m_studySetupStatus.isEmpty())
        setStatus(m_studySetupStatus);
}

void QMainWindowTOVIK::updateValuesComponents(int index)
{
    const QScopedValueRollback<bool> settingUp(m_settingUpControls, true);
    // No tab (the last one went) or a tab whose records were never built.
    if (index < 0 || index >= m_tabSliceStates.size() || index >= m_tabClipStates.size()
        || index >= m_tabThresholdStates.size())
        return;
    const std::optional<tovikStudyId> a = getCurrentStudyId();
    const tovikStudyId b = tovikControl::referenceAcquisitionId;

    if (isCurrentTabRegistration())
        m_tabThresholdStates[index] = TabThresholdState();
    tovikAcquisition* volume = currentTabVolume();
    if (!volume)
        return;
    const int dims[3] = {volume->getDimensions(0), volume->getDimensions(1), volume->getDimensions(2)};

    TabClipState clip = m_tabClipStates[index];
    TabSliceState slices = m_tabSliceStates[index];
    const TabThresholdState threshold = m_tabThresholdStates[index];

    bool sync;
    if (tovikControl::registrationDone) {
        const bool locked = a == b;
        for (QWidget* w : std::initializer_list<QWidget*>{
                 ui->m_sliderAxialSlice, ui->m_sliderCoronalSlice, ui->m_sliderSagitalSlice, ui->m_sliderClipXLeft,
                 ui->m_sliderClipXRight, ui->m_sliderClipYBottom, ui->m_sliderClipYTop, ui->m_sliderClipZBack,
                 ui->m_sliderClipZFront, ui->m_spinBoxXLeftClipping, ui->m_spinBoxXRightClipping,
                 ui->m_spinBoxYBottomClipping, ui->m_spinBoxYTopClipping, ui->m_spinBoxZBackClipping,
                 ui->m_spinBoxZFrontClipping})
            w->setEnabled(!locked);
        sync = ui->m_checkBoxSynchronizeWithClipping->isChecked();
        m_tabSliceStates[index].synchronize = sync;

        tovikRegisteredTabInput in;
        in.referenceTab = locked;
        for (int i = 0; i < 3; ++i)
            in.dims[i] = dims[i];
        in.sliceMatrix2D = tovikControl::sliceMatrix2D;
        in.sliceCoordX = tovikControl::sliceCoordX;
        in.sliceCoordY = tovikControl::sliceCoordY;
        in.sliceCoordZ = tovikControl::sliceCoordZ;
        in.sliceVoxelX = tovikControl::sliceVoxelX;
        in.sliceVoxelY = tovikControl::sliceVoxelY;
        in.sliceVoxelZ = tovikControl::sliceVoxelZ;
        in.upperCorner = locked ? tovikControl::cursorPoint0 : tovikControl::cursorPoint2;
        in.lowerCorner = locked ? tovikControl::cursorPoint1 : tovikControl::cursorPoint3;
        const tovikRegisteredTabValues values = computeRegisteredTabValues(in);
        if (values.hasCursor2DPoint)
            tovikControl::cursor2DPoint = values.cursor2DPoint;
        slices.axialSlice = values.slices.axialSlice;
        slices.coronalSlice = values.slices.coronalSlice;
        slices.sagittalSlice = values.slices.sagittalSlice;
        clip = values.clip;
        m_tabSliceStates[index].axialSlice = slices.axialSlice;
        m_tabSliceStates[index].coronalSlice = slices.coronalSlice;
        m_tabSliceStates[index].sagittalSlice = slices.sagittalSlice;
        m_tabClipStates[index] = clip;
    } else {
        sync = slices.synchronize;
    }

    if (tovikControl::markPointsMode) {
        m_tabSliceStates[index].synchronize = false;
        ui->m_checkBoxSynchronizeWithClipping->setEnabled(false);
        sync = false;
    }
    ui->m_checkBoxSynchronizeWithClipping->setChecked(sync);

    struct Clip {
        QSlider* slider;
        QSpinBox* spin;
        int dimension;
        int value;
    };
    const Clip clips[] = {{ui->m_sliderClipXLeft, ui->m_spinBoxXLeftClipping, dims[0], clip.clipXLeft},
                          {ui->m_sliderClipXRight, ui->m_spinBoxXRightClipping, dims[0], clip.clipXRight},
                          {ui->m_sliderClipYBottom, ui->m_spinBoxYBottomClipping, dims[1], clip.clipYBottom},
                          {ui->m_sliderClipYTop, ui->m_spinBoxYTopClipping, dims[1], clip.clipYTop},
                          {ui->m_sliderClipZBack, ui->m_spinBoxZBackClipping, dims[2], clip.clipZBack},
                          {ui->m_sliderClipZFront, ui->m_spinBoxZFrontClipping, dims[2], clip.clipZFront}};
    for (const Clip& c : clips) {
        c.slider->setRange(1, c.dimension);
        c.slider->setPageStep(c.dimension / 10);
    }
    for (const Clip& c : clips)
        c.spin->setRange(1, c.dimension);
    for (const Clip& c : clips) {
        c.slider->setSliderPosition(c.value);
        c.slider->setValue(c.value);
        c.spin->setValue(c.value);
    }
    on_m_sliderClipXLeft_valueChanged(ui->m_sliderClipXLeft->value());
    on_m_sliderClipXRight_valueChanged(ui->m_sliderClipXRight->value());
    on_m_sliderClipYBottom_valueChanged(ui->m_sliderClipYBottom->value());
    on_m_sliderClipYTop_valueChanged(ui->m_sliderClipYTop->value());
    on_m_sliderClipZBack_valueChanged(ui->m_sliderClipZBack->value());
    on_m_sliderClipZFront_valueChanged(ui->m_sliderClipZFront->value());

    tovikControl::synchronizeWithClipping = sync;
    if (tovikControl::markPointsMode)
        resetClippingSpinBoxes();

    ui->m_sliderAxialSlice->setRange(1, dims[2]);
    ui->m_sliderCoronalSlice->setRange(1, dims[1]);
    ui->m_sliderSagitalSlice->setRange(1, dims[0]);
    ui->m_spinBoxAxialSlice->setRange(1, dims[2]);
    ui->m_spinBoxCoronalSlice->setRange(1, dims[1]);
    ui->m_spinBoxSagitalSlice->setRange(1, dims[0]);
    const std::pair<QSlider*, int> sliceValues[] = {{ui->m_sliderAxialSlice, slices.axialSlice},
                                                    {ui->m_sliderCoronalSlice, slices.coronalSlice},
                                                    {ui->m_sliderSagitalSlice, slices.sagittalSlice}};
    for (const auto& s : sliceValues) {
        s.first->setSliderPosition(s.second);
        s.first->setValue(s.second);
    }
    on_m_sliderAxialSlice_valueChanged(ui->m_sliderAxialSlice->value());
    on_m_sliderCoronalSlice_valueChanged(ui->m_sliderCoronalSlice->value());
    on_m_sliderSagitalSlice_valueChanged(ui->m_sliderSagitalSlice->value());

    const int umax = volume->getUMax();
    ui->m_horizontalSliderThreshold->setMinimum(0);
    ui->m_horizontalSliderThreshold->setMaximum(umax);
    ui->m_checkBoxEnableThreshold->setChecked(threshold.thresholdEnabled);
    ui->m_horizontalSliderThreshold->setValue(threshold.threshold);
    // The box reads and takes the study's values; the threshold stays a sample.
    ui->m_spinBoxThreshold->setValueMap(volume->getValueSlope(), volume->getValueOffset());
    ui->m_spinBoxThreshold->setMinimum(0);
    ui->m_spinBoxThreshold->setMaximum(umax);
    ui->m_spinBoxThreshold->setValue(threshold.threshold);
    on_m_checkBoxEnableThreshold_stateChanged(threshold.thresholdEnabled ? 1 : 0);
}

// ---------------------------------------------------------------- window and level per tab

void QMainWindowTOVIK::storeWindowLevel()
{
    if (m_windowLevelTab < 0 || m_windowLevelTab >= m_tabWindowStates.size())
        return;
    TabWindowState& w = m_tabWindowStates[m_windowLevelTab];
    w.stored = true;
    w.windowLevel = m_ftWindow.windowLevel;
    w.rampDrawn = tovikControl::windowRampDrawn;
    w.displayMean = tovikControl::displayMean;
    w.displayStd = tovikControl::displayStd;
}

void QMainWindowTOVIK::switchWindowLevelTab(int index)
{
    if (index == m_windowLevelTab)
        return;
    storeWindowLevel();
    m_windowLevelTab = index;
    if (index < 0 || index >= m_tabWindowStates.size() || !m_tabWindowStates[index].stored)
        return;
    const TabWindowState& w = m_tabWindowStates[index];
    // The cortex band's inputs stay those of the enhancement under way.
    tovikWindowLevel state = w.windowLevel;
    state.cortexShift = m_ftWindow.windowLevel.cortexShift;
    state.cortexScale = m_ftWindow.windowLevel.cortexScale;
    m_ftWindow.windowLevel = state;
    tovikControl::windowRampDrawn = w.rampDrawn;
    tovikControl::displayMean = w.displayMean;
    tovikControl::displayStd = w.displayStd;
}

void QMainWindowTOVIK::showVoxelOrderOfCurrentTab()
{
    int order = -1;
    if (const QWidgetOpenGL2D* view = currentStudyView2D(0))
        order = view->getRenderer() ? view->getRenderer()->getVoxelOrder() : -1;
    else if (const QWidgetOpenGLRegistration2D* view = currentRegistrationView2D(0))
        order = view->getRenderer() ? view->getRenderer()->getVoxelOrder() : -1;
    if (order != 0 && order != 1)
        return;
    tovikControl::voxelOrder = static_cast<std::uint32_t>(order);
    (order == 0 ? ui->m_radioButtonRadiological : ui->m_radioButtonNeurological)->setChecked(true);
}

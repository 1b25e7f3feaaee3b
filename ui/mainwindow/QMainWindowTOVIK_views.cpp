// Slices, animation and repaint; clipping; view tools; mouse tools and view
// focus. The arithmetic lives in free functions (tovikSliceClipCoupling,
// tovikSliceAnimation, tovikWindowLevel, tovikPlaneTools,
// tovikImageFileName); the slots here read the form and drive the views of
// the current tab.
#include "QMainWindowTOVIK.h"
#include "ui_QMainWindowTOVIK.h"

#include "GradientEditor.h"
#include "HeadSurfaceBuilder.h"
#include "QWidgetOpenGL2D.h"
#include "QWidgetOpenGL3D.h"
#include "QWidgetOpenGLRegistration2D.h"
#include "QWidgetOpenGLRegistration3D.h"
#include "tovikAcquisition.h"
#include "tovikControl.h"
#include "tovikImageFileName.h"
#include "tovikPlaneTools.h"
#include "tovikSliceAnimation.h"
#include "tovikSliceClipCoupling.h"
#include "tovikSliceSteps.h"
#include "tovikTissueStatistics.h"
#include "tovikTransferCurves.h"
#include "tovikWindowLevel.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>

namespace {

// Statistics of every switch-on of the cortical enhancement in this run,
// newest last; opened (and emptied) by the program's entry through
// openTissueLog, so that a library user that never calls it writes nothing.
std::ofstream& ftStream()
{
    // Built on the first call and not open until openTissueLog opens it. Code that writes here has
    // to test is_open() first, as the cortex switch-on does; that test is what keeps a run without
    // a log silent.
    static std::ofstream stream;
    return stream;
}

// Both sheets are set on a view's parent by markViewFrame. The border width has to stay equal in
// the two, 2px here, or a change of focus would resize the views.
const char* const kFocusedStyle = "QWidget { border: 2px solid QLinearGradient( x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 "
                                  "#ffa02f, stop: 1 #d7801a);}";
// The other views keep a border of the same width, but clear, so that taking
// the focus changes no view's size (a resize rebuilds a 3D view's frame
// buffers and moves its image by the border's width).
const char* const kPlainStyle = "QWidget { border: 2px solid transparent;}";

// Draws at once, before returning, unlike scheduleRepaint. Saving an image depends on this: the
// grab that follows must find the frame just drawn. Null is accepted, so the result of a view
// lookup can be passed in unchecked.
void repaintView(QGLWidget* view)
{
    if (view == nullptr)
        return;
    view->makeCurrent();
    view->updateGL();
}

// The view's next frame, drawn when the event loop comes round: however many
// changes ask for it within one turn, the view draws once.
void scheduleRepaint(QWidget* view)
{
    // Null is the normal case here: callers pass both the study view and the registration view of
    // the current tab, and at most one of them exists.
    if (view != nullptr)
        view->update();
}

// Looks up a pointer by tab index and gives null outside the list. An index of -1, or a tab whose
// view has not been appended yet, is therefore answered with null instead of a read past the end.
template <typename List> typename List::value_type viewAt(const List& list, int k)
{
    return (k >= 0 && k < list.size()) ? list[k] : nullptr;
}

} // namespace

// Can be called again with another path: the old file is closed first, and the new one is emptied
// on opening. After a failure the stream is not open, so later switch-ons of the enhancement skip
// the log.
bool QMainWindowTOVIK::openTissueLog(const std::string& path)
{
    ftStream().close();
    // Closing a stream that was not open sets its fail bit. Clearing it here makes the test below
    // speak of this open only.
    ftStream().clear();
    ftStream().open(path, std::ios::out | std::ios::trunc);
    if (!ftStream())
        std::cerr << "QMainWindowTOVIK::openTissueLog -> Can't open " << path << std::endl;
    return bool(ftStream());
}

// ---------------------------------------------------------------- views of the current tab

QWidgetOpenGL2D* QMainWindowTOVIK::currentStudyView2D(int plane) const
{
    // The study lookups give null on a registration tab and the registration lookups give null on
    // a study tab. Callers can therefore ask both in turn without testing the kind of tab, and at
    // most one answers.
    if (isCurrentTabRegistration())
        return nullptr;
    const int k = getCurrentTabIndex();
    // Planes are numbered 0 axial, 1 sagittal, 2 coronal throughout this class; the same view as a
    // focus number is the plane plus one, because 0 is the 3D view there.
    switch (plane) {
    case 0:
        return viewAt(m_viewsAxial, k);
    case 1:
        return viewAt(m_viewsSagittal, k);
    case 2:
        return viewAt(m_viewsCoronal, k);
    default:
        return nullptr;
    }
}

// The counterpart of currentStudyView2D for registration tabs, with the same plane numbers and the
// same null for an unknown plane.
QWidgetOpenGLRegistration2D* QMainWindowTOVIK::currentRegistrationView2D(int plane) const
{
    if (!isCurrentTabRegistration())
        return nullptr;
    const int k = getCurrentTabIndex();
    switch (plane) {
    case 0:
        return viewAt(m_viewsRegistrationAxial, k);
    case 1:
        return viewAt(m_viewsRegistrationSagittal, k);
    case 2:
        return viewAt(m_viewsRegistrationCoronal, k);
    default:
        return nullptr;
    }
}

QWidgetOpenGLRegistration3D* QMainWindowTOVIK::currentRegistrationView3D() const
{
    return isCurrentTabRegistration() ? viewAt(m_viewsRegistration3D, getCurrentTabIndex()) : nullptr;
}

// Only asks for a frame; nothing is drawn before control is back in the event loop. Use
// repaintCurrentView3D when the picture is needed immediately.
void QMainWindowTOVIK::updateWindow3DInCurrentTab()
{
    scheduleRepaint(currentStudyView3D());
    scheduleRepaint(currentRegistrationView3D());
}

void QMainWindowTOVIK::updateWindows2DInCurrentTab()
{
    for (int plane = 0; plane < 3; ++plane) {
        scheduleRepaint(currentStudyView2D(plane));
        scheduleRepaint(currentRegistrationView2D(plane));
    }
}

void QMainWindowTOVIK::updateWindowsInCurrentTab()
{
    updateWindow3DInCurrentTab();
    updateWindows2DInCurrentTab();
}

void QMainWindowTOVIK::updateCursorScreen()
{
    updateWindowsInCurrentTab();
}

// ---------------------------------------------------------------- slices

QSlider* QMainWindowTOVIK::sliceSlider(int plane) const
{
    // The order of this array defines the plane numbers for the sliders, and must agree with the
    // spin boxes in moveSlice and with the view lookups. A plane outside 0 to 2 gives null, which
    // the animation buttons rely on when the focus has no plane.
    QSlider* sliders[] = {ui->m_sliderAxialSlice, ui->m_sliderSagitalSlice, ui->m_sliderCoronalSlice};
    return (plane >= 0 && plane < 3) ? sliders[plane] : nullptr;
}

// The valueChanged slots of the three slice sliders end here, so a drag, a button, the cursor and
// a coupled clip face all take the same path. The plane must be 0 to 2, since the arrays below are
// indexed with it directly.
void QMainWindowTOVIK::moveSlice(int plane, int s)
{
    if (slicesCoupledToClipping()) {
        // Which face follows a plane, and whether it counts from the other end, depends on the
        // voxel order, so the pairing is asked for on each move and not stored.
        const tovikClipMove move = clipMoveForSlice(plane, int(tovikControl::voxelOrder));
        QSlider* clip = clipSlider(move.bound);
        // This fires moveClipBound, which sets the slice slider in its turn. The chain ends there:
        // the slice slider already holds that value, and a Qt slider emits nothing when its value
        // does not change.
        clip->setValue(coupledValue(move.mirrored, s, clip->maximum()));
    }
    if (tovikControl::registrationDone && countRegistrationTabs() == 0) {
        // The registration's tab is not built yet.
        updateWindowsInCurrentTab();
        return;
    }
    // On a locked tab the number is still stored and shown below, but neither the shared cursor
    // nor the views' slices are touched, because the registration determines what those views
    // draw.
    if (!sliceControlsLocked()) {
        moveCursorToSlice(plane, s);
        if (QWidgetOpenGL2D* view = currentStudyView2D(plane))
            view->setSlices(s);
        if (QWidgetOpenGLRegistration2D* view = currentRegistrationView2D(plane))
            view->setSlices(s);
    }
    // The slice is remembered by tab, apart from the view. The index is tested because the tab
    // widget gives -1 when it has no tab, and the list may be shorter than the row of tabs.
    const int tab = ui->m_tabWidget_reg->currentIndex();
    if (tab >= 0 && tab < m_tabSliceStates.size()) {
        TabSliceState& state = m_tabSliceStates[tab];
        (plane == 0 ? state.axialSlice : plane == 1 ? state.sagittalSlice : state.coronalSlice) = s;
    }
    QSpinBox* spins[] = {ui->m_spinBoxAxialSlice, ui->m_spinBoxSagitalSlice, ui->m_spinBoxCoronalSlice};
    spins[plane]->setValue(s);
    // Slices step in runs (the animation, a slider or wheel drag): the 3D
    // view follows at its moving size.
    updateWindows2DInCurrentTab();
    if (QWidgetOpenGL3D* view = currentStudyView3D())
        view->updateWhileMoving();
    scheduleRepaint(currentRegistrationView3D());
}

// Three things must hold together: a registration exists, the current tab is a study tab, and its
// study is the reference one. The other study's tab and the registration's own tab stay free to
// step.
bool QMainWindowTOVIK::sliceControlsLocked() const
{
    return tovikControl::registrationDone && !isCurrentTabRegistration()
        && getCurrentStudyId() == tovikControl::referenceAcquisitionId;
}

// Does nothing while the cursor is hidden or the tab has no volume, so moving a slider then leaves
// the shared cursor where it was.
void QMainWindowTOVIK::moveCursorToSlice(int plane, int slice)
{
    const tovikAcquisition* volume = currentTabVolume();
    if (!tovikControl::cursorVisible || volume == nullptr)
        return;
    const tovikSliceSteps::View view = tovikSliceSteps::volumeView(*volume, plane);
    // The comparison keeps a cursor that already lies in the slice exactly where it is. After a
    // press in a view, the sliders follow the cursor and call back here; without the test that
    // echo could shift the point just picked.
    if (tovikSliceSteps::sharedCursorSlice(view) != slice)
        tovikSliceSteps::moveSharedCursorToSlice(view, slice);
}

void QMainWindowTOVIK::placeCursorOnSliders(bool on)
{
    // Switching off needs no placing, and on a locked tab the sliders do not describe the slices
    // drawn, so they must not place the cursor.
    if (!on || sliceControlsLocked())
        return;
    // Before the views draw with the cursor: they take their slices from it.
    tovikControl::cursorVisible = true;
    // The flag has to be set before this loop as well, since moveCursorToSlice returns early while
    // the cursor is hidden. Each pass takes one plane's slider, and the three together fix the
    // point.
    for (int plane = 0; plane < 3; ++plane)
        moveCursorToSlice(plane, sliceSlider(plane)->value());
}

// Slots named on_widget_signal are connected by Qt through their names when the form is set up.
// Renaming the widget or the slot breaks the connection without any compile error.
void QMainWindowTOVIK::on_m_sliderAxialSlice_valueChanged(int value)
{
    moveSlice(0, value);
}
void QMainWindowTOVIK::on_m_sliderSagitalSlice_valueChanged(int value)
{
    moveSlice(1, value);
}
void QMainWindowTOVIK::on_m_sliderCoronalSlice_valueChanged(int value)
{
    moveSlice(2, value);
}

// A slider marks its view for the animation buttons, but the view does not
// lead the cursor: only a press in the view places it from the pointer.
void QMainWindowTOVIK::on_m_sliderAxialSlice_sliderPressed()
{
    lastFocusWidget(1);
    // Must come after lastFocusWidget, which has just stored 1 as the focused 2D view. In the
    // other order the -1 would be overwritten and the view would lead the cursor.
    tovikControl::focusedView2DIndex = -1;
}
void QMainWindowTOVIK::on_m_sliderSagitalSlice_sliderPressed()
{
    lastFocusWidget(2);
    tovikControl::focusedView2DIndex = -1;
}
void QMainWindowTOVIK::on_m_sliderCoronalSlice_sliderPressed()
{
    lastFocusWidget(3);
    tovikControl::focusedView2DIndex = -1;
}

void QMainWindowTOVIK::on_m_pushButtonResetSlices_clicked()
{
    for (QSlider* slider : {ui->m_sliderAxialSlice, ui->m_sliderCoronalSlice, ui->m_sliderSagitalSlice}) {
        // Integer division: a maximum of 181 gives slice 90. The value set on the next line goes
        // through moveSlice like a drag, so coupled clip faces, the cursor and the stored tab
        // state follow.
        slider->setSliderPosition(slider->maximum() / 2);
        slider->setValue(slider->maximum() / 2);
    }
}

// Brings the sliders in line with what the 2D views show. It is connected to the 3D view's
// updateCursor signal, so a pick on the surface ends here.
void QMainWindowTOVIK::updateValueSliderfromCursor2D()
{
    // The views that follow the cursor show the slices that hold it; the
    // last frame's slices may be older than the cursor (a press places it
    // before the next frame).
    const tovikAcquisition* volume = currentTabVolume();
    // Without a visible cursor, without a volume or on a locked tab, the slices recorded in
    // tovikControl::sliceIndices are taken instead of slices computed from the cursor.
    const bool fromCursor = tovikControl::cursorVisible && volume != nullptr && !sliceControlsLocked();
    for (int plane = 0; plane < 3; ++plane) {
        const int slice = fromCursor ? tovikSliceSteps::sharedCursorSlice(tovikSliceSteps::volumeView(*volume, plane))
                                     : int(tovikControl::sliceIndices[plane]);
        // Each change runs moveSlice, which leaves the cursor alone because it already lies in
        // that slice. The cursor read for the next plane is therefore still the original one.
        sliceSlider(plane)->setValue(slice);
    }
}

// Moves a plane's slider by delta, negative for backwards. The slider clamps to its range: at
// maximum 181, a step of +1 from 181 stays at 181 and emits nothing, so no view is moved.
void QMainWindowTOVIK::stepSlice(int plane, int delta)
{
    QSlider* sliders[] = {ui->m_sliderAxialSlice, ui->m_sliderSagitalSlice, ui->m_sliderCoronalSlice};
    if (plane < 0 || plane > 2)
        return;
    sliders[plane]->setValue(sliders[plane]->value() + delta);
}

// Empty on purpose of the flow: the change of order is carried out in updateVoxelOrder, which
// takes the button group's id.
void QMainWindowTOVIK::on_m_radioButtonRadiological_clicked() { }
void QMainWindowTOVIK::on_m_radioButtonNeurological_clicked() { }

void QMainWindowTOVIK::updateVoxelOrder(int id)
{
    // Read on entry because the test further down compares against the order that held before the
    // views were told of the new one.
    const int before = int(tovikControl::voxelOrder);
    // For -2 this gives 2 - 2 = 0, radiological, and for -3 it gives 3 - 2 = 1, neurological. Any
    // other id falls outside 0 and 1, and the sagittal slider is then left as it is.
    const int order = std::abs(id) - 2; // the group's ids: -2 radiological, -3 neurological
    resetClippingSpinBoxes();
    for (int plane = 0; plane < 3; ++plane) {
        if (QWidgetOpenGL2D* view = currentStudyView2D(plane))
            view->setVoxelOrder(id);
        if (QWidgetOpenGLRegistration2D* view = currentRegistrationView2D(plane))
            view->setVoxelOrder(id);
    }
    // Sagittal slices are counted from the side the order puts on the
    // left: the plane shown stays, under its number counted from there.
    if ((order == 0 || order == 1) && order != before && !sliceControlsLocked()) {
        QSlider* sagittal = ui->m_sliderSagitalSlice;
        // Counts the same plane from the opposite side, in slices numbered from 1. With a maximum
        // of 181, slice 50 becomes 181 + 1 - 50 = 132, slice 1 becomes 181, and doing it twice
        // gives the first number back. That is why choosing the order already in force must not
        // reach this line.
        const int slice = sagittal->maximum() + 1 - sagittal->value();
        sagittal->setValue(slice);
        // The first arg call fills %1 and %2 together, and the second fills %3; texts and number
        // have to keep that order.
        setStatus(tr("%1 order: the sagittal slices are counted from the patient's %2; the slice shown is now "
                     "number %3")
                      .arg(order == 1 ? tr("Neurological") : tr("Radiological"), order == 1 ? tr("left") : tr("right"))
                      .arg(slice));
    }
    // Runs for every id, also when the slider did not move, since the views were given the order
    // above.
    updateWindowsInCurrentTab();
}

// ---------------------------------------------------------------- animation

bool QMainWindowTOVIK::refuseLockedSliceStep()
{
    // True means the step was refused and the user told, so the caller must return at once; false
    // means nothing was done and the step can go on.
    if (!sliceControlsLocked())
        return false;
    // The views of this tab draw the slices the registration gives them:
    // stepping the slider would move nothing but its number.
    m_timerAnimation->stop();
    // The timer is stopped first because an animation started on another tab may still be running
    // when the user comes to this one.
    setStatus(tr("The slices of this study follow the other study's while the registration exists: step them on "
                 "the other study's tab or on the \"Reg\" tab"));
    return true;
}

void QMainWindowTOVIK::on_m_pushButtonPlay_clicked()
{
    if (refuseLockedSliceStep())
        return;
    // A period of 100 ms, about ten ticks a second. Pressing Play again just restarts the current
    // interval.
    m_timerAnimation->start(100);
}
void QMainWindowTOVIK::on_m_pushButtonPause_clicked()
{
    m_timerAnimation->stop();
}

void QMainWindowTOVIK::on_m_pushButtonNext_clicked()
{
    if (refuseLockedSliceStep())
        return;
    // The focused view chooses the plane to step. When animatedPlane gives a number outside 0 to 2
    // the slider is null and the press does nothing. What happens at the last slice is decided by
    // nextSliceValue, which gets both ends of the range.
    if (QSlider* slider = sliceSlider(animatedPlane(m_focusedView)))
        slider->setValue(nextSliceValue(slider->value(), slider->minimum(), slider->maximum()));
}

void QMainWindowTOVIK::on_m_pushButtonBack_clicked()
{
    if (refuseLockedSliceStep())
        return;
    // The mirror of the Next button: previousSliceValue gets the same range and decides what comes
    // before the first slice.
    if (QSlider* slider = sliceSlider(animatedPlane(m_focusedView)))
        slider->setValue(previousSliceValue(slider->value(), slider->minimum(), slider->maximum()));
}

void QMainWindowTOVIK::on_m_pushButtonFirst_clicked()
{
    if (refuseLockedSliceStep())
        return;
    // Takes the slider's own minimum and not a fixed number, so the button stays right if the
    // range changes with the study.
    if (QSlider* slider = sliceSlider(animatedPlane(m_focusedView)))
        slider->setValue(slider->minimum());
}

void QMainWindowTOVIK::on_m_pushButtonLast_clicked()
{
    if (refuseLockedSliceStep())
        return;
    if (QSlider* slider = sliceSlider(animatedPlane(m_focusedView)))
        slider->setValue(slider->maximum());
}

// ---------------------------------------------------------------- clipping

QSlider* QMainWindowTOVIK::clipSlider(tovikClipBound bound) const
{
    // The array follows the enumeration tovikClipBound, whose value is the index: XLeft, XRight,
    // YBottom, YTop, ZBack, ZFront. Reordering one without the other would send faces to the wrong
    // sliders. The bound is not checked, so it must be a real enumerator.
    QSlider* sliders[] = {ui->m_sliderClipXLeft, ui->m_sliderClipXRight, ui->m_sliderClipYBottom,
                          ui->m_sliderClipYTop,  ui->m_sliderClipZBack,  ui->m_sliderClipZFront};
    return sliders[int(bound)];
}

QSpinBox* QMainWindowTOVIK::clipSpinBox(tovikClipBound bound) const
{
    // Same order as in clipSlider, for the same reason: the two arrays are read with the same
    // index.
    QSpinBox* spins[] = {ui->m_spinBoxXLeftClipping, ui->m_spinBoxXRightClipping, ui->m_spinBoxYBottomClipping,
                         ui->m_spinBoxYTopClipping,  ui->m_spinBoxZBackClipping,  ui->m_spinBoxZFrontClipping};
    return spins[int(bound)];
}

// The path of each clip slider change: carry the coupled slice along, remember the value for the
// tab, settle the opposite face and the 3D view, then show the number in the spin box.
void QMainWindowTOVIK::moveClipBound(tovikClipBound bound, int v)
{
    if (slicesCoupledToClipping()) {
        const tovikSliceMove move = sliceMoveForClip(bound, int(tovikControl::voxelOrder));
        // Not each face drives a slice. Where apply is false the face moves alone, even with the
        // coupling on.
        if (move.apply) {
            QSlider* slice = sliceSlider(move.plane);
            // The slice slider answers through moveSlice, which sets this clip slider to the value
            // it already has, so no further signal is sent and the two do not chase each other.
            slice->setValue(coupledValue(move.mirrored, v, slice->maximum()));
        }
    }
    const int tab = ui->m_tabWidget_reg->currentIndex();
    // Saved before the opposite face is settled. If that face has to move, its own signal brings
    // it through here again and stores its value too.
    if (tab >= 0 && tab < m_tabClipStates.size()) {
        TabClipState& c = m_tabClipStates[tab];
        int* fields[] = {&c.clipXLeft, &c.clipXRight, &c.clipYBottom, &c.clipYTop, &c.clipZBack, &c.clipZFront};
        *fields[int(bound)] = v;
    }
    processClipBound(bound);
    // The spin box's signal sets the slider to the value it already holds, so the round trip stops
    // after one step.
    clipSpinBox(bound)->setValue(v);
}

// Keeps the two faces of an axis in a valid relation and then hands all six to the 3D view. It
// reads the sliders, so they must already hold the new value when it is called.
void QMainWindowTOVIK::processClipBound(tovikClipBound bound)
{
    // Bounds pair up as (lower, upper) in the enumeration's order.
    const int lowerIndex = int(bound) & ~1;
    // Clearing the lowest bit gives the lower face of the pair from either member: YTop is 3, 3 &
    // ~1 is 2, so lower is YBottom and upper is index 3, YTop itself. Starting from YBottom gives
    // the same two.
    const int lower = clipSlider(tovikClipBound(lowerIndex))->value();
    const int upper = clipSlider(tovikClipBound(lowerIndex + 1))->value();
    tovikClipBound partner;
    int value = 0;
    if (clipPartnerToMove(bound, lower, upper, partner, value)) {
        // This fires the partner's own moveClipBound, which stores its value, updates its spin box
        // and sends the clipping to the view once. The code below then sends it again with both
        // faces in place.
        clipSlider(partner)->setValue(value);
        // The user moved one face; the other moving too is said.
        if (!m_settingUpControls) {
            const tovikClipFace moved = clipFace(bound), carried = clipFace(partner);
            // The first arg call fills %1 and %2, the next fills both places of %3 with the shared
            // value, and the last fills %4 and %5. Changing the order of the calls would mix up
            // the faces in the message.
            setStatus(tr("Clipping: the %1 face (%2) moved to %3, past the %4 face (%5), which moved with it to %3")
                          .arg(moved.side, moved.label)
                          .arg(value)
                          .arg(carried.side, carried.label));
        }
    }

    float f[6];
    // All six sliders are read afresh, after a possible move of the partner, so the view never
    // gets the partner's value from before that move.
    for (int b = 0; b < 6; ++b) {
        const QSlider* slider = clipSlider(tovikClipBound(b));
        // The view takes fractions of each slider's maximum, which makes the values independent of
        // the number of voxels along the axis.
        f[b] = clipFraction(slider->value(), slider->maximum());
    }
    // The z pair goes front first.
    updateClipping3D(f[0], f[1], f[2], f[3], f[5], f[4]);
}

// A slider also emits this for changes made by the program, so loading a tab's state or resetting
// the box runs the same coupling and storing as a drag by the user.
void QMainWindowTOVIK::on_m_sliderClipXLeft_valueChanged(int value)
{
    moveClipBound(tovikClipBound::XLeft, value);
}
void QMainWindowTOVIK::on_m_sliderClipXRight_valueChanged(int value)
{
    moveClipBound(tovikClipBound::XRight, value);
}
void QMainWindowTOVIK::on_m_sliderClipYBottom_valueChanged(int value)
{
    moveClipBound(tovikClipBound::YBottom, value);
}
void QMainWindowTOVIK::on_m_sliderClipYTop_valueChanged(int value)
{
    moveClipBound(tovikClipBound::YTop, value);
}
void QMainWindowTOVIK::on_m_sliderClipZBack_valueChanged(int value)
{
    moveClipBound(tovikClipBound::ZBack, value);
}
void QMainWindowTOVIK::on_m_sliderClipZFront_valueChanged(int value)
{
    moveClipBound(tovikClipBound::ZFront, value);
}

// These six apply a face from its slider's current value. Unlike moveClipBound, they do not move a
// coupled slice, store the face for the tab or write its spin box.
void QMainWindowTOVIK::processClippingSliderXLeft()
{
    processClipBound(tovikClipBound::XLeft);
}
void QMainWindowTOVIK::processClippingSliderXRight()
{
    processClipBound(tovikClipBound::XRight);
}
void QMainWindowTOVIK::processClippingSliderYBottom()
{
    processClipBound(tovikClipBound::YBottom);
}
void QMainWindowTOVIK::processClippingSliderYTop()
{
    processClipBound(tovikClipBound::YTop);
}
void QMainWindowTOVIK::processClippingSliderZBack()
{
    processClipBound(tovikClipBound::ZBack);
}
void QMainWindowTOVIK::processClippingSliderZFront()
{
    processClipBound(tovikClipBound::ZFront);
}

// The spin box does no clipping of its own: it moves the slider, and the slider's slot does the
// work. Both widgets signal only on a change, so once they agree the exchange ends.
void QMainWindowTOVIK::on_m_spinBoxXLeftClipping_valueChanged(int value)
{
    ui->m_sliderClipXLeft->setValue(value);
}
void QMainWindowTOVIK::on_m_spinBoxXRightClipping_valueChanged(int value)
{
    ui->m_sliderClipXRight->setValue(value);
}
void QMainWindowTOVIK::on_m_spinBoxYBottomClipping_valueChanged(int value)
{
    ui->m_sliderClipYBottom->setValue(value);
}
void QMainWindowTOVIK::on_m_spinBoxYTopClipping_valueChanged(int value)
{
    ui->m_sliderClipYTop->setValue(value);
}
void QMainWindowTOVIK::on_m_spinBoxZBackClipping_valueChanged(int value)
{
    ui->m_sliderClipZBack->setValue(value);
}
void QMainWindowTOVIK::on_m_spinBoxZFrontClipping_valueChanged(int value)
{
    ui->m_sliderClipZFront->setValue(value);
}

// The values go on to the views by position. processClipBound passes the front slider's fraction
// in the place named fZBack and the back slider's in the place named fZFront, so the names do not
// tell which slider a z value came from.
void QMainWindowTOVIK::updateClipping3D(float fXLeft, float fXRight, float fYBottom, float fYTop, float fZBack,
                                        float fZFront)
{
    setCurrentView3DClipping(fXLeft, fXRight, fYBottom, fYTop, fZBack, fZFront);
}

// Opens the box fully by way of the spin boxes, whose signals move the sliders and so the views.
// With the coupling on, faces that drive a slice would take it to the end of its range; a caller
// that wants the slices to stay must suspend the coupling first.
void QMainWindowTOVIK::resetClippingSpinBoxes()
{
    ui->m_spinBoxXLeftClipping->setValue(ui->m_spinBoxXLeftClipping->minimum());
    ui->m_spinBoxXRightClipping->setValue(ui->m_spinBoxXRightClipping->maximum());
    ui->m_spinBoxYBottomClipping->setValue(ui->m_spinBoxYBottomClipping->minimum());
    ui->m_spinBoxYTopClipping->setValue(ui->m_spinBoxYTopClipping->maximum());
    ui->m_spinBoxZBackClipping->setValue(ui->m_spinBoxZBackClipping->minimum());
    ui->m_spinBoxZFrontClipping->setValue(ui->m_spinBoxZFrontClipping->maximum());
}

// Compares each slider with its own open end, the minimum for lower faces and the maximum for
// upper ones. One face away from its end is enough to count as clipping.
bool QMainWindowTOVIK::isClippingActive() const
{
    return ui->m_sliderClipXLeft->value() != ui->m_sliderClipXLeft->minimum()
        || ui->m_sliderClipXRight->value() != ui->m_sliderClipXRight->maximum()
        || ui->m_sliderClipYBottom->value() != ui->m_sliderClipYBottom->minimum()
        || ui->m_sliderClipYTop->value() != ui->m_sliderClipYTop->maximum()
        || ui->m_sliderClipZBack->value() != ui->m_sliderClipZBack->minimum()
        || ui->m_sliderClipZFront->value() != ui->m_sliderClipZFront->maximum();
}

// Runs on a click only. Code that ticks or unticks the box with setChecked does not come here and
// has to set tovikControl::synchronizeWithClipping itself, as idGroupMouseTools2D does.
void QMainWindowTOVIK::on_m_checkBoxSynchronizeWithClipping_clicked()
{
    const bool on = ui->m_checkBoxSynchronizeWithClipping->isChecked();
    tovikControl::synchronizeWithClipping = on;
    const int tab = ui->m_tabWidget_reg->currentIndex();
    // Remembered for the tab in the same record as its slices.
    if (tab >= 0 && tab < m_tabSliceStates.size())
        m_tabSliceStates[tab].synchronize = on;
    // The slices stay where the user looks; the box starts full, without
    // its bounds dragging the slices to its faces.
    m_couplingSuspended = true;
    resetClippingSpinBoxes();
    m_couplingSuspended = false;
    // Switching off stops here, with the box fully open and the slices where they were.
    if (!on)
        return;
    // Then each coupled face moves onto its slice (moving back, the coupling
    // finds the slice already there).
    for (int plane = 0; plane < 3; ++plane) {
        // The voxel order chooses the face for each plane, so of the six faces at most three are
        // moved here and the others stay open.
        const tovikClipMove move = clipMoveForSlice(plane, int(tovikControl::voxelOrder));
        QSlider* clip = clipSlider(move.bound);
        clip->setValue(coupledValue(move.mirrored, sliceSlider(plane)->value(), clip->maximum()));
    }
}

// Asked from both directions, by moveSlice and by moveClipBound, so raising m_couplingSuspended
// stops slices moving faces as well as faces moving slices. Whoever raises it must lower it again.
bool QMainWindowTOVIK::slicesCoupledToClipping() const
{
    return ui->m_checkBoxSynchronizeWithClipping->isChecked() && !m_couplingSuspended;
}

// ---------------------------------------------------------------- view tools

void QMainWindowTOVIK::on_m_checkBoxEnableThreshold_stateChanged(int state)
{
    // Qt passes 0 for unticked and 2 for ticked; anything but 0 counts as on.
    const bool on = state != 0;
    const int tab = ui->m_tabWidget_reg->currentIndex();
    if (tab >= 0 && tab < m_tabThresholdStates.size())
        m_tabThresholdStates[tab].thresholdEnabled = on;
    setCurrentView3DThresholdEnabled(on);
    ui->m_horizontalSliderThreshold->setEnabled(on);
    ui->m_spinBoxThreshold->setEnabled(on);
    // Setting the slider to 0 runs its slot even though it is disabled, so the global threshold,
    // the tab's stored level, the view and the spin box all return to 0. Switching on again starts
    // from there.
    if (!on)
        ui->m_horizontalSliderThreshold->setValue(0);
}

void QMainWindowTOVIK::on_m_horizontalSliderThreshold_valueChanged(int value)
{
    // The global is more than display: the tissue estimate behind the cortical enhancement is
    // given this value as its threshold.
    tovikControl::noiseThreshold = value;
    const int tab = ui->m_tabWidget_reg->currentIndex();
    if (tab >= 0 && tab < m_tabThresholdStates.size())
        m_tabThresholdStates[tab].threshold = value;
    // On a registration tab the level is kept but has no view to go to, because
    // setCurrentView3DThreshold reaches study views only.
    if (isCurrentTabRegistration())
        return;
    setCurrentView3DThreshold(value);
    ui->m_spinBoxThreshold->setValue(value);
}

void QMainWindowTOVIK::on_m_spinBoxThreshold_valueChanged(int value)
{
    // Slider and spin box set each other, and the exchange ends when both hold the same value. On
    // a registration tab the spin box is left without effect.
    if (!isCurrentTabRegistration())
        ui->m_horizontalSliderThreshold->setValue(value);
}

// Gives null on a registration tab or when the tab has no editor yet, so callers must test the
// result before they draw a curve.
GradientEditor* QMainWindowTOVIK::currentStudyEditor() const
{
    const int k = getCurrentTabIndex();
    if (isCurrentTabRegistration() || k < 0 || k >= int(m_gradientEditors.size()))
        return nullptr;
    return m_gradientEditors[std::size_t(k)];
}

// Both arguments are steps to add to the present state, not a new width and level. The mode
// decides which state the step changes and which curve is then rebuilt.
void QMainWindowTOVIK::update_window_width(float ww, float wl)
{
    // A step of the drag's pixels, in the current tab's study's range.
    stepWindowLevel(m_ftWindow.windowLevel, tovikControl::cortexMode, ww, wl);
    // In cortex mode the overlay keeps showing the tissue statistics.
    if (tovikControl::cortexMode) {
        // Only the band is redrawn. Going on to the ramp would replace the band and overwrite the
        // numbers shown with it.
        applyCortexTransferFunction();
        return;
    }
    applyWindowTransferFunction();
}

void QMainWindowTOVIK::showWindowInValues(const tovikAcquisition* volume)
{
    // Callers pass the current tab's volume straight in, which may be null; the numbers shown then
    // stay as they were.
    if (volume == nullptr)
        return;
    const tovikWindowInValues shown
        = windowInValues(m_ftWindow.windowLevel, volume->getValueSlope(), volume->getValueOffset());
    // While the ramp is drawn, displayStd carries the window's level and displayMean its width,
    // whatever the two names suggest. The values are converted with the study's slope and offset,
    // so they read in its own units and not in samples.
    tovikControl::displayStd = float(shown.level);
    tovikControl::displayMean = float(shown.width);
}

void QMainWindowTOVIK::applyCurveToEditor(GradientEditor* editor)
{
    // The tables the editor emits meanwhile are the curve's, not the user's.
    const bool applying = m_applyingCurve;
    // The former value is put back afterwards instead of false, so that a call made while the flag
    // is already up does not lower it for the outer caller.
    m_applyingCurve = true;
    m_ftWindow.applyToEditor(editor);
    m_applyingCurve = applying;
}

void QMainWindowTOVIK::applyWindowTransferFunction()
{
    // The ramp is built through the equalisation of the study it is drawn
    // for.
    const tovikAcquisition* volume = isCurrentTabRegistration() ? nullptr : currentTabVolume();
    GradientEditor* editor = currentStudyEditor();
    // The tests run from left to right, so the curve is built only when there is a volume to take
    // the table from and an editor to draw it. If any of them fails, the ramp flag and the numbers
    // shown stay unchanged and only the repaint below happens.
    if (volume != nullptr && editor != nullptr
        && m_ftWindow.buildWindowLevelCurve(volume->equalizationTable, volume->equalizationTableSize)) {
        // Comes before the flag and the numbers, so these never announce a ramp that has not been
        // given to the editor.
        applyCurveToEditor(editor);
        // From now on the study's views draw the ramp the overlay describes.
        tovikControl::windowRampDrawn = true;
        showWindowInValues(currentTabVolume());
    }
    updateWindowsInCurrentTab();
}

void QMainWindowTOVIK::applyCortexTransferFunction()
{
    // The band reads the table of the study it is drawn for, not the one of
    // the study loaded last, and stays inside that table.
    const tovikAcquisition* volume = isCurrentTabRegistration() ? nullptr : currentTabVolume();
    // The empty table has to be refused here: the size minus one below would otherwise wrap round
    // to a huge limit if the size is unsigned.
    if (volume == nullptr || volume->equalizationTable == nullptr || volume->equalizationTableSize == 0)
        return;
    // The largest valid index of the table: 4096 entries give 4095. It is set before the curve is
    // built because the build reads the window state.
    m_ftWindow.windowLevel.maxValue = double(volume->equalizationTableSize - 1);
    m_ftWindow.buildCortexCurve(volume->equalizationTable);
    // Without an editor the curve is still built but drawn nowhere. This method asks for no
    // repaint itself; the switch-on does that after calling it.
    if (GradientEditor* editor = currentStudyEditor())
        applyCurveToEditor(editor);
}

// Responds to each change of the tick, by the user or by the program, which is why the code that
// unticks the box blocks its signals. Unticking ends the mode; ticking estimates the tissue
// statistics, and the mode starts only if they are available.
void QMainWindowTOVIK::on_m_checkBox_cortex_toggled(bool checked)
{
    if (!checked) {
        endCortexMode();
        return;
    }
    // A refused switch-on leaves the box unticked, with the reason in the
    // window.
    auto refuse = [this](const QString& reason) {
        // Without the blocker, unticking would call this slot again with false and run
        // endCortexMode, which would end an enhancement that may still be on.
        const QSignalBlocker blocker(ui->m_checkBox_cortex);
        ui->m_checkBox_cortex->setChecked(false);
        setStatus(reason);
    };
    if (isCurrentTabRegistration()) {
        refuse(tr("The cortical enhancement works on a study tab, not on a registration"));
        return;
    }
    const tovikAcquisition* volume = currentTabVolume();
    // The table is tested as well as the volume because the band and its divisor are both read
    // from it further down.
    if (volume == nullptr || volume->equalizationTable == nullptr || volume->equalizationTableSize == 0) {
        refuse(tr("No study in this tab for the cortical enhancement"));
        return;
    }
    HeadSurfaceBuilder surfaceBuilder;
    std::set<VertexID> chosenVertices;
    tovikTissueStatistics statistics;
    try {
        // If the estimate throws, the assignment does not happen and statistics keeps its initial
        // state. The failure then goes through the available() test below and not through the
        // catch.
        statistics = estimateBlurring(*volume, tovikControl::noiseThreshold, surfaceBuilder, chosenVertices);
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
    }
    // Reported in the study's own values (a float map's, a rescaled
    // series'); the band below works on samples.
    const tovikTissueStatistics shown
        = tissueStatisticsInValues(statistics, volume->getValueSlope(), volume->getValueOffset());
    // Printed and logged before the test for availability, so a switch-on that is refused for lack
    // of statistics leaves its figures too.
    std::cout << "mean_gm:" << shown.meanGM << "\n"
              << "std_gm:" << shown.stdGM << "\n"
              << "mean_wm:" << shown.meanWM << "\n"
              << "std_wm:" << shown.stdWM << std::endl;
    if (ftStream().is_open()) {
        // Flushed at once, so the lines are in the file even if the program ends abruptly later,
        // and so that a write error shows in the test that follows.
        ftStream() << tissueLogLines(shown) << std::flush;
        if (!ftStream())
            std::cerr << "QMainWindowTOVIK -> Can't write the tissue statistics to ft.txt" << std::endl;
    }
    if (!statistics.available()) {
        // A band from no statistics would hide the whole volume.
        refuse(tr("The tissue statistics are not available for this study"));
        return;
    }
    // Each successful switch-on starts from the same scale and shift, so steps dragged during an
    // earlier enhancement are not carried over.
    m_ftWindow.windowLevel.cortexScale = 0.5f;
    m_ftWindow.windowLevel.cortexShift = 0;
    // The band's divisor: the current study's equalised value at its largest
    // sample.
    m_ftWindow.equalisedMax
        = peakEqualisedIntensity(volume->equalizationTable, volume->equalizationTableSize, volume->getUMax());
    // These four come from statistics and not from shown. The band is compared with samples, while
    // shown has been converted to the study's own values; mixing them would misplace the band in a
    // study with a slope or an offset.
    m_ftWindow.meanGM = float(tissueValueToSample(statistics.meanGM));
    m_ftWindow.stdGM = float(tissueValueToSample(statistics.stdGM));
    m_ftWindow.meanWM = float(tissueValueToSample(statistics.meanWM));
    m_ftWindow.stdWM = float(tissueValueToSample(statistics.stdWM));
    // What the study drew before, given back when the enhancement ends.
    if (!tovikControl::cortexMode) {
        // Saved only when the mode is not already on, and before the band is drawn. Otherwise the
        // band itself would be stored as the curve to go back to.
        m_beforeCortex.editor = currentStudyEditor();
        if (m_beforeCortex.editor != nullptr)
            m_beforeCortex.curves = m_beforeCortex.editor->curves();
        m_beforeCortex.rampDrawn = tovikControl::windowRampDrawn;
    }
    // Needs all the fields set above: scale and shift, the divisor and the four tissue values are
    // what the band is built from.
    applyCortexTransferFunction();
    const float display[4] = {shown.meanGM, shown.stdGM, shown.meanWM, shown.stdWM};
    // The order is fixed: grey matter mean and deviation, then white matter mean and deviation, in
    // the study's own values.
    std::copy(display, display + 4, tovikControl::tissueDisplay);
    // Records which study the four figures belong to, since they are global while the tabs hold
    // different studies.
    tovikControl::tissueDisplayStudy = volume->id;
    // Raised last, after the band and the figures are in place, and before the repaint that shows
    // them.
    tovikControl::cortexMode = true;
    updateWindowsInCurrentTab();
}

// Can be called at any time: with the mode off it does nothing. The tab on screen need not be the
// one the enhancement was started on, so what was saved is given back to the saved editor and not
// to the current one.
void QMainWindowTOVIK::endCortexMode()
{
    if (!tovikControl::cortexMode)
        return;
    tovikControl::cortexMode = false;
    {
        // The blocker lives only in this inner block. It keeps the untick from running the toggled
        // slot again, and signals are back before the curves are restored.
        const QSignalBlocker blocker(ui->m_checkBox_cortex);
        ui->m_checkBox_cortex->setChecked(false);
    }
    GradientEditor* editor = m_beforeCortex.editor;
    // The saved pointer may outlive its editor if the study's tab was closed meanwhile. It is
    // looked up in the list of live editors, by address alone, before anything is read through it.
    const bool known = editor != nullptr
        && std::find(m_gradientEditors.begin(), m_gradientEditors.end(), editor) != m_gradientEditors.end();
    if (known) {
        // The curves drawn before the band, whatever they were (a preset, a
        // loaded file, the window/level ramp).
        const bool applying = m_applyingCurve;
        m_applyingCurve = true;
        // The flag is up around this call for the same reason as in applyCurveToEditor: the tables
        // sent out now are not an edit by the user.
        editor->setCurves(m_beforeCortex.curves);
        m_applyingCurve = applying;
        // The global flag describes the tab on screen. It takes the saved value only if the
        // restored editor belongs to that tab; otherwise the value goes to the stored state of the
        // editor's own tab.
        if (editor == currentStudyEditor()) {
            tovikControl::windowRampDrawn = m_beforeCortex.rampDrawn;
        } else {
            // The position in the editors' list is also the tab's index in m_tabWindowStates. The
            // editor is known to be in the list here, so the search cannot run to the end.
            const int k = int(std::find(m_gradientEditors.begin(), m_gradientEditors.end(), editor)
                              - m_gradientEditors.begin());
            if (k < m_tabWindowStates.size())
                m_tabWindowStates[k].rampDrawn = m_beforeCortex.rampDrawn;
        }
    }
    // Drops the saved editor pointer and curves, so a later call cannot restore them a second
    // time.
    m_beforeCortex = {};
    // The figures shown held tissue statistics or an older window, so they are written again if a
    // ramp is what is now drawn. A null volume is accepted.
    if (tovikControl::windowRampDrawn)
        showWindowInValues(isCurrentTabRegistration() ? nullptr : currentTabVolume());
    updateWindowsInCurrentTab();
}

void QMainWindowTOVIK::on_m_checkBoxCursor_clicked()
{
    const bool c = ui->m_checkBoxCursor->isChecked();
    tovikControl::cursorVisible = c;
    // The cursor and the 2D mouse tools share the left button, so one set is disabled while the
    // other is in use.
    setMouseTools2DEnabled(!c);
    // The left button places the cursor from now on: the 2D tool is let go,
    // but the views keep the zoom and the pan the user gave them (a press
    // picks through them).
    clearMouseTool2D();
    // The two cursor boxes exclude each other: ticking this one drops the surface cursor and
    // disables its box, and unticking makes that box available again.
    if (c)
        tovikControl::cursorOnSurface = false;
    ui->m_checkBox_3DCursorOnSurface->setEnabled(!c);
    updateWindow3DInCurrentTab();
}

void QMainWindowTOVIK::on_m_checkBox_3DCursorOnSurface_clicked()
{
    const bool s = ui->m_checkBox_3DCursorOnSurface->isChecked();
    tovikControl::cursorOnSurface = s;
    // The surface cursor uses the shared cursor as well, so both flags go on and off together
    // here, and the plain cursor's box is disabled so that it cannot change them separately.
    tovikControl::cursorVisible = s;
    ui->m_checkBoxCursor->setEnabled(!s);
    updateWindowsInCurrentTab();
    // The 2D views jump to the shared cursor's slices: said, not silent.
    setStatus(s ? tr("3D Cursor on: the 2D views moved to the slices through the 3D cursor; a right click on the "
                     "3D view's surface moves it")
                : tr("3D Cursor off: the 2D views keep their slices"));
}

void QMainWindowTOVIK::on_m_checkbox_MPRSmoothing_clicked()
{
    tovikControl::stateMPRSmoothing = ui->m_checkbox_MPRSmoothing->isChecked();
    updateWindow3DInCurrentTab();
}

void QMainWindowTOVIK::on_m_pushButton_FT_clicked()
{
    const int tab = ui->m_tabWidget_reg->currentIndex();
    // The menus are held by tab index. A registration tab has no transfer function menu, and -1
    // means there is no tab at all.
    if (tab < 0 || isCurrentTabRegistration() || tab >= int(m_menusTF.size()))
        return;
    QPushButton* button = ui->m_pushButton_FT;
    const QPoint g = button->mapToGlobal(button->pos());
    const int cx = g.x() + button->width() / 2;
    QMenu* menu = m_menusTF[std::size_t(tab)];
    menu->setGeometry(cx - 250, g.y() - 220, 500, 220);
    menu->show();
}

void QMainWindowTOVIK::loadInitialTransferFunction() { }
// The open button works through the open actions.
void QMainWindowTOVIK::on_m_pushButtonOpenFile_clicked() { }
void QMainWindowTOVIK::on_m_pushButtonOpenFile_clicked(bool) { }
void QMainWindowTOVIK::on_m_pushButtonOpenFile_pressed() { }
void QMainWindowTOVIK::on_m_pushButtonOpenFile_released() { }

// Switches the form's view controls together. Two groups do not follow the argument: the 3D
// rotation tool is ticked in either case, and the registration buttons are enabled in either case.
void QMainWindowTOVIK::setViewToolsEnabled(bool enabled)
{
    for (QWidget* w : std::initializer_list<QWidget*>{
             ui->m_pushButtonBack, ui->m_pushButtonFirst, ui->m_pushButtonLast, ui->m_pushButtonNext,
             ui->m_pushButtonPause, ui->m_pushButtonPlay, ui->m_pushButtonPrint, ui->m_pushButtonSavePreferences,
             ui->m_pushButtonSaveImage, ui->m_radioButtonMouseMove2D, ui->m_radioButtonMouseRotation2D,
             ui->m_radioButtonMouseScale2D, ui->m_pushButtonResetMouseTools2D, ui->m_radioButtonMouseMove3D})
        w->setEnabled(enabled);
    ui->m_radioButtonMouseRotation3D->setEnabled(enabled);
    ui->m_radioButtonMouseRotation3D->setChecked(true);
    for (QWidget* w :
         std::initializer_list<QWidget*>{ui->m_radioButtonMouseScale3D, ui->m_pushButtonResetMouseTools3D,
                                         ui->m_sliderClipXLeft,         ui->m_sliderClipXRight,
                                         ui->m_sliderClipYBottom,       ui->m_sliderClipYTop,
                                         ui->m_sliderClipZBack,         ui->m_sliderClipZFront,
                                         ui->m_spinBoxXLeftClipping,    ui->m_spinBoxXRightClipping,
                                         ui->m_spinBoxYBottomClipping,  ui->m_spinBoxYTopClipping,
                                         ui->m_spinBoxZBackClipping,    ui->m_spinBoxZFrontClipping,
                                         ui->m_sliderAxialSlice,        ui->m_sliderSagitalSlice,
                                         ui->m_sliderCoronalSlice,      ui->m_pushButtonResetSlices,
                                         ui->m_spinBoxAxialSlice,       ui->m_spinBoxSagitalSlice,
                                         ui->m_spinBoxCoronalSlice,     ui->m_checkBoxSynchronizeWithClipping,
                                         ui->m_radioButtonRadiological, ui->m_radioButtonNeurological,
                                         ui->m_checkBoxEnableThreshold})
        w->setEnabled(enabled);
    // Always true, also when the view tools are being disabled, so these buttons must cope with
    // being pressed at any time.
    for (QWidget* w : std::initializer_list<QWidget*>{ui->m_pushButtonRegister, ui->m_pushButtonLoadRegister,
                                                      ui->m_pushButtonSaveRegister, ui->m_pushButtonRegisterLandmark1,
                                                      ui->m_pushButtonRegisterLandmark2})
        w->setEnabled(true);
    for (QWidget* w : std::initializer_list<QWidget*>{ui->m_checkBoxCursor, ui->m_radioButtonMouseMovePlane2D,
                                                      ui->m_radioButtonMouseRotationPlane2D})
        w->setEnabled(enabled);
}

// ---------------------------------------------------------------- view images

void QMainWindowTOVIK::on_m_pushButtonSaveImage_clicked()
{
    // A cancelled dialog returns an empty name, which the called method reports in the status line
    // instead of trying to write.
    setSaveImageToFileIntoWidget(
        QFileDialog::getSaveFileName(this, "Save image", QString(), "Image Files (*.png *.jpg *.bmp)"));
}

void QMainWindowTOVIK::setSaveImageToFileIntoWidget(QString fileName)
{
    // The value -1 means that no view has been chosen yet. Tested before the name, so this message
    // comes first when both are missing.
    if (m_focusedView == -1) {
        QMessageBox::information(this, "Alert message", "Select a window to save the image.");
        return;
    }
    if (fileName.isEmpty()) {
        setStatus(tr("The image was not saved: no file name was chosen"));
        return;
    }
    const QString path = imageFileNameWithSuffix(fileName);
    // Each view grabs its last frame: draw it now, so that the image is what
    // the view shows, also before its first paint.
    QString reason = "no view of this tab has the focus";
    // View 0 is the 3D view and 1 to 3 are the planes plus one: a focus of 2 asks for plane 1, the
    // sagittal view. Any other number finds no view, and reason keeps the text it started with.
    if (m_focusedView == 0) {
        repaintCurrentView3D();
        saveCurrentView3DImage(path, reason);
    } else if (QWidgetOpenGL2D* view = currentStudyView2D(m_focusedView - 1)) {
        repaintView(view);
        view->saveImageToFile(path, &reason);
    } else if (QWidgetOpenGLRegistration2D* view = currentRegistrationView2D(m_focusedView - 1)) {
        repaintView(view);
        view->saveImageToFile(path, &reason);
    }
    // An empty reason is the only sign of success. It starts out filled in, so the method that
    // writes the image has to empty it when it succeeds.
    if (!reason.isEmpty()) {
        std::cerr << "QMainWindowTOVIK::setSaveImageToFileIntoWidget -> Can't save the image " << path.toStdString()
                  << ": " << reason.toStdString() << std::endl;
        setStatus("The image was not saved: " + reason);
        return;
    }
    // The names follow the focus numbers, 0 to 3. The clamp below keeps the index inside these
    // four.
    const char* const views[] = {"3D", "axial", "sagittal", "coronal"};
    setStatus(tr("The %1 view's image was saved to %2")
                  .arg(views[std::min(std::max(m_focusedView, 0), 3)],
                       QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())));
}

// ---------------------------------------------------------------- mouse tools

void QMainWindowTOVIK::setMouseTools2DEnabled(bool enabled)
{
    for (QWidget* w : std::initializer_list<QWidget*>{ui->m_radioButtonMouseMove2D, ui->m_radioButtonMouseRotation2D,
                                                      ui->m_radioButtonMouseScale2D, ui->m_pushButtonResetMouseTools2D})
        w->setEnabled(enabled);
}

void QMainWindowTOVIK::setPlaneMouseToolsEnabled(bool enabled)
{
    ui->m_radioButtonMouseMovePlane2D->setEnabled(enabled);
    ui->m_radioButtonMouseRotationPlane2D->setEnabled(enabled);
}

void QMainWindowTOVIK::uncheckMouseTool2D(QAbstractButton* button)
{
    // An exclusive group does not let its checked button be unticked, so exclusivity is lifted for
    // this one call and then restored.
    m_groupMouseTools2D->setExclusive(false);
    button->setChecked(false);
    m_groupMouseTools2D->setExclusive(true);
}

void QMainWindowTOVIK::clearMouseTool2D()
{
    // With no tool checked nothing happens, and the views are not told again. The button is
    // unticked before the slot is called because the slot reads the state of the plane tools'
    // buttons.
    if (QAbstractButton* checked = m_groupMouseTools2D->checkedButton()) {
        uncheckMouseTool2D(checked);
        idGroupMouseTools2D(-1); // the group's slot, as its click signal would
    }
}

void QMainWindowTOVIK::resetPlaneMouseTools()
{
    // Only a plane tool is released; a zoom, pan or rotation tool that is checked stays in use.
    if (ui->m_radioButtonMouseRotationPlane2D->isChecked() || ui->m_radioButtonMouseMovePlane2D->isChecked())
        clearMouseTool2D();
    // These come after clearMouseTool2D, whose slot writes the same three flags from the step it
    // chooses. Clearing them first would let that slot have the last word.
    tovikControl::markPointsMode = false;
    tovikControl::markPoint1Set = false;
    tovikControl::markPoint2Set = false;
    ui->m_checkbox_MPRSmoothing->setEnabled(false);
    tovikControl::stateMPRSmoothing = false;
}

void QMainWindowTOVIK::resetMouseTools2DInCurrentTab()
{
    for (int plane = 0; plane < 3; ++plane) {
        if (QWidgetOpenGL2D* view = currentStudyView2D(plane))
            view->resetTransformationMouseTools();
        if (QWidgetOpenGLRegistration2D* view = currentRegistrationView2D(plane))
            view->resetTransformationMouseTools();
    }
}

void QMainWindowTOVIK::on_m_pushButtonResetMouseTools2D_clicked()
{
    // This button resets the views and releases the tool. Turning the cursor on does only the
    // second, which is why the two steps are separate methods.
    resetMouseTools2DInCurrentTab();
    clearMouseTool2D();
}

void QMainWindowTOVIK::on_m_pushButtonResetMouseTools3D_clicked()
{
    resetCurrentView3DTransformation();
}

void QMainWindowTOVIK::on_m_radioButtonMouseRotationPlane2D_clicked() { }
void QMainWindowTOVIK::on_m_radioButtonMouseMovePlane2D_clicked() { }

// Passes the chosen tool to the tab's 2D views, asks choosePlaneTool what the choice means for the
// plane tools, and carries out the answer on the form and the shared flags. An id of -1 stands for
// no tool.
void QMainWindowTOVIK::idGroupMouseTools2D(int id)
{
    for (int plane = 0; plane < 3; ++plane) {
        if (QWidgetOpenGL2D* view = currentStudyView2D(plane))
            view->setIdButtomMenuMouseTools(id);
        if (QWidgetOpenGLRegistration2D* view = currentRegistrationView2D(plane))
            view->setIdButtomMenuMouseTools(id);
    }

    // The flags are copied in here and written back below, so choosePlaneTool decides from its
    // arguments and this slot remains the place that changes the shared state.
    tovikPlaneToolFlags flags;
    flags.markPointsMode = tovikControl::markPointsMode;
    flags.markPoint1Set = tovikControl::markPoint1Set;
    flags.markPoint2Set = tovikControl::markPoint2Set;
    const tovikPlaneToolStep step = choosePlaneTool(id, ui->m_radioButtonMouseRotationPlane2D->isChecked(),
                                                    ui->m_radioButtonMouseMovePlane2D->isChecked(), flags);
    switch (step.cursorAndSync) {
    case tovikPlaneToolStep::Boxes::Enable:
        ui->m_checkBoxCursor->setEnabled(true);
        ui->m_checkBoxSynchronizeWithClipping->setEnabled(true);
        break;
    case tovikPlaneToolStep::Boxes::DisableAndClear:
        // The cursor flag is cleared by hand because unticking a box with setChecked sends no
        // click, so on_m_checkBoxCursor_clicked does not run. The same holds for the
        // synchronisation flag below.
        tovikControl::cursorVisible = false;
        ui->m_checkBoxCursor->setEnabled(false);
        ui->m_checkBoxCursor->setChecked(false);
        tovikControl::synchronizeWithClipping = false;
        ui->m_checkBoxSynchronizeWithClipping->setEnabled(false);
        ui->m_checkBoxSynchronizeWithClipping->setChecked(false);
        break;
    case tovikPlaneToolStep::Boxes::Unchanged:
        break;
    }
    if (step.enableMouseTools2D)
        setMouseTools2DEnabled(true);
    // The buttons are unticked directly and not through clearMouseTool2D, which would call this
    // slot again from inside itself.
    if (step.uncheckRotatePlane)
        uncheckMouseTool2D(ui->m_radioButtonMouseRotationPlane2D);
    if (step.uncheckMovePlane)
        uncheckMouseTool2D(ui->m_radioButtonMouseMovePlane2D);
    if (step.resetViews)
        resetMouseTools2DInCurrentTab();
    // Three answers in one number: negative leaves the buttons alone, 1 enables them, and any
    // other value from 0 up disables them.
    if (step.reformattingButtons >= 0)
        setCRButtonsEnabled(step.reformattingButtons == 1);
    tovikControl::markPointsMode = step.flags.markPointsMode;
    tovikControl::markPoint1Set = step.flags.markPoint1Set;
    tovikControl::markPoint2Set = step.flags.markPoint2Set;
    ui->m_checkbox_MPRSmoothing->setEnabled(step.smoothingEnabled);
    // Where smoothing does not apply, its box is unticked and the flag cleared together, since
    // unticking alone would not run the click slot that sets the flag.
    if (!step.smoothingEnabled) {
        ui->m_checkbox_MPRSmoothing->setChecked(false);
        tovikControl::stateMPRSmoothing = false;
    }
    // If the step has unticked the synchronisation box above, the coupling is already off at this
    // point and opening the clip box does not drag the slices.
    if (step.resetClipping)
        resetClippingSpinBoxes();
    updateWindowsInCurrentTab();
}

// ---------------------------------------------------------------- focus

void QMainWindowTOVIK::lastFocusWidget(int view)
{
    // Stored before the range test, so -1 can be recorded as no focus. The frames then stay as
    // they were drawn last.
    m_focusedView = view;
    tovikControl::focusedViewIndex = view;
    // Focusing the 3D view leaves the last 2D view on record, so the two globals can name
    // different views.
    if (view != 0)
        tovikControl::focusedView2DIndex = view;
    if (view < 0 || view > 3)
        return;
    // In focus order: 3D, axial, sagittal, coronal. On a registration tab these lookups give null,
    // and all four places are filled from the registration views below.
    QWidget* views[4]
        = {currentStudyView3DWidget(), currentStudyView2D(0), currentStudyView2D(1), currentStudyView2D(2)};
    if (isCurrentTabRegistration()) {
        views[0] = currentRegistrationView3D();
        for (int plane = 0; plane < 3; ++plane)
            views[plane + 1] = currentRegistrationView2D(plane);
    }
    // All four frames are set on each call, which clears the frame that had the focus before
    // without having to remember it.
    for (int i = 0; i < 4; ++i)
        markViewFrame(views[i], i == view);
}

void QMainWindowTOVIK::markViewFrame(QWidget* view, bool focused)
{
    // The border goes on the parent, so it surrounds the view. A missing view, or one without a
    // parent, is passed over.
    if (view && view->parentWidget())
        view->parentWidget()->setStyleSheet(focused ? kFocusedStyle : kPlainStyle);
}

// ---------------------------------------------------------------- the study 3D view

#include "QWidgetOpenGL3D.h"

QWidgetOpenGL3D* QMainWindowTOVIK::currentStudyView3D() const
{
    return isCurrentTabRegistration() ? nullptr : viewAt(m_views3D, getCurrentTabIndex());
}

QWidget* QMainWindowTOVIK::currentStudyView3DWidget() const
{
    return currentStudyView3D();
}

void QMainWindowTOVIK::repaintCurrentView3D()
{
    // Draws right away, so the image saved next shows the current state and not an earlier frame.
    // At most one of the two lookups finds a view.
    repaintView(currentStudyView3D());
    repaintView(currentRegistrationView3D());
}

void QMainWindowTOVIK::setCurrentView3DClipping(float xLeft, float xRight, float yBottom, float yTop, float zBack,
                                                float zFront)
{
    // The values keep their positions from updateClipping3D down to the view; swapping the z pair
    // here as well would undo the order set in processClipBound.
    if (QWidgetOpenGL3D* view = currentStudyView3D())
        view->setClippingValues(xLeft, xRight, yBottom, yTop, zBack, zFront);
    if (QWidgetOpenGLRegistration3D* view = currentRegistrationView3D())
        view->setClippingValues(xLeft, xRight, yBottom, yTop, zBack, zFront);
}

void QMainWindowTOVIK::setCurrentView3DThresholdEnabled(bool enabled)
{
    // Study views only: on a registration tab the call has no effect, though the setting is still
    // stored for the tab by the caller.
    if (QWidgetOpenGL3D* view = currentStudyView3D())
        view->setEnabledThreshold(enabled);
}

void QMainWindowTOVIK::setCurrentView3DThreshold(int level)
{
    if (QWidgetOpenGL3D* view = currentStudyView3D())
        view->setThreshold(level);
}

void QMainWindowTOVIK::saveCurrentView3DImage(const QString& fileName, QString& reason)
{
    // At most one of the two views exists, so reason is written by one save at most. With neither,
    // it keeps the caller's text and is reported as a failure.
    if (QWidgetOpenGL3D* view = currentStudyView3D())
        view->saveImageToFile(fileName, &reason);
    if (QWidgetOpenGLRegistration3D* view = currentRegistrationView3D())
        view->saveImageToFile(fileName, &reason);
}

void QMainWindowTOVIK::resetCurrentView3DTransformation()
{
    // Acts on the 3D view of the current tab alone; the views of other tabs keep their
    // transformation, and the selected 3D tool is not released.
    if (QWidgetOpenGL3D* view = currentStudyView3D())
        view->resetTransformationMouseTools();
    if (QWidgetOpenGLRegistration3D* view = currentRegistrationView3D())
        view->resetTransformationMouseTools();
}

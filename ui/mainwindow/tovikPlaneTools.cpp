/*
 * Works out what a click on a plane tool should change and returns it as a step, without touching
 * a widget. The flags are copied into the step and changed there, so the second radio sees what
 * the first one did.
 */
#include "tovikPlaneTools.h"

namespace {

// One plane radio that is checked: start it, end it, or switch to it.
// own and other select the flag of this tool and of the other one.
void applyPlaneRadio(tovikPlaneToolStep& step, bool tovikPlaneToolFlags::*own, bool tovikPlaneToolFlags::*other,
                     bool& uncheckOwn)
{
    tovikPlaneToolFlags& f = step.flags;
    if (!f.markPointsMode) {
        step.cursorAndSync = tovikPlaneToolStep::Boxes::DisableAndClear;
        step.enableMouseTools2D = true;
        f.markPointsMode = true;
        f.*own = true;
        f.*other = false;
        step.reformattingButtons = 0;
    } else if (f.*own) {
        // The active tool was chosen again: its radio is to be unchecked and the flags go back to
        // their defaults.
        uncheckOwn = true;
        step.cursorAndSync = tovikPlaneToolStep::Boxes::Enable;
        f = tovikPlaneToolFlags{};
        step.reformattingButtons = 1;
    } else {
        // The other tool was active: the mode stays on and only the tool flags swap, so the boxes
        // and reformatting buttons are not set here.
        step.resetViews = true;
        f.markPointsMode = true;
        f.*own = true;
        f.*other = false;
    }
}

} // namespace

tovikPlaneToolStep choosePlaneTool(int id, bool rotatePlaneChecked, bool movePlaneChecked,
                                   const tovikPlaneToolFlags& flags)
{
    tovikPlaneToolStep step;
    step.flags = flags;
    if (id == -2 || id == -3 || id == -4) {
        step.cursorAndSync = tovikPlaneToolStep::Boxes::Enable;
        step.flags = tovikPlaneToolFlags{};
        step.reformattingButtons = 1;
    } else {
        // Order matters if both are checked with the mode off: rotate starts it and sets
        // markPoint1Set, then move takes the switch branch, leaving markPoint2Set and resetViews
        // set.
        if (rotatePlaneChecked) {
            applyPlaneRadio(step, &tovikPlaneToolFlags::markPoint1Set, &tovikPlaneToolFlags::markPoint2Set,
                            step.uncheckRotatePlane);
            rotatePlaneChecked = !step.uncheckRotatePlane;
        }
        if (movePlaneChecked) {
            applyPlaneRadio(step, &tovikPlaneToolFlags::markPoint2Set, &tovikPlaneToolFlags::markPoint1Set,
                            step.uncheckMovePlane);
            movePlaneChecked = !step.uncheckMovePlane;
        }
    }
    // Uses the radio states after any uncheck above, so ending the only checked tool turns
    // smoothing off.
    step.smoothingEnabled = rotatePlaneChecked || movePlaneChecked;
    step.resetClipping = step.flags.markPointsMode;
    return step;
}

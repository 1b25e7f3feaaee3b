#ifndef TOVIKPLANETOOLS_H
#define TOVIKPLANETOOLS_H

// The choice of a 2D mouse tool, with the two plane tools ("Rotate Plane",
// "Move Plane") that reslice the volume along the cutting plane. Tool ids as
// the 2D tool group gives them: -2 rotate, -3 zoom, -4 pan, -5 rotate plane,
// -6 move plane, -1 none.
//
// A plane tool starts on the first click of its radio, ends on a second
// click of the same radio or on the choice of an ordinary tool, and a click
// on the other plane tool switches between them (the views' in-plane
// transformations are reset then).

// The shared flags: a plane tool is active; it is "Rotate Plane"; it is
// "Move Plane".
struct tovikPlaneToolFlags {
    bool markPointsMode = false;
    bool markPoint1Set = false;
    bool markPoint2Set = false;
};

// What the main window does for one tool choice.
struct tovikPlaneToolStep {
    enum class Boxes {
        Unchanged,
        Enable, // the cursor box and "Sync with Clip 3D" enabled
        DisableAndClear // both disabled and unchecked, the cursor hidden, sync off
    };
    tovikPlaneToolFlags flags;
    Boxes cursorAndSync = Boxes::Unchanged;
    bool enableMouseTools2D = false; // the ordinary 2D tools enabled
    bool uncheckRotatePlane = false;
    bool uncheckMovePlane = false;
    bool resetViews = false; // the 2D views' rotation, zoom and pan reset
    int reformattingButtons = -1; // -1 unchanged, 0 disabled, 1 enabled
    bool smoothingEnabled = false; // a plane radio is still checked
    bool resetClipping = false; // the box back to full: reslicing starts whole
};

// One choice of the tool id, with the two plane radios' checked state as the
// group leaves it after the click, from the current flags.
tovikPlaneToolStep choosePlaneTool(int id, bool rotatePlaneChecked, bool movePlaneChecked,
                                   const tovikPlaneToolFlags& flags);

#endif

#ifndef MODELACQUISITION_H
#define MODELACQUISITION_H

#include <vector>

class tovikAbstractRender;
class tovikAcquisition;
class tovikTransferFunction;

// One entry of the study model: a study (its volume, its current
// transfer-function table and the four renderers that draw it) or a
// registration (the four renderers that fuse two studies; no volume, no
// table).
//
// Renderers, in creation order: types 1, 3, 2, 4 (3D, sagittal, coronal,
// axial) for a study; 5, 7, 6, 8 for a registration. The entry owns its
// volume and its table; entries live until the study model closes them
// (ModelAcquisitionSet::closeStudies, when the window goes).
struct ModelAcquisition {
    tovikAcquisition* acquisition = nullptr;
    std::vector<tovikAbstractRender*> renderers;
    tovikTransferFunction* transferFunction = nullptr;
};

#endif

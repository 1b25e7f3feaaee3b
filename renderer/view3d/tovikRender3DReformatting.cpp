// The reformatting passes of the 3D frame: the crop ray cast between the
// peeled surfaces and the depth passes of the painted meshes. This build
// has none yet: with the crop shown the frame keeps the entry and exit
// faces and draws the plain ray cast.
#include "tovikRender3D.h"

void tovikRender3D::renderCropPath()
{
    renderRaycast();
}

void tovikRender3D::renderMeshPassesBeforeRaycast() { }

void tovikRender3D::renderMeshPassesAfterRaycast() { }

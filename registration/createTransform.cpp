/*
 * Maps a transform name to a new heap object by testing the known names in turn. "Rigid" has no
 * test: it reaches the last return, as a misspelt or empty name does.
 */
#include "createTransform.h"

#include "AxialPlaneRigidTransform.h"
#include "RigidTransform.h"
#include "SagittalPlaneTransform.h"
#include "TranslationAndAxialRotationTransform.h"
#include "TranslationTransform.h"

Transform* createTransform(const std::string& name)
{
    if (name == "AxialPlaneRigid")
        return new AxialPlaneRigidTransform();
    if (name == "SagittalPlane")
        return new SagittalPlaneTransform();
    if (name == "TranslationAndAxialRotation")
        return new TranslationAndAxialRotationTransform();
    if (name == "Translation")
        return new TranslationTransform();
    return new RigidTransform();
}

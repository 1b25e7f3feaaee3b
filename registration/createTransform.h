#ifndef CREATETRANSFORM_H
#define CREATETRANSFORM_H

#include <string>

class Transform;

// A new transform of the named kind, compared exactly: "Rigid",
// "AxialPlaneRigid", "SagittalPlane", "TranslationAndAxialRotation",
// "Translation". Any other name gives a RigidTransform. The caller owns it.
Transform* createTransform(const std::string& name);

#endif

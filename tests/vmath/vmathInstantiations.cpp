// Every member of every template, compiled for each element type the
// geometry library promises: a missing or ill-formed operation for one type
// fails the build here rather than in the first caller that needs it.
#include "vmath.h"

template class vmath::Vector2<double>;
template class vmath::Vector2<float>;
template class vmath::Vector2<int>;
template class vmath::Vector3<double>;
template class vmath::Vector3<float>;
template class vmath::Vector3<int>;
template class vmath::Vector4<double>;
template class vmath::Vector4<float>;
template class vmath::Vector4<int>;
template class vmath::Matrix3<double>;
template class vmath::Matrix3<float>;
template class vmath::Matrix3<int>;
template class vmath::Matrix4<double>;
template class vmath::Matrix4<float>;
template class vmath::Matrix4<int>;
template class vmath::Quaternion<double>;
template class vmath::Quaternion<float>;
template class vmath::Aabb3<double>;
template class vmath::Aabb3<float>;

#include <type_traits>

// The element pointer and the GL uploads rely on the components lying one
// after the other with nothing else in the object.
static_assert(sizeof(vmath::Vector2<float>) == 2 * sizeof(float), "Vector2 layout");
static_assert(sizeof(vmath::Vector3f) == 3 * sizeof(float), "Vector3 layout");
static_assert(sizeof(vmath::Vector4f) == 4 * sizeof(float), "Vector4 layout");
static_assert(sizeof(vmath::Matrix4f) == 16 * sizeof(float), "Matrix4 layout");
static_assert(sizeof(vmath::Matrix3<double>) == 9 * sizeof(double), "Matrix3 layout");
static_assert(sizeof(vmath::Quaternion<float>) == 4 * sizeof(float), "Quaternion layout");
static_assert(sizeof(vmath::Aabb3<double>) == 6 * sizeof(double), "Aabb3 layout");
static_assert(std::is_standard_layout<vmath::Vector3f>::value, "Vector3 is a plain value");
static_assert(std::is_standard_layout<vmath::Matrix4f>::value, "Matrix4 is a plain value");
static_assert(std::is_trivially_copyable<vmath::Matrix4f>::value, "Matrix4 copies as bytes");

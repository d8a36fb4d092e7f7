#pragma once
// Matrix and vector helpers of the Direct3D layer, in 32-bit floats.

#include "c/g/d3d/Math.h"

namespace corva {
namespace g {
namespace d3d {

// m = m x n; n may be m itself.
math::Matrix4<float>& multiply_matrix(math::Matrix4<float>& m, const math::Matrix4<float>& n);
// out = the inverse of in (LU decomposition with implicit partial pivoting;
// a zero pivot becomes 1e-20, so a singular input gives huge values).
math::Matrix4<float>& invert_matrix(math::Matrix4<float>& out, const math::Matrix4<float>& in);
// Divides by the length; the vector must not be zero.
math::Vector3<float>& normalize(math::Vector3<float>& v);
// A unit vector perpendicular to in; (0, 0, 0) for the zero vector.
math::Vector3<float>& perpendicular(math::Vector3<float>& out, const math::Vector3<float>& in);

}  // namespace d3d
}  // namespace g
}  // namespace corva

#pragma once
// Value types and helpers of the 3D animation library: quaternions, float
// colours, 3x3 rotation blocks and the in-place products on 4x4 matrices.
// Matrices are row-major and act on row vectors (p' = p x M); the translation
// is the fourth row. View and projection are left-handed.

#include "c/g/d3d/Math.h"

namespace corva {
namespace math {

template <class T>
struct Quaternion {
  T x = 0, y = 0, z = 0, w = 0;

  Quaternion() = default;
  Quaternion(T x_, T y_, T z_, T w_) : x(x_), y(y_), z(z_), w(w_) {}

  // Divides every component by the length; the zero quaternion becomes the
  // identity rotation (0, 0, 0, 1).
  void normalize();
  Quaternion conjugate() const { return Quaternion(-x, -y, -z, w); }
  Quaternion negate() const { return Quaternion(-x, -y, -z, -w); }
};

template <class T>
struct Vector4 {
  T x = 0, y = 0, z = 0, w = 0;

  Vector4() = default;
  Vector4(T x_, T y_, T z_) : x(x_), y(y_), z(z_), w(1) {}
  Vector4(T x_, T y_, T z_, T w_) : x(x_), y(y_), z(z_), w(w_) {}
};

template <class T>
struct Matrix3 {
  T m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

  // The rotation block of q (not normalised first; zero gives the identity).
  static Matrix3 from_quaternion(const Quaternion<T>& q);
  // Rotation about `axis` (normalised here) by `angle` radians; the identity
  // for an axis of length 0.
  static Matrix3 rotation(const Vector3<T>& axis, T angle);
};

template <>
void Quaternion<float>::normalize();
template <>
Matrix3<float> Matrix3<float>::from_quaternion(const Quaternion<float>& q);
template <>
Matrix3<float> Matrix3<float>::rotation(const Vector3<float>& axis, float angle);

using Vector3f = Vector3<float>;
using Quaternionf = Quaternion<float>;
using Matrix4f = Matrix4<float>;

// Spherical blend along the shorter arc; the result is not normalised.
Quaternion<float> slerp(const Quaternion<float>& q1, Quaternion<float> q2, float u);
Vector3<float> lerp(const Vector3<float>& a, const Vector3<float>& b, float u);

// Projections and views (left-handed; depth from near to far onto 0..1).
// `fov` is the horizontal field of view, `aspect` width over height.
Matrix4<float> perspective_fov(float near_distance, float far_distance, float fov, float aspect);
Matrix4<float> orthographic(float near_distance, float far_distance, float width, float height);
Matrix4<float> look_at(const Vector3<float>& eye, const Vector3<float>& target, const Vector3<float>& up);
Matrix4<float> look_along(const Vector3<float>& eye, const Vector3<float>& direction, Vector3<float> up);

// In-place products M <- M x (translation by t | diag(s) | rotation block R).
void translate(Matrix4<float>& m, const Vector3<float>& t);
void scale(Matrix4<float>& m, const Vector4<float>& s);
void rotate(Matrix4<float>& m, const Matrix3<float>& r);
// out = a x b; out may be a or b.
void multiply(Matrix4<float>& out, const Matrix4<float>& a, const Matrix4<float>& b);
// a x b as a value.
Matrix4<float> product(const Matrix4<float>& a, const Matrix4<float>& b);
// The identity with (x, y, z) on the diagonal.
Matrix4<float> scaling(float x, float y, float z);

// out = (p, 1) x M, first three columns, no division by w.
void transform_point(Vector3<float>& out, const Vector3<float>& p, const Matrix4<float>& m);
// v <- v x M for a four-component row vector.
void transform(Vector4<float>& v, const Matrix4<float>& m);
// Every element exactly equal to the identity's.
bool is_identity(const Matrix4<float>& m);

Vector3<float> cross(const Vector3<float>& a, const Vector3<float>& b);
float dot(const Vector3<float>& a, const Vector3<float>& b);
float length(const Vector3<float>& a);

}  // namespace math

namespace fw {
namespace a3d {

// A colour of four floats, 1.0 being full intensity.
struct RgbaF {
  float r = 0, g = 0, b = 0, a = 0;

  RgbaF() = default;
  RgbaF(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
};

inline RgbaF lerp(const RgbaF& x, const RgbaF& y, float u) {
  return RgbaF(x.r + (y.r - x.r) * u, x.g + (y.g - x.g) * u, x.b + (y.b - x.b) * u, x.a + (y.a - x.a) * u);
}

}  // namespace a3d
}  // namespace fw
}  // namespace corva

/*
 * Does the vector, quaternion and matrix arithmetic of 3D animation, in float and without state
 * kept between calls. The in-place matrix functions append their transform on the right, so with
 * row vectors the effects follow the order of the calls: scale, rotate, translate first scales a
 * point, then turns it, then moves it. Views are built in one place, look_along, to which look_at
 * passes the direction from eye to target.
 */
#include "animation/math/Math.h"

#include <cmath>
#include <limits>

#include "c/g/d3d/MatrixHelpers.h"

namespace corva {
namespace math {

template <>
void Quaternion<float>::normalize() {
  const float len = std::sqrt(x * x + y * y + z * z + w * w);
  // The negated test also catches a NaN length, for which len > 0 is false.
  if (!(len > 0.0f)) {
    // A zero (or non-finite) length has no direction: no rotation.
    *this = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    return;
  }
  x /= len;
  y /= len;
  z /= len;
  w /= len;
}

// Expects a unit quaternion; another length distorts the block. A quarter turn about z, (0, 0,
// 0.7071, 0.7071), gives m[0][0] = 1 - 2 * 0.5 = 0 and m[0][1] = 2 * 0.5 = 1, so the row vector
// (1, 0, 0) becomes (0, 1, 0).
template <>
Matrix3<float> Matrix3<float>::from_quaternion(const Quaternion<float>& q) {
  Matrix3<float> r;
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  r.m[0][0] = 1 - 2 * (y * y + z * z);
  r.m[0][1] = 2 * (x * y + z * w);
  r.m[0][2] = 2 * (x * z - y * w);
  r.m[1][0] = 2 * (x * y - z * w);
  r.m[1][1] = 1 - 2 * (x * x + z * z);
  r.m[1][2] = 2 * (y * z + x * w);
  r.m[2][0] = 2 * (x * z + y * w);
  r.m[2][1] = 2 * (y * z - x * w);
  r.m[2][2] = 1 - 2 * (x * x + y * y);
  return r;
}

// Axis-angle formula laid out for row vectors, turning the same way as from_quaternion: a quarter
// turn about z again puts 1 into m[0][1].
template <>
Matrix3<float> Matrix3<float>::rotation(const Vector3<float>& axis, float angle) {
  Matrix3<float> r;
  const float len = length(axis);
  if (len == 0.0f) return r;
  const float x = axis.x / len, y = axis.y / len, z = axis.z / len;
  const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  r.m[0][0] = c + t * x * x;
  r.m[0][1] = t * x * y + s * z;
  r.m[0][2] = t * x * z - s * y;
  r.m[1][0] = t * x * y - s * z;
  r.m[1][1] = c + t * y * y;
  r.m[1][2] = t * y * z + s * x;
  r.m[2][0] = t * x * z + s * y;
  r.m[2][1] = t * y * z - s * x;
  r.m[2][2] = c + t * z * z;
  return r;
}

Quaternion<float> slerp(const Quaternion<float>& q1, Quaternion<float> q2, float u) {
  float c = q1.x * q2.x + q1.y * q2.y + q1.z * q2.z + q1.w * q2.w;
  // q and -q are the same rotation, and a negative dot product means the blend would take the
  // longer way round, so one end is flipped.
  if (c < 0) {
    c = -c;
    q2 = q2.negate();
  }
  float w1, w2;
  // Close to c = 1 the sine approaches 0 and the division becomes unreliable, so plain linear
  // weights take over. This also keeps a c rounded slightly above 1 away from acos. With c = 0.5
  // and u = 0.5 both weights are sin 30 / sin 60 = 0.577.
  if (1.0 - c > static_cast<double>(0.01f)) {
    const float theta = std::acos(c);
    const float s = std::sin(theta);
    w1 = std::sin((1 - u) * theta) / s;
    w2 = std::sin(u * theta) / s;
  } else {
    w1 = 1 - u;
    w2 = u;
  }
  return Quaternion<float>(w1 * q1.x + w2 * q2.x, w1 * q1.y + w2 * q2.y, w1 * q1.z + w2 * q2.z,
                           w1 * q1.w + w2 * q2.w);
}

Vector3<float> lerp(const Vector3<float>& a, const Vector3<float>& b, float u) {
  return Vector3<float>(a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u, a.z + (b.z - a.z) * u);
}

// The projections set only their nonzero entries, while a default Matrix4 starts with ones on its
// diagonal.
static Matrix4<float> zero_matrix() {
  Matrix4<float> m;
  for (auto& row : m.m)
    for (float& v : row) v = 0;
  return m;
}

// The 1 in m[2][3] copies view depth into w, so the later division by w shrinks distant things.
// For n = 1 and f = 101, m[2][2] is 1.01 and m[3][2] is -1.01: z = 1 gives 0 / 1 = 0 and z = 101
// gives 101 / 101 = 1. The distances must differ.
Matrix4<float> perspective_fov(float n, float f, float fov, float aspect) {
  Matrix4<float> m = zero_matrix();
  m.m[0][0] = 1 / std::tan(fov / 2);
  m.m[1][1] = m.m[0][0] * aspect;
  m.m[2][2] = f / (f - n);
  m.m[2][3] = 1;
  m.m[3][2] = -n * f / (f - n);
  return m;
}

// w stays 1, so size does not depend on depth, which is linear: (z - n) / (f - n).
Matrix4<float> orthographic(float n, float f, float w, float h) {
  Matrix4<float> m = zero_matrix();
  m.m[0][0] = 2 / w;
  m.m[1][1] = 2 / h;
  m.m[2][2] = 1 / (f - n);
  m.m[3][2] = -n / (f - n);
  m.m[3][3] = 1;
  return m;
}

Vector3<float> cross(const Vector3<float>& a, const Vector3<float>& b) {
  return Vector3<float>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float dot(const Vector3<float>& a, const Vector3<float>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

float length(const Vector3<float>& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

static Vector3<float> divided(const Vector3<float>& v, float d) { return Vector3<float>(v.x / d, v.y / d, v.z / d); }

Matrix4<float> look_at(const Vector3<float>& eye, const Vector3<float>& target, const Vector3<float>& up) {
  return look_along(eye, Vector3<float>(target.x - eye.x, target.y - eye.y, target.z - eye.z), up);
}

// The direction may have any length but 0, since it is divided by its length.
Matrix4<float> look_along(const Vector3<float>& e, const Vector3<float>& d, Vector3<float> v) {
  const Vector3<float> z = divided(d, length(d));
  // An up vector along the view direction, either way, would make the cross product below zero and
  // its division meaningless, so another one replaces it. The comparison with 1 assumes an up
  // vector of unit length.
  if (std::fabs(std::fabs(dot(v, z)) - 1.0f) < std::numeric_limits<float>::epsilon()) {
    Vector3<float> p;
    g::d3d::perpendicular(p, v);
    v = p;
  }
  Vector3<float> x = cross(v, z);
  x = divided(x, length(x));
  Vector3<float> y = cross(z, x);
  y = divided(y, length(y));
  Matrix4<float> m;
  m.m[0][0] = x.x, m.m[0][1] = y.x, m.m[0][2] = z.x, m.m[0][3] = 0;
  m.m[1][0] = x.y, m.m[1][1] = y.y, m.m[1][2] = z.y, m.m[1][3] = 0;
  m.m[2][0] = x.z, m.m[2][1] = y.z, m.m[2][2] = z.z, m.m[2][3] = 0;
  // Minus the eye position measured along the three view axes, which puts the eye at the origin.
  m.m[3][0] = -dot(x, e), m.m[3][1] = -dot(y, e), m.m[3][2] = -dot(z, e), m.m[3][3] = 1;
  return m;
}

// Each row moves in proportion to its fourth element, so in an affine matrix only the last row
// changes.
void translate(Matrix4<float>& m, const Vector3<float>& t) {
  for (auto& row : m.m) {
    row[0] += row[3] * t.x;
    row[1] += row[3] * t.y;
    row[2] += row[3] * t.z;
  }
}

void scale(Matrix4<float>& m, const Vector4<float>& s) {
  for (auto& row : m.m) {
    row[0] *= s.x;
    row[1] *= s.y;
    row[2] *= s.z;
    row[3] *= s.w;
  }
}

void rotate(Matrix4<float>& m, const Matrix3<float>& r) {
  for (auto& row : m.m) {
    // The old values are saved because the loop overwrites the row while still needing them.
    const float x = row[0], y = row[1], z = row[2];
    for (int j = 0; j < 3; ++j) row[j] = x * r.m[0][j] + y * r.m[1][j] + z * r.m[2][j];
  }
}

Matrix4<float> product(const Matrix4<float>& a, const Matrix4<float>& b) {
  Matrix4<float> out;
  multiply(out, a, b);
  return out;
}

Matrix4<float> scaling(float x, float y, float z) {
  Matrix4<float> m;
  m.m[0][0] = x, m.m[1][1] = y, m.m[2][2] = z;
  return m;
}

void multiply(Matrix4<float>& out, const Matrix4<float>& a, const Matrix4<float>& b) {
  Matrix4<float> r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
  // The product is completed in a local matrix first, as writing straight into out would spoil an
  // operand that is the same object.
  out = r;
}

void transform_point(Vector3<float>& out, const Vector3<float>& p, const Matrix4<float>& m) {
  // Copied first so that out may be the same vector as p.
  const float x = p.x, y = p.y, z = p.z;
  out.x = x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0];
  out.y = x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1];
  out.z = x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2];
}

void transform(Vector4<float>& v, const Matrix4<float>& m) {
  const float in[4] = {v.x, v.y, v.z, v.w};
  float o[4];
  for (int j = 0; j < 4; ++j) o[j] = in[0] * m.m[0][j] + in[1] * m.m[1][j] + in[2] * m.m[2][j] + in[3] * m.m[3][j];
  v = Vector4<float>(o[0], o[1], o[2], o[3]);
}

// There is no tolerance: a diagonal element of 0.9999999 left by rounding already gives false.
bool is_identity(const Matrix4<float>& m) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (m.m[i][j] != (i == j ? 1.0f : 0.0f)) return false;
  return true;
}

}  // namespace math
}  // namespace corva

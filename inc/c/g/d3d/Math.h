#pragma once
// The value types the Direct3D layer and the 3D animation library share:
// 4x4 float matrices stored row by row (element (i, j) at 4i + j, the layout
// handed to the device) and three-component vectors.

namespace corva {
namespace math {

template <class T>
struct Vector3 {
  T x = 0, y = 0, z = 0;

  Vector3() = default;
  Vector3(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}
};

template <class T>
struct Matrix4 {
  T m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

  T& operator()(int i, int j) { return m[i][j]; }
  const T& operator()(int i, int j) const { return m[i][j]; }
};

}  // namespace math
}  // namespace corva

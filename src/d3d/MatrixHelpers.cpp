/*
 * Small matrix and vector routines that write their result through the first argument and return
 * it. Results are built from copies or locals where needed, so input and output may be the same
 * object.
 */
#include "c/g/d3d/MatrixHelpers.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace corva {
namespace g {
namespace d3d {

math::Matrix4<float>& multiply_matrix(math::Matrix4<float>& m, const math::Matrix4<float>& n) {
  // The copy lets a matrix be multiplied by itself; without it, rows already written would be read
  // back as input.
  const math::Matrix4<float> right = n;
  for (int i = 0; i < 4; ++i) {
    const float row[4] = {m.m[i][0], m.m[i][1], m.m[i][2], m.m[i][3]};
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += row[k] * right.m[k][j];
      m.m[i][j] = sum;
    }
  }
  return m;
}

// Factors a copy of the input into lower and upper triangles, then solves for one column of the
// inverse at a time.
math::Matrix4<float>& invert_matrix(math::Matrix4<float>& out, const math::Matrix4<float>& in) {
  float a[4][4];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) a[i][j] = in.m[i][j];

  // Crout's method with implicit partial pivoting.
  float scale[4];
  int index[4];
  for (int i = 0; i < 4; ++i) {
    float big = 0.0f;
    for (int j = 0; j < 4; ++j) big = std::max(big, std::fabs(a[i][j]));
    // Scaling makes pivot candidates comparable between rows. A row (10, 1000) weighs 10 / 1000 =
    // 0.01 and loses to a row (1, 1), which weighs 1.
    scale[i] = 1.0f / big;
  }
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < j; ++i) {
      float sum = a[i][j];
      for (int k = 0; k < i; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
    }
    float big = 0.0f;
    int pivot = j;
    for (int i = j; i < 4; ++i) {
      float sum = a[i][j];
      for (int k = 0; k < j; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
      float weight = scale[i] * std::fabs(sum);
      if (weight >= big) {
        big = weight;
        pivot = i;
      }
    }
    if (pivot != j) {
      for (int k = 0; k < 4; ++k) std::swap(a[pivot][k], a[j][k]);
      // Only the displaced row's scale is saved, because later columns never look at row j's scale
      // again.
      scale[pivot] = scale[j];
    }
    index[j] = pivot;
    // Keeps the divisor nonzero both here and in the back substitution.
    if (a[j][j] == 0.0f) a[j][j] = 1.0e-20f;
    if (j < 3)
      for (int i = j + 1; i < 4; ++i) a[i][j] /= a[j][j];
  }

  math::Matrix4<float> result;
  for (int c = 0; c < 4; ++c) {
    float b[4] = {0, 0, 0, 0};
    b[c] = 1.0f;
    int first = -1;
    // Forward substitution replays the recorded row swaps. `first` skips leading zeros: with no
    // swaps, column 2 does no subtraction before row 3.
    for (int i = 0; i < 4; ++i) {
      int ip = index[i];
      float sum = b[ip];
      b[ip] = b[i];
      if (first >= 0) {
        for (int k = first; k < i; ++k) sum -= a[i][k] * b[k];
      } else if (sum != 0.0f) {
        first = i;
      }
      b[i] = sum;
    }
    for (int i = 3; i >= 0; --i) {
      float sum = b[i];
      for (int k = i + 1; k < 4; ++k) sum -= a[i][k] * b[k];
      b[i] = sum / a[i][i];
    }
    for (int i = 0; i < 4; ++i) result.m[i][c] = b[i];
  }
  out = result;
  return out;
}

// The vector must not have zero length, since the length is the divisor.
math::Vector3<float>& normalize(math::Vector3<float>& v) {
  float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  v.x /= length;
  v.y /= length;
  v.z /= length;
  return v;
}

math::Vector3<float>& perpendicular(math::Vector3<float>& out, const math::Vector3<float>& v) {
  math::Vector3<float> p;
  // (3, 4, 0) gives (4, -3, 0), then (0.8, -0.6, 0). A vector along z, such as (0, 0, 5), would
  // give zero here, so it uses the other axis and yields (0, 1, 0). The zero vector is returned as
  // zero without calling normalize().
  if (v.x != 0.0f || v.y != 0.0f) {
    p = math::Vector3<float>(v.y, -v.x, 0.0f);  // v x (0, 0, 1)
    normalize(p);
  } else if (v.z == 0.0f) {
    p = math::Vector3<float>(0.0f, 0.0f, 0.0f);
  } else {
    p = math::Vector3<float>(0.0f, v.z, -v.y);  // v x (1, 0, 0)
    normalize(p);
  }
  out = p;
  return out;
}

}  // namespace d3d
}  // namespace g
}  // namespace corva

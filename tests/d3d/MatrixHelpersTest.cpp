/*
 * Checks the 4x4 matrix product and inverse and two vector helpers against values worked out by
 * hand. The helpers write their result into the first argument, so a test copies an input it still
 * needs before the call. Inverses are mostly checked by multiplying back to the identity, which is
 * what a default-built matrix holds.
 */
#include "c/g/d3d/MatrixHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using corva::math::Matrix4;
using corva::math::Vector3;
using namespace corva::g::d3d;

namespace {

// Fills row by row: the fifth value has index 4 and lands in m[1][0]. More than 16 values would
// write past the matrix.
Matrix4<float> make(std::initializer_list<float> values) {
  Matrix4<float> m;
  int i = 0;
  for (float v : values) {
    m.m[i / 4][i % 4] = v;
    ++i;
  }
  return m;
}

void expect_near(const Matrix4<float>& a, const Matrix4<float>& b, float tolerance, const char* what) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], tolerance) << what << " (" << i << "," << j << ")";
}

}  // namespace

TEST(D3dMatrixHelpers, Products) {
  const Matrix4<float> identity;
  const Matrix4<float> m = make({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  Matrix4<float> r = identity;
  expect_near(multiply_matrix(r, m), m, 0, "identity x m");
  r = m;
  expect_near(multiply_matrix(r, identity), m, 0, "m x identity");
  r = m;
  // The first element is 1*1 + 2*5 + 3*9 + 4*13 = 90. Both arguments are the same object here, so
  // the product must not read elements it has already overwritten.
  Matrix4<float> square = make({90, 100, 110, 120, 202, 228, 254, 280, 314, 356, 398, 440, 426, 484, 542, 600});
  expect_near(multiply_matrix(r, r), square, 0, "m x m in place");
}

TEST(D3dMatrixHelpers, Inverse) {
  struct Case {
    const char* what;
    Matrix4<float> in;
  } cases[] = {
      {"translation", make({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1})},
      {"scale and translation", make({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0.5f, 0, 3, -2, 1, 1})},
      {"needs pivoting", make({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0})},
      {"general", make({4, 7, 2, 3, 0, 5, 1, 1, 2, 3, 8, 1, 1, 0, 2, 6})},
  };
  for (const Case& c : cases) {
    Matrix4<float> inverse;
    invert_matrix(inverse, c.in);
    Matrix4<float> product = c.in;
    multiply_matrix(product, inverse);
    expect_near(product, Matrix4<float>(), 1e-5f, c.what);
  }
  Matrix4<float> inverse;
  invert_matrix(inverse, cases[0].in);
  expect_near(inverse, make({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1}), 0, "inverse translation");

  // In place, and a singular input gives huge values instead of failing.
  Matrix4<float> same = cases[3].in;
  invert_matrix(same, same);
  Matrix4<float> check = cases[3].in;
  expect_near(multiply_matrix(check, same), Matrix4<float>(), 1e-5f, "in place");
  // The first column is all zero, so no pivot can be found there and the determinant is 0.
  Matrix4<float> singular = make({0, 1, 2, 3, 0, 5, 6, 7, 0, 9, 10, 11, 0, 13, 14, 16});
  invert_matrix(inverse, singular);
  float largest = 0;
  for (auto& row : inverse.m)
    for (float v : row) largest = std::max(largest, std::fabs(v));
  EXPECT_GT(largest, 1e10f);
}

// The expected vectors equal the input crossed with the z axis and brought to length 1: (3, 4, 0)
// gives (4, -3, 0), then (0.8, -0.6, 0). An input along z would give zero that way, so those rows
// expect the cross product with the x axis instead. A zero vector stays zero rather than dividing
// by its length.
TEST(D3dMatrixHelpers, PerpendicularAndNormalize) {
  struct Case {
    Vector3<float> in, out;
  } cases[] = {
      {{0, 0, 5}, {0, 1, 0}},
      {{3, 4, 0}, {0.8f, -0.6f, 0}},
      {{0, 0, 0}, {0, 0, 0}},
      {{0, 0, -2}, {0, -1, 0}},
      {{1, 0, 7}, {0, -1, 0}},
  };
  for (const Case& c : cases) {
    Vector3<float> out;
    Vector3<float>& back = perpendicular(out, c.in);
    EXPECT_EQ(&back, &out);
    EXPECT_NEAR(out.x, c.out.x, 1e-6f);
    EXPECT_NEAR(out.y, c.out.y, 1e-6f);
    EXPECT_NEAR(out.z, c.out.z, 1e-6f);
  }
  Vector3<float> v(3, 0, 4);
  normalize(v);
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  EXPECT_FLOAT_EQ(v.z, 0.8f);
}

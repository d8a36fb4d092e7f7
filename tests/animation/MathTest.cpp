// Quaternions, projections, views and the in-place matrix products.

#include <gtest/gtest.h>

#include <cmath>

#include "animation/math/Math.h"

namespace math_test_cases {

using namespace corva::math;

namespace {

const float pi = 3.14159265358979f;

// Points are row vectors, so the translation sits in row 3 of the matrix and the leftmost factor
// of a product acts first.
Vector3<float> apply(const Matrix4<float>& m, const Vector3<float>& p) {
  Vector3<float> out;
  transform_point(out, p, m);
  return out;
}

void expect_near(const Vector3<float>& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-5f);
  EXPECT_NEAR(v.y, y, 1e-5f);
  EXPECT_NEAR(v.z, z, 1e-5f);
}

}  // namespace

TEST(Projection, PerspectiveAndOrthographicElements) {
  // Near 1, far 101, a 90 degree angle and aspect 2. The angle is horizontal: 1 / tan(45) = 1
  // scales x, and the aspect doubles that for y. Depth uses 101 / 100 = 1.01, and -1.01 moves the
  // near plane to 0.
  const Matrix4<float> p = perspective_fov(1, 101, pi / 2, 2);
  EXPECT_NEAR(p(0, 0), 1.0f, 1e-6f);
  EXPECT_NEAR(p(1, 1), 2.0f, 1e-6f);
  EXPECT_FLOAT_EQ(p(2, 2), 1.01f);
  EXPECT_FLOAT_EQ(p(3, 2), -1.01f);
  EXPECT_EQ(p(2, 3), 1.0f);
  EXPECT_EQ(p(3, 3), 0.0f);
  EXPECT_EQ(p(0, 1), 0.0f);

  const Matrix4<float> o = orthographic(0, 1000000, 800, 600);
  EXPECT_FLOAT_EQ(o(0, 0), 0.0025f);
  EXPECT_FLOAT_EQ(o(1, 1), 0.0033333334f);
  EXPECT_FLOAT_EQ(o(2, 2), 1.0e-6f);
  EXPECT_EQ(o(3, 2), 0.0f);
  // EXPECT_EQ treats 0 and -0 as equal, so the sign needs a check of its own.
  EXPECT_TRUE(std::signbit(o(3, 2)));  // negative zero
  EXPECT_EQ(o(3, 3), 1.0f);
}

TEST(View, LookAtFromBehindIsATranslation) {
  const Matrix4<float> v = look_at(Vector3<float>(0, 0, -10), Vector3<float>(0, 0, 0), Vector3<float>(0, 1, 0));
  Matrix4<float> expected;
  expected(3, 2) = 10;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(v(i, j), expected(i, j)) << i << "," << j;
}

// With up parallel to the view, their cross product is zero and normalising it would fill the
// matrix with NaN.
TEST(View, UpAlongTheViewIsReplaced) {
  const Matrix4<float> v = look_at(Vector3<float>(0, 0, 0), Vector3<float>(0, 0, 5), Vector3<float>(0, 0, 1));
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_TRUE(std::isfinite(v(i, j)));
  // The view axis still maps onto z.
  expect_near(apply(v, Vector3<float>(0, 0, 1)), 0, 0, 1);
}

TEST(Quaternion, RotationBlockTurnsXToY) {
  Matrix4<float> m;
  // A turn by 90 degrees about z: both parts are the sine and cosine of the half angle, 45
  // degrees.
  rotate(m, Matrix3<float>::from_quaternion(Quaternion<float>(0, 0, 0.7071068f, 0.7071068f)));
  expect_near(apply(m, Vector3<float>(1, 0, 0)), 0, 1, 0);
  // The zero quaternion gives the identity block.
  Matrix4<float> z;
  rotate(z, Matrix3<float>::from_quaternion(Quaternion<float>(0, 0, 0, 0)));
  EXPECT_TRUE(is_identity(z));
}

TEST(Quaternion, NormaliseZeroIsIdentity) {
  Quaternion<float> q(0, 0, 0, 0);
  q.normalize();
  EXPECT_EQ(q.x, 0);
  EXPECT_EQ(q.w, 1);
  // The length is 5, so 3 and 4 become 0.6 and 0.8.
  Quaternion<float> r(0, 0, 3, 4);
  r.normalize();
  EXPECT_FLOAT_EQ(r.z, 0.6f);
  EXPECT_FLOAT_EQ(r.w, 0.8f);
}

TEST(Quaternion, SlerpEndsAndOppositeSigns) {
  const Quaternion<float> a(0, 0, 0, 1);
  const Quaternion<float> b(0, 0, 0.7071068f, 0.7071068f);
  struct Case {
    float u;
    // Halfway to 90 degrees is 45, and a quaternion stores half the angle, hence pi / 8.
    float z, w;
  } cases[] = {{0, 0, 1}, {1, 0.7071068f, 0.7071068f}, {0.5f, std::sin(pi / 8), std::cos(pi / 8)}};
  for (const Case& c : cases) {
    const Quaternion<float> q = slerp(a, b, c.u);
    EXPECT_NEAR(q.z, c.z, 1e-5f) << c.u;
    EXPECT_NEAR(q.w, c.w, 1e-5f) << c.u;
  }
  // Opposite quaternions: the second is negated and the blend is linear.
  const Quaternion<float> q = slerp(a, Quaternion<float>(0, 0, 0, -1), 0.5f);
  EXPECT_FLOAT_EQ(q.w, 1.0f);
  // At u = 1 with a negative dot product, -q2.
  const Quaternion<float> n = slerp(a, Quaternion<float>(0, 0, -0.7071068f, -0.7071068f), 1.0f);
  EXPECT_NEAR(n.z, 0.7071068f, 1e-6f);
}

TEST(Matrix, InPlaceProductsAndRotationAxis) {
  Matrix4<float> m;
  scale(m, Vector4<float>(2, 3, 4, 1));
  translate(m, Vector3<float>(1, 2, 3));
  // Scaling comes first: (1, 1, 1) becomes (2, 3, 4), then (3, 5, 7). Moving first would give (4,
  // 9, 16).
  expect_near(apply(m, Vector3<float>(1, 1, 1)), 3, 5, 7);

  // 90 degrees about z by the axis-angle rotation.
  Matrix4<float> r;
  // The axis has length 2, so the rotation must normalise it. The zero axis below cannot be
  // normalised and gives the identity.
  rotate(r, Matrix3<float>::rotation(Vector3<float>(0, 0, 2), pi / 2));
  expect_near(apply(r, Vector3<float>(1, 0, 0)), 0, 1, 0);
  Matrix4<float> id;
  rotate(id, Matrix3<float>::rotation(Vector3<float>(0, 0, 0), 1.0f));
  EXPECT_TRUE(is_identity(id));

  Matrix4<float> a, b, out;
  a(3, 0) = 1;  // translate x by 1
  b(0, 0) = 2;  // then scale x by 2
  multiply(out, a, b);
  // (1 + 1) * 2 = 4, while the opposite order would give 3.
  expect_near(apply(out, Vector3<float>(1, 0, 0)), 4, 0, 0);

  Vector4<float> v(1, 1, 1, 1);
  transform(v, out);
  EXPECT_FLOAT_EQ(v.x, 4);
  EXPECT_FLOAT_EQ(v.w, 1);
}

}  // namespace math_test_cases

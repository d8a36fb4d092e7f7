/*
 * Checks the framework's 2D transforms, its performance timer, its lock and its Windows version
 * queries. The transform cases build a matrix through a sequence of calls, map one point through
 * it and compare both the point and the complexity flag.
 */
#include "framework/util/Utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

using Pax::Matrix3;
using Pax::Transform2D;

namespace {

void map(const Matrix3& m, float x, float y, float& ox, float& oy) {
  float in[2] = {x, y}, out[2];
  m.TransformPoint(out, in);
  ox = out[0];
  oy = out[1];
}

}  // namespace

// The order of calls matters: translating (1, 0) by 5 and then scaling by 2 gives (1 + 5) * 2 =
// 12. A quarter turn takes (5, 0) to (0, -5). A first scale, even a mirror, stays simple, but
// scaling after a translation or another scale, or rotating after a scale, makes the transform
// complex.
TEST(FrameworkMatrix, OperationsApplyInCallOrder) {
  struct Case {
    const char* what;
    void (*build)(Transform2D&);
    float x, y, ox, oy;
    bool complex;
  } cases[] = {
      {"translate then rotate", [](Transform2D& t) { t.Translate(5, 0); t.Rotate(static_cast<float>(M_PI / 2)); },
       0, 0, 0, -5, false},
      {"rotate then translate", [](Transform2D& t) { t.Rotate(static_cast<float>(M_PI / 2)); t.Translate(5, 0); },
       0, 0, 5, 0, false},
      {"translate then scale", [](Transform2D& t) { t.Translate(5, 0); t.Scale(2, 2); }, 1, 0, 12, 0, true},
      {"scale then translate", [](Transform2D& t) { t.Scale(2, 3); t.Translate(1, 1); }, 1, 1, 3, 4, false},
      {"mirror stays simple", [](Transform2D& t) { t.Scale(-1, 1); }, 2, 3, -2, 3, false},
      {"two mirrors go complex", [](Transform2D& t) { t.Scale(-1, 1); t.Scale(-1, 1); }, 2, 3, 2, 3, true},
      {"scale then rotate", [](Transform2D& t) { t.Scale(2, 2); t.Rotate(static_cast<float>(M_PI / 2)); },
       1, 0, 0, -2, true},
      {"identity", [](Transform2D&) {}, 7, 8, 7, 8, false},
  };
  for (const Case& c : cases) {
    Transform2D t;
    c.build(t);
    float ox, oy;
    map(t.GetMatrix(), c.x, c.y, ox, oy);
    EXPECT_NEAR(ox, c.ox, 1e-5) << c.what;
    EXPECT_NEAR(oy, c.oy, 1e-5) << c.what;
    EXPECT_EQ(t.IsComplex(), c.complex) << c.what;
    t.Reset();
    EXPECT_FALSE(t.IsComplex());
  }

  Matrix3 a;
  a.Translate(1, 2);
  a.Scale(3, 3);
  // The third component of 1 lets the translation take effect: (1 + 1) * 3 = 6 and (1 + 2) * 3 =
  // 9.
  float v[3] = {1, 1, 1}, out[3];
  a.TransformVector3(out, v);
  EXPECT_FLOAT_EQ(out[0], 6);
  EXPECT_FLOAT_EQ(out[1], 9);
  EXPECT_FLOAT_EQ(out[2], 1);
  Matrix3 product;
  Matrix3 identity;
  a.Multiply(product, identity);
  EXPECT_EQ(std::memcmp(&product, &a, sizeof a), 0);
}

TEST(FrameworkTimer, NeverStartedIsZeroAndStopKeepsDuration) {
  Pax::PerformanceTimer t;
  EXPECT_EQ(t.GetDuration(), 0.0);
  t.Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Durations are in milliseconds; the bound is a little below the 5 slept to leave room for clock
  // differences.
  EXPECT_GE(t.GetDuration(), 4.0);
  t.Stop();
  double kept = t.GetDuration();
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
  EXPECT_EQ(t.GetDuration(), kept);
}

TEST(FrameworkLock, CriticalSectionIsRecursive) {
  Pax::CriticalSection cs;
  std::lock_guard<Pax::CriticalSection> outer(cs);
  // The same thread locks a second time while still holding the first lock, which would hang if
  // the lock were not recursive.
  std::lock_guard<Pax::CriticalSection> inner(cs);
  EXPECT_FALSE(Pax::IsWin9x());
  EXPECT_TRUE(Pax::IsVistaOrLater());
}

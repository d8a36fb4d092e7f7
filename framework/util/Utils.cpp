/*
 * Implements 2D matrix arithmetic, a transform that records simple steps before it falls back to a
 * matrix, two sources of random numbers and a millisecond timer. Rand chooses its source by a
 * depth counter that AdjustRandomDepth raises and lowers. Seeding, saving and restoring act on the
 * generator used while that counter is above zero. A mutex guards this generator and its saved
 * copy; the counter is atomic, so Rand can test it without the lock.
 */
#include "framework/util/Utils.h"

#include "corva/Rand.h"

#include <atomic>
#include <cmath>
#include <ctime>

namespace Pax {

void Matrix3::LoadIdentity() {
  m00 = 1; m01 = 0; m02 = 0;
  m10 = 0; m11 = 1; m12 = 0;
  m20 = 0; m21 = 0; m22 = 1;
}

void Matrix3::Multiply(Matrix3& out, const Matrix3& right) const {
  // Both inputs are copied first, so out may be either of them; Translate, Scale and Rotate pass
  // *this as right and out.
  const float a[3][3] = {{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}};
  const float b[3][3] = {{right.m00, right.m01, right.m02},
                         {right.m10, right.m11, right.m12},
                         {right.m20, right.m21, right.m22}};
  float r[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 3; ++k) sum += a[i][k] * b[k][j];
      r[i][j] = sum;
    }
  out.m00 = r[0][0]; out.m01 = r[0][1]; out.m02 = r[0][2];
  out.m10 = r[1][0]; out.m11 = r[1][1]; out.m12 = r[1][2];
  out.m20 = r[2][0]; out.m21 = r[2][1]; out.m22 = r[2][2];
}

void Matrix3::TransformPoint(float out[2], const float p[2]) const {
  // Computed before out is written, so out and p may be the same array.
  float x = m00 * p[0] + m01 * p[1] + m02;
  float y = m10 * p[0] + m11 * p[1] + m12;
  out[0] = x;
  out[1] = y;
}

void Matrix3::TransformVector3(float out[3], const float v[3]) const {
  float x = m00 * v[0] + m01 * v[1] + m02 * v[2];
  float y = m10 * v[0] + m11 * v[1] + m12 * v[2];
  float z = m20 * v[0] + m21 * v[1] + m22 * v[2];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

void Matrix3::Translate(float tx, float ty) {
  Matrix3 t;
  t.m02 = tx;
  t.m12 = ty;
  t.Multiply(*this, *this);
}

void Matrix3::Scale(float sx, float sy) {
  Matrix3 s;
  s.m00 = sx;
  s.m11 = sy;
  s.Multiply(*this, *this);
}

void Matrix3::Rotate(float angle) {
  Matrix3 r;
  float c = std::cos(angle), s = std::sin(angle);
  // A quarter turn takes (1, 0) to (0, -1), which is counterclockwise where y grows downward.
  r.m00 = c; r.m01 = s;
  r.m10 = -s; r.m11 = c;
  r.Multiply(*this, *this);
}

void Transform2D::Reset() {
  mMatrix.LoadIdentity();
  mDirty = true;
  mComplex = false;
  mHasRotation = false;
  mHasScale = false;
  mTransX1 = mTransY1 = 0;
  mTransX2 = mTransY2 = 0;
  mScaleX = mScaleY = 1;
  mRot = 0;
}

void Transform2D::Translate(float tx, float ty) {
  if (mComplex) {
    mMatrix.Translate(tx, ty);
    return;
  }
  mDirty = true;
  // Movement after a rotation or scale is kept apart, because CalcMatrix applies it last.
  if (mHasRotation || mHasScale) {
    mTransX2 += tx;
    mTransY2 += ty;
  } else {
    mTransX1 += tx;
    mTransY1 += ty;
  }
}

void Transform2D::Rotate(float angle) {
  if (mComplex) {
    mMatrix.Rotate(angle);
  } else if (mHasScale) {
    // The recorded steps must go into the matrix before the flag is set: CalcMatrix does nothing
    // once mComplex is true.
    CalcMatrix();
    mComplex = true;
    mMatrix.Rotate(angle);
  } else {
    mRot += angle;
    mDirty = true;
    mHasRotation = true;
  }
}

void Transform2D::Scale(float sx, float sy) {
  if (!mComplex && !mHasRotation && mTransX1 == 0 && mTransY1 == 0 &&
      (sx >= 0 || sx * mScaleX == -1) && sy >= 0) {
    mScaleX *= sx;
    mScaleY *= sy;
    mDirty = true;
    mHasScale = true;
    return;
  }
  if (!mComplex) {
    CalcMatrix();
    mComplex = true;
  }
  mMatrix.Scale(sx, sy);
}

void Transform2D::CalcMatrix() {
  // Once complex, the matrix itself holds the transform, and rebuilding it from the fields would
  // lose steps.
  if (mComplex || !mDirty) return;
  mDirty = false;
  mMatrix.LoadIdentity();
  mMatrix.m02 = mTransX1;
  mMatrix.m12 = mTransY1;
  // Scale and rotation are not both recorded; whichever comes second makes the transform complex.
  if (mHasScale) {
    mMatrix.m00 = mScaleX;
    mMatrix.m11 = mScaleY;
  } else if (mHasRotation) {
    mMatrix.Rotate(mRot);
  }
  if (mTransX2 != 0 || mTransY2 != 0) mMatrix.Translate(mTransX2, mTransY2);
}

void RandomGenerator::Seed(uint32_t seed) {
  if (seed == 0) seed = 4357;
  mState[0] = seed;
  for (uint32_t i = 1; i < 624; ++i)
    mState[i] = 1812433253u * (mState[i - 1] ^ (mState[i - 1] >> 30)) + i;
  // Marks the block as used up, so the first Next rebuilds it.
  mIndex = 624;
}

uint32_t RandomGenerator::Next() {
  if (mIndex >= 624 || mIndex < 0) {
    // Renews the words in place. The indices wrap around, so later words mix in ones already
    // renewed.
    for (int i = 0; i < 624; ++i) {
      uint32_t y = (mState[i] & 0x80000000u) | (mState[(i + 1) % 624] & 0x7FFFFFFFu);
      mState[i] = mState[(i + 397) % 624] ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
    }
    mIndex = 0;
  }
  uint32_t y = mState[mIndex++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y & 0x7FFFFFFFu;
}

namespace {

// The generator is meant for the main thread, but loader threads may call
// Rand while the main thread draws; the lock keeps that well defined.
std::mutex g_random_mutex;
RandomGenerator g_random;
RandomGenerator g_saved_random;
std::atomic<int32_t> g_random_depth{0};

}  // namespace

void SeedRandom(uint32_t seed) {
  std::lock_guard<std::mutex> lock(g_random_mutex);
  g_random.Seed(seed);
}

int32_t Rand() {
  if (g_random_depth.load() > 0) {
    std::lock_guard<std::mutex> lock(g_random_mutex);
    return static_cast<int32_t>(g_random.Next());
  }
  return corva::rand();
}

void AdjustRandomDepth(bool leaving) {
  if (!leaving) {
    ++g_random_depth;
    return;
  }
  // Subtracts one but not below zero, so a leave without an enter does nothing. A failed exchange
  // reloads depth and the loop tests it again.
  int32_t depth = g_random_depth.load();
  while (depth > 0 && !g_random_depth.compare_exchange_weak(depth, depth - 1)) {
  }
}

void SaveRandomState() {
  std::lock_guard<std::mutex> lock(g_random_mutex);
  // There is one slot, so a second save replaces the first. The index is copied with the words,
  // and restoring therefore repeats the same numbers.
  g_saved_random = g_random;
}

void RestoreRandomState() {
  std::lock_guard<std::mutex> lock(g_random_mutex);
  g_random = g_saved_random;
}

namespace {

int64_t counter_now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

constexpr int64_t counter_frequency = 1000000000;

}  // namespace

void PerformanceTimer::Start() {
  mRunning = true;
  mStart = counter_now();
}

void PerformanceTimer::Stop() {
  if (!mRunning) return;
  // Nanoseconds to milliseconds: 2500000 gives 2.5. The cast comes before the division to keep the
  // fraction.
  mDuration = static_cast<double>((counter_now() - mStart) * 1000) / counter_frequency;
  mRunning = false;
}

double PerformanceTimer::GetDuration() {
  // A running timer reports the time so far; a stopped one keeps its last duration.
  if (mRunning) mDuration = static_cast<double>((counter_now() - mStart) * 1000) / counter_frequency;
  return mDuration;
}

bool IsWin9x() { return false; }
// SetAppDataFolder ignores its path unless this is true.
bool IsVistaOrLater() { return true; }

}  // namespace Pax

#pragma once
// Small value types and services shared by the framework and the game:
// 3x3 matrices and 2D transforms, the process-wide random generator, a
// high-resolution timer, a recursive lock and the system tests.

#include <array>
#include <cstdint>
#include <mutex>

namespace Pax {

// Row-major 3x3 matrix; points are column vectors with an implied 1.
class Matrix3 {
 public:
  float m00, m01, m02;
  float m10, m11, m12;
  float m20, m21, m22;

  Matrix3() { LoadIdentity(); }
  void LoadIdentity();
  void Assign(const Matrix3& other) { *this = other; }
  // out = this x right.
  void Multiply(Matrix3& out, const Matrix3& right) const;
  void TransformPoint(float out[2], const float point[2]) const;
  void TransformVector3(float out[3], const float vector[3]) const;
  // Each multiplies from the left, so operations apply in call order.
  void Translate(float tx, float ty);
  void Scale(float sx, float sy);
  void Rotate(float angle);
};

class Transform2D {
 public:
  Transform2D() { Reset(); }
  void Reset();
  void Translate(float tx, float ty);
  void Rotate(float angle);
  void Scale(float sx, float sy);
  void CalcMatrix();
  const Matrix3& GetMatrix() {
    CalcMatrix();
    return mMatrix;
  }

  bool IsComplex() const { return mComplex; }
  bool HasRotation() const { return mHasRotation; }
  bool HasScale() const { return mHasScale; }
  float GetTransX1() const { return mTransX1; }
  float GetTransY1() const { return mTransY1; }
  float GetTransX2() const { return mTransX2; }
  float GetTransY2() const { return mTransY2; }
  float GetScaleX() const { return mScaleX; }
  float GetScaleY() const { return mScaleY; }
  float GetRotation() const { return mRot; }

 private:
  Matrix3 mMatrix;
  bool mDirty;
  bool mComplex;
  bool mHasRotation;
  bool mHasScale;
  float mTransX1, mTransY1;
  float mTransX2, mTransY2;
  float mScaleX, mScaleY;
  float mRot;
};

// MT19937: 624 words of state and the index.
class RandomGenerator {
 public:
  RandomGenerator() { Seed(4357); }
  void Seed(uint32_t seed);
  // The standard MT19937 output with its top bit cleared.
  uint32_t Next();

 private:
  std::array<uint32_t, 624> mState;
  int32_t mIndex;
};

void SeedRandom(uint32_t seed);
// 0..2147483647: the framework's generator while the draw-time random scope
// is open, the project's 0..32767 generator otherwise.
int32_t Rand();
void AdjustRandomDepth(bool leaving);
void SaveRandomState();
void RestoreRandomState();

class PerformanceTimer {
 public:
  void Start();
  void Stop();
  double GetDuration();

 private:
  int64_t mStart = 0;
  double mDuration = 0.0;
  bool mRunning = false;
};

// A recursive lock, like the critical sections the framework re-enters.
class CriticalSection {
 public:
  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;
  void lock() { mMutex.lock(); }
  void unlock() { mMutex.unlock(); }
  bool try_lock() { return mMutex.try_lock(); }

 private:
  std::recursive_mutex mMutex;
};

bool IsWin9x();
bool IsVistaOrLater();

}  // namespace Pax

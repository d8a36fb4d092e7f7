// Track look-ups and transformation matrices, against Eigen doing the same
// search, blends (slerp for rotations) and composition v x B^-1 x S x R x T.

#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>
#include <vector>

#include "animation/Transformation.h"

using namespace corva;

namespace {

constexpr int key_count = 64;
// A power of two, so that the benchmarks can wrap their index with & (time_count - 1) instead of a
// division.
constexpr int time_count = 1024;

// Look-up times in scattered order, so successive searches land far apart. 7919 is odd and shares
// no factor with 1024, so each step occurs exactly once: i = 1 gives 751, and 751 * 64 / 1024 =
// 46.9375. The largest time, 63.9375, lies past the last key at 63, so the clamped end is
// exercised too.
std::vector<float> times() {
  std::vector<float> t(time_count);
  for (int i = 0; i < time_count; ++i) t[i] = (i * 7919 % time_count) * (key_count / float(time_count));
  return t;
}

// A turn of 0.3 * i radians about the unit axis (0, 0.6, 0.8), which makes each key a unit
// quaternion. Neighbours have a dot product of cos 0.15 = 0.989, far enough apart for math::slerp
// to use its spherical weights.
math::Quaternion<float> rotation_key(int i) {
  const float a = 0.3f * i;
  return math::Quaternion<float>(0, std::sin(a / 2) * 0.6f, std::sin(a / 2) * 0.8f, std::cos(a / 2));
}

// Keys sit at the whole times 0 to 63, added in rising order.
template <class Track, class Make>
Track make_track(Make value) {
  Track t;
  for (int i = 0; i < key_count; ++i) t.add_key(value(i), float(i));
  return t;
}

// The track and the times are built before the loop, so only the look-ups are timed; DoNotOptimize
// stops the compiler from dropping results that nobody reads.
template <class Track, class Make>
void value_at(benchmark::State& state, Make make) {
  const Track track = make_track<Track>(make);
  const std::vector<float> t = times();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(track.value_at(t[i++ & (time_count - 1)]));
  }
}

void BM_ValueAt_LinearFloat(benchmark::State& s) {
  value_at<g::LinearFloatTrack>(s, [](int i) { return float(i); });
}
void BM_ValueAt_LinearVector(benchmark::State& s) {
  value_at<g::LinearVectorTrack>(s, [](int i) { return math::Vector3<float>(float(i), 1, 2); });
}
void BM_ValueAt_LinearQuaternion(benchmark::State& s) { value_at<g::LinearQuaternionTrack>(s, rotation_key); }
void BM_ValueAt_LinearColor(benchmark::State& s) {
  value_at<g::LinearColorTrack>(s, [](int i) { return fw::a3d::RgbaF(i * 0.01f, 0.5f, 0.25f, 1); });
}
void BM_ValueAt_DiscreteVector(benchmark::State& s) {
  value_at<g::DiscreteVectorTrack>(s, [](int i) { return math::Vector3<float>(float(i), 1, 2); });
}
void BM_ValueAt_DiscreteFloat(benchmark::State& s) {
  value_at<g::DiscreteFloatKeyTrack>(s, [](int i) { return float(i); });
}

// The same keys held as Eigen values, searched the same way.
template <class V>
struct EigenTrack {
  std::vector<float> time;
  std::vector<V> value;
  template <class Blend>
  V at(float t, Blend blend) const {
    // Finds the first key later than t, so a time exactly on a key starts a new interval with u =
    // 0. For t = 2.25 the next key is 3, n is 3 and u is 0.25. The keys must be sorted, and at
    // least one must exist because front() and back() are used unchecked.
    auto next = std::upper_bound(time.begin(), time.end(), t);
    if (next == time.begin()) return value.front();
    // Besides holding the last value, this return keeps n from indexing past the end below.
    if (next == time.end()) return value.back();
    const std::size_t n = std::size_t(next - time.begin());
    const float u = (t - time[n - 1]) / (time[n] - time[n - 1]);
    return blend(value[n - 1], value[n], u);
  }
};

EigenTrack<Eigen::Vector3f> eigen_vectors(float y) {
  EigenTrack<Eigen::Vector3f> t;
  for (int i = 0; i < key_count; ++i) t.time.push_back(float(i)), t.value.emplace_back(float(i), y, 2.0f);
  return t;
}

EigenTrack<Eigen::Quaternionf> eigen_rotations() {
  EigenTrack<Eigen::Quaternionf> t;
  for (int i = 0; i < key_count; ++i) {
    const auto q = rotation_key(i);
    t.time.push_back(float(i));
    // Eigen's constructor takes w first, while the library's quaternion lists it last.
    t.value.emplace_back(q.w, q.x, q.y, q.z);
  }
  return t;
}

// Naming Vector3f forces the blend to be computed here instead of being returned as an unevaluated
// Eigen expression.
const auto lerp3 = [](const Eigen::Vector3f& a, const Eigen::Vector3f& b, float u) { return Eigen::Vector3f(a + (b - a) * u); };
// Eigen's member slerp takes the fraction before the other end, and it also follows the shorter
// arc.
const auto slerp = [](const Eigen::Quaternionf& a, const Eigen::Quaternionf& b, float u) { return a.slerp(u, b); };

void BM_Eigen_ValueAt_LinearVector(benchmark::State& state) {
  const auto track = eigen_vectors(1);
  const std::vector<float> t = times();
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(track.at(t[i++ & (time_count - 1)], lerp3));
}

void BM_Eigen_ValueAt_LinearQuaternion(benchmark::State& state) {
  const auto track = eigen_rotations();
  const std::vector<float> t = times();
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(track.at(t[i++ & (time_count - 1)], slerp).coeffs());
}

// Fills all three tracks and a base matrix that is not the identity, so that every factor of the
// composition has work to do. BM_Eigen_MatrixAt repeats the same keys and base by hand; a change
// here has to be made there as well, or its comparison fails.
g::TransformationController our_controller() {
  g::TransformationController c;
  c.position_track = RefPtr<g::LinearVectorTrack>(new g::LinearVectorTrack(
      make_track<g::LinearVectorTrack>([](int i) { return math::Vector3<float>(float(i), 1, 2); })));
  c.rotation_track =
      RefPtr<g::LinearQuaternionTrack>(new g::LinearQuaternionTrack(make_track<g::LinearQuaternionTrack>(rotation_key)));
  c.scale_track = RefPtr<g::LinearVectorTrack>(new g::LinearVectorTrack(
      make_track<g::LinearVectorTrack>([](int i) { return math::Vector3<float>(1 + i * 0.01f, 1, 1); })));
  math::Matrix4<float> base;
  base(3, 0) = 5;
  c.set_base_matrix(base);
  return c;
}

void BM_MatrixAt(benchmark::State& state) {
  const g::TransformationController c = our_controller();
  const std::vector<float> t = times();
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(c.matrix_at(t[i++ & (time_count - 1)]));
}

void BM_Eigen_MatrixAt(benchmark::State& state) {
  using Row4 = Eigen::Matrix<float, 4, 4, Eigen::RowMajor>;
  const auto positions = eigen_vectors(1);
  const auto rotations = eigen_rotations();
  EigenTrack<Eigen::Vector3f> scales;
  for (int i = 0; i < key_count; ++i) scales.time.push_back(float(i)), scales.value.emplace_back(1 + i * 0.01f, 1, 1);
  Row4 base = Row4::Identity();
  base(3, 0) = 5;
  // Inverted once before the loop, which therefore times only the blends and the matrix products.
  const Row4 inverse = base.inverse();
  const std::vector<float> t = times();
  // Used only for the comparison in the first iteration, not for the timed Eigen work.
  const g::TransformationController ours = our_controller();
  std::size_t i = 0;
  bool checked = false;
  for (auto _ : state) {
    const float u = t[i++ & (time_count - 1)];
    const Eigen::Vector3f p = positions.at(u, lerp3);
    // Normalised because toRotationMatrix gives a pure rotation only for a unit quaternion, and
    // blending in float can drift slightly from length 1.
    const Eigen::Quaternionf q = rotations.at(u, slerp).normalized();
    const Eigen::Vector3f s = scales.at(u, lerp3);
    // Row vectors: M = B^-1 x S x R x T, R the rotation of the conjugate
    // applied to rows (the transpose of the column-vector matrix).
    Row4 r = Row4::Identity();
    // For a unit quaternion the conjugate's matrix is the transpose of the original's, so the two
    // steps together yield the ordinary column-vector matrix of q, here applied to rows.
    r.topLeftCorner<3, 3>() = q.conjugate().toRotationMatrix().transpose();
    Row4 m = inverse * Eigen::Vector4f(s.x(), s.y(), s.z(), 1).asDiagonal();
    // Eigen evaluates a matrix product into a temporary before assigning it, so m may stand on
    // both sides. The factors must stay in this order, since matrix products do not commute.
    m = m * r;
    Row4 tr = Row4::Identity();
    // With row vectors the translation belongs in the fourth row.
    tr.block<1, 3>(3, 0) = p.transpose();
    m = m * tr;
    benchmark::DoNotOptimize(m.data());
    // Done once, so later iterations carry only the cost of the branch. The first time is 0, where
    // the fourth row of m comes out as (-5, 1, 2, 1): the inverse base moves by -5 and the first
    // position key adds (0, 1, 2).
    if (!checked) {
      // Both sides compute the same matrix.
      checked = true;
      const math::Matrix4<float> o = ours.matrix_at(u);
      for (int r_ = 0; r_ < 4; ++r_)
        for (int c_ = 0; c_ < 4; ++c_)
          if (std::fabs(o(r_, c_) - m(r_, c_)) > 1e-4f) state.SkipWithError("Eigen and the library disagree");
    }
  }
}

}  // namespace

// Where an Eigen counterpart exists it is registered right after the library's version, so the two
// results appear next to each other in the report.
BENCHMARK(BM_ValueAt_LinearFloat);
BENCHMARK(BM_ValueAt_LinearVector);
BENCHMARK(BM_Eigen_ValueAt_LinearVector);
BENCHMARK(BM_ValueAt_LinearQuaternion);
BENCHMARK(BM_Eigen_ValueAt_LinearQuaternion);
BENCHMARK(BM_ValueAt_LinearColor);
BENCHMARK(BM_ValueAt_DiscreteVector);
BENCHMARK(BM_ValueAt_DiscreteFloat);
BENCHMARK(BM_MatrixAt);
BENCHMARK(BM_Eigen_MatrixAt);

BENCHMARK_MAIN();

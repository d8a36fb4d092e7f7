#pragma once
// Tracks: sets of keys (a value at a time) giving a value at any time. Linear
// tracks blend the two keys around the time, discrete tracks hold the value
// of the last key reached. Keys are kept ordered by time, one per time.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "animation/Records.h"
#include "animation/math/Math.h"
#include "corva/TypeName.h"
#include "corva/io/Stream.h"

namespace corva {
namespace g {

template <class V>
struct LinearKey {
  using value_type = V;
  V value{};
  float time = 0;
};

template <class V>
struct DiscreteKey {
  using value_type = V;
  V value{};
  float time = 0;
};

struct LinearFloatKey {
  using value_type = float;
  float value = 0;
  float time = 0;
};

struct DiscreteFloatKey {
  using value_type = float;
  float value = 0;
  float time = 0;
};

namespace track {

// Values in records, little-endian, field by field.
inline void write_value(io::OStream& s, std::int32_t v) { s.write_4(v); }
inline void write_value(io::OStream& s, float v) { s.write_4(v); }
inline void write_value(io::OStream& s, const math::Vector3<float>& v) {
  s.write_4(v.x), s.write_4(v.y), s.write_4(v.z);
}
inline void write_value(io::OStream& s, const math::Quaternion<float>& v) {
  s.write_4(v.x), s.write_4(v.y), s.write_4(v.z), s.write_4(v.w);
}
inline void write_value(io::OStream& s, const fw::a3d::RgbaF& v) {
  s.write_4(v.r), s.write_4(v.g), s.write_4(v.b), s.write_4(v.a);
}
inline void write_value(io::OStream& s, const std::string& v) { io::write_string(s, v); }

inline void read_value(io::IStream& s, std::int32_t& v) { s.read_4(v); }
inline void read_value(io::IStream& s, float& v) { s.read_4(v); }
inline void read_value(io::IStream& s, math::Vector3<float>& v) { s.read_4(v.x), s.read_4(v.y), s.read_4(v.z); }
inline void read_value(io::IStream& s, math::Quaternion<float>& v) {
  s.read_4(v.x), s.read_4(v.y), s.read_4(v.z), s.read_4(v.w);
}
inline void read_value(io::IStream& s, fw::a3d::RgbaF& v) { s.read_4(v.r), s.read_4(v.g), s.read_4(v.b), s.read_4(v.a); }
inline void read_value(io::IStream& s, std::string& v) { io::read_string(s, v); }

// The fewest bytes a stored value takes.
template <class V>
constexpr std::uint32_t value_bytes() {
  if constexpr (std::is_same<V, math::Vector3<float>>::value) return 12;
  else if constexpr (std::is_same<V, math::Quaternion<float>>::value) return 16;
  else if constexpr (std::is_same<V, fw::a3d::RgbaF>::value) return 16;
  else return 4;
}

inline float blend(float a, float b, float u) { return a + (b - a) * u; }
inline std::int32_t blend(std::int32_t a, std::int32_t, float) { return a; }
inline math::Vector3<float> blend(const math::Vector3<float>& a, const math::Vector3<float>& b, float u) {
  return math::lerp(a, b, u);
}
inline fw::a3d::RgbaF blend(const fw::a3d::RgbaF& a, const fw::a3d::RgbaF& b, float u) { return fw::a3d::lerp(a, b, u); }
inline math::Quaternion<float> blend(const math::Quaternion<float>& a, const math::Quaternion<float>& b, float u) {
  return math::slerp(a, b, u);
}

}  // namespace track

// What linear and discrete tracks share: the stored range and the keys.
template <class K>
class KeyTrack : public io::Object {
 public:
  using Key = K;
  using Value = typename K::value_type;

  float start() const { return start_; }
  float end() const { return end_; }
  void set_start(float value) { start_ = value; }
  void set_end(float value) { end_ = value; }
  const std::vector<K>& keys() const { return keys_; }
  std::size_t key_count() const { return keys_.size(); }
  const K& key_at(std::uint32_t index) const { return keys_.at(index); }

  // Inserts the key unless one of that time is present; end <- time and
  // start <- the first key's time either way. Non-finite times are dropped.
  void add_key(const Value& value, float time) {
    if (!std::isfinite(time)) return;
    auto at = std::lower_bound(keys_.begin(), keys_.end(), time,
                               [](const K& key, float t) { return key.time < t; });
    if (at == keys_.end() || at->time != time) {
      K key;
      key.value = value;
      key.time = time;
      keys_.insert(at, key);
    }
    end_ = time;
    start_ = keys_.front().time;
  }
  void clear_keys() { keys_.clear(); }

  // The last key at or before t (the first key before every key), and the
  // key after it (none at or after the last key, or before the first).
  std::pair<const K*, const K*> keys_around(float t) const {
    if (keys_.empty()) return {nullptr, nullptr};
    auto next = upper(t);
    if (next == keys_.begin()) return {&keys_.front(), nullptr};
    if (next == keys_.end()) return {&keys_.back(), nullptr};
    return {&*(next - 1), &*next};
  }

 protected:
  typename std::vector<K>::const_iterator upper(float t) const {
    return std::upper_bound(keys_.begin(), keys_.end(), t, [](float v, const K& key) { return v < key.time; });
  }

  void write_keys(io::OStream& stream) const {
    stream.write_4(start_);
    stream.write_4(end_);
    stream.write_4(static_cast<std::uint32_t>(keys_.size()));
    for (const K& key : keys_) {
      track::write_value(stream, key.value);
      stream.write_4(key.time);
    }
  }

  // Reads a counted list of keys and adds them to the keys (replacing them
  // when asked); keys of a time already present and non-finite times are
  // dropped, and the reading stops when the stream fails.
  void read_keys(io::IStream& stream, bool replace) {
    if (replace) keys_.clear();
    std::uint32_t count = 0;
    if (!fw::a3d::read_item_count(stream, count, track::value_bytes<Value>() + 4)) return;
    std::vector<K> incoming;
    for (std::uint32_t i = 0; i < count && stream.good(); ++i) {
      K key;
      track::read_value(stream, key.value);
      stream.read_4(key.time);
      if (!stream.good()) break;
      if (std::isfinite(key.time)) incoming.push_back(std::move(key));
    }
    if (incoming.empty()) return;
    std::vector<K> merged;
    merged.reserve(keys_.size() + incoming.size());
    merged.insert(merged.end(), keys_.begin(), keys_.end());
    merged.insert(merged.end(), std::make_move_iterator(incoming.begin()), std::make_move_iterator(incoming.end()));
    // Keys present before, then keys in stored order: the first of a time wins.
    std::stable_sort(merged.begin(), merged.end(), [](const K& a, const K& b) { return a.time < b.time; });
    merged.erase(std::unique(merged.begin(), merged.end(), [](const K& a, const K& b) { return a.time == b.time; }),
                 merged.end());
    keys_.swap(merged);
  }

  // Steps back over a marker that turned out to be data.
  static void step_back(io::IStream& stream, int bytes) {
    if (!stream.rdbuf() || stream.failed()) return;
    stream.seekg(stream.tellg() - std::streamoff(bytes));
  }

  float start_ = std::numeric_limits<float>::max();
  float end_ = std::numeric_limits<float>::min();
  std::vector<K> keys_;
};

template <class K>
class LinearInterpolator : public KeyTrack<K> {
 public:
  using Value = typename K::value_type;
  static constexpr std::int32_t marker = -255;

  // The blend of the two keys around t; the first or last key's value outside
  // them; the zero value without keys.
  Value value_at(float t) const {
    const auto& keys = this->keys_;
    if (keys.empty()) return Value{};
    auto next = this->upper(t);
    if (next == keys.begin()) return keys.front().value;
    if (next == keys.end()) return keys.back().value;
    const K& prev = *(next - 1);
    const float u = (t - prev.time) / (next->time - prev.time);
    return track::blend(prev.value, next->value, u);
  }

  void save(io::OStream& stream) const override {
    stream.write_4(marker);
    this->write_keys(stream);
  }

  void load(io::IStream& stream) override {
    std::int32_t m = 0;
    if (!stream.read_4(m)) return;
    if (m != -256 && m != -255) {
      // The oldest form has no marker.
      this->step_back(stream, 4);
      m = -256;
    }
    stream.read_4(this->start_);
    stream.read_4(this->end_);
    this->read_keys(stream, m == -255);
  }
};

template <class K>
class DiscreteInterpolator : public KeyTrack<K> {
 public:
  using Value = typename K::value_type;

  // The value of the last key at or before t (the first key's before every
  // key); the zero value without keys.
  Value value_at(float t) const {
    const auto& keys = this->keys_;
    if (keys.empty()) return Value{};
    auto next = this->upper(t);
    if (next == keys.begin()) return keys.front().value;
    return (next - 1)->value;
  }

  void save(io::OStream& stream) const override {
    stream.write_1(std::uint8_t(0));
    this->write_keys(stream);
  }

  void load(io::IStream& stream) override {
    std::uint8_t version = 0;
    if (!stream.read_1(version)) return;
    stream.read_4(this->start_);
    stream.read_4(this->end_);
    this->read_keys(stream, true);
  }
};

using LinearFloatTrack = LinearInterpolator<LinearKey<float>>;
using LinearVectorTrack = LinearInterpolator<LinearKey<math::Vector3<float>>>;
using LinearQuaternionTrack = LinearInterpolator<LinearKey<math::Quaternion<float>>>;
using LinearColorTrack = LinearInterpolator<LinearKey<fw::a3d::RgbaF>>;
using LinearFloatKeyTrack = LinearInterpolator<LinearFloatKey>;
using LinearIntTrack = LinearInterpolator<LinearKey<std::int32_t>>;
using DiscreteVectorTrack = DiscreteInterpolator<DiscreteKey<math::Vector3<float>>>;
using DiscreteQuaternionTrack = DiscreteInterpolator<DiscreteKey<math::Quaternion<float>>>;
using DiscreteStringTrack = DiscreteInterpolator<DiscreteKey<std::string>>;
using DiscreteFloatKeyTrack = DiscreteInterpolator<DiscreteFloatKey>;
using DiscreteFloatTrack = DiscreteInterpolator<DiscreteKey<float>>;
using DiscreteIntTrack = DiscreteInterpolator<DiscreteKey<std::int32_t>>;

}  // namespace g
}  // namespace corva

CORVA_TYPE_NAME(corva::g::LinearFloatTrack, "class corva::g::LinearInterpolator<struct corva::g::LinearKey<float> >");
CORVA_TYPE_NAME(corva::g::LinearVectorTrack,
                "class corva::g::LinearInterpolator<struct corva::g::LinearKey<class corva::math::Vector3<float> > >");
CORVA_TYPE_NAME(corva::g::LinearQuaternionTrack,
                "class corva::g::LinearInterpolator<struct corva::g::LinearKey<class corva::math::Quaternion<float> > >");
CORVA_TYPE_NAME(corva::g::LinearColorTrack,
                "class corva::g::LinearInterpolator<struct corva::g::LinearKey<struct corva::fw::a3d::RgbaF> >");
CORVA_TYPE_NAME(corva::g::LinearFloatKeyTrack, "class corva::g::LinearInterpolator<struct corva::g::LinearFloatKey>");
CORVA_TYPE_NAME(corva::g::DiscreteVectorTrack,
                "class corva::g::DiscreteInterpolator<struct corva::g::DiscreteKey<class corva::math::Vector3<float> > >");
CORVA_TYPE_NAME(corva::g::DiscreteQuaternionTrack,
                "class corva::g::DiscreteInterpolator<struct corva::g::DiscreteKey<class corva::math::Quaternion<float> > >");
CORVA_TYPE_NAME(corva::g::DiscreteStringTrack,
                "class corva::g::DiscreteInterpolator<struct corva::g::DiscreteKey<class std::basic_string<char,struct "
                "std::char_traits<char>,class std::allocator<char> > > >");
CORVA_TYPE_NAME(corva::g::DiscreteFloatKeyTrack, "class corva::g::DiscreteInterpolator<struct corva::g::DiscreteFloatKey>");

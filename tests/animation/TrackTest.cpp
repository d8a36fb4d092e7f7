// Tracks: values at a time, key bookkeeping and records.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "AnimTestSupport.h"
#include "corva/RefPtrIo.h"

using namespace anim_test;

namespace {

// Returns the four bytes as they lie in memory, so records built by hand match the stream where
// the machine is little-endian.
std::string f32(float v) {
  std::string s(4, '\0');
  std::memcpy(&s[0], &v, 4);
  return s;
}
// The float zero only supplies a four-byte string, which is then overwritten in full.
std::string u32(std::uint32_t v) { return f32(0).replace(0, 4, reinterpret_cast<const char*>(&v), 4); }
// The conversion keeps the bit pattern, so -255 becomes the bytes 01 ff ff ff.
std::string i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }

}  // namespace

TEST(Track, LinearAndDiscreteValues) {
  g::LinearFloatTrack linear;
  g::DiscreteFloatKeyTrack discrete;
  for (auto [v, t] : {std::pair<float, float>{10, 0}, {20, 2}}) {
    linear.add_key(v, t);
    discrete.add_key(v, t);
  }
  // Keys are 10 at time 0 and 20 at time 2. The linear track gives 10 + 10 * 0.9995 = 19.995 at
  // 1.999, while the discrete one holds 10 until 2 is reached. Outside the keys both stay on the
  // nearest one.
  struct Case {
    float t, linear, discrete;
  } cases[] = {{-1, 10, 10}, {0, 10, 10}, {1, 15, 10}, {1.999f, 19.995f, 10}, {2, 20, 20}, {5, 20, 20}};
  for (const Case& c : cases) {
    EXPECT_NEAR(linear.value_at(c.t), c.linear, 1e-4f) << c.t;
    EXPECT_EQ(discrete.value_at(c.t), c.discrete) << c.t;
  }
}

TEST(Track, EmptyTracksGiveZeros) {
  EXPECT_EQ(g::LinearFloatTrack().value_at(1), 0.0f);
  // An empty rotation track gives four zeros, not the identity, whose w would be 1.
  const auto q = g::LinearQuaternionTrack().value_at(1);
  EXPECT_EQ(q.x + q.y + q.z + q.w, 0.0f);
  EXPECT_EQ(g::DiscreteStringTrack().value_at(1), "");
  const auto v = g::LinearVectorTrack().value_at(1);
  EXPECT_EQ(v.x + v.y + v.z, 0.0f);
}

TEST(Track, BlendsPerValueType) {
  g::LinearVectorTrack vectors;
  vectors.add_key(math::Vector3<float>(0, 0, 0), 0);
  vectors.add_key(math::Vector3<float>(2, 4, 8), 1);
  const auto v = vectors.value_at(0.25f);
  EXPECT_FLOAT_EQ(v.x, 0.5f);
  EXPECT_FLOAT_EQ(v.z, 2.0f);

  g::LinearColorTrack colours;
  colours.add_key(RgbaF(0, 0, 0, 1), 0);
  colours.add_key(RgbaF(1, 0.5f, 0, 0), 2);
  // Time 1 is halfway between the keys at 0 and 2, and alpha is blended like the other channels.
  const RgbaF c = colours.value_at(1);
  EXPECT_FLOAT_EQ(c.r, 0.5f);
  EXPECT_FLOAT_EQ(c.g, 0.25f);
  EXPECT_FLOAT_EQ(c.a, 0.5f);

  g::LinearQuaternionTrack rotations;
  rotations.add_key(math::Quaternion<float>(0, 0, 0, 1), 0);
  // A half turn about z. Halfway there is a quarter turn with z and w at 0.707; a plain average
  // without normalising would give 0.5 for both.
  rotations.add_key(math::Quaternion<float>(0, 0, 1, 0), 1);
  const auto q = rotations.value_at(0.5f);
  EXPECT_NEAR(q.z, std::sqrt(0.5f), 1e-5f);
  EXPECT_NEAR(q.w, std::sqrt(0.5f), 1e-5f);

  g::DiscreteStringTrack names;
  names.add_key("camera_1", 0);
  names.add_key("camera_2", 3);
  EXPECT_EQ(names.value_at(2.9f), "camera_1");
  EXPECT_EQ(names.value_at(3), "camera_2");
}

// The first key is the last one at or before the time, and the second is the one after it. Before
// the first key, that key is returned with no second, so no blending happens there.
TEST(Track, KeysAround) {
  g::LinearIntTrack track;
  track.add_key(0, 0);
  track.add_key(1, 2);
  struct Case {
    float t;
    float first;
    bool has_second;
  } cases[] = {{1, 0, true}, {3, 2, false}, {-1, 0, false}, {2, 2, false}, {0, 0, true}};
  for (const Case& c : cases) {
    const auto around = track.keys_around(c.t);
    ASSERT_TRUE(around.first) << c.t;
    EXPECT_EQ(around.first->time, c.first) << c.t;
    EXPECT_EQ(around.second != nullptr, c.has_second) << c.t;
  }
  EXPECT_FALSE(g::LinearIntTrack().keys_around(0).first);
}

TEST(Track, AddKeyBookkeeping) {
  g::LinearFloatTrack track;
  EXPECT_EQ(track.start(), std::numeric_limits<float>::max());
  // For floats, min() is the smallest positive normal value, not the most negative. A first key at
  // time 0 lies below it and still has to set the end to 0.
  EXPECT_EQ(track.end(), std::numeric_limits<float>::min());
  track.add_key(5, 0);
  EXPECT_EQ(track.start(), 0);
  EXPECT_EQ(track.end(), 0);
  track.add_key(6, 3);
  track.add_key(7, 1);  // end follows the added time
  EXPECT_EQ(track.end(), 1);
  track.add_key(8, 3);  // present: not inserted
  EXPECT_EQ(track.key_count(), 3u);
  // Keys are kept in order of time, so index 2 is the key at time 3, still with its first value.
  EXPECT_EQ(track.key_at(2).value, 6);
  track.add_key(9, std::nanf(""));
  track.add_key(9, std::numeric_limits<float>::infinity());
  EXPECT_EQ(track.key_count(), 3u);

  g::LinearFloatTrack copy(track);
  // The copy has keys of its own; adding to it must not reach the original.
  copy.add_key(1, 10);
  EXPECT_EQ(track.key_count(), 3u);
  EXPECT_EQ(copy.key_count(), 4u);
}

TEST(TrackRecord, LinearRoundTripAndMarker) {
  g::LinearFloatTrack track;
  track.add_key(10, 0);
  track.add_key(20, 2);
  const std::string bytes = written([&](io::OStream& s) { track.save(s); }, false);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x01\xff\xff\xff", 4));
  // Marker, start, end and count take 16 bytes, and each key takes 8 for value and time.
  EXPECT_EQ(bytes.size(), 16u + 2 * 8);
  g::LinearFloatTrack back;
  Reader r(bytes, false);
  back.load(r.stream);
  EXPECT_TRUE(r.stream.good());
  EXPECT_EQ(back.key_count(), 2u);
  EXPECT_EQ(back.start(), 0.0f);
  EXPECT_EQ(back.end(), 2.0f);
  EXPECT_FLOAT_EQ(back.value_at(1), 15);

  g::DiscreteStringTrack names;
  names.add_key("a", 0);
  names.add_key("bcd", 1);
  const std::string nb = written([&](io::OStream& s) { names.save(s); }, false);
  EXPECT_EQ(nb[0], 0);
  // 13 bytes come before the keys. A key is a 4-byte length, the characters and a 4-byte time,
  // which makes 9 and 11 bytes.
  EXPECT_EQ(nb.size(), 13u + (4 + 1 + 4) + (4 + 3 + 4));
  g::DiscreteStringTrack nback;
  Reader nr(nb, false);
  nback.load(nr.stream);
  EXPECT_EQ(nback.value_at(5), "bcd");
}

TEST(TrackRecord, DuplicateTimesAndForms) {
  // -255: keys stored at 2, 0, 2 give two keys; the first 2 wins; old keys go.
  const std::string keys = u32(3) + f32(7) + f32(2) + f32(8) + f32(0) + f32(9) + f32(2);
  const std::string replace = i32(-255) + f32(0) + f32(2) + keys;
  g::LinearFloatTrack a;
  a.add_key(100, 5);
  {
    Reader r(replace, false);
    a.load(r.stream);
    EXPECT_TRUE(r.stream.good());
  }
  ASSERT_EQ(a.key_count(), 2u);
  EXPECT_EQ(a.key_at(0).time, 0);
  EXPECT_EQ(a.key_at(1).value, 7);

  // -256: each key a block; the keys already there stay.
  const std::string keep = i32(-256) + f32(0) + f32(2) + keys;
  g::LinearFloatTrack b;
  b.add_key(100, 5);
  // Shares its time with two stored keys, so it shows that a key already in the track wins over
  // the record.
  b.add_key(50, 2);
  {
    Reader r(keep, false);
    b.load(r.stream);
    EXPECT_TRUE(r.stream.good());
  }
  // What remains is 8 at 0, 50 at 2 and 100 at 5.
  ASSERT_EQ(b.key_count(), 3u);
  EXPECT_EQ(b.key_at(1).value, 50);  // present before the read
  EXPECT_EQ(b.key_at(2).value, 100);

  // No marker: read from the first byte as start.
  const std::string oldest = f32(0.5f) + f32(4) + u32(1) + f32(3) + f32(1);
  g::LinearFloatTrack c;
  {
    Reader r(oldest, false);
    c.load(r.stream);
    EXPECT_TRUE(r.stream.good());
  }
  // Start and end come from the record, not from its single key at time 1.
  EXPECT_EQ(c.start(), 0.5f);
  EXPECT_EQ(c.end(), 4.0f);
  ASSERT_EQ(c.key_count(), 1u);
  EXPECT_EQ(c.key_at(0).value, 3);
}

// The pairs are 1 at NaN, 2 at time 1 and 3 at minus infinity. Bad keys are read and then dropped,
// so the stream stays in step and good. A NaN time would also break the ordering of the keys.
TEST(TrackRecord, NonFiniteTimesAreDropped) {
  const std::string bytes = i32(-255) + f32(0) + f32(2) + u32(3) + f32(1) + f32(std::nanf("")) + f32(2) + f32(1) +
                            f32(3) + f32(-std::numeric_limits<float>::infinity());
  g::LinearFloatTrack t;
  Reader r(bytes, false);
  t.load(r.stream);
  EXPECT_TRUE(r.stream.good());
  ASSERT_EQ(t.key_count(), 1u);
  EXPECT_EQ(t.key_at(0).value, 2);
}

// Writes one reference twice and expects both reads to give the same object, so a track shared by
// several owners stays shared after loading.
TEST(TrackRecord, SharedTrackReadOnce) {
  corva::RefPtr<g::LinearFloatTrack> track(new g::LinearFloatTrack);
  track->add_key(1, 0);
  const std::string bytes = written([&](io::OStream& s) {
    io::write_ref(s, track);
    io::write_ref(s, track);
  });
  corva::RefPtr<g::LinearFloatTrack> a, b;
  Reader r(bytes);
  io::read_ref(r.stream, a);
  io::read_ref(r.stream, b);
  EXPECT_TRUE(r.stream.good());
  ASSERT_TRUE(a);
  EXPECT_EQ(a.get(), b.get());
}

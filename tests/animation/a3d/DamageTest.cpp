// Damaged animation files and sound lists: every cut, huge counts and
// unknown class names read without a sanitizer report, fail their read and
// never allocate more than the bytes could hold.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "tests/support/AllocationWatch.h"
#include "A3dSupport.h"
#include "corva/RefPtr.h"

namespace {
// The program-wide allocation watch, under the names these tests use.
std::atomic<bool>& tracking = corva_test::allocation_tracking;
std::atomic<std::size_t>& largest = corva_test::largest_allocation;
}  // namespace

using namespace a3d_test;
namespace a3d = corva::fw::a3d;
namespace g = corva::g;

namespace {

// The largest single allocation a read may make: far below any count a
// damaged file could announce.
constexpr std::size_t allocation_limit = 256 * 1024;

struct Sample {
  a3d::Object first, second;
  g::TransformationController hand;
  boost::shared_ptr<a3d::Camera> cam_a{new a3d::Camera}, cam_b{new a3d::Camera};
  boost::shared_ptr<g::DiscreteStringTrack> track{new g::DiscreteStringTrack};

  Sample() {
    auto square = square_object(0, 0, 10, ImagePtr());
    first.mesh = square->mesh;
    first.kind = 0;
    first.name = "first";
    corva::RefPtr<g::LinearFloatTrack> alpha(new g::LinearFloatTrack);
    alpha->add_key(0.0f, 0), alpha->add_key(1.0f, 2);
    auto fade = boost::shared_ptr<a3d::MaterialAlphaController>(new a3d::MaterialAlphaController);
    fade->set_track(alpha);
    first.material.add_controller(fade);
    second.kind = 0;
    second.mesh = square->mesh;
    second.add_controller(boost::shared_ptr<Probe>(new Probe(4)));
    hand.set_position(corva::math::Vector3<float>(1, 2, 3));
    track->add_key("cam_a", 0), track->add_key("cam_b", 2);
  }

  AnimationFile file(std::uint32_t version) const {
    AnimationFile f;
    f.version = version;
    f.objects = {&first, &second};
    f.named = {{"hand", &hand}};
    f.cameras = {{"cam_a", cam_a}, {"cam_b", cam_b}};
    f.camera_track = track;
    f.use_3d_path = true;
    f.fog.enabled = true;
    return f;
  }

  std::string bytes(std::uint32_t version) const {
    return written([&](corva::io::OStream& s) { write_animation(s, file(version)); });
  }
};

struct ReadResult {
  bool ok;
  std::size_t largest;
  std::size_t objects;
};

ReadResult read_animation(const std::string& bytes) {
  Reader reader(bytes);
  Animation animation;
  largest = 0;
  tracking = true;
  const bool ok = animation.read(reader.stream);
  tracking = false;
  return {ok, largest.load(), animation.objects.size()};
}

ReadResult read_list(const std::string& bytes) {
  Reader reader(bytes);
  Animation animation;
  largest = 0;
  tracking = true;
  const bool ok = animation.read_sounds(reader.stream);
  tracking = false;
  return {ok, largest.load(), animation.sounds.size()};
}

std::string with_u32(std::string bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = char((value >> (8 * i)) & 0xFF);
  return bytes;
}

std::string escaped_at(const std::string& bytes, std::size_t at, std::uint32_t real) {
  std::string out = with_u32(bytes, at, 0xFFFFFFFEu);
  std::string extra(4, '\0');
  for (int i = 0; i < 4; ++i) extra[i] = char((real >> (8 * i)) & 0xFF);
  return out.insert(at + 4, extra);
}

TEST(Damage, IntactSampleReads) {
  Sample sample;
  const ReadResult r = read_animation(sample.bytes(7));
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.objects, 2u);
  EXPECT_LT(r.largest, allocation_limit);
}

TEST(Damage, EveryCutOfAnAnimationFails) {
  Sample sample;
  const std::string bytes = sample.bytes(7);
  const std::size_t header = written([](corva::io::OStream&) {}).size();
  for (std::size_t cut = header; cut < bytes.size(); ++cut) {
    const ReadResult r = read_animation(bytes.substr(0, cut));
    EXPECT_FALSE(r.ok) << cut;
    EXPECT_LT(r.largest, allocation_limit) << cut;
  }
}

TEST(Damage, HugeCountsOfAnAnimationAreRefused) {
  Sample sample;
  const std::string full = sample.bytes(7);
  const std::size_t header = written([](corva::io::OStream&) {}).size();
  // Where each count lies: the file of an older version ends just before it.
  struct Count {
    const char* what;
    std::size_t at;
  } counts[] = {
      {"objects", header + 4},
      {"named transformations", sample.bytes(0).size()},
      {"cameras", sample.bytes(1).size()},
  };
  for (const Count& c : counts) {
    SCOPED_TRACE(c.what);
    for (std::uint32_t value : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x40000000u, 3000u}) {
      const ReadResult r = read_animation(with_u32(full, c.at, value));
      EXPECT_FALSE(r.ok) << value;
      EXPECT_LT(r.largest, allocation_limit) << value;
    }
    for (std::uint32_t real : {0xFFFFFFFFu, 0x7FFFFFFFu}) {
      const ReadResult r = read_animation(escaped_at(full, c.at, real));
      EXPECT_FALSE(r.ok) << real;
      EXPECT_LT(r.largest, allocation_limit) << real;
    }
  }
}

TEST(Damage, UnknownClassNamesSkipTheirBodies) {
  Sample sample;
  std::string bytes = sample.bytes(7);
  const std::string known = "class anim_test::Probe", unknown = "class anim_test::Qrobe";
  const std::size_t at = bytes.find(known);
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, known.size(), unknown);
  Reader reader(bytes);
  Animation animation;
  if (animation.read(reader.stream)) {
    // The unknown controller leaves an empty slot and everything after it
    // is intact; the scene still plays and draws.
    ASSERT_EQ(animation.objects.size(), 2u);
    for (const auto& c : animation.objects[1]->controllers()) EXPECT_FALSE(c);
    animation.set_time(0.5f);
    EXPECT_GE(animation.play_time(), 0.0f);
    EXPECT_EQ(animation.cameras.size(), 2u);
    EXPECT_TRUE(animation.fog.enabled);
  }
}

// ---- sound lists ----

std::string list(std::uint32_t version, bool escaped = false) {
  std::vector<SoundEntry> entries = {SoundEntry{"one", 0.5f, true, false, 2.0f}, SoundEntry{"two", 1.0f},
                                     SoundEntry{"three_loop", 0.0f}};
  return written([&](corva::io::OStream& s) { write_sound_list(s, version, entries, true, escaped); });
}

// The sound list found by fuzzing: one entry named "a.a3d" followed by a NUL
// byte, beside the animation a.a3d. The variant files "<name>_<n>" it names
// exist nowhere (the system would cut the name at the NUL and find the
// animation itself for every n): the search ends with no variant.
TEST(Damage, NulByteInASoundNameFindsNoVariant) {
  TestHost::get();
  const std::string list = read_bytes(std::string(CORVA_TEST_DATA_DIR) + "/a3d/nul-in-name.snd");
  write_bytes("nulsnd/a.a3d", Sample().bytes(7));
  write_bytes("nulsnd/a.snd", list);
  FakeLoader loader;
  a3d::AnimationPtr animation = a3d::create_animation("nulsnd/a.a3d", 2, loader);
  ASSERT_TRUE(animation);
  ASSERT_EQ(animation->sounds.size(), 1u);
  for (const auto& sound : animation->sounds) {
    ASSERT_TRUE(sound);
    EXPECT_NE(sound->name.find('\0'), std::string::npos);
    EXPECT_TRUE(sound->variants.empty());
  }
}

// The animation found by fuzzing: a material whose colour channels are whole
// 32-bit values far outside 0..255 (its meshes are empty, so the chunks made
// draw nothing). Drawn with any tint, every channel handed to the context
// stays within 0..255; the tinting itself must not overflow.
TEST(Damage, MaterialColoursOutsideAChannelDrawWithinIt) {
  TestHost::get();
  write_bytes("colour/a.a3d", read_bytes(std::string(CORVA_TEST_DATA_DIR) + "/a3d/material-colour-overflow.a3d"));
  FakeLoader loader;
  a3d::AnimationPtr animation = a3d::create_animation("colour/a.a3d", 2, loader);
  ASSERT_TRUE(animation);
  SpyImage spy(800, 600);
  for (float time : {0.0f, 0.5f, 1.0f, 2.0f}) {
    for (int tint : {255, 128, 1}) {
      spy.calls.clear();
      Pax::Graphics g(&spy);
      animation->render(g, Matrix(), time, tint, tint, tint, 255, -1, -1);
      for (const SpyImage::Call& call : spy.calls) {
        for (int channel : {call.color.mRed, call.color.mGreen, call.color.mBlue}) {
          EXPECT_GE(channel, 0);
          EXPECT_LE(channel, 255);
        }
      }
    }
  }
  EXPECT_FALSE(animation->render_chunks.empty());  // the tint was taken for each chunk
}

TEST(Damage, EveryCutOfASoundListFails) {
  const std::size_t header = written([](corva::io::OStream&) {}).size();
  for (std::uint32_t version : {0u, 1u, 2u, 3u}) {
    const std::string bytes = list(version);
    ASSERT_TRUE(read_list(bytes).ok);
    for (std::size_t cut = header; cut < bytes.size(); ++cut) {
      const ReadResult r = read_list(bytes.substr(0, cut));
      EXPECT_FALSE(r.ok) << version << "/" << cut;
      EXPECT_LT(r.largest, allocation_limit) << version << "/" << cut;
    }
  }
}

TEST(Damage, HugeCountsOfASoundListAreRefused) {
  const std::size_t header = written([](corva::io::OStream&) {}).size();
  for (std::uint32_t version : {0u, 1u, 2u, 3u}) {
    SCOPED_TRACE(version);
    const std::string bytes = list(version);
    for (std::uint32_t value : {0xFFFFFFFFu, 0xFFFFFFFEu, 0x7FFFFFFFu, 1000u}) {
      const ReadResult r = read_list(with_u32(bytes, header + 4, value));
      EXPECT_FALSE(r.ok) << value;
      EXPECT_LT(r.largest, allocation_limit) << value;
    }
  }
  // The escape of version 2 followed by a huge real count.
  const ReadResult r = read_list(escaped_at(list(2), header + 4, 0xFFFFFFF0u));
  EXPECT_FALSE(r.ok);
  EXPECT_LT(r.largest, allocation_limit);
  EXPECT_TRUE(read_list(list(2, true)).ok);
}

}  // namespace

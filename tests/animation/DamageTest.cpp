// Damaged records: every cut, huge counts, NaN times and indices out of
// range read without a sanitizer report and without an allocation larger
// than the bytes could hold.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "tests/support/AllocationWatch.h"
#include "AnimTestSupport.h"
#include "corva/RefPtrIo.h"

namespace damage_test_cases {

namespace {
// The program-wide allocation watch, under the names these tests use.
std::atomic<bool>& tracking = corva_test::allocation_tracking;
// Both names are references to the program-wide watch, so resetting them here resets the watch
// itself. Measured reads therefore must not overlap.
std::atomic<std::size_t>& largest = corva_test::largest_allocation;
}  // namespace

using namespace anim_test;

namespace {

// One undamaged record, stream header included, with the function that reads it back. The function
// creates its own target on each call, so nothing carries over from one damaged read to the next.
// The name serves the failure messages.
struct Sample {
  const char* name;
  std::string bytes;
  std::function<void(io::IStream&)> read;
};

Vertex vertex(float x, float y) {
  Vertex v;
  v.x = x, v.y = y;
  return v;
}

// A controller list holding one controller of every stored kind.
g::ControlledObj every_controller() {
  g::ControlledObj list;
  // The tracks get real keys, so the record holds counts, times and values for the damage to hit,
  // not just empty lists.
  corva::RefPtr<g::LinearFloatTrack> floats(new g::LinearFloatTrack);
  floats->add_key(1, 0), floats->add_key(2, 1);
  auto alpha = boost::shared_ptr<MaterialAlphaController>(new MaterialAlphaController);
  alpha->set_track(floats);
  list.add_controller(alpha);
  corva::RefPtr<g::LinearColorTrack> colours(new g::LinearColorTrack);
  colours->add_key(RgbaF(1, 0, 0, 1), 0);
  auto colour = boost::shared_ptr<FogColorController>(new FogColorController);
  colour->set_track(colours);
  list.add_controller(colour);
  auto sw = boost::shared_ptr<TextureSwitcher>(new TextureSwitcher);
  sw->frame_names = {"a", "b"};
  sw->add_key(0, 1);
  sw->frame_count = 2;
  // The animation member can point to a switcher or to a sequence. Two controllers are added so
  // that both kinds of nested record are written.
  auto anim = boost::shared_ptr<TextureAnimationController>(new TextureAnimationController);
  anim->animation = sw;
  list.add_controller(anim);
  auto seq = boost::shared_ptr<TextureAnimationController>(new TextureAnimationController);
  seq->animation.reset(new TextureSequence);
  list.add_controller(seq);
  auto tt = boost::shared_ptr<TextureTransformationController>(new TextureTransformationController);
  tt->tracks[0].add_key(0.5f, 0), tt->tracks[4].add_key(1, 2);
  list.add_controller(tt);
  list.add_controller(
      boost::shared_ptr<DiscreteTextureTransformationController>(new DiscreteTextureTransformationController));
  auto vis = boost::shared_ptr<VisibilityController>(new VisibilityController);
  vis->track.reset(new g::LinearFloatKeyTrack);
  vis->track->add_key(1, 0);
  list.add_controller(vis);
  auto dvis = boost::shared_ptr<DiscreteVisibilityController>(new DiscreteVisibilityController);
  dvis->track.reset(new g::DiscreteFloatKeyTrack);
  dvis->track->add_key(1, 0);
  list.add_controller(dvis);
  list.add_controller(boost::shared_ptr<MapVideoTextureController>(new MapVideoTextureController));
  return list;
}

// Builds a consistent object: both morph targets copy the same three vertices, and the indices 0,
// 1 and 2 stay below that count. Any mismatch found after reading therefore comes from the damage.
Object full_object() {
  Object o;
  o.mesh.vertices = {vertex(0, 0), vertex(1, 0), vertex(0, 1)};
  o.mesh.indices = {0, 1, 2};
  o.morph.targets = {o.mesh.vertices, o.mesh.vertices};
  o.morph.indices = {0, 2, 1};
  o.morph.centres = {math::Vector3<float>(), math::Vector3<float>()};
  o.morph.target_keys.add_key(0, 0), o.morph.target_keys.add_key(1, 1);
  o.material.diffuse_map.file_name = "skin.png";
  o.material.diffuse_map.frames.resize(2);
  o.material.diffuse_map.frames[0].name = "a";
  o.material.diffuse_map.frames[1].name = "b";
  o.transformation.position_track = corva::RefPtr<g::LinearVectorTrack>(new g::LinearVectorTrack);
  o.transformation.position_track->add_key(math::Vector3<float>(1, 2, 3), 0.5f);
  o.transformation.rotation_track = corva::RefPtr<g::LinearQuaternionTrack>(new g::LinearQuaternionTrack);
  o.transformation.rotation_track->add_key(math::Quaternion<float>(0, 0, 0, 1), 0);
  o.name = "thing";
  o.link_name = "link";
  o.kind = 1;
  return o;
}

// Builds the undamaged records once per call. The readers also update or sample what they read,
// because a bad index or a NaN time may be read without trouble and do harm only when a track is
// evaluated.
std::vector<Sample> samples() {
  std::vector<Sample> out;
  g::ControlledObj list = every_controller();
  out.push_back({"controller list", written([&](io::OStream& s) { list.save(s); }),
                 [](io::IStream& s) { g::ControlledObj o; o.load(s); o.update(0.5f); }});
  const Object object = full_object();
  // These versions cover the different layouts: 1, 3 and 5 carry the legacy sprite track, 3 and 5
  // also the single visibility controller, and 0 and 7 neither. The same arguments can be passed
  // throughout, since the writer uses them only for versions that have them.
  for (int version : {0, 1, 3, 5, 7}) {
    g::DiscreteTransformationController sprite;
    sprite.position_track = corva::RefPtr<g::DiscreteVectorTrack>(new g::DiscreteVectorTrack);
    sprite.position_track->add_key(math::Vector3<float>(), 0);
    VisibilityController vis;
    out.push_back({"object", written([&](io::OStream& s) { write_object(s, object, version, &sprite, true, &vis); }),
                   [](io::IStream& s) {
                     Object o;
                     read_scene_object(s, o);
                     o.update(0.5f);
                     // The material has a controller list of its own, so it is updated separately
                     // from the object.
                     o.material.update(0.5f);
                   }});
  }
  Mesh mesh = object.mesh;
  out.push_back({"legacy mesh", written([&](io::OStream& s) { write_mesh(s, mesh, 0); }),
                 [](io::IStream& s) { Mesh m; read_mesh(s, m); }});
  MeshMorph morph = object.morph;
  out.push_back({"legacy morph", written([&](io::OStream& s) { write_morph(s, morph, 1); }),
                 [](io::IStream& s) { MeshMorph m; read_morph(s, m); }});
  Material material = object.material;
  // The call names the base class, so just the controller list is replaced and the colours and
  // maps copied from the object stay as they were.
  material.g::ControlledObj::operator=(list);
  out.push_back({"old material", written([&](io::OStream& s) { write_material(s, material, 3); }),
                 [](io::IStream& s) { Material m; read_material(s, m); m.update(1); }});
  Camera camera;
  camera.set_fov(1);
  camera.viewport[2] = 4, camera.viewport[3] = 3;
  camera.near_distance = 1, camera.far_distance = 10;
  camera.add_controller(boost::shared_ptr<CameraFovController>(new CameraFovController));
  out.push_back({"camera", written([&](io::OStream& s) { camera.save(s); }),
                 [](io::IStream& s) { Camera c; c.load(s); c.update(0.5f); }});
  Fog fog;
  fog.add_controller(boost::shared_ptr<FogDensityController>(new FogDensityController));
  out.push_back({"fog", written([&](io::OStream& s) { write_fog(s, fog); }),
                 [](io::IStream& s) { Fog f; read_fog(s, f); f.update(1); }});
  g::DiscreteStringTrack names;
  names.add_key("camera_1", 0), names.add_key("camera_2", 1);
  out.push_back({"string track", written([&](io::OStream& s) { names.save(s); }),
                 [](io::IStream& s) { g::DiscreteStringTrack t; t.load(s); t.value_at(0.5f); }});
  return out;
}

// Reads the bytes and reports the largest allocation made meanwhile.
std::size_t read_damaged(const Sample& sample, const std::string& bytes) {
  // Cleared before tracking starts, so the result belongs to this read alone. The reader is built
  // while tracking is on, which is why its copy of the bytes counts towards the allowance.
  largest = 0;
  tracking = true;
  {
    Reader r(bytes);
    sample.read(r.stream);
  }
  tracking = false;
  return largest;
}

// The copy of the bytes the reader's buffer holds, plus room for the stream's
// own tables and fixed-size objects, whatever the data says.
std::size_t allowance(const std::string& bytes) { return 2 * bytes.size() + 8192; }

// Overwrites bytes in place and stops at the end, so the length never changes. A four-byte pattern
// put at the last byte changes that one byte.
void patch(std::string& bytes, std::size_t at, const char* with, std::size_t n) {
  for (std::size_t i = 0; i < n && at + i < bytes.size(); ++i) bytes[at + i] = with[i];
}

}  // namespace

// Shows that the allowance is wide enough for intact records. Without this, a failure in the
// damage tests could mean just a limit set too low.
TEST(Damage, WholeRecordsRead) {
  for (const Sample& sample : samples()) {
    const std::size_t used = read_damaged(sample, sample.bytes);
    EXPECT_LE(used, allowance(sample.bytes)) << sample.name;
  }
}

TEST(Damage, EveryCut) {
  for (const Sample& sample : samples()) {
    // Writing nothing yields the bare stream header, whose length is where the record begins.
    // Damage starts there because the reader consumes the header before the record is read.
    const std::size_t header = written([](io::OStream&) {}).size();
    // The first cut leaves the header with no record at all, and the last one drops a single byte.
    for (std::size_t cut = header; cut < sample.bytes.size(); ++cut) {
      const std::string bytes = sample.bytes.substr(0, cut);
      // The limit follows the shortened bytes, not the original: a cut at 100 bytes allows 2 * 100
      // + 8192 = 8392. A count that survives the cut cannot justify memory for elements that are
      // gone.
      EXPECT_LE(read_damaged(sample, bytes), allowance(bytes)) << sample.name << " cut at " << cut;
    }
  }
}

TEST(Damage, HugeCountsNaNsAndWrongIndices) {
  const float nan = std::nanf("");
  char nan_bytes[4];
  std::memcpy(nan_bytes, &nan, 4);
  // The patterns are stored with explicit lengths because some contain zero bytes. Numbers are
  // written low byte first, so ff ff ff 7f after the escape is 0x7FFFFFFF and 00 00 01 00 is
  // 65536, a count that looks plausible but exceeds what the bytes can hold.
  struct Pattern {
    const char* what;
    std::string bytes;
  } patterns[] = {
      {"count 0xFFFFFFFF", std::string("\xff\xff\xff\xff", 4)},
      {"count 0xFFFFFFFE then huge", std::string("\xfe\xff\xff\xff\xff\xff\xff\x7f", 8)},
      {"count 0xFFFFFFFE then 0x10000", std::string("\xfe\xff\xff\xff\x00\x00\x01\x00", 8)},
      {"NaN", std::string(nan_bytes, 4)},
      {"index or count 0xFFFF", std::string("\xff\xff", 2)},
      {"byte 0x7F", std::string("\x7f", 1)},
  };
  for (const Sample& sample : samples()) {
    const std::size_t header = written([](io::OStream&) {}).size();
    for (const Pattern& p : patterns) {
      // Each pattern is tried at every offset, aligned or not, so it meets counts, floats and
      // indices without the test having to know the layout.
      for (std::size_t at = header; at < sample.bytes.size(); ++at) {
        // A fresh copy for each offset keeps the damage from piling up.
        std::string bytes = sample.bytes;
        patch(bytes, at, p.bytes.data(), p.bytes.size());
        EXPECT_LE(read_damaged(sample, bytes), allowance(bytes)) << sample.name << ": " << p.what << " at " << at;
      }
    }
  }
}

TEST(Damage, ReadObjectsStayDrawableOrAreNotDrawn) {
  // Whatever a damaged object record holds, a drawable kind has indices that
  // address its vertices.
  const Object object = full_object();
  const std::string good = written([&](io::OStream& s) { write_object(s, object, 7); });
  const std::size_t header = written([](io::OStream&) {}).size();
  for (std::size_t at = header; at < good.size(); ++at) {
    // With three vertices, 0x05 is a small index that is already out of range, 0xff makes large
    // values, and 0x00 clears flags and counts.
    for (unsigned char value : {0x00, 0x05, 0xff}) {
      std::string bytes = good;
      bytes[at] = static_cast<char>(value);
      Object o;
      Reader r(bytes);
      // The stream state is not checked, since a damaged read may fail. What matters is that the
      // object left behind keeps the rule below even then.
      read_scene_object(r.stream, o);
      if (o.kind == 0) {
        // The comparison is strict: with three vertices, index 2 passes and 3 fails. An empty
        // index list passes as well, as there is nothing to address.
        for (auto i : o.mesh.indices) ASSERT_LT(i, o.mesh.vertices.size()) << at;
      } else if (o.kind == 1) {
        ASSERT_TRUE(o.morph.consistent()) << at;
      }
    }
  }
}

}  // namespace damage_test_cases

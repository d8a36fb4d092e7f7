// Scene records: objects, meshes, morphs, materials, maps, cameras and fog.

#include <gtest/gtest.h>

#include <cmath>

#include "AnimTestSupport.h"
#include "corva/RefPtrIo.h"

namespace scene_test_cases {

using namespace anim_test;

namespace {

// Sets the position only; every other field of Vertex keeps what its constructor gives it.
Vertex vertex(float x, float y, float z = 0) {
  Vertex v;
  v.x = x, v.y = y, v.z = z;
  return v;
}

// Builds an object from raw bytes with no version argument, so the reader has to find the version
// in the record itself. The stream state is copied out after the read; a caller that leaves good
// null learns nothing about a failed read and has to judge by the object alone.
Object read_object_bytes(const std::string& bytes, bool* good = nullptr) {
  Object o;
  Reader r(bytes);
  read_scene_object(r.stream, o);
  if (good) *good = r.stream.good();
  return o;
}

}  // namespace

// Writes the same object in each record version and reads it back. Up to version 4 the kind
// follows from the data: mesh indices give 0, morph indices without mesh indices give 1, neither
// gives 3. From version 5 the stored 2 is kept, even in the version 7 case that has mesh indices.
TEST(ObjectRecord, KindByVersion) {
  // mesh indices / morph indices present, stored kind 2 (read from version 5).
  struct Case {
    int version;
    bool mesh, morph;
    int kind;
    // Expected after the read. The object is written with 0.5, so a 1 here means the version does
    // not carry the value, which is the case up to version 5.
    float visibility;
  } cases[] = {
      {0, false, false, 3, 1}, {0, true, false, 0, 1}, {1, false, true, 1, 1}, {2, true, true, 0, 1},
      {3, false, false, 3, 1}, {4, true, true, 0, 1},  {4, false, true, 1, 1}, {5, false, false, 2, 1},
      {6, false, false, 2, 0.5f}, {7, true, false, 2, 0.5f},
  };
  for (const Case& c : cases) {
    Object o;
    o.kind = 2;
    o.visibility = 0.5f;
    o.name = "n";
    // One triangle whose indices stay inside its three vertices. An index out of range would turn
    // the kind into 3 and hide what the version does.
    if (c.mesh) {
      o.mesh.vertices = {vertex(0, 0), vertex(1, 0), vertex(0, 1)};
      o.mesh.indices = {0, 1, 2};
    }
    // A morph that passes the checks needs its parts to agree: one target, one centre for it, and
    // a key whose value names target 0.
    if (c.morph) {
      o.morph.targets = {{vertex(0, 0), vertex(1, 0), vertex(0, 1)}};
      o.morph.indices = {0, 1, 2};
      o.morph.centres = {math::Vector3<float>()};
      o.morph.target_keys.add_key(0, 0);
    }
    bool good = false;
    const Object back = read_object_bytes(written([&](io::OStream& s) { write_object(s, o, c.version); }), &good);
    EXPECT_TRUE(good) << c.version;
    // Kind 2 without sprite data has nothing to check; a stored 2 stays.
    EXPECT_EQ(back.kind, c.kind) << c.version;
    EXPECT_EQ(back.visibility, c.visibility) << c.version;
    // The name is stored from version 4 on; older records give an empty one back.
    EXPECT_EQ(back.name, c.version >= 4 ? "n" : "") << c.version;
  }
}

// A version 3 record can refer to a visibility controller. It is handed to write_object separately
// while the object's own list stays empty, so the controller found after the read can only come
// from that reference.
TEST(ObjectRecord, VisibilityReferenceOfVersion3) {
  Object o;
  auto vis = boost::shared_ptr<VisibilityController>(new VisibilityController);
  vis->track.reset(new g::LinearFloatKeyTrack);
  // The value comes first and the time second. A single key makes the track give 0.5 at any time.
  vis->track->add_key(0.5f, 0);
  bool good = false;
  Object back = read_object_bytes(written([&](io::OStream& s) { write_object(s, o, 3, nullptr, false, vis.get()); }),
                                  &good);
  EXPECT_TRUE(good);
  // Has to stop the test when the list is empty, because front() is called on it next.
  ASSERT_EQ(back.controllers().size(), 1u);
  auto* read = dynamic_cast<VisibilityController*>(back.controllers().front().get());
  ASSERT_TRUE(read);
  // Reading attaches the controller; the value reaches visibility when update runs it.
  back.update(0);
  EXPECT_EQ(back.visibility, 0.5f);
}

TEST(MeshRecord, LegacyIndicesAndCentres) {
  // Version 0: u32 indices cut to 16 bits, the centre from the box.
  const std::string bytes = written([](io::OStream& s) {
    s.write_4(std::int32_t(0));
    s.write_4(std::uint32_t(3));
    // 65536 is 0x10000 and 65537 is 0x10001, so keeping the low 16 bits gives 0 and 1. The 2
    // passes unchanged.
    s.write_4(std::uint32_t(65536)), s.write_4(std::uint32_t(65537)), s.write_4(std::uint32_t(2));
    s.write_4(std::uint32_t(3));
    write_vertex(s, vertex(-5, 1, 2));
    write_vertex(s, vertex(-1, 3, 2));
    write_vertex(s, vertex(-3, 2, 4));
  });
  Mesh mesh;
  Reader r(bytes);
  read_mesh(r.stream, mesh);
  EXPECT_TRUE(r.stream.good());
  EXPECT_EQ(mesh.indices, (std::vector<std::uint16_t>{0, 1, 2}));
  // The box runs from -5 to -1, 1 to 3 and 2 to 4, so its middle is (-3, 2, 3). Only z tells this
  // from an average of the vertices, which would be 8/3.
  EXPECT_EQ(mesh.centre.x, -3);
  EXPECT_EQ(mesh.centre.y, 2);
  EXPECT_EQ(mesh.centre.z, 3);
}

// Covers the two oldest morph records: version 0 is nothing but its version number, and version 1
// has 32-bit indices and no centres, which the reader has to work out.
TEST(MorphRecord, VersionsZeroAndOne) {
  const std::string zero = written([](io::OStream& s) { s.write_4(std::int32_t(0)); });
  MeshMorph m0;
  {
    Reader r(zero);
    read_morph(r.stream, m0);
    EXPECT_TRUE(r.stream.good());
    // Nothing may be left over, and nothing past the version number may be asked for.
    EXPECT_EQ(r.stream.remaining(), 0);
  }
  EXPECT_TRUE(m0.targets.empty());

  MeshMorph src;
  src.targets = {{vertex(0, 0), vertex(2, 2)}, {vertex(4, 0), vertex(6, 2)}};
  src.indices = {0, 1, 1};
  src.target_keys.add_key(0, 0);
  src.target_keys.add_key(1, 1);
  MeshMorph m1;
  {
    // The record is laid out by hand: version, targets with their lengths, keys, indices,
    // controllers. The reader takes the fields in this order, so moving one makes it read another
    // field's bytes as a count.
    const std::string one = written([&](io::OStream& s) {
      s.write_4(std::int32_t(1));
      s.write_4(std::uint32_t(2));
      for (const auto& t : src.targets) {
        s.write_4(std::uint32_t(t.size()));
        for (const Vertex& v : t) write_vertex(s, v);
      }
      src.target_keys.save(s);
      s.write_4(std::uint32_t(3));
      // Cut to 16 bits these become 0, 1 and 1, which stay inside the two vertices of a target.
      for (std::uint32_t i : {65536u, 65537u, 1u}) s.write_4(i);
      s.write_4(std::uint32_t(0));  // empty controller list
    });
    Reader r(one);
    read_morph(r.stream, m1);
    EXPECT_TRUE(r.stream.good());
  }
  ASSERT_EQ(m1.centres.size(), 2u);
  // The centre is the middle of each target's box: x from 0 to 2 gives 1, and x from 4 to 6 gives
  // 5.
  EXPECT_EQ(m1.centres[0].x, 1);
  EXPECT_EQ(m1.centres[1].x, 5);
  EXPECT_EQ(m1.indices, (std::vector<std::uint16_t>{0, 1, 1}));
  EXPECT_TRUE(m1.consistent());
}

// Each case starts from a valid object, breaks one thing and expects kind 3 with a log line
// instead of a failed read. The last part does the same with a record built by hand.
TEST(ObjectRecord, OutOfRangeDataIsNotDrawn) {
  struct Case {
    const char* what;
    std::function<void(Object&)> damage;
  } cases[] = {
      {"mesh index past the vertices", [](Object& o) { o.mesh.indices = {0, 1, 3}; }},
      {"morph index past the targets", [](Object& o) {
         // Mesh indices take precedence in version 4, so they have to go before the kind depends
         // on the morph. The next two cases clear them for the same reason.
         o.mesh.indices.clear();
         o.morph.indices = {0, 1, 5};
       }},
      {"targets of unequal length", [](Object& o) {
         o.mesh.indices.clear();
         // Target 1 is left with two vertices, so index 2 is valid in target 0 only.
         o.morph.targets[1].pop_back();
       }},
      {"key naming a missing target", [](Object& o) {
         o.mesh.indices.clear();
         // Adds a key at time 3 with value 7, while the targets are numbered 0 and 1.
         o.morph.target_keys.add_key(7, 3);
       }},
  };
  for (const Case& c : cases) {
    Object o;
    o.mesh.vertices = {vertex(0, 0), vertex(1, 0), vertex(0, 1)};
    o.mesh.indices = {0, 1, 2};
    o.morph.targets = {o.mesh.vertices, o.mesh.vertices};
    o.morph.indices = {0, 1, 2};
    o.morph.centres = {math::Vector3<float>(), math::Vector3<float>()};
    o.morph.target_keys.add_key(0, 0);
    o.morph.target_keys.add_key(1, 1);
    c.damage(o);
    // Made before the read, so that the text searched below is what this case logged and not an
    // earlier one.
    LogMark mark;
    // Version 4 works the kind out from the indices and does not store it, so a 3 here is the
    // reader's own decision.
    const Object back = read_object_bytes(written([&](io::OStream& s) { write_object(s, o, 4); }));
    EXPECT_EQ(back.kind, 3) << c.what;
    EXPECT_NE(mark.text().find("not drawn"), std::string::npos) << c.what;
  }
  // A version-1 morph target without vertices.
  const std::string bytes = written([](io::OStream& s) {
    // Object version 1, followed by its parts, each of which carries a version of its own: mesh 2,
    // morph 1, material 6.
    s.write_4(std::int32_t(1));
    write_mesh(s, Mesh(), 2);
    s.write_4(std::int32_t(1));
    s.write_4(std::uint32_t(1));
    s.write_4(std::uint32_t(0));  // an empty target
    g::LinearIntTrack keys;
    // This key names target 0, which exists, so the keys are not what makes the object fail.
    keys.add_key(0, 0);
    keys.save(s);
    s.write_4(std::uint32_t(3));
    // Even index 0 is out of range in a target that has no vertices.
    for (int i = 0; i < 3; ++i) s.write_4(std::uint32_t(0));
    s.write_4(std::uint32_t(0));
    write_material(s, Material(), 6);
    g::TransformationController().save(s);
    g::DiscreteTransformationController().save(s);
    s.write_1(false);
  });
  EXPECT_EQ(read_object_bytes(bytes).kind, 3);
}

// Version 2 keeps texture controllers in the material's list. The reader has to sort them: the
// texture animation goes to the diffuse map, the alpha controller stays with the material.
TEST(MaterialRecord, Version2MovesTextureControllersToTheDiffuseMap) {
  Material m;
  m.diffuse_map.file_name = "wall.png";
  m.diffuse_map.frames.resize(2);
  m.diffuse_map.frames[0].name = "a";
  m.diffuse_map.frames[1].name = "b";
  auto anim = boost::shared_ptr<TextureAnimationController>(new TextureAnimationController);
  auto alpha = boost::shared_ptr<MaterialAlphaController>(new MaterialAlphaController);
  m.add_controller(alpha);
  m.add_controller(anim);
  m.alpha = 0.5f;
  // Lies outside 0 to 2, so a version 2 record gives 0 back.
  m.draw_mode = 7;
  Material back;
  {
    Reader r(written([&](io::OStream& s) { write_material(s, m, 2); }));
    read_material(r.stream, back);
    EXPECT_TRUE(r.stream.good());
  }
  EXPECT_EQ(back.diffuse_map.file_name, "wall.png");
  EXPECT_EQ(back.alpha, 0.5f);
  EXPECT_EQ(back.draw_mode, 0);  // only 0, 1, 2 before version 3
  EXPECT_EQ(back.color, Pax::Color(255, 255, 255, 255));
  EXPECT_TRUE(back.two_sided);
  ASSERT_EQ(back.diffuse_map.frames.size(), 2u);
  EXPECT_EQ(back.diffuse_map.frames[1].name, "b");
  EXPECT_EQ(back.diffuse_map.frames[1].width, 0);
  ASSERT_EQ(back.controllers().size(), 1u);
  EXPECT_TRUE(dynamic_cast<MaterialAlphaController*>(back.controllers().front().get()));
  ASSERT_EQ(back.diffuse_map.controllers().size(), 1u);
  // The moved controller has to name the new map as its owner. One that still named the material
  // would act on the wrong object.
  EXPECT_EQ(back.diffuse_map.controllers().front()->owner(), &back.diffuse_map);
  EXPECT_TRUE(dynamic_cast<TextureAnimationController*>(back.diffuse_map.controllers().front().get()));
}

TEST(MaterialRecord, Version6WithMapsAndColour) {
  Material m;
  m.alpha = 0.75f;
  m.draw_mode = 1;
  // The 9 is not expected back: the colour returns with alpha 255, while the material's opacity
  // travels separately in alpha.
  m.color = Pax::Color(1, 2, 3, 9);
  m.two_sided = false;
  m.diffuse_map.file_name = "sky.png";
  // Only u is turned off. With v left on, a reader that mixed up the two flags would be noticed.
  m.diffuse_map.wrap_u = false;
  Frame f;
  f.name = "f";
  f.uv[2] = 1;
  f.width = 4, f.height = 5, f.offset_x = 6, f.offset_y = 7;
  m.second_map.frames = {f};
  Material back;
  Reader r(written([&](io::OStream& s) { write_material(s, m, 6); }));
  read_material(r.stream, back);
  EXPECT_TRUE(r.stream.good());
  EXPECT_EQ(back.color, Pax::Color(1, 2, 3, 255));
  EXPECT_FALSE(back.two_sided);
  EXPECT_EQ(back.draw_mode, 1);
  EXPECT_EQ(back.diffuse_map.file_name, "sky.png");
  EXPECT_FALSE(back.diffuse_map.wrap_u);
  EXPECT_TRUE(back.diffuse_map.wrap_v);
  ASSERT_EQ(back.second_map.frames.size(), 1u);
  EXPECT_EQ(back.second_map.frames[0].width, 4);
  EXPECT_EQ(back.second_map.frames[0].offset_y, 7);
  EXPECT_EQ(back.second_map.frames[0].uv[2], 1.0f);
  // This test never sets the flag, yet it is expected on the second map after the read.
  EXPECT_TRUE(back.second_map.video_alpha_only);
}

TEST(MapRecord, Version0HasNoWrapFlags) {
  Map m;
  // The written map has both flags off and the receiving map has both on, so a value taken from
  // the writer would show up as false.
  m.wrap_u = m.wrap_v = false;
  m.frames.resize(1);
  m.frames[0].name = "x";
  Map back;
  back.wrap_u = back.wrap_v = true;
  Reader r(written([&](io::OStream& s) { write_map(s, m, 0); }));
  read_map(r.stream, back);
  EXPECT_TRUE(r.stream.good());
  EXPECT_TRUE(back.wrap_u);
  EXPECT_TRUE(back.wrap_v);
  ASSERT_EQ(back.frames.size(), 1u);
  EXPECT_EQ(back.frames[0].name, "x");
}

// Saves and loads a camera in the current version, then edits the same bytes into a version 0
// record rather than writing one.
TEST(CameraRecord, RoundTripAndVersion0) {
  Camera c;
  c.set_fov(1.0f);
  c.viewport[2] = 800, c.viewport[3] = 600;
  c.near_distance = 1, c.far_distance = 100;
  c.orthographic = true;
  c.add_controller(boost::shared_ptr<CameraFovController>(new CameraFovController));
  const std::string bytes = written([&](io::OStream& s) { c.save(s); });
  Camera back;
  {
    Reader r(bytes);
    back.load(r.stream);
    EXPECT_TRUE(r.stream.good());
  }
  EXPECT_EQ(back.fov, 1.0f);
  EXPECT_FLOAT_EQ(back.secondary_fov, 0.67f);
  EXPECT_EQ(back.viewport[2], 800.0f);
  EXPECT_EQ(back.far_distance, 100.0f);
  EXPECT_TRUE(back.orthographic);
  EXPECT_EQ(back.controllers().size(), 1u);

  // Version 0: no orthographic byte.
  std::string v0 = bytes;
  // An empty writer leaves just the stream header, so its size is the offset of the first byte of
  // the record, the low byte of the version.
  const std::size_t header = written([](io::OStream&) {}).size();
  v0[header] = 0;
  // The orthographic flag is the last byte of the record, so dropping it gives the older layout.
  v0.pop_back();
  Camera old;
  Reader r(v0);
  old.load(r.stream);
  EXPECT_TRUE(r.stream.good());
  // The bytes come from a camera with the flag set, so false shows that the old record does not
  // pass it on.
  EXPECT_FALSE(old.orthographic);
}

TEST(Camera, UpdateLooksAlongMinusY) {
  Camera c;
  c.set_fov(3.14159265f / 2);
  c.viewport[2] = 2, c.viewport[3] = 1;
  c.near_distance = 1, c.far_distance = 101;
  // No keys are added, so a changed speed and offset must not move the view.
  c.transformation.set_speed(2);
  c.transformation.set_offset(1);
  c.update(0);
  const math::Matrix4<float> expected =
      math::look_at(math::Vector3<float>(0, 0, 0), math::Vector3<float>(0, -1, 0), math::Vector3<float>(0, 0, 1));
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(c.view(i, j), expected(i, j), 1e-6f);
  // The angle spans the width: the cotangent of half of 90 degrees is 1, and the 2 to 1 viewport
  // makes the vertical entry 2. If the angle spanned the height, the entry would be 1.
  EXPECT_NEAR(c.projection(1, 1), 2.0f, 1e-5f);
}

TEST(FogRecord, ColourAndFlags) {
  Fog f;
  f.enabled = true;
  f.density = 0.25f;
  f.color = Pax::Color(255, 0, 0, 128);
  const std::string bytes = written([&](io::OStream& s) { write_fog(s, f); });
  // Colours are stored as blue, green, red, alpha. The explicit length is needed because the
  // literal begins with a zero byte; without it the string would be empty, and find would succeed
  // on any data.
  EXPECT_NE(bytes.find(std::string("\x00\x00\xff\x80", 4)), std::string::npos);
  Fog back;
  Reader r(bytes);
  read_fog(r.stream, back);
  EXPECT_TRUE(r.stream.good());
  EXPECT_TRUE(back.enabled);
  EXPECT_EQ(back.density, 0.25f);
  EXPECT_EQ(back.color, Pax::Color(255, 0, 0, 128));
}

}  // namespace scene_test_cases

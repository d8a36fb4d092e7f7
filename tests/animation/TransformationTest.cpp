// Transformation, linear and method controllers.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "AnimTestSupport.h"
#include "corva/RefPtrIo.h"

using namespace anim_test;

namespace {

// Turns a matrix into something the tests can check by eye: where it sends a given point. Placing
// the origin reads off the translation alone, while a point such as (1, 0, 0) also shows rotation
// and scale.
math::Vector3<float> place(const math::Matrix4<float>& m, float x, float y, float z) {
  math::Vector3<float> out;
  math::transform_point(out, math::Vector3<float>(x, y, z), m);
  return out;
}

// The tolerance is absolute, 1e-5 on each axis, which leaves room for the rounding of values like
// 0.7071068 in the rotation test.
void expect_point(const math::Vector3<float>& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-5f);
  EXPECT_NEAR(v.y, y, 1e-5f);
  EXPECT_NEAR(v.z, z, 1e-5f);
}

// A template because the linear and discrete controllers get the same constants through setters of
// the same names. The constants are a position of (1, 2, 3), no rotation (w is the last argument)
// and unit scale, so any other result comes from the base matrix or from a track.
template <class T>
void setup(T& t, const math::Matrix4<float>& base) {
  t.set_position(math::Vector3<float>(1, 2, 3));
  t.set_rotation(math::Quaternion<float>(0, 0, 0, 1));
  t.set_scale(math::Vector3<float>(1, 1, 1));
  t.set_base_matrix(base);
}

}  // namespace

// Checks the matrix computed for a time and the stored one, which must already be the identity
// before the first update().
TEST(Transformation, DefaultsAreIdentity) {
  g::TransformationController t;
  EXPECT_TRUE(math::is_identity(t.matrix_at(0)));
  EXPECT_TRUE(math::is_identity(t.matrix()));
  EXPECT_EQ(t.rotation().w, 1.0f);
  EXPECT_EQ(t.scale().y, 1.0f);
}

// The two controllers treat the base matrix differently. Translation sits in row 3, so base(3, 0)
// = 5 moves the base along x. The linear controller takes the base back out, giving 1 - 5 = -4,
// while the discrete one ignores it and stays at 1. With a zero base both agree.
TEST(Transformation, BaseMatrixLinearAndDiscrete) {
  struct Case {
    float base_x;
    float linear[3], discrete[3];
  } cases[] = {{0, {1, 2, 3}, {1, 2, 3}}, {5, {-4, 2, 3}, {1, 2, 3}}};
  for (const Case& c : cases) {
    math::Matrix4<float> base;
    base(3, 0) = c.base_x;
    g::TransformationController linear;
    g::DiscreteTransformationController discrete;
    setup(linear, base);
    setup(discrete, base);
    expect_point(place(linear.matrix_at(0), 0, 0, 0), c.linear[0], c.linear[1], c.linear[2]);
    expect_point(place(discrete.matrix_at(0), 0, 0, 0), c.discrete[0], c.discrete[1], c.discrete[2]);
  }
}

// The key is a quarter turn about z, which would normally take (1, 0, 0) to (0, 1, 0). The
// expected (0, -1, 0) is the opposite turn, so dropping the conjugate would flip the sign of y.
TEST(Transformation, RotationKeyAppliesTheConjugate) {
  g::TransformationController t;
  setup(t, math::Matrix4<float>());
  // Clears the position that setup() gave, so the placed point shows the rotation alone.
  t.set_position(math::Vector3<float>(0, 0, 0));
  t.rotation_track = corva::RefPtr<g::LinearQuaternionTrack>(new g::LinearQuaternionTrack);
  t.rotation_track->add_key(math::Quaternion<float>(0, 0, 0.7071068f, 0.7071068f), 0);
  expect_point(place(t.matrix_at(0), 1, 0, 0), 0, -1, 0);

  // A zero rotation key normalises to no rotation.
  t.rotation_track = corva::RefPtr<g::LinearQuaternionTrack>(new g::LinearQuaternionTrack);
  t.rotation_track->add_key(math::Quaternion<float>(0, 0, 0, 0), 0);
  const math::Matrix4<float> m = t.matrix_at(0);
  // Dividing by a zero length would give NaN. All sixteen elements are looked at because placing
  // (1, 0, 0) below does not depend on every row.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_TRUE(std::isfinite(m(i, j)));
  expect_point(place(m, 1, 0, 0), 1, 0, 0);
}

TEST(Transformation, ScaleAndPositionTracks) {
  g::TransformationController t;
  setup(t, math::Matrix4<float>());
  t.position_track = corva::RefPtr<g::LinearVectorTrack>(new g::LinearVectorTrack);
  t.position_track->add_key(math::Vector3<float>(0, 0, 0), 0);
  t.position_track->add_key(math::Vector3<float>(10, 0, 0), 2);
  t.scale_track = corva::RefPtr<g::LinearVectorTrack>(new g::LinearVectorTrack);
  t.scale_track->add_key(math::Vector3<float>(2, 2, 2), 0);
  // Halfway between the keys x is 5, and the lone scale key at 0 still holds at time 1. The scale
  // comes first: (1, 1, 0) becomes (2, 2, 0), then moves to (7, 2, 0). The position track replaces
  // the constant (1, 2, 3) entirely, or y and z would be off by 2 and 3.
  expect_point(place(t.matrix_at(1), 1, 1, 0), 7, 2, 0);
  t.set_loop_mode(0);
  t.set_end(2);
  // matrix_at() above only computed a result; update() is what stores one for matrix() to return.
  t.update(1);
  expect_point(place(t.matrix(), 0, 0, 0), 5, 0, 0);
  t.set_enabled(false);
  // A disabled controller keeps its last stored matrix: x stays 5 although the key at time 2 holds
  // 10.
  t.update(2);
  expect_point(place(t.matrix(), 0, 0, 0), 5, 0, 0);
}

// The tracks overlap only in part, positions from 1 to 4 and scales from 2 to 6, so the range must
// take its start from one and its end from the other: 1 to 6.
TEST(TransformationRecord, RoundTripAndRange) {
  g::TransformationController t;
  math::Matrix4<float> base;
  base(3, 1) = 7;
  setup(t, base);
  t.position_track = corva::RefPtr<g::LinearVectorTrack>(new g::LinearVectorTrack);
  t.position_track->add_key(math::Vector3<float>(0, 0, 0), 1);
  t.position_track->add_key(math::Vector3<float>(1, 0, 0), 4);
  t.scale_track = corva::RefPtr<g::LinearVectorTrack>(new g::LinearVectorTrack);
  t.scale_track->add_key(math::Vector3<float>(1, 1, 1), 2);
  t.scale_track->add_key(math::Vector3<float>(1, 1, 1), 6);
  const std::string bytes = written([&](io::OStream& s) { t.save(s); });
  g::TransformationController back;
  Reader r(bytes);
  back.load(r.stream);
  EXPECT_TRUE(r.stream.good());
  EXPECT_EQ(back.range_start(), 1.0f);
  EXPECT_EQ(back.range_end(), 6.0f);
  // Loading also sets the playing start and end from the range of the tracks, not only the range
  // itself.
  EXPECT_EQ(back.start(), 1.0f);
  EXPECT_EQ(back.end(), 6.0f);
  EXPECT_EQ(back.base_matrix()(3, 1), 7.0f);
  // Nothing calls set_base_matrix() on the loaded controller, so its inverse has to be in place
  // after load() alone.
  EXPECT_NEAR(back.inverse_base_matrix()(3, 1), -7.0f, 1e-5f);
  EXPECT_EQ(back.position().z, 3.0f);
  EXPECT_FALSE(back.rotation_track);

  // No tracks: range 100000 to 0; a single track from 200000 keeps 100000.
  g::TransformationController none;
  const std::string nb = written([&](io::OStream& s) { none.save(s); });
  g::TransformationController nback;
  Reader nr(nb);
  nback.load(nr.stream);
  // A start above the end marks an empty range. The smallest start is sought from 100000 down and
  // the largest end from 0 up, and without tracks neither moves.
  EXPECT_EQ(nback.range_start(), 100000.0f);
  EXPECT_EQ(nback.range_end(), 0.0f);
}

TEST(TransformationRecord, Minus255DropsDiscreteTracks) {
  // The record of a discrete controller after a -255 marker: its three
  // references are the extra ones a -255 record carries.
  g::TransformationController t;
  setup(t, math::Matrix4<float>());
  g::DiscreteTransformationController extra;
  extra.position_track = corva::RefPtr<g::DiscreteVectorTrack>(new g::DiscreteVectorTrack);
  const std::string bytes = written([&](io::OStream& s) {
    // The qualified call writes just the Controller part. The rest is put together by hand in the
    // order load() reads it: marker, six references, position, rotation with w last, scale and the
    // sixteen base matrix values.
    t.Controller::save(s);
    s.write_4(std::int32_t(-255));
    io::write_ref(s, t.position_track);
    io::write_ref(s, t.rotation_track);
    io::write_ref(s, t.scale_track);
    io::write_ref(s, extra.position_track);
    io::write_ref(s, extra.rotation_track);
    io::write_ref(s, extra.scale_track);
    s.write_4(1.0f), s.write_4(2.0f), s.write_4(3.0f);
    s.write_4(0.0f), s.write_4(0.0f), s.write_4(0.0f), s.write_4(1.0f);
    s.write_4(1.0f), s.write_4(1.0f), s.write_4(1.0f);
    math::Matrix4<float> id;
    for (auto& row : id.m)
      for (float v : row) s.write_4(v);
  });
  g::TransformationController back;
  Reader r(bytes);
  back.load(r.stream);
  EXPECT_TRUE(r.stream.good());
  // The only track in the record that is not null was among the extra references, and it must not
  // end up here. The position (1, 2, 3) below shows that those references were still read past,
  // since a skipped one would shift every value after it.
  EXPECT_FALSE(back.position_track);
  expect_point(place(back.matrix_at(0), 0, 0, 0), 1, 2, 3);
}

TEST(LinearController, TrackConstantRangeAndSharing) {
  // A material alpha controller with a track from 0.5 to 3, and a fog
  // density one without a track, sharing one stream.
  corva::RefPtr<g::LinearFloatTrack> track(new g::LinearFloatTrack);
  track->add_key(0, 0.5f);
  track->add_key(1, 3);
  auto alpha = boost::shared_ptr<MaterialAlphaController>(new MaterialAlphaController);
  alpha->set_track(track);
  auto alpha2 = boost::shared_ptr<MaterialAlphaController>(new MaterialAlphaController);
  alpha2->set_track(track);
  auto density = boost::shared_ptr<FogDensityController>(new FogDensityController);
  density->set_constant(0.75f);
  Material m;
  m.add_controller(alpha2);
  m.add_controller(alpha);
  Fog f;
  f.add_controller(density);
  const std::string bytes = written([&](io::OStream& s) {
    // Naming ControlledObj bypasses any override in the owner, so the stream holds only that part
    // of each object. Loading below must follow the same order, material first.
    m.g::ControlledObj::save(s);
    f.g::ControlledObj::save(s);
  });
  Material mb;
  Fog fb;
  Reader r(bytes);
  mb.g::ControlledObj::load(r.stream);
  fb.g::ControlledObj::load(r.stream);
  EXPECT_TRUE(r.stream.good());
  ASSERT_EQ(mb.controllers().size(), 2u);
  auto* a = dynamic_cast<MaterialAlphaController*>(mb.controllers().front().get());
  auto* b = dynamic_cast<MaterialAlphaController*>(mb.controllers().back().get());
  ASSERT_TRUE(a && b);
  // Equal pointers, not just equal keys: the track both controllers use must come back as one
  // object.
  EXPECT_EQ(a->track().get(), b->track().get());
  EXPECT_EQ(a->start(), 0.5f);
  EXPECT_EQ(a->end(), 3.0f);
  // Loop mode 1: the value repeats every 2.5 s of local time.
  mb.g::ControlledObj::update(1.75f);
  EXPECT_FLOAT_EQ(mb.alpha, 0.5f);
  mb.g::ControlledObj::update(4.25f);
  EXPECT_FLOAT_EQ(mb.alpha, 0.5f);

  auto* d = dynamic_cast<FogDensityController*>(fb.controllers().front().get());
  ASSERT_TRUE(d);
  // Without a track the start stays at the largest float, unlike the 100000 of the transformation
  // controllers. The constant is written at time 10 all the same, despite this empty range.
  EXPECT_EQ(d->range_start(), std::numeric_limits<float>::max());
  EXPECT_EQ(d->range_end(), 0.0f);
  fb.update(10);
  EXPECT_EQ(fb.density, 0.75f);
  d->set_enabled(false);
  // A value the controller would never write, so that an update getting through while it is
  // disabled would show as 0.75.
  fb.density = 2;
  fb.update(10);
  EXPECT_EQ(fb.density, 2.0f);
}

// Each block sets a constant, an owner and then updates once, so what lands in the owner comes
// from that class's setter and not from a track. The fov setter fills two fields of the camera
// from one value.
TEST(LinearController, MethodSettersOfEveryClass) {
  Camera camera;
  CameraFovController fov;
  fov.set_constant(1.0f);
  fov.set_owner(&camera);
  fov.update(0);
  EXPECT_EQ(camera.fov, 1.0f);
  EXPECT_FLOAT_EQ(camera.secondary_fov, 0.67f);

  Material material;
  MaterialColorController colour;
  colour.set_constant(RgbaF(0.5f, 0.5f, 0.5f, 0.2f));
  colour.set_owner(&material);
  colour.update(0);
  // 0.5 has to come out as 128, so cutting 127.5 down to 127 would fail. The alpha of 0.2 is not
  // carried over: the colour is written opaque, as is the fog's below with an alpha of 0.
  EXPECT_EQ(material.color, Pax::Color(128, 128, 128, 255));

  Fog fog;
  FogColorController fc;
  fc.set_constant(RgbaF(1, 0, 0.25f, 0));
  fc.set_owner(&fog);
  fc.update(0);
  EXPECT_EQ(fog.color, Pax::Color(255, 0, 64, 255));

  MeshMorph morph;
  MorphTimeController mt;
  mt.set_constant(0.25f);
  mt.set_owner(&morph);
  mt.update(0);
  EXPECT_EQ(morph.morph_time, 0.25f);

  // On an owner of another class nothing is written.
  mt.set_owner(&fog);
  mt.update(0);
  EXPECT_EQ(fog.density, 0.0f);
}

// Play time, bringing the scene to a time, camera switches, the box and the
// hit test.

#include <gtest/gtest.h>

#include <limits>

#include "A3dSupport.h"

using namespace a3d_test;
namespace a3d = corva::fw::a3d;

namespace {

class Timing : public ::testing::Test {
 protected:
  void SetUp() override { TestHost::get(); }
};

TEST_F(Timing, PlayTimeIsTheLatestEndOfControllersThatRun) {
  struct Case {
    std::vector<std::pair<float, float>> spans;
    float expected;
  } cases[] = {
      {{{0, 2.5f}}, 2.5f},
      {{{0, 2.5f}, {7, 7}}, 2.5f},  // start = end: left out
      {{{0, 2.5f}, {1, 4}}, 4.0f},
      {{{-3, 0}, {-2, -1}}, 0.0f},  // nothing ends above 0
      {{}, 0.0f},
  };
  for (const Case& c : cases) {
    Animation animation;
    auto object = square_object(0, 0, 1, solid_image(2, 2, 0xFFFFFFFF));
    // All spans go on the material of a single object, so the cases differ only in the times: with
    // ends 2.5 and 4 the larger, 4, is the play time.
    for (const auto& s : c.spans) object->material.add_controller(span(s.first, s.second));
    animation.objects.push_back(object);
    EXPECT_FLOAT_EQ(animation.play_time(), c.expected);
  }
}

// Each case hangs a controller in another place of the scene and gives it an end of its own, 3 to
// 12, so a place that the play time passes over shows up as a wrong number.
TEST_F(Timing, EveryControllerOfTheSceneCounts) {
  // Builds a fresh scene per case, so no controller carries over to the next. The object is
  // already in the animation when put changes it, and both share the same instance.
  auto with = [](const std::function<void(Animation&, a3d::Object&)>& put) {
    Animation animation;
    auto object = square_object(0, 0, 1, solid_image(2, 2, 0xFFFFFFFF));
    animation.objects.push_back(object);
    put(animation, *object);
    return animation.play_time();
  };
  EXPECT_FLOAT_EQ(with([](Animation&, a3d::Object& o) { o.add_controller(span(0, 3)); }), 3);
  EXPECT_FLOAT_EQ(with([](Animation&, a3d::Object& o) { o.material.diffuse_map.add_controller(span(0, 4)); }), 4);
  EXPECT_FLOAT_EQ(with([](Animation&, a3d::Object& o) { o.material.second_map.add_controller(span(0, 5)); }), 5);
  EXPECT_FLOAT_EQ(with([](Animation&, a3d::Object& o) { o.morph.add_controller(span(0, 6)); }), 6);
  // The transformation is itself a controller, so its range is set directly. The start of 1 does
  // not shorten the result: play time is the end, 8, not the length, 7.
  EXPECT_FLOAT_EQ(with([](Animation&, a3d::Object& o) {
                    o.transformation.set_start(1);
                    o.transformation.set_end(8);
                  }),
                  8);
  EXPECT_FLOAT_EQ(with([](Animation& a, a3d::Object&) { a.fog.add_controller(span(0, 9)); }), 9);
  EXPECT_FLOAT_EQ(with([](Animation& a, a3d::Object&) {
                    corva::g::TransformationController named;
                    named.set_start(0), named.set_end(10);
                    a.named_transformations["n"] = named;
                  }),
                  10);
  // The track has no range set by hand; it follows from the keys, here 0 to 11, even though both
  // name the same camera and no such camera exists.
  EXPECT_FLOAT_EQ(with([](Animation& a, a3d::Object&) {
                    a.camera_track.reset(new corva::g::DiscreteStringTrack);
                    a.camera_track->add_key("cam", 0), a.camera_track->add_key("cam", 11);
                  }),
                  11);
  // The lone key at 0 adds no play time. The camera brings two ends, 12 from its transformation
  // and 3 from its own controller, and the later one wins.
  EXPECT_FLOAT_EQ(with([](Animation& a, a3d::Object&) {
                    a.camera_track.reset(new corva::g::DiscreteStringTrack);
                    a.camera_track->add_key("cam", 0);
                    boost::shared_ptr<a3d::Camera> cam(new a3d::Camera);
                    cam->transformation.set_start(0), cam->transformation.set_end(12);
                    cam->add_controller(span(0, 3));
                    a.cameras["cam"] = cam;
                  }),
                  12);
}

// Counts its updates.
class Counter : public corva::g::Controller {
 public:
  void update(float) override { ++count; }
  int count = 0;
};

// A second call with the same time must not reach the controllers again, so the count stays at 1
// until the time moves to 2.
TEST_F(Timing, SetTimeTwiceAtOneTimeUpdatesOnce) {
  Animation animation;
  auto object = square_object(0, 0, 1, solid_image(2, 2, 0xFFFFFFFF));
  auto counter = boost::shared_ptr<Counter>(new Counter);
  object->add_controller(counter);
  animation.objects.push_back(object);
  animation.set_time(1.0f);
  animation.set_time(1.0f);
  EXPECT_EQ(counter->count, 1);
  animation.set_time(2.0f);
  EXPECT_EQ(counter->count, 2);
}

TEST_F(Timing, CameraTrackSwitchesCameras) {
  Animation animation;
  boost::shared_ptr<a3d::Camera> one(new a3d::Camera), two(new a3d::Camera);
  for (auto* c : {one.get(), two.get()}) {
    // Both cameras get the same usable view, so the steps below can differ only in which camera is
    // current.
    c->viewport[2] = 800, c->viewport[3] = 600;
    c->near_distance = 1, c->far_distance = 1000, c->fov = 1;
  }
  animation.cameras["camera_1"] = one;
  animation.cameras["cam2"] = two;
  animation.camera_track.reset(new corva::g::DiscreteStringTrack);
  animation.camera_track->add_key("camera_1", 0);
  animation.camera_track->add_key("cam2", 2);
  struct Step {
    float time;
    a3d::Camera* camera;
  } steps[] = {{0.5f, one.get()}, {2.0f, two.get()}, {3.0f, two.get()}, {1.9f, one.get()}, {-1.0f, one.get()}};
  // The steps share one animation and run in order, so they also cover going back. A key takes
  // effect exactly at its time: 2.0 gives the second camera and 1.9 the first again. Before the
  // first key, at -1, the first key's camera holds.
  for (const Step& s : steps) {
    animation.set_time(s.time);
    EXPECT_EQ(animation.current_camera, s.camera) << s.time;
  }
  // A key naming no camera leaves none current.
  animation.camera_track->add_key("nobody", 5);
  animation.set_time(6);
  // The pointer is cleared and does not stay on the last camera, while the name still follows the
  // key.
  EXPECT_EQ(animation.current_camera, nullptr);
  EXPECT_EQ(animation.current_camera_name, "nobody");
}

TEST_F(Timing, DimensionsCoverTheProjectedVertices) {
  Animation empty;
  auto hidden = square_object(0, 0, 10, solid_image(2, 2, 0xFFFFFFFF));
  hidden->visibility = 0;
  empty.objects.push_back(hidden);
  // An object with visibility 0 adds nothing to the box, and with no vertices left the box is all
  // zeros.
  EXPECT_EQ(empty.dimensions(0), (Animation::Box{0, 0, 0, 0}));

  Animation animation;
  animation.objects.push_back(square_object(10, 20, 30, solid_image(2, 2, 0xFFFFFFFF)));
  animation.objects.push_back(square_object(-50, -40, 5, solid_image(2, 2, 0xFFFFFFFF)));
  // The box is left, top, right, bottom around both squares, each edge half a pixel lower than the
  // scene value: the left is -50 - 0.5 = -50.5 and the right 10 + 30 - 0.5 = 39.5.
  EXPECT_EQ(animation.dimensions(0), (Animation::Box{-50.5f, -40.5f, 39.5f, 49.5f}));

  Animation negative;
  negative.objects.push_back(square_object(-50, -40, 5, solid_image(2, 2, 0xFFFFFFFF)));
  const Animation::Box box = negative.dimensions(0);
  // The square ends at x -45 and y -35, so right and bottom must be negative too. A box that began
  // its search for the largest value at 0 would fail here.
  EXPECT_LT(box[2], 0);
  EXPECT_LT(box[3], 0);
}

TEST_F(Timing, GetPixelReadsTheDrawnColour) {
  Animation animation;
  auto image = solid_image(4, 4, 0xFF2040C0);
  static_cast<Pax::MemoryImage*>(image.get())->GetBits()[0] = 0x00000000;  // one clear texel
  // The bits were written directly, behind the image's back, so it has to be told before it is
  // drawn.
  static_cast<Pax::MemoryImage*>(image.get())->OnBitsChanged();
  // Four texels across 40 units make each one 10 wide, so the clear texel covers 0 to 10 both ways
  // and the point (3, 3) falls in it, while (20, 20) lies well clear of it.
  animation.objects.push_back(square_object(0, 0, 40, image));
  struct Case {
    float x, y;
    std::uint32_t expected;
  } cases[] = {
      {20, 20, 0xFF2040C0},  // inside
      {100, 20, 0},          // outside the box
      {-5, 5, 0},
  };
  for (const Case& c : cases) {
    const std::uint32_t got = animation.get_pixel(c.x, c.y, 0, 1.0f);
    // A miss must be exactly 0, while a drawn colour only has to come close to the one in the
    // image.
    if (c.expected == 0)
      EXPECT_EQ(got, 0u) << c.x << "," << c.y;
    else
      EXPECT_TRUE(near_colour(got, c.expected)) << std::hex << got;
  }
  // Inside the box on the clear texel: alpha 0.
  EXPECT_EQ(animation.get_pixel(3, 3, 0, 1.0f) >> 24, 0u);
}

}  // namespace

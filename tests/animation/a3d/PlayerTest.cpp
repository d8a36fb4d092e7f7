// The per-owner player: time steps, sounds started and stopped as the time
// passes them, jumps, the transform it builds and its hit test.

#include <gtest/gtest.h>

#include "A3dSupport.h"

using namespace a3d_test;
namespace a3d = corva::fw::a3d;

namespace {

// Records the sound operations the players ask for.
class SoundLog : public a3d::PlayerSounds {
 public:
  struct Op {
    std::string what;
    std::int32_t a;
    double value;
    bool operator==(const Op& o) const { return what == o.what && a == o.a && std::abs(value - o.value) < 1e-5; }
  };
  std::int32_t play(std::int32_t id, bool looping) override {
    ops.push_back({looping ? "play-loop" : "play", id, 0});
    return ++handles;
  }
  void stop(std::int32_t h) override { ops.push_back({"stop", h, 0}); }
  void seek(std::int32_t h, float s) override { ops.push_back({"seek", h, s}); }
  void fade_in(std::int32_t h, double speed) override { ops.push_back({"fade-in", h, speed}); }
  void fade_out(std::int32_t h, bool at_end, double speed) override {
    ops.push_back({at_end ? "fade-out-stop" : "fade-out", h, speed});
  }
  float duration(std::int32_t id) override { return id == 10 ? 1.0f : 5.0f; }
  std::vector<Op> ops;
  int handles = 100;
};

std::ostream& operator<<(std::ostream& out, const SoundLog::Op& op) {
  return out << op.what << "(" << op.a << ", " << op.value << ")";
}

class Player : public ::testing::Test {
 protected:
  void SetUp() override {
    TestHost::get();
    a3d::set_player_sounds(&log);
  }
  void TearDown() override { a3d::set_player_sounds(nullptr); }

  // An animation of play time `play` (one controller from 0), looping as
  // asked, with sounds (start, stop, loop, fade-in, sound id).
  struct SoundSpec {
    float start, stop;
    bool loop, fade;
    int id;
  };
  a3d::AnimationPtr animation(float play, bool looping, const std::vector<SoundSpec>& sounds) {
    a3d::AnimationPtr a(new Animation);
    auto object = square_object(0, 0, 10, solid_image(2, 2, 0xFFFFFFFF));
    object->add_controller(span(0, play));
    a->objects.push_back(object);
    a->looping = looping;
    int n = 0;
    for (const SoundSpec& s : sounds) {
      boost::shared_ptr<Animation::SoundInfo> info(new Animation::SoundInfo);
      info->name = "s" + std::to_string(n++);
      info->start = s.start, info->stop = s.stop, info->loop = s.loop, info->fade_in = s.fade;
      // Ids the tests make up: the sound layer does not own them.
      info->variants.push_back(std::make_shared<corva::fw::Sound>(-1));
      info->variants.back()->id = s.id;
      a->sounds.push_back(info);
    }
    return a;
  }
  void TearDownSounds(a3d::AnimationPtr& a) {
    for (auto& info : a->sounds)
      for (auto& v : info->variants) v->id = -1;
  }

  SoundLog log;
};

using Ops = std::vector<SoundLog::Op>;

TEST_F(Player, WithoutAnimation) {
  AnimationRender player;
  player.update(0.5f);
  EXPECT_FLOAT_EQ(player.time(), 0.5f);
  EXPECT_EQ(player.play_time(), 0.0f);
  EXPECT_TRUE(player.is_finished());
  EXPECT_EQ(player.get_pixel(0, 0), 0u);
  SpyImage spy(100, 100);
  Pax::Graphics g(&spy);
  player.render(g);
  EXPECT_TRUE(spy.calls.empty());
  EXPECT_TRUE(log.ops.empty());
}

TEST_F(Player, FinishesPastThePlayTime) {
  AnimationRender player;
  auto a = animation(2.5f, false, {});
  player.set_animation(a);
  EXPECT_FLOAT_EQ(player.play_time(), 2.5f);
  player.update(2.5f);
  EXPECT_FALSE(player.is_finished());
  player.update(0.01f);
  EXPECT_TRUE(player.is_finished());
}

TEST_F(Player, LoopingAnimationStartsSoundsOfTheWrappedInterval) {
  auto a = animation(2.0f, true, {{0.05f, 0, false, false, 7}, {1.0f, 0, false, false, 8}});
  {
    AnimationRender player;
    player.set_animation(a);
    player.set_sounds_at_jumps(false);
    player.set_time(1.9f);
    log.ops.clear();
    player.update(0.2f);
    EXPECT_FLOAT_EQ(player.time(), 2.1f);
    EXPECT_EQ(log.ops, (Ops{{"play", 7, 0}}));
    log.ops.clear();
  }
  // Destroying the player faded its sound out and stopped it at silence.
  EXPECT_EQ(log.ops, (Ops{{"fade-out-stop", 101, 0.008}}));
  TearDownSounds(a);
}

TEST_F(Player, SoundsStartAndStopAsTimePasses) {
  auto a = animation(10.0f, false, {{0.5f, 1.5f, false, true, 7}, {3.0f, 0, false, false, 8}});
  AnimationRender player;
  player.set_animation(a);
  player.update(0.4f);
  EXPECT_TRUE(log.ops.empty());
  player.update(0.2f);  // [0.4, 0.6) holds 0.5
  EXPECT_EQ(log.ops, (Ops{{"play", 7, 0}, {"fade-in", 101, 0.008}}));
  log.ops.clear();
  player.update(1.0f);  // [0.6, 1.6) holds the stop time 1.5
  EXPECT_EQ(log.ops, (Ops{{"stop", 101, 0}}));
  EXPECT_EQ(player.channels().size(), 1u);  // the channel stays
  log.ops.clear();
  player.stop_sounds(0);
  EXPECT_EQ(log.ops, (Ops{{"stop", 101, 0}}));
  EXPECT_TRUE(player.channels().empty());
  TearDownSounds(a);
}

TEST_F(Player, LoopingSoundIsNotStartedTwice) {
  auto a = animation(2.0f, true, {{0.5f, 0, true, true, 7}});
  AnimationRender player;
  player.set_animation(a);
  player.update(1.0f);
  EXPECT_EQ(log.ops, (Ops{{"play-loop", 7, 0}, {"fade-in", 101, 0.008}}));
  log.ops.clear();
  player.update(1.0f);
  player.update(1.0f);  // 3.0: the start came round again
  EXPECT_TRUE(log.ops.empty());
  TearDownSounds(a);
}

TEST_F(Player, JumpStartsTheSoundsDueAtTheNewTime) {
  auto a = animation(10.0f, false,
                     {{1.5f, 0, false, false, 10},  // 1 second long: over by 3
                      {2.5f, 0, false, false, 11},  // 5 seconds long
                      {2.0f, 0, true, false, 10},   // looping: always
                      {4.0f, 0, false, false, 11}});
  AnimationRender player;
  player.set_animation(a);
  player.set_time(3.0f);
  EXPECT_EQ(log.ops, (Ops{{"play", 11, 0},
                          {"seek", 101, 0.5},
                          {"fade-in", 101, 0.008},
                          {"play-loop", 10, 0},
                          {"seek", 102, 1.0},
                          {"fade-in", 102, 0.008}}));
  log.ops.clear();
  player.set_sounds_at_jumps(false);
  player.set_time(3.5f);
  // The playing ones are stopped at once; nothing starts.
  EXPECT_EQ(log.ops, (Ops{{"stop", 101, 0}, {"stop", 102, 0}}));
  TearDownSounds(a);
}

TEST_F(Player, ChannelsDoNotKeepDescriptionsAlive) {
  auto a = animation(2.0f, false, {{0.1f, 1.0f, false, false, 7}});
  AnimationRender player;
  player.set_animation(a);
  player.update(0.5f);
  TearDownSounds(a);
  player.set_animation(animation(2.0f, false, {}));
  a.reset();  // the old description goes with its animation
  log.ops.clear();
  player.update(1.0f);  // would pass the old stop time
  EXPECT_TRUE(log.ops.empty());
}

TEST_F(Player, TransformationChain) {
  AnimationRender player;
  player.set_position(10, 20);
  player.set_scale(2);
  Matrix m = player.get_transformation();
  EXPECT_FLOAT_EQ(m.m[0][0], 2);
  EXPECT_FLOAT_EQ(m.m[3][0], 10);
  EXPECT_FLOAT_EQ(m.m[3][1], 20);
  player.set_mirrored(true);
  EXPECT_FLOAT_EQ(player.get_transformation().m[0][0], -2);

  // A quarter turn about (1, 0): the point (2, 0) goes to (1, 1), then scale
  // and position apply before: p x S x T(-pivot) x R x T(pivot) x T(x, y).
  AnimationRender turned;
  turned.set_rotation(1.5707964f, 1, 0);
  Matrix r = turned.get_transformation();
  const float x = 2 * r.m[0][0] + r.m[3][0], y = 2 * r.m[0][1] + r.m[3][1];
  EXPECT_NEAR(x, 1, 1e-5);
  EXPECT_NEAR(y, 1, 1e-5);

  // A child hangs at a named point of its parent's animation.
  a3d::AnimationPtr parent_animation(new Animation);
  corva::g::TransformationController hand;
  hand.set_position(corva::math::Vector3<float>(5, 0, 0));
  hand.set_start(0), hand.set_end(0);
  parent_animation->named_transformations["hand"] = hand;
  AnimationRender parent;
  parent.set_animation(parent_animation);
  parent.set_position(100, 0);
  parent.set_scale(3);
  AnimationRender child;
  child.set_parent(&parent, "hand");
  Matrix c = child.get_transformation();
  // (0, 0) -> hand (5, 0) on screen (y flipped) -> x3 -> +100.
  EXPECT_NEAR(c.m[3][0], 115, 1e-4);
  EXPECT_NEAR(c.m[3][1], 0, 1e-4);
}

TEST_F(Player, MirroredHitTestAsksForTheMirroredPoint) {
  a3d::AnimationPtr a(new Animation);
  // Covers x from -20 to -5 only.
  a->objects.push_back(square_object(-20, 0, 15, solid_image(2, 2, 0xFF102030)));
  AnimationRender player;
  player.set_animation(a);
  EXPECT_EQ(player.get_pixel(10, 5), 0u);
  player.set_mirrored(true);
  EXPECT_TRUE(near_colour(player.get_pixel(10, 5), 0xFF102030u));
}

TEST_F(Player, RenderPutsTextureOverridesIn) {
  a3d::AnimationPtr a(new Animation);
  auto object = square_object(0, 0, 10, solid_image(2, 2, 0xFFFFFFFF));
  object->material.diffuse_map.file_name = "face.png";
  a->objects.push_back(object);
  auto replacement = solid_image(4, 4, 0xFF00FF00);
  AnimationRender player;
  player.set_animation(a);
  player.set_texture_override("face", replacement);
  player.set_color(255, 255, 255, 128);
  SpyImage spy(100, 100);
  Pax::Graphics g(&spy);
  player.render(g);
  ASSERT_EQ(spy.calls.size(), 1u);
  EXPECT_EQ(spy.calls[0].texture, replacement.get());
  EXPECT_EQ(spy.calls[0].color.mAlpha, 128);
}

}  // namespace

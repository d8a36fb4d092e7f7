// Drawing on the transformed path into a spy image that records every
// triangle draw, and the state the drawing leaves on the context.

#include <gtest/gtest.h>

#include "A3dSupport.h"

using namespace a3d_test;
namespace a3d = corva::fw::a3d;

namespace {

// Supplies the 800 by 600 spy image that most tests here draw into. The spy keeps its recorded
// calls from one draw to the next, so a test that draws more than once clears spy.calls in between
// or its counts would add up.
class Drawing : public ::testing::Test {
 protected:
  void SetUp() override { TestHost::get(); }

  // Builds a fresh context over the spy for the call, so no draw mode, fog or colour set by one
  // draw reaches the next. The context is gone on return; tests that inspect it afterwards make
  // their own.
  void draw(Animation& animation, float time = 0.0f, int override_mode = -1, int filter = -1,
            Pax::Color tint = Pax::Color(255, 255, 255, 255)) {
    Pax::Graphics g(&spy);
    animation.render(g, Matrix(), time, tint.mRed, tint.mGreen, tint.mBlue, tint.mAlpha, override_mode, filter);
  }

  SpyImage spy{800, 600};
};

// Visibility 0 on the three squares must suppress drawing on both paths, while the context still
// comes back as the caller set it up.
TEST_F(Drawing, InvisibleSceneDrawsNothingAndRestoresTheContext) {
  Animation animation;
  auto image = solid_image(64, 64, 0xFFFFFFFF);
  for (int i = 0; i < 3; ++i) {
    auto object = square_object(10.0f * i, 10, 20, image);
    object->visibility = 0;
    animation.objects.push_back(object);
  }
  Pax::Graphics g(&spy);
  g.SetDrawMode(3);
  g.SetTintImages(false);
  g.SetTwoSided(false);
  g.SetTexture0WrapU(true), g.SetTexture0WrapV(false), g.SetTexture1WrapU(true), g.SetTexture1WrapV(false);
  // The context has fog on and the animation has it off, so a render that applies its own fog
  // without putting the caller's back fails the fog checks below.
  g.SetFogEnabled(true), g.SetFogDensity(0.25f), g.SetFogColor(Pax::Color(1, 2, 3, 4));
  animation.fog.enabled = false;
  g.mSecondTexture = &spy;
  for (bool three_d : {false, true}) {
    animation.use_3d_path = three_d;
    // Both passes render at time 0.5, so without the reset the second could reuse chunks built for
    // the other path.
    animation.reset_render_cache();
    animation.render(g, Matrix(), 0.5f, 255, 255, 255, 255, -1, -1);
    EXPECT_TRUE(spy.calls.empty());
    EXPECT_EQ(g.GetDrawMode(), 3);
    EXPECT_FALSE(g.GetTintImages());
    EXPECT_FALSE(g.GetTwoSided());
    EXPECT_TRUE(g.GetTexture0WrapU());
    EXPECT_FALSE(g.GetTexture0WrapV());
    EXPECT_TRUE(g.GetTexture1WrapU());
    EXPECT_FALSE(g.GetTexture1WrapV());
    EXPECT_TRUE(g.GetFogEnabled());
    EXPECT_FLOAT_EQ(g.GetFogDensity(), 0.25f);
    EXPECT_TRUE(g.mFogColor == Pax::Color(1, 2, 3, 4));
  }
  // The second texture is the exception to the restoring: it was set to the spy before the loop
  // and ends up cleared.
  EXPECT_EQ(g.mSecondTexture, nullptr);
}

// Two squares with the same texture and material can go out together. At size 64 they make one
// call of 4 triangles; 60 is not a power of two, so each square gets a call of 2 triangles.
TEST_F(Drawing, ConsecutiveChunksShareOneCallOnlyForPowerOfTwoTextures) {
  struct Case {
    int size;
    std::size_t calls;
  } cases[] = {{64, 1}, {60, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    spy.calls.clear();
    Animation animation;
    auto image = solid_image(c.size, c.size, 0xFFFFFFFF);
    animation.objects.push_back(square_object(10, 10, 20, image));
    animation.objects.push_back(square_object(40, 10, 20, image));
    draw(animation);
    ASSERT_EQ(spy.calls.size(), c.calls);
    int triangles = 0;
    // The total is checked apart from the number of calls, so that merging can neither lose nor
    // repeat a triangle.
    for (const auto& call : spy.calls) triangles += call.triangles;
    EXPECT_EQ(triangles, 4);
  }
}

// Channels are multiplied, divided by 255 and cut to whole numbers. Red 200 under tint 128 gives
// 100.4, so 100. Alpha 0.5 turns a tint alpha of 255 into 127.5, so 127, and one of 200 into 100.
TEST_F(Drawing, ColourIsTintTimesMaterialWithChunkAlpha) {
  Animation animation;
  auto object = square_object(10, 10, 20, solid_image(64, 64, 0xFFFFFFFF));
  object->material.color = Pax::Color(200, 100, 50, 255);
  object->material.alpha = 0.5f;
  animation.objects.push_back(object);
  struct Case {
    Pax::Color tint;
    Pax::Color expected;
  } cases[] = {
      {Pax::Color(255, 255, 255, 255), Pax::Color(200, 100, 50, 127)},
      {Pax::Color(128, 255, 0, 200), Pax::Color(100, 100, 0, 100)},
  };
  // Both rows draw at time 0 without resetting the cache, so the tint has to be applied while
  // drawing and not stored in the built chunks.
  for (const Case& c : cases) {
    spy.calls.clear();
    draw(animation, 0.0f, -1, -1, c.tint);
    ASSERT_EQ(spy.calls.size(), 1u);
    const Pax::Color& got = spy.calls[0].color;
    EXPECT_EQ(got.mRed, c.expected.mRed);
    EXPECT_EQ(got.mGreen, c.expected.mGreen);
    EXPECT_EQ(got.mBlue, c.expected.mBlue);
    EXPECT_EQ(got.mAlpha, c.expected.mAlpha);
  }
}

// Material channels come from the file as whole 32-bit values: the product
// with the tint is kept to a channel's range, never overflowing.
TEST_F(Drawing, MaterialChannelsOutsideTheRangeAreClampedAfterTheTint) {
  Animation animation;
  auto object = square_object(10, 10, 20, solid_image(64, 64, 0xFFFFFFFF));
  object->material.alpha = 1.0f;
  animation.objects.push_back(object);
  // The order of clamping shows in the third row: 510 * 128 / 255 is 256, kept to 255, while
  // clamping 510 first would give 128. The lowest int is written as -2147483647 - 1 because
  // 2147483648 does not fit an int literal.
  struct Case {
    Pax::Color material;
    int tint;
    int r, g, b;
  } cases[] = {
      {Pax::Color(2147483647, -2147483647 - 1, 300, 255), 255, 255, 0, 255},
      {Pax::Color(2147483647, -2147483647 - 1, 300, 255), 1, 255, 0, 1},
      {Pax::Color(-1, 256, 510, 255), 128, 0, 128, 255},
      {Pax::Color(1000000, 7, 255, 255), 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    object->material.color = c.material;
    // The material changes while the time stays 0, so the chunk built for the previous row has to
    // be dropped before drawing.
    animation.reset_render_cache();
    spy.calls.clear();
    draw(animation, 0.0f, -1, -1, Pax::Color(c.tint, c.tint, c.tint, 255));
    ASSERT_EQ(spy.calls.size(), 1u);
    EXPECT_EQ(spy.calls[0].color.mRed, c.r) << c.tint;
    EXPECT_EQ(spy.calls[0].color.mGreen, c.g) << c.tint;
    EXPECT_EQ(spy.calls[0].color.mBlue, c.b) << c.tint;
  }
}

TEST_F(Drawing, FilterAndOverrideOfTheDrawMode) {
  Animation animation;
  auto image = solid_image(64, 64, 0xFFFFFFFF);
  for (int mode : {0, 1, 0, 1}) {
    // Left edges fall at 10, 40, 70 and 100, so the squares of side 20 do not overlap.
    auto object = square_object(10.0f + 30 * animation.objects.size(), 10, 20, image);
    object->material.draw_mode = mode;
    // With equal bias the chunks keep their insertion order, which the alternating modes of the
    // first row depend on.
    object->depth_bias = 0;
    animation.objects.push_back(object);
  }
  // -1 switches the override or the filter off. The filter looks at the material's own mode and
  // the override replaces it afterwards: {2, 0} picks the two mode-0 squares and draws them in
  // mode 2 as one call of 4 triangles.
  struct Case {
    int override_mode, filter;
    std::vector<int> modes;
    int triangles;
  } cases[] = {
      {-1, -1, {0, 1, 0, 1}, 8},
      {-1, 1, {1}, 4},  // the two mode-1 chunks are consecutive once filtered
      {2, -1, {2}, 8},
      {2, 0, {2}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.override_mode << "/" << c.filter);
    spy.calls.clear();
    draw(animation, 0.0f, c.override_mode, c.filter);
    std::vector<int> modes;
    int triangles = 0;
    for (const auto& call : spy.calls) modes.push_back(call.draw_mode), triangles += call.triangles;
    EXPECT_EQ(modes, c.modes);
    EXPECT_EQ(triangles, c.triangles);
  }
}

TEST_F(Drawing, BatchesOutsideTheDestinationAreDropped) {
  Animation animation;
  auto image = solid_image(64, 64, 0xFFFFFFFF);
  // Spans x from -100 to -80, wholly left of the spy.
  auto left = square_object(-100, 10, 20, image);
  left->material.color = Pax::Color(1, 1, 1, 255);  // its own batch
  animation.objects.push_back(left);
  animation.objects.push_back(square_object(10, 10, 20, image));
  draw(animation);
  ASSERT_EQ(spy.calls.size(), 1u);
  EXPECT_EQ(spy.calls[0].triangles, 2);
  EXPECT_FLOAT_EQ(spy.calls[0].vertices[0].x, 10 - 0.5f);
}

TEST_F(Drawing, ChunksOfMoreThanFiveThousandTrianglesAreNotDrawn) {
  Animation animation;
  auto object = square_object(10, 10, 20, solid_image(64, 64, 0xFFFFFFFF));
  std::vector<std::uint16_t> indices;
  // Repeats one triangle 5001 times, one more than the limit, without needing more vertices.
  for (int i = 0; i < 5001; ++i) indices.insert(indices.end(), {0, 1, 2});
  object->mesh.indices = indices;
  animation.objects.push_back(object);
  animation.objects.push_back(square_object(40, 10, 20, solid_image(64, 64, 0xFFFFFFFF)));
  draw(animation);
  // The oversized chunk is dropped whole, neither split nor cut short, and the small square after
  // it is still drawn.
  ASSERT_EQ(spy.calls.size(), 1u);
  EXPECT_EQ(spy.calls[0].triangles, 2);
}

TEST_F(Drawing, VerticesAreProjectedAndTransformed) {
  Animation animation;
  animation.objects.push_back(square_object(10, 20, 30, solid_image(64, 64, 0xFFFFFFFF)));
  Matrix transform;
  transform.m[0][0] = 2, transform.m[1][1] = 2;  // scale 2, then move by (5, 7)
  transform.m[3][0] = 5, transform.m[3][1] = 7;
  // The test passes a transform and reads the context's colour afterwards, and the draw helper
  // allows neither.
  Pax::Graphics g(&spy);
  animation.render(g, transform, 0.0f, 255, 255, 255, 255, -1, -1);
  ASSERT_EQ(spy.calls.size(), 1u);
  const auto& v = spy.calls[0].vertices;
  // Corner (10, 20) on screen: minus half a pixel, then the transform.
  EXPECT_FLOAT_EQ(v[0].x, (10 - 0.5f) * 2 + 5);
  // Corner (10, 20) becomes (9.5, 19.5) and then (24, 46). Taking the half pixel off after the
  // transform would give (24.5, 46.5).
  EXPECT_FLOAT_EQ(v[0].y, (20 - 0.5f) * 2 + 7);
  EXPECT_FLOAT_EQ(v[0].rhw, 1.0f);
  EXPECT_FLOAT_EQ(v[1].u, 1.0f);
  EXPECT_FLOAT_EQ(v[2].v, 1.0f);
  // The context keeps the last batch's colour.
  EXPECT_TRUE(g.GetColor() == Pax::Color(255, 255, 255, 255));
}

TEST_F(Drawing, FarChunksAreDrawnFirst) {
  Animation animation;
  auto image_a = solid_image(64, 64, 0xFFFF0000), image_b = solid_image(64, 64, 0xFF00FF00);
  auto near_object = square_object(10, 10, 20, image_a);
  auto far_object = square_object(10, 10, 20, image_b);
  // A larger z is farther away. The near square comes first in the list, so only sorting by depth
  // can put the far one in the first call.
  for (auto& v : far_object->mesh.vertices) v.z = 5;
  animation.objects = {near_object, far_object};
  draw(animation);
  ASSERT_EQ(spy.calls.size(), 2u);
  EXPECT_EQ(spy.calls[0].texture, image_b.get());
  EXPECT_EQ(spy.calls[1].texture, image_a.get());
}

TEST_F(Drawing, SameTimeRebuildsNothing) {
  Animation animation;
  animation.objects.push_back(square_object(10, 10, 20, solid_image(64, 64, 0xFFFFFFFF)));
  draw(animation, 1.0f);
  auto first = animation.render_chunks[0];
  // Moving the object without resetting the cache changes nothing drawn.
  for (auto& v : animation.objects[0]->mesh.vertices) v.x += 100;
  spy.calls.clear();
  draw(animation, 1.0f);
  ASSERT_EQ(spy.calls.size(), 1u);
  EXPECT_FLOAT_EQ(spy.calls[0].vertices[0].x, 9.5f);
  // The cache goes by time, not by the content of the objects. Code that edits an object in place
  // must reset it before drawing the same time again; the corner then moves from 9.5 to 109.5.
  animation.reset_render_cache();
  spy.calls.clear();
  draw(animation, 1.0f);
  EXPECT_FLOAT_EQ(spy.calls[0].vertices[0].x, 109.5f);
}

TEST_F(Drawing, UntransformedPathHandsEachObjectToTheContext) {
  Animation animation;
  animation.use_3d_path = true;
  auto image = solid_image(64, 64, 0xFFFFFFFF);
  animation.objects.push_back(square_object(10, 10, 20, image));
  animation.objects.push_back(square_object(40, 10, 20, image));
  animation.objects[1]->material.two_sided = true;
  draw(animation);
  ASSERT_EQ(spy.calls.size(), 2u);
  for (const auto& call : spy.calls) {
    EXPECT_TRUE(call.mesh);
    EXPECT_EQ(call.triangles, 2);
  }
  // Object coordinates, w = 1.
  EXPECT_FLOAT_EQ(spy.calls[0].vertices[0].x, 10.0f);
  // Scene y grows upward, so the corner at screen y 10 arrives as -10, and x stays 10 without the
  // half pixel the transformed path takes off.
  EXPECT_FLOAT_EQ(spy.calls[0].vertices[0].y, -10.0f);
  EXPECT_FLOAT_EQ(spy.calls[0].vertices[0].rhw, 1.0f);
}

TEST_F(Drawing, MemoryImageDrawsNothingForTheUntransformedPath) {
  Animation animation;
  animation.use_3d_path = true;
  // The square would cover part of the 4 by 4 target if it were drawn, so an untouched target
  // shows that a memory image takes no mesh.
  animation.objects.push_back(square_object(0, 0, 2, solid_image(64, 64, 0xFFFF0000)));
  auto target = solid_image(4, 4, 0);
  Pax::Graphics g(target.get());
  animation.render(g, Matrix(), 0.0f, 255, 255, 255, 255, -1, -1);
  auto* memory = static_cast<Pax::MemoryImage*>(target.get());
  for (int i = 0; i < 16; ++i) EXPECT_EQ(memory->GetBits()[i], 0u);
}

}  // namespace

// The software device's drawing pipeline, checked pixel by pixel against
// small independent models: coverage with the top-left fill rule, texel
// fetch, the texture stages, fog, alpha test, blend factors, scissor,
// wireframe, stretch copies, and vertices that must not write anywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "platform/softdev/SoftDevice.h"

namespace sd = platform::softdev;

namespace {

struct V {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u1, v1, u2, v2;
};
static_assert(sizeof(V) == 40, "pre-transformed vertex");
struct V3 {
  float x, y, z;
  uint32_t diffuse, specular;
  float u1, v1, u2, v2;
};

V TL(float x, float y, uint32_t c, float u = 0, float v = 0, float rhw = 1) { return V{x, y, 0, rhw, c, 0, u, v, u, v}; }

// Independent model of an 8-bit product: x * y / 255 rounded to nearest.
int Mul(int x, int y) { return int(std::lround(x * y / 255.0)); }

class Pipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    sd::reset_test_config();
    sd::reset_counters();
    factory = sd::create_factory(31);
    ASSERT_NE(factory, nullptr);
    sd::PresentParameters p;
    p.back_buffer_width = 64;
    p.back_buffer_height = 48;
    p.back_buffer_format = sd::fmt::x8r8g8b8;
    p.back_buffer_count = 1;
    p.windowed = true;
    ASSERT_EQ(factory->create_device(0, sd::kind_hal, nullptr, sd::create_software_vp, p, &device), sd::ok);
    ASSERT_EQ(device->get_render_target(0, &target), sd::ok);
    // Fixed-function defaults the device layer would send.
    device->set_render_state(22, 1);   // no culling
    device->set_render_state(8, 3);    // solid
    device->set_render_state(19, 2);   // one
    device->set_render_state(20, 1);   // zero
    device->set_render_state(171, 1);  // add
    device->set_texture_stage_state(0, 1, 4);
    device->set_texture_stage_state(0, 2, 2);
    device->set_texture_stage_state(0, 3, 0);
    device->set_texture_stage_state(0, 4, 4);
    device->set_texture_stage_state(0, 5, 2);
    device->set_texture_stage_state(0, 6, 0);
    device->set_texture_stage_state(1, 1, 1);
    device->set_texture_stage_state(1, 4, 1);
    device->set_texture_stage_state(1, 11, 1);
    for (uint32_t s = 0; s < 2; ++s) {
      device->set_sampler_state(s, 1, 3);
      device->set_sampler_state(s, 2, 3);
      device->set_sampler_state(s, 5, 1);
    }
    device->set_fvf(0x2C4);
    Clear(0);
  }
  void TearDown() override {
    if (target) target->release();
    for (sd::Texture* t : textures) t->release();
    if (device) device->release();
    if (factory) factory->release();
    EXPECT_EQ(sd::live_objects(), 0);
  }
  void Clear(uint32_t c) { ASSERT_EQ(device->clear(0, nullptr, sd::clear_target, c, 1.0f, 0), sd::ok); }
  uint32_t At(int x, int y) {
    uint32_t v;
    std::memcpy(&v, target->bits() + size_t(y) * target->pitch() + size_t(x) * 4, 4);
    return v & 0x00FFFFFFu;
  }
  int Count(uint32_t rgb) {
    int n = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) n += At(x, y) == rgb;
    return n;
  }
  void Quad(float x0, float y0, float x1, float y1, uint32_t c, float u0 = 0, float v0 = 0, float u1 = 1,
            float v1 = 1) {
    const V v[4] = {TL(x0, y0, c, u0, v0), TL(x1, y0, c, u1, v0), TL(x0, y1, c, u0, v1), TL(x1, y1, c, u1, v1)};
    ASSERT_EQ(device->draw_primitive_up(5, 2, v, sizeof(V)), sd::ok);
  }
  sd::Texture* Texture(int w, int h, const std::vector<uint32_t>& texels, uint32_t format = sd::fmt::a8r8g8b8) {
    sd::Texture* t = nullptr;
    EXPECT_EQ(device->create_texture(uint32_t(w), uint32_t(h), 1, 0, format, sd::pool_managed, &t), sd::ok);
    sd::LockedRect r;
    EXPECT_EQ(t->lock_rect(0, r, nullptr, 0), sd::ok);
    for (int y = 0; y < h; ++y)
      std::memcpy(static_cast<uint8_t*>(r.bits) + size_t(y) * r.pitch, &texels[size_t(y) * w], size_t(w) * 4);
    t->unlock_rect(0);
    textures.push_back(t);
    return t;
  }

  sd::Factory* factory = nullptr;
  sd::Device* device = nullptr;
  sd::Surface* target = nullptr;
  std::vector<sd::Texture*> textures;
};

// Pixel centres sit at whole coordinates: a quad shifted by -0.5 covers
// exactly its pixels, and two quads sharing an edge never both draw a pixel.
TEST_F(Pipeline, CoverageFollowsTopLeftRule) {
  struct Case {
    float x0, y0, x1, y1;
    int left, top, right, bottom;  // covered pixels, right and bottom excluded
  } cases[] = {
      {9.5f, 19.5f, 39.5f, 59.5f, 10, 20, 40, 48},  // cut by the target's bottom
      {0.0f, 0.0f, 4.0f, 4.0f, 0, 0, 4, 4},          // centres on the left and top edges are in
      {0.2f, 0.2f, 3.2f, 3.2f, 1, 1, 4, 4},
      {-10.5f, -10.5f, 2.5f, 1.5f, 0, 0, 3, 2},
      {5.0f, 5.0f, 5.0f, 9.0f, 0, 0, 0, 0},          // no width
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1);
    Clear(0);
    Quad(c.x0, c.y0, c.x1, c.y1, 0xFFFFFFFFu);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        const bool in = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
        ASSERT_EQ(At(x, y), in ? 0xFFFFFFu : 0u) << x << "," << y;
      }
  }
  // Shared edges: additive quads side by side and a fan around one point
  // leave every covered pixel at exactly one step, and cover what the same
  // shapes drawn opaque cover (no gaps along the shared edges).
  const V fan[6] = {TL(30.4f, 20.6f, 0xFF010101u), TL(25.0f, 12.0f, 0xFF010101u), TL(40.0f, 14.0f, 0xFF010101u),
                    TL(38.0f, 30.0f, 0xFF010101u), TL(22.0f, 28.0f, 0xFF010101u), TL(25.0f, 12.0f, 0xFF010101u)};
  auto draw_all = [&] {
    Quad(0.0f, 0.0f, 7.3f, 10.0f, 0xFF010101u);
    Quad(7.3f, 0.0f, 20.0f, 10.0f, 0xFF010101u);
    ASSERT_EQ(device->draw_primitive_up(6, 4, fan, sizeof(V)), sd::ok);
  };
  Clear(0);
  device->set_render_state(27, 1);
  device->set_render_state(19, 2);
  device->set_render_state(20, 2);
  draw_all();
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_LE(At(x, y), 0x010101u) << x << "," << y;
  const int once = Count(0x010101u);
  Clear(0);
  device->set_render_state(27, 0);
  draw_all();
  EXPECT_EQ(Count(0x010101u), once);
  EXPECT_GE(once, 200 + 150);
}

// Random triangles, wound either way, on whole pixels, on halves and
// sixteenths and off any grid, thin slivers and nearly level edges among
// them, cover exactly the pixels whose centres their edges enclose by the
// top-left rule, on the span path and the general one: checked against a
// model that tests every pixel centre against the three edges.
TEST_F(Pipeline, RandomTrianglesCoverWhatTheirEdgesEnclose) {
  uint32_t seed = 71;
  auto next = [&seed] {
    seed = seed * 214013u + 2531011u;
    return seed >> 8;
  };
  auto coordinate = [&](int span, int grid) {
    const float v = float(int(next() % uint32_t(span * 64)) - 20 * 64) / 64.0f;
    return grid == 0 ? std::floor(v) : grid == 1 ? std::floor(v * 2) / 2 : grid == 2 ? std::floor(v * 16) / 16 : v + 1e-3f * float(next() % 997);
  };
  std::vector<std::array<float, 6>> shapes;
  for (int k = 0; k < 300; ++k) {
    const int grid = k % 4;
    std::array<float, 6> t{};
    for (int i = 0; i < 3; ++i) {
      t[size_t(2 * i)] = coordinate(104, grid);
      t[size_t(2 * i + 1)] = coordinate(88, grid);
    }
    if (k % 10 == 9) t[3] = t[1] + 1e-3f * float(next() % 5);  // a nearly level edge
    if (k % 10 == 8) {                                            // a sliver
      t[2] = t[0] + 0.3f;
      t[3] = t[1] + 40;
      t[4] = t[0] + 0.6f;
      t[5] = t[1] + 80;
    }
    shapes.push_back(t);
  }
  for (const bool general : {false, true}) {
    sd::test_config().general_path_only = general;
    for (const auto& t : shapes) {
      SCOPED_TRACE(testing::Message() << (general ? "general " : "span ") << t[0] << "," << t[1] << " " << t[2] << ","
                                      << t[3] << " " << t[4] << "," << t[5]);
      Clear(0);
      const V tri[3] = {TL(t[0], t[1], 0xFFFFFFFFu), TL(t[2], t[3], 0xFFFFFFFFu), TL(t[4], t[5], 0xFFFFFFFFu)};
      ASSERT_EQ(device->draw_primitive_up(4, 1, tri, sizeof(V)), sd::ok);
      // The model: clockwise on screen, each edge's function at the centre
      // positive, or zero on a top or left edge.
      double px[3] = {t[0], t[2], t[4]}, py[3] = {t[1], t[3], t[5]};
      const double area = (px[1] - px[0]) * (py[2] - py[0]) - (py[1] - py[0]) * (px[2] - px[0]);
      if (area < 0) {
        std::swap(px[1], px[2]);
        std::swap(py[1], py[2]);
      }
      for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
          bool in = area != 0;
          for (int i = 0; i < 3 && in; ++i) {
            const double dx = px[(i + 1) % 3] - px[i], dy = py[(i + 1) % 3] - py[i];
            const double e = dx * (y - py[i]) - dy * (x - px[i]);
            in = e > 0 || (e == 0 && (dy < 0 || (dy == 0 && dx > 0)));
          }
          ASSERT_EQ(At(x, y), in ? 0xFFFFFFu : 0u) << x << "," << y;
        }
    }
  }
  sd::test_config().general_path_only = false;
}

// Point sampling takes texel floor(u * width); wrap repeats and clamp holds the edge.
TEST_F(Pipeline, PointFetchWrapAndClamp) {
  sd::Texture* t = Texture(4, 1, {0xFF000010u, 0xFF000020u, 0xFF000030u, 0xFF000040u});
  device->set_texture(0, t);
  struct Case {
    uint32_t address;
    float u1;
    uint32_t expected[8];
  } cases[] = {
      {3, 1.0f, {0x10, 0x10, 0x20, 0x20, 0x30, 0x30, 0x40, 0x40}},
      {1, 2.0f, {0x10, 0x20, 0x30, 0x40, 0x10, 0x20, 0x30, 0x40}},
      {3, 2.0f, {0x10, 0x20, 0x30, 0x40, 0x40, 0x40, 0x40, 0x40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    device->set_sampler_state(0, 1, c.address);
    Clear(0);
    Quad(-0.5f, -0.5f, 7.5f, 0.5f, 0xFFFFFFFFu, 0, 0, c.u1, 1);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(At(x, 0), c.expected[x]) << x;
  }
}

// Bilinear fetch between two texels at the midpoint gives their average.
TEST_F(Pipeline, BilinearFetchMixesNeighbours) {
  sd::Texture* t = Texture(2, 1, {0xFF000000u, 0xFF0000FFu});
  device->set_texture(0, t);
  device->set_sampler_state(0, 5, 2);
  Quad(-0.5f, -0.5f, 3.5f, 0.5f, 0xFFFFFFFFu);
  // Pixel centres at u = 1/8, 3/8, 5/8, 7/8: texel positions -0.25, 0.25, 0.75, 1.25.
  const int expected[4] = {0, 64, 191, 255};
  for (int x = 0; x < 4; ++x) EXPECT_NEAR(int(At(x, 0)), expected[x], 1) << x;
}

// Stage 0 modulates texture and diffuse; stage 1 multiplies alpha by a second texture.
TEST_F(Pipeline, StagesModulateAndSelect) {
  sd::Texture* t = Texture(1, 1, {0xC0804020u});
  sd::Texture* mask = Texture(1, 1, {0x80FFFFFFu});
  device->set_texture(0, t);
  device->set_texture_stage_state(0, 4, 4);
  Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0xFF8040FFu);
  const uint32_t expect_rgb = uint32_t(Mul(0x80, 0x80)) << 16 | uint32_t(Mul(0x40, 0x40)) << 8 | uint32_t(Mul(0x20, 0xFF));
  EXPECT_EQ(At(0, 0), expect_rgb);
  // Second stage: colour passes (select arg 2 = current), alpha multiplied.
  device->set_texture(1, mask);
  device->set_texture_stage_state(1, 2, 2);
  device->set_texture_stage_state(1, 3, 1);
  device->set_texture_stage_state(1, 1, 3);
  device->set_texture_stage_state(1, 5, 1);
  device->set_texture_stage_state(1, 6, 2);
  device->set_texture_stage_state(1, 4, 4);
  device->set_render_state(27, 1);
  device->set_render_state(19, 5);
  device->set_render_state(20, 6);
  Clear(0);
  Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0xFFFFFFFFu);
  const int alpha = Mul(0xC0, 0x80);
  EXPECT_EQ(At(0, 0), uint32_t(Mul(0x80, alpha)) << 16 | uint32_t(Mul(0x40, alpha)) << 8 | uint32_t(Mul(0x20, alpha)));
}

// Blend factors and operations against the arithmetic model.
TEST_F(Pipeline, BlendFactorsTable) {
  const int sr = 200, sg = 100, sb = 50, sa = 128;
  const int dr = 10, dg = 220, db = 30;
  const uint32_t src = uint32_t(sa) << 24 | uint32_t(sr) << 16 | uint32_t(sg) << 8 | uint32_t(sb);
  const uint32_t dst = uint32_t(dr) << 16 | uint32_t(dg) << 8 | uint32_t(db);
  auto sat = [](int v) { return std::min(255, std::max(0, v)); };
  struct Case {
    const char* name;
    uint32_t srcblend, destblend, op;
    int r, g, b;
  } cases[] = {
      {"source alpha", 5, 6, 1, Mul(sr, sa) + Mul(dr, 255 - sa), Mul(sg, sa) + Mul(dg, 255 - sa),
       Mul(sb, sa) + Mul(db, 255 - sa)},
      {"additive", 5, 2, 1, sat(Mul(sr, sa) + dr), sat(Mul(sg, sa) + dg), sat(Mul(sb, sa) + db)},
      {"multiply", 1, 3, 1, Mul(dr, sr), Mul(dg, sg), Mul(db, sb)},
      {"one one", 2, 2, 1, sat(sr + dr), sat(sg + dg), sat(sb + db)},
      {"reverse subtract", 2, 2, 3, sat(dr - sr), sat(dg - sg), sat(db - sb)},
      {"maximum", 1, 1, 5, std::max(sr, dr), std::max(sg, dg), std::max(sb, db)},
      {"minimum", 2, 2, 4, std::min(sr, dr), std::min(sg, dg), std::min(sb, db)},
  };
  device->set_render_state(27, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear(dst);
    device->set_render_state(19, c.srcblend);
    device->set_render_state(20, c.destblend);
    device->set_render_state(171, c.op);
    Quad(-0.5f, -0.5f, 0.5f, 0.5f, src);
    EXPECT_EQ(At(0, 0), uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b));
  }
}

// A separate alpha blend with MAX keeps the larger alpha in an ARGB target.
TEST_F(Pipeline, SeparateAlphaMaximum) {
  sd::Texture* rt = nullptr;
  ASSERT_EQ(device->create_texture(4, 4, 1, sd::usage_render_target, sd::fmt::a8r8g8b8, sd::pool_default, &rt), sd::ok);
  sd::Surface* level = nullptr;
  rt->surface_level(0, &level);
  ASSERT_EQ(device->set_render_target(0, level), sd::ok);
  ASSERT_EQ(device->clear(0, nullptr, sd::clear_target, 0xC0000000u, 1.0f, 0), sd::ok);
  device->set_render_state(27, 1);
  device->set_render_state(19, 5);
  device->set_render_state(20, 6);
  device->set_render_state(206, 1);
  device->set_render_state(209, 5);
  device->set_render_state(207, 2);
  device->set_render_state(208, 1);
  Quad(-0.5f, -0.5f, 1.5f, 0.5f, 0x40FF0000u);
  uint32_t p;
  std::memcpy(&p, level->bits(), 4);
  EXPECT_EQ(p >> 24, 0xC0u);
  EXPECT_EQ(p >> 16 & 0xFF, uint32_t(Mul(255, 0x40)));
  device->set_render_target(0, target);
  level->release();
  rt->release();
}

// Alpha test GREATER 0 drops transparent texels; scissor cuts the quad.
TEST_F(Pipeline, AlphaTestAndScissor) {
  sd::Texture* t = Texture(2, 1, {0x00FF0000u, 0xFF00FF00u});
  device->set_texture(0, t);
  device->set_render_state(15, 1);
  device->set_render_state(24, 0);
  device->set_render_state(25, 5);
  Clear(0x0000FFu);
  Quad(-0.5f, -0.5f, 1.5f, 0.5f, 0xFFFFFFFFu);
  EXPECT_EQ(At(0, 0), 0x0000FFu);
  EXPECT_EQ(At(1, 0), 0x00FF00u);
  device->set_render_state(15, 0);
  device->set_render_state(174, 1);
  ASSERT_EQ(device->set_scissor_rect(sd::Rect{2, 3, 5, 6}), sd::ok);
  device->set_texture(0, nullptr);
  Clear(0);
  Quad(-0.5f, -0.5f, 20.5f, 20.5f, 0xFFFFFFFFu);
  EXPECT_EQ(Count(0xFFFFFFu), 9);
  EXPECT_EQ(At(2, 3), 0xFFFFFFu);
  EXPECT_EQ(At(4, 5), 0xFFFFFFu);
  EXPECT_EQ(At(5, 5), 0u);
}

// Exponential fog: the colour moves to the fog colour by exp(-density * depth).
TEST_F(Pipeline, ExponentialFog) {
  device->set_render_state(28, 1);
  device->set_render_state(35, 1);
  device->set_render_state(34, 0xFF000000u);
  const float density = 0.02f;
  uint32_t bits;
  std::memcpy(&bits, &density, 4);
  device->set_render_state(38, bits);
  for (float depth : {1.0f, 10.0f, 50.0f}) {
    SCOPED_TRACE(depth);
    Clear(0);
    const V v[4] = {TL(-0.5f, -0.5f, 0xFFFFFFFFu, 0, 0, 1 / depth), TL(0.5f, -0.5f, 0xFFFFFFFFu, 0, 0, 1 / depth),
                    TL(-0.5f, 0.5f, 0xFFFFFFFFu, 0, 0, 1 / depth), TL(0.5f, 0.5f, 0xFFFFFFFFu, 0, 0, 1 / depth)};
    ASSERT_EQ(device->draw_primitive_up(5, 2, v, sizeof(V)), sd::ok);
    const double model = 255.0 * std::exp(-0.02 * depth);
    EXPECT_NEAR(double(At(0, 0) & 0xFF), model, 1.0);
  }
}

// Wireframe draws the edges only; culling drops the faces it names.
TEST_F(Pipeline, WireframeAndCulling) {
  device->set_render_state(8, 2);
  Quad(1.5f, 1.5f, 11.5f, 11.5f, 0xFFFFFFFFu);
  EXPECT_EQ(At(2, 2), 0xFFFFFFu);
  EXPECT_EQ(At(4, 8), 0u);  // inside, off the diagonal
  device->set_render_state(8, 3);
  // Clockwise on screen (y down) is culled by mode 2, counter-clockwise by mode 3.
  const V cw[3] = {TL(20, 20, 0xFFFFFFFFu), TL(30, 20, 0xFFFFFFFFu), TL(20, 30, 0xFFFFFFFFu)};
  for (uint32_t mode : {2u, 3u}) {
    Clear(0);
    device->set_render_state(22, mode);
    device->draw_primitive_up(4, 1, cw, sizeof(V));
    EXPECT_EQ(Count(0xFFFFFFu) > 0, mode == 3) << mode;
  }
}

// Untransformed vertices go through world, view and projection as row
// vectors; the part in front of the near plane (z < 0) is cut away.
TEST_F(Pipeline, TransformAndNearPlane) {
  device->set_fvf(0x2C2);
  const float scale[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float move[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
  device->set_transform(256, scale);
  device->set_transform(2, move);
  // The square -1..1 becomes -0.5..0.5, moved right by 0.5: x 0..1, y -0.5..0.5.
  const V3 q[4] = {{-1, -1, 0.5f, 0xFFFFFFFFu, 0, 0, 0, 0, 0}, {1, -1, 0.5f, 0xFFFFFFFFu, 0, 0, 0, 0, 0},
                   {-1, 1, 0.5f, 0xFFFFFFFFu, 0, 0, 0, 0, 0}, {1, 1, 0.5f, 0xFFFFFFFFu, 0, 0, 0, 0, 0}};
  ASSERT_EQ(device->draw_primitive_up(5, 2, q, sizeof(V3)), sd::ok);
  // Viewport 64x48: x from 32 to 64, y from 12 to 36.
  EXPECT_EQ(Count(0xFFFFFFu), 32 * 24);
  EXPECT_EQ(At(32, 12), 0xFFFFFFu);
  EXPECT_EQ(At(31, 12), 0u);
  // Half of a triangle behind the near plane: only the part with z >= 0 is drawn.
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  device->set_transform(256, identity);
  device->set_transform(2, identity);
  Clear(0);
  const V3 t[4] = {{-1, -1, -1, 0xFFFFFFFFu, 0, 0, 0, 0, 0}, {1, -1, 1, 0xFFFFFFFFu, 0, 0, 0, 0, 0},
                   {-1, 1, -1, 0xFFFFFFFFu, 0, 0, 0, 0, 0}, {1, 1, 1, 0xFFFFFFFFu, 0, 0, 0, 0, 0}};
  ASSERT_EQ(device->draw_primitive_up(5, 2, t, sizeof(V3)), sd::ok);
  EXPECT_EQ(Count(0xFFFFFFu), 32 * 48);
  EXPECT_EQ(At(31, 20), 0u);
  EXPECT_EQ(At(32, 20), 0xFFFFFFu);
}

// Vertices that are not numbers, infinite, far out or behind the eye write
// nothing outside the target, its viewport or its guard bands.
TEST_F(Pipeline, HostileVerticesStayInside) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  sd::Viewport vp{8, 8, 16, 16, 0, 1};
  ASSERT_EQ(device->set_viewport(vp), sd::ok);
  sd::Texture* t = Texture(2, 2, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu});
  device->set_texture(0, t);
  device->set_sampler_state(0, 1, 1);
  const float values[] = {nan, inf, -inf, 1e30f, -1e30f, 3e9f, -3e9f, 1e7f};
  for (float a : values) {
    for (float rhw : {1.0f, 0.0f, -1.0f, nan, 1e-30f}) {
      const V tri[3] = {TL(a, 10, 0xFFFFFFFFu, a, a, rhw), TL(10, a, 0xFFFFFFFFu, 0, 1, 1),
                        TL(-a, -a, 0xFFFFFFFFu, 1, a, 1)};
      device->draw_primitive_up(4, 1, tri, sizeof(V));
      device->draw_primitive_up(3, 2, tri, sizeof(V));
    }
  }
  device->set_fvf(0x2C2);
  for (float a : values) {
    for (float w : {0.0f, -1.0f, 1e-30f}) {
      const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, w};
      device->set_transform(3, m);
      const V3 tri[3] = {{a, 0, 0.5f, 0xFFFFFFFFu, 0, 0, a, 0, 0}, {0, a, 0.5f, 0xFFFFFFFFu, 0, 0, 0, 0, 0},
                         {-a, 1, 0.5f, 0xFFFFFFFFu, 0, 0, 0, 0, 0}};
      device->draw_primitive_up(4, 1, tri, sizeof(V3));
    }
  }
  EXPECT_TRUE(target->guards_intact());
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      if (x < 8 || x >= 24 || y < 8 || y >= 24) ASSERT_EQ(At(x, y), 0u) << x << "," << y;
    }
  }
}

// A stretch copies corners onto corners; point filtering repeats pixels.
TEST_F(Pipeline, StretchRect) {
  sd::Texture* rt = nullptr;
  ASSERT_EQ(device->create_texture(2, 2, 1, sd::usage_render_target, sd::fmt::x8r8g8b8, sd::pool_default, &rt), sd::ok);
  sd::Surface* level = nullptr;
  rt->surface_level(0, &level);
  const uint32_t px[4] = {0xFF000000u, 0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
  for (int i = 0; i < 4; ++i) std::memcpy(level->bits() + size_t(i / 2) * level->pitch() + size_t(i % 2) * 4, &px[i], 4);
  const sd::Rect dest{0, 0, 8, 8};
  ASSERT_EQ(device->stretch_rect(level, nullptr, target, &dest, 1), sd::ok);
  EXPECT_EQ(At(3, 3), 0u);
  EXPECT_EQ(At(4, 3), 0x0000FFu);
  EXPECT_EQ(At(3, 4), 0x00FF00u);
  EXPECT_EQ(At(7, 7), 0xFF0000u);
  EXPECT_EQ(At(8, 0), 0u);
  ASSERT_EQ(device->stretch_rect(level, nullptr, target, &dest, 2), sd::ok);
  EXPECT_EQ(At(0, 0), 0u);
  EXPECT_EQ(At(7, 0), 0x0000FFu);
  EXPECT_EQ(At(0, 7), 0x00FF00u);
  EXPECT_EQ(At(7, 7), 0xFF0000u);
  // Between the corners the colours mix.
  EXPECT_GT(At(3, 0) & 0xFF, 0u);
  EXPECT_LT(At(3, 0) & 0xFF, 0xFFu);
  const sd::Rect outside{0, 0, 65, 8};
  EXPECT_EQ(device->stretch_rect(level, nullptr, target, &outside, 1), sd::invalid_call);
  level->release();
  rt->release();
}

// The stretch's vector form writes what its plain loop writes, byte for
// byte: point and bilinear, larger and smaller, between every pair of target
// formats, from and into rectangles of odd sizes and places; nothing outside
// the destination rectangle changes.
TEST_F(Pipeline, StretchVectorMatchesPlainLoop) {
  uint32_t seed = 5;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  const uint32_t formats[] = {sd::fmt::a8r8g8b8, sd::fmt::x8r8g8b8, sd::fmt::r5g6b5, sd::fmt::x1r5g5b5};
  auto make = [&](uint32_t w, uint32_t h, uint32_t format) {
    sd::Texture* t = nullptr;
    EXPECT_EQ(device->create_texture(w, h, 1, sd::usage_render_target, format, sd::pool_default, &t), sd::ok);
    textures.push_back(t);
    sd::Surface* s = t->level(0);
    const size_t row = size_t(w) * sd::bytes_per_pixel(format);
    for (uint32_t y = 0; y < h; ++y)
      for (size_t i = 0; i < row; ++i) s->bits()[size_t(y) * s->pitch() + i] = uint8_t(next());
    return s;
  };
  auto rect = [&](uint32_t w, uint32_t h) {
    const int32_t l = int32_t(next() % w), t = int32_t(next() % h);
    return sd::Rect{l, t, l + 1 + int32_t(next() % (w - uint32_t(l))), t + 1 + int32_t(next() % (h - uint32_t(t)))};
  };
  for (int round = 0; round < 120; ++round) {
    const uint32_t sf = formats[next() % 4], df = formats[next() % 4];
    const uint32_t sw = 1 + next() % 37, sh = 1 + next() % 29, dw = 1 + next() % 53, dh = 1 + next() % 41;
    sd::Surface* src = make(sw, sh, sf);
    sd::Surface* dst = make(dw, dh, df);
    const sd::Rect s = round % 3 == 0 ? sd::Rect{0, 0, int32_t(sw), int32_t(sh)} : rect(sw, sh);
    const sd::Rect d = round % 5 == 0 ? sd::Rect{0, 0, int32_t(dw), int32_t(dh)} : rect(dw, dh);
    const uint32_t filter = 1 + round % 2;
    SCOPED_TRACE("round " + std::to_string(round) + " formats " + std::to_string(sf) + " to " + std::to_string(df) +
                 " filter " + std::to_string(filter));
    const size_t bytes = size_t(dst->pitch()) * dh;
    const std::vector<uint8_t> before(dst->bits(), dst->bits() + bytes);
    sd::test_config().plain_spans = true;
    ASSERT_EQ(device->stretch_rect(src, &s, dst, &d, filter), sd::ok);
    const std::vector<uint8_t> plain(dst->bits(), dst->bits() + bytes);
    std::memcpy(dst->bits(), before.data(), bytes);
    sd::test_config().plain_spans = false;
    ASSERT_EQ(device->stretch_rect(src, &s, dst, &d, filter), sd::ok);
    const std::vector<uint8_t> vector(dst->bits(), dst->bits() + bytes);
    ASSERT_EQ(vector, plain);
    EXPECT_TRUE(dst->guards_intact());
  }
}

// Lines cover their pixels up to, not including, the last point; a vertex
// buffer draw reads from the bound stream.
TEST_F(Pipeline, LinesAndBufferedDraws) {
  const V line[2] = {TL(0, 5, 0xFFFFFFFFu), TL(10, 5, 0xFFFFFFFFu)};
  ASSERT_EQ(device->draw_primitive_up(3, 1, line, sizeof(V)), sd::ok);
  EXPECT_EQ(Count(0xFFFFFFu), 10);
  EXPECT_EQ(At(0, 5), 0xFFFFFFu);
  EXPECT_EQ(At(10, 5), 0u);
  Clear(0);
  sd::VertexBuffer* vb = nullptr;
  ASSERT_EQ(device->create_vertex_buffer(sizeof(V) * 8, sd::usage_dynamic, 0x2C4, sd::pool_default, &vb), sd::ok);
  void* p = nullptr;
  ASSERT_EQ(vb->lock(0, 0, &p, sd::lock_discard), sd::ok);
  const V tris[6] = {TL(-0.5f, -0.5f, 0xFFFFFFFFu), TL(3.5f, -0.5f, 0xFFFFFFFFu), TL(-0.5f, 3.5f, 0xFFFFFFFFu),
                     TL(3.5f, -0.5f, 0xFFFFFFFFu), TL(3.5f, 3.5f, 0xFFFFFFFFu), TL(-0.5f, 3.5f, 0xFFFFFFFFu)};
  std::memcpy(static_cast<uint8_t*>(p) + sizeof(V), tris, sizeof tris);
  // Drawing from a locked buffer is refused.
  ASSERT_EQ(device->set_stream_source(0, vb, 0, sizeof(V)), sd::ok);
  EXPECT_EQ(device->draw_primitive(4, 1, 2), sd::invalid_call);
  vb->unlock();
  EXPECT_EQ(device->draw_primitive(4, 1, 2), sd::ok);
  EXPECT_EQ(Count(0xFFFFFFu), 16);
  // More vertices than the buffer holds.
  EXPECT_EQ(device->draw_primitive(4, 1, 3), sd::invalid_call);
  vb->release();
}

// The span path (one stage of texture and diffuse, no blend, over or
// additive, point sampling or a texture of one colour) against the general
// stages and against its own plain loops, on targets of random bytes.
class SpanPath : public Pipeline {
 protected:
  static constexpr int kW = 96, kH = 72;
  struct Setup {
    uint32_t format;   // of the render target
    int blend;         // 0 none, 1 over, 2 additive, 3 premultiplied over, 4 over with the alpha added
    int source;        // 0 diffuse only, 1 texture times diffuse, 2 texture only
    int texture;       // 0 none, 1 one colour (2x2), 2 random texels
    bool linear, clamp, test;
    uint32_t colour;
  };

  void TearDown() override {
    sd::reset_test_config();
    Pipeline::TearDown();
  }
  uint32_t Next() {
    seed = seed * 214013u + 2531011u;
    return seed >> 8;
  }
  // Applies a setup: target, stage, sampler, blend and alpha test states.
  sd::Surface* Apply(const Setup& c) {
    sd::Surface* level = LevelOf(Layer(kW, kH, c.format));
    EXPECT_EQ(device->set_render_target(0, level), sd::ok);
    sd::Viewport vp;
    vp.width = kW;
    vp.height = kH;
    EXPECT_EQ(device->set_viewport(vp), sd::ok);
    sd::Texture* t = nullptr;
    if (c.texture == 1) t = Texture(2, 2, std::vector<uint32_t>(4, c.colour ^ 0x5A3C00FFu));
    if (c.texture == 2) {
      std::vector<uint32_t> texels(37 * 23);
      for (uint32_t& v : texels) v = Next() * 2654435761u;
      t = Texture(37, 23, texels);
    }
    device->set_texture(0, t);
    const uint32_t op = c.source == 0 ? 3 : c.source == 1 ? 4 : 2;
    device->set_texture_stage_state(0, 1, op);
    device->set_texture_stage_state(0, 4, op);
    device->set_sampler_state(0, 5, c.linear ? 2 : 1);
    device->set_sampler_state(0, 1, c.clamp ? 3 : 1);
    device->set_sampler_state(0, 2, c.clamp ? 3 : 1);
    device->set_render_state(27, c.blend != 0);
    device->set_render_state(19, 5);
    device->set_render_state(20, c.blend == 2 ? 2 : 6);
    // The blends blended pixel by pixel: the source taken whole, and the
    // alpha channel with factors of its own.
    if (c.blend == 3) device->set_render_state(19, 2);
    device->set_render_state(206, c.blend == 4);
    device->set_render_state(207, 2);
    device->set_render_state(208, 2);
    device->set_render_state(15, c.test);
    device->set_render_state(24, 0x70);
    device->set_render_state(25, 5);
    return level;
  }
  // Every width from 0 to 67 at shifting columns, then random triangles with
  // texel steps above and below one.
  std::vector<V> Scene(uint32_t colour, bool nan_uv) {
    std::vector<V> v;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto tri = [&](V a, V b, V c) { v.insert(v.end(), {a, b, c}); };
    for (int w = 0; w <= 67; ++w) {
      const float x0 = float(w % 7 + (w & 1) * 11) - 0.5f, x1 = x0 + float(w), y0 = float(w) - 0.5f, y1 = y0 + 1;
      const float u0 = nan_uv ? nan : 0.03f * float(w % 5), u1 = nan_uv ? nan : u0 + 0.7f + 0.02f * float(w);
      tri(TL(x0, y0, colour, u0, 0.2f), TL(x1, y0, colour, u1, 0.2f), TL(x0, y1, colour, u0, 0.9f));
      tri(TL(x1, y0, colour, u1, 0.2f), TL(x1, y1, colour, u1, 0.9f), TL(x0, y1, colour, u0, 0.9f));
    }
    for (int i = 0; i < 24; ++i) {
      auto corner = [&] {
        const float u = nan_uv ? nan : float(int(Next() % 600) - 200) / 100.0f;
        return TL(float(Next() % (kW * 8)) / 7.0f - 4.0f, float(Next() % (kH * 8)) / 7.0f - 4.0f, colour, u,
                  float(int(Next() % 600) - 200) / 100.0f);
      };
      tri(corner(), corner(), corner());
    }
    return v;
  }
  // The target's bytes after draws() over random bytes, and the pixels the
  // device counted.
  template <class Draws>
  std::pair<std::vector<uint8_t>, int64_t> DrawOver(sd::Surface* level, uint32_t fill, Draws draws) {
    std::vector<uint8_t> bytes(size_t(level->pitch()) * kH);
    uint32_t x = fill;
    for (uint8_t& b : bytes) b = uint8_t((x = x * 1103515245u + 12345u) >> 23);
    std::memcpy(level->bits(), bytes.data(), bytes.size());
    const int64_t before = sd::counters().pixels_drawn;
    draws();
    std::memcpy(bytes.data(), level->bits(), bytes.size());
    return {bytes, sd::counters().pixels_drawn - before};
  }
  std::pair<std::vector<uint8_t>, int64_t> Draw(sd::Surface* level, const std::vector<V>& scene, uint32_t fill) {
    return DrawOver(level, fill, [&] {
      EXPECT_EQ(device->draw_primitive_up(4, uint32_t(scene.size() / 3), scene.data(), sizeof(V)), sd::ok);
    });
  }
  // A rectangle drawn as strips across first, down first, and wound the
  // other way, and as two lists of two triangles.
  void RectangleStrips(float x0, float y0, float x1, float y1, uint32_t colour, float u0, float v0, float u1,
                       float v1) {
    const V tl = TL(x0, y0, colour, u0, v0), tr = TL(x1, y0, colour, u1, v0);
    const V bl = TL(x0, y1, colour, u0, v1), br = TL(x1, y1, colour, u1, v1);
    for (const auto& strip : {std::array<V, 4>{tl, tr, bl, br}, std::array<V, 4>{tl, bl, tr, br},
                              std::array<V, 4>{tr, tl, br, bl}})
      EXPECT_EQ(device->draw_primitive_up(5, 2, strip.data(), sizeof(V)), sd::ok);
    // As lists of two triangles, the second turned as a stretched image's is.
    for (const auto& list : {std::array<V, 6>{tl, tr, bl, br, bl, tr}, std::array<V, 6>{tl, bl, tr, tr, bl, br}})
      EXPECT_EQ(device->draw_primitive_up(4, 2, list.data(), sizeof(V)), sd::ok);
  }
  // The scene drawn on the general stages only, then with the span path allowed.
  std::pair<std::pair<std::vector<uint8_t>, int64_t>, std::pair<std::vector<uint8_t>, int64_t>> DrawGeneralThenSpan(
      sd::Surface* level, const std::vector<V>& scene, uint32_t fill) {
    sd::test_config().general_path_only = true;
    auto general = Draw(level, scene, fill);
    sd::test_config().general_path_only = false;
    return {std::move(general), Draw(level, scene, fill)};
  }
  // Every setup the span path takes, one colour at a time.
  std::vector<Setup> Setups() {
    std::vector<Setup> all;
    for (uint32_t format : {sd::fmt::x8r8g8b8, sd::fmt::a8r8g8b8})
      for (int blend = 0; blend < 5; ++blend)
        for (int source = 0; source < 3; ++source)
          for (int texture = 0; texture < 3; ++texture)
            for (int mode = 0; mode < 4; ++mode) {
              const bool linear = mode & 1, clamp = mode & 2;
              for (uint32_t colour : {0xFFFFFFFFu, Next() | 0x01000000u, Next() | 0xFF000000u})
                all.push_back(Setup{format, blend, source, texture, linear, clamp, (Next() & 3) == 0, colour});
            }
    return all;
  }
  // A texture of the format, 37 x 23 unless said, of random bytes.
  sd::Texture* RandomTexture(uint32_t format, int w = 37, int h = 23) {
    sd::Texture* t = nullptr;
    EXPECT_EQ(device->create_texture(uint32_t(w), uint32_t(h), 1, 0, format, sd::pool_managed, &t), sd::ok);
    textures.push_back(t);
    sd::LockedRect r;
    EXPECT_EQ(t->lock_rect(0, r, nullptr, 0), sd::ok);
    const int bytes = sd::bytes_per_pixel(format);
    for (int y = 0; y < h; ++y)
      for (int i = 0; i < w * bytes; ++i) static_cast<uint8_t*>(r.bits)[size_t(y) * r.pitch + size_t(i)] = uint8_t(Next());
    t->unlock_rect(0);
    return t;
  }
  // A 37 x 23 texture as a font's: rows of clear texels, of whole ones, of
  // eight-texel runs of either, and of random alphas; random colours.
  sd::Texture* GlyphTexture() {
    std::vector<uint32_t> texels(37 * 23);
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x) {
        const uint32_t alpha[4] = {0, 255, x / 8 % 2 ? 255u : 0u, Next() & 0xFF};
        texels[size_t(y) * 37 + size_t(x)] = alpha[y % 4] << 24 | (Next() & 0xFFFFFF);
      }
    return Texture(37, 23, texels);
  }
  // A render-target texture (a layer), released at the end.
  sd::Texture* Layer(uint32_t w, uint32_t h, uint32_t format = sd::fmt::a8r8g8b8) {
    sd::Texture* t = nullptr;
    EXPECT_EQ(device->create_texture(w, h, 1, sd::usage_render_target, format, sd::pool_default, &t), sd::ok);
    textures.push_back(t);
    return t;
  }
  // A texture's first level, which the texture keeps.
  static sd::Surface* LevelOf(sd::Texture* t) {
    sd::Surface* s = nullptr;
    t->surface_level(0, &s);
    s->release();
    return s;
  }
  // A scene drawn on the general stages, then on the span path and on its
  // plain loops: both write the general stages' bytes, and the span path
  // counts the same pixels. Returns the pixels the span path counted.
  template <class Draw>
  int64_t ExpectTheGeneralPathsPixels(Draw draw, uint32_t fill) {
    sd::test_config().general_path_only = true;
    const auto general = draw(fill);
    sd::test_config().general_path_only = false;
    const auto span = draw(fill);
    sd::test_config().plain_spans = true;
    const auto plain = draw(fill);
    sd::test_config().plain_spans = false;
    EXPECT_TRUE(span.first == general.first);
    EXPECT_EQ(span.second, general.second);
    EXPECT_TRUE(plain.first == general.first);
    return span.second;
  }
  static std::string Name(const Setup& c) {
    char text[160];
    std::snprintf(text, sizeof text, "format %u blend %d source %d texture %d linear %d clamp %d test %d colour %08X",
                  c.format, c.blend, c.source, c.texture, c.linear, c.clamp, c.test, c.colour);
    return text;
  }

  uint32_t seed = 33;
};

// The vector loops write what the plain loops write, byte for byte, the
// unused byte of X8R8G8B8 included, and count the same pixels.
TEST_F(SpanPath, VectorLoopsMatchThePlainLoops) {
  for (const Setup& c : Setups()) {
    SCOPED_TRACE(Name(c));
    sd::Surface* level = Apply(c);
    const std::vector<V> scene = Scene(c.colour, false);
    sd::test_config().plain_spans = true;
    const auto plain = Draw(level, scene, c.colour);
    sd::test_config().plain_spans = false;
    const auto vector = Draw(level, scene, c.colour);
    ASSERT_EQ(vector.first, plain.first);
    EXPECT_EQ(vector.second, plain.second);
    device->set_render_target(0, target);
  }
}

// Where the span path's colour is the same for every pixel (no texture, or a
// texture of one colour, point sampled or filtered) it writes exactly what the
// general stages and blend write. So do spans whose texel coordinates are not
// numbers: both read the first texel; and spans of a stage that reads its
// texture while none is bound: both read white.
TEST_F(SpanPath, OneColourSpansMatchTheGeneralPath) {
  for (const Setup& c : Setups()) {
    const bool nan_uv = c.texture == 2;
    SCOPED_TRACE(Name(c) + (nan_uv ? " texel coordinates not numbers" : ""));
    sd::Surface* level = Apply(c);
    const std::vector<V> scene = Scene(c.colour, nan_uv);
    const auto drawn = DrawGeneralThenSpan(level, scene, c.colour);
    const auto& general = drawn.first;
    const auto& span = drawn.second;
    ASSERT_EQ(span.first, general.first);
    EXPECT_EQ(span.second, general.second);
    if (!c.test) {
      EXPECT_GT(span.second, 0);
    }
    device->set_render_target(0, target);
  }
}

// Spans of many texels from textures of other formats than A8R8G8B8, point
// sampled or filtered, read each texel as the general stages read it, in the
// vector loops and the plain ones alike.
TEST_F(SpanPath, ManyTexelSpansOfOtherFormatsMatchTheGeneralPath) {
  for (uint32_t format : {sd::fmt::x8r8g8b8, sd::fmt::r5g6b5, sd::fmt::a4r4g4b4, sd::fmt::a1r5g5b5}) {
    // Every blend of the span path, point sampled then filtered, some with
    // the alpha test.
    for (int blend = 0; blend < 10; ++blend) {
      const Setup c{sd::fmt::a8r8g8b8, blend % 5, 2, 2, blend >= 5, (blend & 1) != 0, blend % 4 == 3, 0xFFFFFFFFu};
      SCOPED_TRACE(Name(c) + " texture format " + std::to_string(format));
      sd::Surface* level = Apply(c);
      // The same texture size in the format under test, random bytes.
      device->set_texture(0, RandomTexture(format));
      std::vector<V> scene = Scene(c.colour, false);
      // The whole texture at one texel per pixel, as a blit draws it, from
      // columns of every remainder by four: its rows are read four
      // neighbouring texels at a time.
      for (int k = 0; k < 4; ++k) {
        const float x0 = float(k * 14 + k) - 0.5f, y0 = float(k * 15) - 0.5f, x1 = x0 + 37, y1 = y0 + 23;
        scene.insert(scene.end(), {TL(x0, y0, c.colour, 0, 0), TL(x1, y0, c.colour, 1, 0), TL(x0, y1, c.colour, 0, 1),
                                   TL(x1, y0, c.colour, 1, 0), TL(x1, y1, c.colour, 1, 1), TL(x0, y1, c.colour, 0, 1)});
      }
      const auto drawn = DrawGeneralThenSpan(level, scene, c.colour);
      ASSERT_EQ(drawn.second.first, drawn.first.first);
      EXPECT_EQ(drawn.second.second, drawn.first.second);
      sd::test_config().plain_spans = true;
      const auto plain = Draw(level, scene, c.colour);
      sd::test_config().plain_spans = false;
      ASSERT_EQ(plain.first, drawn.second.first);
      device->set_render_target(0, target);
    }
  }
}

// Spans of many texels, point sampled or filtered, write what the general
// stages write, byte for byte: both take each pixel's texel coordinates by
// one rule, where the texels step by less than a pixel and by more, inside
// the texture and across its edges.
TEST_F(SpanPath, ManyTexelSpansMatchTheGeneralPath) {
  for (const Setup& c : Setups()) {
    if (c.texture != 2) continue;
    SCOPED_TRACE(Name(c));
    sd::Surface* level = Apply(c);
    const std::vector<V> scene = Scene(c.colour, false);
    const auto drawn = DrawGeneralThenSpan(level, scene, c.colour);
    const auto& general = drawn.first;
    const auto& span = drawn.second;
    ASSERT_EQ(span.first, general.first);
    EXPECT_EQ(span.second, general.second);
    device->set_render_target(0, target);
  }
  // Stage 0 reading the second coordinate set, point sampled and filtered:
  // both paths read that set.
  for (const bool linear : {false, true}) {
    SCOPED_TRACE(linear ? "second set, filtered" : "second set, point sampled");
    const Setup c{sd::fmt::x8r8g8b8, 1, 1, 2, linear, false, false, 0xFFFFFFFFu};
    sd::Surface* level = Apply(c);
    device->set_texture_stage_state(0, 11, 1);
    std::vector<V> scene = Scene(c.colour, false);
    for (V& v : scene) {
      v.u2 = v.u1 * 0.5f + 0.25f;
      v.v2 = 1.5f - v.v1;
    }
    const auto drawn = DrawGeneralThenSpan(level, scene, c.colour);
    const auto& general = drawn.first;
    const auto& span = drawn.second;
    EXPECT_EQ(span.first, general.first);
    device->set_texture_stage_state(0, 11, 0);
    device->set_render_target(0, target);
  }
}

// The blends of a render-target layer, written out in the span path: a layer
// is drawn into with the over blend keeping the larger alpha, and put on
// screen premultiplied (the whole source onto inverse source alpha). Over a
// table of source alphas and colours with their edge values (alpha 0, 1,
// 127, 128, 254, 255; channels 0, 1, 127, 128, 254, 255) and targets with
// theirs, one colour a quad and one texel a pixel, in both 32-bit targets:
// the span path writes what an independent model of the blend gives, byte
// for byte, and what the general blend writes, in its vector loops and its
// plain ones, and blends no pixel one by one.
TEST_F(SpanPath, LayerBlendsAreWrittenOutAsTheGeneralBlendWrites) {
  const int alphas[] = {0, 1, 2, 127, 128, 129, 254, 255};
  const uint32_t colours[] = {0x000000u, 0xFFFFFFu, 0x807F80u, 0x01FE7Fu, 0xC83214u};
  std::vector<uint32_t> table;
  for (uint32_t c : colours)
    for (int a : alphas) table.push_back(uint32_t(a) << 24 | c);
  std::vector<uint32_t> targets = {0x00000000u, 0xFFFFFFFFu, 0x80808080u, 0x7F01FE00u, 0x00FFFFFFu, 0xFF000000u};
  for (int i = 0; i < 7; ++i) targets.push_back(Next() * 2654435761u);
  auto target_at = [&](int x, int y) { return targets[size_t(x * 7 + y * 3) % targets.size()]; };
  auto sat = [](int v) { return uint32_t(std::min(255, v)); };
  // The model: every channel Mul(s, a) + Mul(d, 255 - a), at most 255, the
  // alpha the larger of the two; or premultiplied, s + Mul(d, 255 - a) for
  // all four. An X8R8G8B8 target reads as opaque.
  auto model = [&](uint32_t src, uint32_t dst, bool premultiplied, bool opaque) {
    if (opaque) dst |= 0xFF000000u;
    const int a = int(src >> 24);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const int sc = int(src >> shift & 0xFF), dc = int(dst >> shift & 0xFF);
      out |= sat((premultiplied ? sc : Mul(sc, a)) + Mul(dc, 255 - a)) << shift;
    }
    if (!premultiplied) out = (out & 0x00FFFFFFu) | std::max(src & 0xFF000000u, dst & 0xFF000000u);
    return out;
  };
  const int table_w = 8, table_h = int(table.size()) / table_w;
  for (uint32_t format : {sd::fmt::a8r8g8b8, sd::fmt::x8r8g8b8})
    for (const bool premultiplied : {false, true})
      for (const bool textured : {false, true}) {
        SCOPED_TRACE(std::string(format == sd::fmt::a8r8g8b8 ? "A8R8G8B8" : "X8R8G8B8") +
                     (premultiplied ? " premultiplied over" : " over keeping the larger alpha") +
                     (textured ? ", texels" : ", one colour a quad"));
        sd::Surface* level = Apply(Setup{format, 1, textured ? 2 : 0, 0, false, true, false, 0xFFFFFFFFu});
        device->set_render_state(19, premultiplied ? 2 : 5);
        device->set_render_state(20, 6);
        device->set_render_state(206, !premultiplied);
        device->set_render_state(209, 5);
        if (textured) device->set_texture(0, Texture(table_w, table_h, table));
        // The source of each pixel drawn, 0 where none is.
        std::vector<uint32_t> source(size_t(kW) * kH, 0);
        std::vector<bool> covered(source.size(), false);
        std::vector<V> scene;
        auto quad = [&](float x0, float y0, float x1, float y1, uint32_t c) {
          scene.insert(scene.end(), {TL(x0, y0, c, 0, 0), TL(x1, y0, c, 1, 0), TL(x0, y1, c, 0, 1),
                                     TL(x1, y0, c, 1, 0), TL(x1, y1, c, 1, 1), TL(x0, y1, c, 0, 1)});
        };
        if (textured) {
          // The table at one texel a pixel, from columns of every remainder by four.
          for (int k = 0; k < 4; ++k) {
            const int left = k * 21, top = k * 6;
            quad(float(left) - 0.5f, float(top) - 0.5f, float(left + table_w) - 0.5f, float(top + table_h) - 0.5f,
                 0xFFFFFFFFu);
            for (int y = 0; y < table_h; ++y)
              for (int x = 0; x < table_w; ++x) {
                source[size_t(top + y) * kW + size_t(left + x)] = table[size_t(y) * table_w + size_t(x)];
                covered[size_t(top + y) * kW + size_t(left + x)] = true;
              }
          }
        } else {
          // One row of 13 pixels an entry, at shifting columns.
          for (size_t i = 0; i < table.size(); ++i) {
            const int left = int(i % 4) * 23 + int(i % 3), row = int(i);
            quad(float(left) - 0.5f, float(row) - 0.5f, float(left + 13) - 0.5f, float(row) + 0.5f, table[i]);
            for (int x = left; x < left + 13; ++x) {
              source[size_t(row) * kW + size_t(x)] = table[i];
              covered[size_t(row) * kW + size_t(x)] = true;
            }
          }
        }
        const bool opaque = format == sd::fmt::x8r8g8b8;
        std::vector<uint8_t> expected(size_t(level->pitch()) * kH);
        for (int y = 0; y < kH; ++y)
          for (int x = 0; x < kW; ++x) {
            const size_t at = size_t(y) * kW + size_t(x);
            const uint32_t v = covered[at] ? model(source[at], target_at(x, y), premultiplied, opaque) : target_at(x, y);
            std::memcpy(&expected[size_t(y) * level->pitch() + size_t(x) * 4], &v, 4);
          }
        auto draw = [&] {
          for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
              const uint32_t v = target_at(x, y);
              std::memcpy(level->bits() + size_t(y) * level->pitch() + size_t(x) * 4, &v, 4);
            }
          const int64_t singly = sd::counters().pixels_blended_singly;
          EXPECT_EQ(device->draw_primitive_up(4, uint32_t(scene.size() / 3), scene.data(), sizeof(V)), sd::ok);
          std::vector<uint8_t> bytes(level->bits(), level->bits() + expected.size());
          return std::make_pair(bytes, sd::counters().pixels_blended_singly - singly);
        };
        sd::test_config().general_path_only = true;
        const auto general = draw();
        sd::test_config().general_path_only = false;
        const auto span = draw();
        sd::test_config().plain_spans = true;
        const auto plain = draw();
        sd::test_config().plain_spans = false;
        EXPECT_EQ(general.first, expected);
        EXPECT_EQ(span.first, expected);
        EXPECT_EQ(plain.first, expected);
        EXPECT_GT(general.second, 0);
        EXPECT_EQ(span.second, 0);
        EXPECT_EQ(plain.second, 0);
        device->set_render_target(0, target);
      }
}

// Point-sampled spans whose texels step by whole texels (one a pixel, a
// mirrored one, two, or none along a row) are read as runs, and read what
// the general stages read, byte for byte, in textures of every widened
// format; so are quads placed so that pixel centres fall on texel edges or
// a hair beside them, where the run is not taken.
TEST_F(SpanPath, WholeTexelStepsAreReadAsTheGeneralStagesRead) {
  for (uint32_t format : {sd::fmt::a8r8g8b8, sd::fmt::x8r8g8b8, sd::fmt::r5g6b5, sd::fmt::a4r4g4b4})
  for (int blend = 0; blend < 5; ++blend) {
    SCOPED_TRACE("texture format " + std::to_string(format) + " blend " + std::to_string(blend));
    const Setup c{sd::fmt::x8r8g8b8, blend, 2, 2, false, true, blend == 1, 0xFFFFFFFFu};
    sd::Surface* level = Apply(c);
    device->set_texture(0, RandomTexture(format));
    std::vector<V> scene;
    auto quad = [&](float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
      scene.insert(scene.end(), {TL(x0, y0, c.colour, u0, v0), TL(x1, y0, c.colour, u1, v0), TL(x0, y1, c.colour, u0, v1),
                                 TL(x1, y0, c.colour, u1, v0), TL(x1, y1, c.colour, u1, v1), TL(x0, y1, c.colour, u0, v1)});
    };
    const float nudges[] = {0.0f, 0.5f / 37, 1e-7f, -1e-7f, 0.49f / 37, 0.51f / 37};
    for (int k = 0; k < 6; ++k) {
      const float du = nudges[k], left = float(k * 3 + k % 4), top = float(k * 2);
      // One texel a pixel, mirrored, two a pixel, and one column along rows.
      quad(left - 0.5f, top - 0.5f, left + 36.5f, top + 22.5f, du, 0, 1 + du, 1);
      quad(left + 40.5f, top - 0.5f, left + 77.5f, top + 22.5f, 1 + du, 0, du, 1);
      quad(left - 0.5f, top + 29.5f, left + 17.5f, top + 40.5f, du, 0, 36.0f / 37 + du, 1);
      quad(left + 40.5f, top + 29.5f, left + 90.5f, top + 40.5f, 0.3f + du, 0.1f, 0.3f + du, 0.9f);
    }
    const auto drawn = DrawGeneralThenSpan(level, scene, 77);
    ASSERT_EQ(drawn.second.first, drawn.first.first);
    EXPECT_EQ(drawn.second.second, drawn.first.second);
    const int64_t before = sd::counters().texels_read_in_steps;
    sd::test_config().plain_spans = true;
    const auto plain = Draw(level, scene, 77);
    sd::test_config().plain_spans = false;
    EXPECT_EQ(plain.first, drawn.first.first);
    EXPECT_GT(sd::counters().texels_read_in_steps, before);
    device->set_render_target(0, target);
  }
}

// Quads drawn as strips of two triangles, as images are blitted, write what
// the general stages write and count the same pixels: on whole pixels, at
// fractions of a pixel, mirrored either way, at one, two and no texels a
// pixel across or down, wound either way, corner by corner in either order,
// cut by the drawable area, and glyph-sized, as narrow as one pixel and as
// wide as a row of short steps and one past it; from random textures and
// from one with a font's rows of clear, whole and mixed alphas.
TEST_F(SpanPath, StripRectanglesMatchTheGeneralPath) {
  struct Quad {
    float x0, y0, x1, y1, u0, v0, u1, v1;
  };
  const Quad quads[] = {
      {-0.5f, -0.5f, 36.5f, 22.5f, 0, 0, 1, 1},            // one texel a pixel
      {3.25f, 30.25f, 40.25f, 53.25f, 0, 0, 1, 1},          // a quarter pixel off
      {40.5f, -0.5f, 77.5f, 22.5f, 1, 0, 0, 1},             // mirrored across
      {50.5f, 30.5f, 68.5f, 41.5f, 0, 0, 36.0f / 37, 1},    // two texels a pixel
      {70.5f, 40.5f, 90.5f, 60.5f, 0.3f, 0.1f, 0.3f, 0.9f},  // one column
      {-10.5f, 60.5f, 30.5f, 80.5f, 0, 0, 1, 1},            // cut at the left and the bottom
      {80.5f, -6.5f, 100.5f, 12.5f, 0, 0, 1, 1},            // cut at the top and the right
      {5.3f, 45.7f, 20.9f, 58.1f, 0, 0, 1, 1},              // off the 1/256 grid
      {20.5f, 60.5f, 20.5f, 70.5f, 0, 0, 1, 1},             // no width
      {2.5f, 2.5f, 39.5f, 25.5f, 0, 1, 1, 0},               // mirrored down
      {44.5f, 44.5f, 81.5f, 64.5f, 0, 0.3f, 1, 0.3f},       // one row of texels down
      // Glyphs: rows of 1 to 33 pixels, one texel a pixel.
      {60.5f, 1.5f, 63.5f, 19.5f, 2 / 37.0f, 0, 5 / 37.0f, 18 / 23.0f},
      {64.5f, 1.5f, 70.5f, 19.5f, 3 / 37.0f, 0, 9 / 37.0f, 18 / 23.0f},
      {71.5f, 1.5f, 81.5f, 19.5f, 1 / 37.0f, 1 / 23.0f, 11 / 37.0f, 19 / 23.0f},
      {82.5f, 1.5f, 94.5f, 19.5f, 0, 2 / 23.0f, 12 / 37.0f, 20 / 23.0f},
      {0.5f, 50.5f, 13.5f, 68.5f, 4 / 37.0f, 3 / 23.0f, 17 / 37.0f, 21 / 23.0f},
      {14.5f, 50.5f, 39.5f, 68.5f, 5 / 37.0f, 0, 30 / 37.0f, 18 / 23.0f},
      {40.5f, 20.5f, 71.5f, 38.5f, 2 / 37.0f, 4 / 23.0f, 33 / 37.0f, 22 / 23.0f},
      {50.5f, 50.5f, 82.5f, 68.5f, 0, 0, 32 / 37.0f, 18 / 23.0f},
      {60.5f, 52.5f, 93.5f, 70.5f, 4 / 37.0f, 5 / 23.0f, 37 / 37.0f, 23 / 23.0f},
      {94.5f, 30.5f, 95.5f, 48.5f, 7 / 37.0f, 0, 8 / 37.0f, 18 / 23.0f},
  };
  for (int source = 0; source < 3; ++source)
    for (int texture = 0; texture < 4; ++texture)
      for (int blend = 0; blend < 5; ++blend) {
        const uint32_t colour = source == 1 ? 0xC0806040u : 0xFFFFFFFFu;
        const Setup c{blend % 2 ? sd::fmt::x8r8g8b8 : sd::fmt::a8r8g8b8, blend, source, texture, false, false,
                      blend == 1, colour};
        SCOPED_TRACE(Name(c));
        sd::Surface* level = Apply(c);
        if (texture == 2 && blend >= 3) device->set_texture(0, RandomTexture(sd::fmt::r5g6b5));
        if (texture == 3) device->set_texture(0, GlyphTexture());
        auto draw = [&](uint32_t fill) {
          return DrawOver(level, fill, [&] {
            for (const Quad& q : quads) RectangleStrips(q.x0, q.y0, q.x1, q.y1, colour, q.u0, q.v0, q.u1, q.v1);
          });
        };
        for (const uint32_t cull : {1u, 3u}) {
          device->set_render_state(22, cull);
          sd::test_config().general_path_only = true;
          const auto general = draw(c.colour);
          sd::test_config().general_path_only = false;
          const auto span = draw(c.colour);
          ASSERT_EQ(span.first, general.first) << "cull " << cull;
          EXPECT_EQ(span.second, general.second) << "cull " << cull;
        }
        device->set_render_target(0, target);
      }
}

// Layers drawn from a full clear the way they were drawn last time keep
// their pixels without drawing them; whatever differs, or touches what they
// read, draws them again: their pixels are always those a plain drawing
// gives, frame after frame.
TEST_F(SpanPath, LayersDrawnAsLastTimeKeepTheirPixels) {
  sd::Texture* a = Layer(kW, kH);
  sd::Texture* b = Layer(kW, kH);
  sd::Texture* plain_a = Layer(kW, kH);
  sd::Texture* plain_b = Layer(kW, kH);
  sd::Texture* picture = RandomTexture(sd::fmt::a8r8g8b8);
  // Two textures of the same texels: one to release while draws that read
  // it wait, one for the plain drawing.
  sd::Texture* passing = RandomTexture(sd::fmt::a8r8g8b8);
  textures.pop_back();
  sd::Texture* passing_copy = nullptr;
  {
    sd::LockedRect from, to;
    ASSERT_EQ(device->create_texture(37, 23, 1, 0, sd::fmt::a8r8g8b8, sd::pool_managed, &passing_copy), sd::ok);
    textures.push_back(passing_copy);
    ASSERT_EQ(passing->lock_rect(0, from, nullptr, 0), sd::ok);
    ASSERT_EQ(passing_copy->lock_rect(0, to, nullptr, 0), sd::ok);
    for (int y = 0; y < 23; ++y)
      std::memcpy(static_cast<uint8_t*>(to.bits) + size_t(y) * to.pitch,
                  static_cast<uint8_t*>(from.bits) + size_t(y) * from.pitch, 37 * 4);
    passing->unlock_rect(0);
    passing_copy->unlock_rect(0);
  }
  device->set_render_state(27, 1);  // over
  device->set_render_state(19, 5);
  device->set_render_state(20, 6);
  auto quad = [&](float x0, float y0, float x1, float y1, uint32_t colour) {
    const V v[4] = {TL(x0, y0, colour, 0, 0), TL(x1, y0, colour, 1, 0), TL(x0, y1, colour, 0, 1),
                    TL(x1, y1, colour, 1, 1)};
    EXPECT_EQ(device->draw_primitive_up(5, 2, v, sizeof(V)), sd::ok);
  };
  struct Frame {
    float shift;                  // where the second picture stands
    bool fewer;                   // the third picture left out
    sd::Texture* extra;           // drawn last into layer a, when not null
    std::function<void()> after;  // then this, and one more picture into layer a
  };
  // Layer a: a clear and pictures; layer b: a clear, layer a over it and a
  // plain quad.
  auto draw = [&](sd::Texture* into_a, sd::Texture* into_b, const Frame& f) {
    device->set_render_target(0, LevelOf(into_a));
    EXPECT_EQ(device->clear(0, nullptr, sd::clear_target, 0x20406080u, 1.0f, 0), sd::ok);
    device->set_texture(0, picture);
    quad(-0.5f, -0.5f, 36.5f, 22.5f, 0xFFFFFFFFu);
    quad(10.5f + f.shift, 20.5f, 47.5f + f.shift, 43.5f, 0xC0FF8040u);
    if (!f.fewer) quad(40.5f, 30.5f, 77.5f, 53.5f, 0x80FFFFFFu);
    if (f.extra) {
      device->set_texture(0, f.extra);
      quad(60.5f, 2.5f, 90.5f, 20.5f, 0xFFFFFFFFu);
    }
    if (f.after) {
      f.after();
      device->set_texture(0, picture);
      quad(50.5f, 50.5f, 70.5f, 70.5f, 0xFFFFFFFFu);
    }
    device->set_render_target(0, LevelOf(into_b));
    EXPECT_EQ(device->clear(0, nullptr, sd::clear_target, 0u, 1.0f, 0), sd::ok);
    device->set_texture(0, into_a);
    quad(3.5f, 2.5f, 3.5f + kW, 2.5f + kH, 0xFFFFFFFFu);
    device->set_texture(0, nullptr);
    quad(20.5f, 20.5f, 30.5f, 60.5f, 0x80204080u);
    device->set_render_target(0, target);
  };
  auto bytes = [&](sd::Texture* t) {
    // Presenting ends every comparison.
    EXPECT_EQ(device->present(nullptr, nullptr, nullptr, nullptr), sd::ok);
    sd::Surface* s = LevelOf(t);
    return std::vector<uint8_t>(s->bits(), s->bits() + size_t(s->pitch()) * kH);
  };
  struct Step {
    const char* what;
    Frame frame, plain;  // as drawn kept, and drawn plainly
    bool kept;           // both layers kept
    std::function<void()> before;
  };
  const std::vector<Step> steps = {
      {"first", {0, false, nullptr, nullptr}, {0, false, nullptr, nullptr}, false, nullptr},
      {"again", {0, false, nullptr, nullptr}, {0, false, nullptr, nullptr}, true, nullptr},
      {"the second picture moved", {3, false, nullptr, nullptr}, {3, false, nullptr, nullptr}, false, nullptr},
      {"as moved", {3, false, nullptr, nullptr}, {3, false, nullptr, nullptr}, true, nullptr},
      {"the picture's texels changed",
       {3, false, nullptr, nullptr},
       {3, false, nullptr, nullptr},
       false,
       [&] {
         sd::LockedRect r;
         ASSERT_EQ(picture->lock_rect(0, r, nullptr, 0), sd::ok);
         static_cast<uint32_t*>(r.bits)[5] ^= 0x00FFFFFFu;
         picture->unlock_rect(0);
       }},
      {"one picture fewer", {3, true, nullptr, nullptr}, {3, true, nullptr, nullptr}, false, nullptr},
      {"one fewer again", {3, true, nullptr, nullptr}, {3, true, nullptr, nullptr}, true, nullptr},
      {"a layer drawn into outside its drawing",
       {3, true, nullptr, nullptr},
       {3, true, nullptr, nullptr},
       false,
       [&] {
         device->set_render_target(0, LevelOf(a));
         device->set_texture(0, picture);
         quad(0.5f, 40.5f, 30.5f, 70.5f, 0xFFFFFFFFu);
         device->set_render_target(0, target);
       }},
      {"as before", {3, true, nullptr, nullptr}, {3, true, nullptr, nullptr}, true, nullptr},
      {"a texture drawn, then one more picture",
       {3, true, passing, [] {}},
       {3, true, passing_copy, [] {}},
       false,
       nullptr},
      // Its draw matched and waits, the picture after it not drawn yet, when
      // the texture goes: the draws that matched are made first.
      {"that texture released while its draw waits",
       {3, true, passing, [&] { passing->release(); }},
       {3, true, passing_copy, [] {}},
       false,
       nullptr},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.before) step.before();
    const sd::Counters before = sd::counters();
    draw(a, b, step.frame);
    const std::vector<uint8_t> kept_a = bytes(a), kept_b = bytes(b);
    EXPECT_EQ(sd::counters().layers_kept - before.layers_kept, step.kept ? 2 : 0);
    sd::test_config().no_layer_memo = true;
    draw(plain_a, plain_b, step.plain);
    const std::vector<uint8_t> fresh_a = bytes(plain_a), fresh_b = bytes(plain_b);
    sd::test_config().no_layer_memo = false;
    ASSERT_EQ(kept_a, fresh_a);
    ASSERT_EQ(kept_b, fresh_b);
  }
}

// A frame that begins as the last one did (its clear, a layer drawn over it
// and a shade filled over that) is given back whole from the third time on:
// the pixels are those drawn anew, whatever changed between frames, and a
// picture drawn before the layer, a change of the layer or the shade, or
// another target drawn half-way makes the frame drawn anew.
TEST_F(SpanPath, FramesBegunAsLastTimeAreGivenBackWhole) {
  sd::Texture* veiled = Layer(64, 48);
  sd::Texture* plain = Layer(64, 48);
  sd::Texture* other = Layer(64, 48);
  sd::Texture* picture = RandomTexture(sd::fmt::a8r8g8b8);
  auto quad = [&](float x0, float y0, float x1, float y1, uint32_t colour) {
    const V v[4] = {TL(x0, y0, colour, 0, 0), TL(x1, y0, colour, 1, 0), TL(x0, y1, colour, 0, 1),
                    TL(x1, y1, colour, 1, 1)};
    EXPECT_EQ(device->draw_primitive_up(5, 2, v, sizeof(V)), sd::ok);
  };
  struct Frame {
    float shift = 0;              // where the layer's picture stands
    uint32_t shade = 0x80000000u;  // filled over the layer
    bool picture_first = false;   // a picture drawn on the frame before the layer
    bool popup = true;            // a picture over the shade
    std::function<void()> half_way;  // between the layer and the shade
  };
  auto draw = [&](sd::Texture* l, const Frame& f) {
    device->set_render_state(27, 1);
    device->set_render_state(19, 5);
    device->set_render_state(20, 6);
    // As the game draws a veil: the frame cleared, then the layer drawn.
    EXPECT_EQ(device->clear(0, nullptr, sd::clear_target, 0xFF102030u, 1.0f, 0), sd::ok);
    device->set_render_target(0, LevelOf(l));
    EXPECT_EQ(device->clear(0, nullptr, sd::clear_target, 0u, 1.0f, 0), sd::ok);
    device->set_texture(0, picture);
    quad(4.5f + f.shift, 3.5f, 50.5f + f.shift, 40.5f, 0xFFFFFFFFu);
    device->set_render_target(0, target);
    if (f.picture_first) quad(-0.5f, -0.5f, 20.5f, 20.5f, 0xFFFFFFFFu);
    device->set_render_state(19, 2);  // the layer premultiplied
    device->set_texture(0, l);
    quad(-0.5f, -0.5f, 63.5f, 47.5f, 0xFFFFFFFFu);
    if (f.half_way) f.half_way();
    device->set_render_state(19, 5);
    device->set_texture(0, nullptr);
    quad(-0.5f, -0.5f, 63.5f, 47.5f, f.shade);
    if (f.popup) {
      device->set_texture(0, picture);
      quad(10.5f, 10.5f, 40.5f, 30.5f, 0xC0FFFFFFu);
    }
    EXPECT_EQ(device->present(nullptr, nullptr, nullptr, nullptr), sd::ok);
    return std::vector<uint8_t>(target->bits(), target->bits() + size_t(target->pitch()) * 48);
  };
  Frame moved;
  moved.shift = 3;
  Frame darker;
  darker.shade = 0xA0000000u;
  Frame first;
  first.picture_first = true;
  Frame alone;
  alone.popup = false;
  // A lock ends the beginning at the layer: that much is still kept.
  sd::Texture* spare = Texture(2, 2, std::vector<uint32_t>(4, 0xFF00FF00u));
  Frame locked;
  locked.half_way = [&] {
    sd::LockedRect r;
    ASSERT_EQ(spare->lock_rect(0, r, nullptr, 0), sd::ok);
    spare->unlock_rect(0);
  };
  Frame elsewhere;
  elsewhere.half_way = [&] {
    device->set_render_target(0, LevelOf(other));
    device->set_texture(0, picture);
    quad(0.5f, 0.5f, 9.5f, 9.5f, 0xFFFFFFFFu);
    device->set_render_target(0, target);
  };
  struct Step {
    const char* what;
    Frame frame;
    int kept;  // frames given back whole
  };
  const std::vector<Step> steps = {
      {"first", Frame(), 0},
      {"again: kept for the next time", Frame(), 0},
      {"a third time: given back", Frame(), 1},
      {"a fourth time", Frame(), 1},
      {"the layer's picture moved", moved, 0},
      {"as moved", moved, 0},
      {"as moved, given back", moved, 1},
      {"a darker shade", darker, 0},
      {"darker again", darker, 0},
      {"darker, given back", darker, 1},
      {"nothing over the shade", alone, 0},
      {"nothing over it again", alone, 0},
      {"nothing over it, given back at present", alone, 1},
      {"a texture locked half-way", locked, 0},
      {"locked half-way again", locked, 0},
      {"locked half-way a third time", locked, 1},
      {"a picture before the layer", first, 0},
      {"a picture before it again", first, 0},
      {"a picture before it a third time", first, 0},
      {"another target drawn half-way", elsewhere, 0},
      {"another target drawn half-way again", elsewhere, 0},
      {"another target drawn half-way a third time", elsewhere, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const sd::Counters before = sd::counters();
    const std::vector<uint8_t> kept = draw(veiled, step.frame);
    EXPECT_EQ(sd::counters().frames_begun_as_kept - before.frames_begun_as_kept, step.kept);
    sd::test_config().no_layer_memo = true;
    const std::vector<uint8_t> fresh = draw(plain, step.frame);
    sd::test_config().no_layer_memo = false;
    ASSERT_EQ(kept, fresh);
  }
}

// A layer mostly of one colour, as a shade or a veil: long runs of one texel
// broken by a hole, a line and single texels at every position of a step,
// at one texel a pixel from a strip and from a triangle list (from the
// second draw on, its runs are blended as one colour each), plain and
// tinted, under every blend of the span path, with and without the alpha
// test: the span path writes what the general stages write, in the vector
// loops and the plain ones, and counts the same pixels.
TEST_F(SpanPath, LayersOfOneColourMatchTheGeneralPath) {
  constexpr int w = 90, h = 66;
  std::vector<uint32_t> layer(size_t(w) * h, 0x7D102030u);
  for (int y = 20; y < 40; ++y)
    for (int x = 30; x < 61; ++x) layer[size_t(y) * w + size_t(x)] = 0;
  for (int x = 0; x < w; ++x) layer[size_t(50) * w + size_t(x)] = 0xFF336699u;
  for (int k = 0; k < 40; ++k) layer[size_t(k * 7 % h) * w + size_t(k * 13 % w)] = Next() * 2654435761u;
  for (int blend = 0; blend < 5; ++blend)
    for (int source = 1; source < 3; ++source)
      for (const bool test : {false, true}) {
        const uint32_t colour = source == 1 ? 0xC0806040u : 0xFFFFFFFFu;
        const Setup c{blend % 2 ? sd::fmt::x8r8g8b8 : sd::fmt::a8r8g8b8, blend, source, 0, false, true, test, colour};
        SCOPED_TRACE(Name(c));
        sd::Surface* level = Apply(c);
        device->set_texture(0, Texture(w, h, layer));
        auto quad = [&](float x0, float y0) {
          const float x1 = x0 + w, y1 = y0 + h;
          return std::vector<V>{TL(x0, y0, colour, 0, 0), TL(x1, y0, colour, 1, 0), TL(x0, y1, colour, 0, 1),
                                TL(x1, y1, colour, 1, 1)};
        };
        auto draw = [&](uint32_t fill) {
          return DrawOver(level, fill, [&] {
            // As a strip at two columns, the second cut at the right, then
            // as a triangle list a row lower.
            for (const float x0 : {-0.5f, 10.5f}) {
              const std::vector<V> strip = quad(x0, -0.5f);
              EXPECT_EQ(device->draw_primitive_up(5, 2, strip.data(), sizeof(V)), sd::ok);
            }
            const std::vector<V> q = quad(2.5f, 4.5f);
            const V list[6] = {q[0], q[1], q[2], q[1], q[3], q[2]};
            EXPECT_EQ(device->draw_primitive_up(4, 2, list, sizeof(V)), sd::ok);
          });
        };
        ExpectTheGeneralPathsPixels(draw, 77);
        device->set_render_target(0, target);
      }
}

// A layer's runs of one texel follow its changes: drawn twice (the second
// time by its runs), then changed inside a run and at a run's end, then
// drawn twice again, it writes what the general stages write each time.
TEST_F(SpanPath, RunsOfOneTexelFollowTheLayersChanges) {
  constexpr int w = 80, h = 12;
  for (const int blend : {1, 2}) {
    const Setup c{sd::fmt::a8r8g8b8, blend, 2, 0, false, true, false, 0xFFFFFFFFu};
    SCOPED_TRACE(Name(c));
    sd::Surface* level = Apply(c);
    sd::Texture* t = Texture(w, h, std::vector<uint32_t>(size_t(w) * h, 0x80204060u));
    device->set_texture(0, t);
    const V strip[4] = {TL(-0.5f, -0.5f, 0xFFFFFFFFu, 0, 0), TL(w - 0.5f, -0.5f, 0xFFFFFFFFu, 1, 0),
                        TL(-0.5f, h - 0.5f, 0xFFFFFFFFu, 0, 1), TL(w - 0.5f, h - 0.5f, 0xFFFFFFFFu, 1, 1)};
    uint32_t change = 0;
    auto draw = [&](uint32_t fill) {
      return DrawOver(level, fill, [&] {
        for (int k = 0; k < 2; ++k) EXPECT_EQ(device->draw_primitive_up(5, 2, strip, sizeof(V)), sd::ok);
      });
    };
    ExpectTheGeneralPathsPixels(draw, 9);
    sd::LockedRect r;
    ASSERT_EQ(t->lock_rect(0, r, nullptr, 0), sd::ok);
    for (int y = 0; y < h; ++y) {
      uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.bits) + size_t(y) * r.pitch);
      row[40] = 0xFF00FF00u + change;
      row[w - 1] = 0x10FFFFFFu;
    }
    ++change;
    t->unlock_rect(0);
    ExpectTheGeneralPathsPixels(draw, 10);
    device->set_render_target(0, target);
  }
}

// Small filtered sprites as particles draw them, strips of two triangles
// rotated and scaled over the whole texture and beyond its edges, in every
// address mode across and down (clamp and border read the edge texel),
// added and drawn over, plain and tinted, from 32-bit and 16-bit textures:
// the span path writes what the general stages write, in the vector loops
// and the plain ones, and counts the same pixels.
TEST_F(SpanPath, FilteredSpritesAcrossTheirEdgesMatchTheGeneralPath) {
  const uint32_t modes[][2] = {{3, 3}, {4, 4}, {3, 1}, {2, 4}, {1, 1}};
  for (uint32_t format : {sd::fmt::a8r8g8b8, sd::fmt::x8r8g8b8, sd::fmt::r5g6b5, sd::fmt::x4r4g4b4})
    for (const auto& mode : modes)
      for (int blend = 1; blend < 3; ++blend)
        for (int source = 1; source < 3; ++source) {
          const uint32_t colour = source == 1 ? 0xB0FF8040u : 0xFFFFFFFFu;
          const Setup c{sd::fmt::a8r8g8b8, blend, source, 0, true, true, false, colour};
          SCOPED_TRACE(Name(c) + " texture format " + std::to_string(format) + " address " + std::to_string(mode[0]) +
                       " " + std::to_string(mode[1]));
          sd::Surface* level = Apply(c);
          sd::Texture* t = nullptr;
          ASSERT_EQ(device->create_texture(16, 16, 1, 0, format, sd::pool_managed, &t), sd::ok);
          textures.push_back(t);
          sd::LockedRect r;
          ASSERT_EQ(t->lock_rect(0, r, nullptr, 0), sd::ok);
          for (int y = 0; y < 16; ++y)
            for (int i = 0; i < 16 * sd::bytes_per_pixel(format); ++i)
              static_cast<uint8_t*>(r.bits)[size_t(y) * r.pitch + size_t(i)] = uint8_t(Next());
          t->unlock_rect(0);
          device->set_texture(0, t);
          device->set_sampler_state(0, 1, mode[0]);
          device->set_sampler_state(0, 2, mode[1]);
          // Sprites of 3 to 60 pixels at any angle; every third reaches
          // beyond the texture's edges.
          std::vector<V> sprites;
          for (int k = 0; k < 30; ++k) {
            const float cx = float(Next() % (kW * 16)) / 16.0f, cy = float(Next() % (kH * 16)) / 16.0f;
            const float size = 1.5f + float(Next() % 1000) / 35.0f, angle = float(Next() % 6283) / 1000.0f;
            const float lo = k % 3 ? 0.0f : -0.35f, hi = k % 3 ? 1.0f : 1.4f;
            const float ax = std::cos(angle) * size, ay = std::sin(angle) * size;
            auto corner = [&](float sx, float sy, float u, float v) {
              return TL(cx + sx * ax - sy * ay, cy + sx * ay + sy * ax, colour, u, v);
            };
            sprites.insert(sprites.end(), {corner(-1, -1, lo, lo), corner(1, -1, hi, lo), corner(-1, 1, lo, hi),
                                           corner(1, 1, hi, hi)});
          }
          auto draw = [&](uint32_t fill) {
            return DrawOver(level, fill, [&] {
              for (size_t k = 0; k < sprites.size(); k += 4)
                EXPECT_EQ(device->draw_primitive_up(5, 2, &sprites[k], sizeof(V)), sd::ok);
            });
          };
          EXPECT_GT(ExpectTheGeneralPathsPixels(draw, 5), 0);
          device->set_render_target(0, target);
        }
}

// Filtered rectangles drawn as strips at any float position (off the 1/256
// grid, where the diagonal's pixels may fall in both triangles or neither),
// larger and smaller than their texture, flipped, reaching beyond the
// texture's edges, cut by the drawable area and the scissor, corner by
// corner in either order and wound either way, and strips folded onto
// themselves: under every address mode, every span blend, tinted or not,
// from 32-bit and 16-bit textures, onto both target formats, the span path
// writes what the general stages write, in the vector loops and the plain
// ones, and counts the same pixels.
TEST_F(SpanPath, FilteredRectanglesAtAnyPositionMatchTheGeneralPath) {
  struct Case {
    uint32_t target, texture;
    int width, height;
    uint32_t address_u, address_v;
    int blend;      // as Setup's, and 5: over keeping the larger alpha
    int source;     // 1 texture times diffuse, 2 texture only
    bool test, scissor;
    uint32_t cull;
  };
  const Case cases[] = {
      {sd::fmt::a8r8g8b8, sd::fmt::a8r8g8b8, 16, 16, 3, 3, 2, 1, false, false, 1},  // sparks added on
      {sd::fmt::x8r8g8b8, sd::fmt::a8r8g8b8, 16, 16, 3, 3, 2, 2, false, false, 3},
      {sd::fmt::a8r8g8b8, sd::fmt::a8r8g8b8, 7, 5, 1, 1, 1, 1, true, false, 1},
      {sd::fmt::x8r8g8b8, sd::fmt::r5g6b5, 16, 16, 2, 2, 0, 1, false, false, 2},
      {sd::fmt::a8r8g8b8, sd::fmt::a4r4g4b4, 16, 16, 4, 4, 3, 2, false, true, 1},
      {sd::fmt::a8r8g8b8, sd::fmt::x8r8g8b8, 9, 16, 3, 1, 4, 1, false, false, 1},
      {sd::fmt::a8r8g8b8, sd::fmt::a8r8g8b8, 16, 16, 2, 4, 5, 1, false, false, 1},
      {sd::fmt::x8r8g8b8, sd::fmt::a1r5g5b5, 16, 16, 1, 2, 1, 2, false, true, 1},
      {sd::fmt::a8r8g8b8, sd::fmt::a8r8g8b8, 16, 16, 3, 3, 2, 1, true, true, 1},
  };
  struct Rectangle {
    float x0, y0, x1, y1, u0, v0, u1, v1;
  };
  std::vector<Rectangle> rectangles = {
      {71.9037f, 13.0795f, 82.9521f, 24.1280f, 0, 0, 1, 1},      // a spark
      {-0.5f, -0.5f, 15.5f, 15.5f, 0, 0, 1, 1},                  // one texel a pixel, on the grid
      {10.0f, 40.0f, 30.0f, 60.0f, 0, 0, 1, 1},                  // the diagonal through pixel centres
      {30.1f, 30.3f, 45.7f, 37.9f, 0, 0, 1, 1},                  // a long diagonal off the grid
      {40.37f, 2.61f, 46.02f, 7.23f, 0, 0, 1, 1},                // smaller than the texture
      {20.21f, 5.77f, 88.64f, 66.13f, 0.05f, 0.1f, 0.93f, 0.8f},  // larger
      {50.6f, 44.2f, 50.9f, 44.4f, 0, 0, 1, 1},                  // smaller than a pixel
      {60.3f, 30.2f, 75.8f, 50.9f, 1, 1, 0, 0},                  // flipped both ways
      {5.4f, 50.3f, 33.2f, 69.7f, -0.7f, -0.4f, 2.3f, 1.6f},     // beyond the texture's edges
      {-7.3f, -5.1f, 9.8f, 12.4f, 0, 0, 1, 1},                   // cut at the left and the top
      {85.2f, 60.7f, 103.9f, 80.1f, 0, 0, 1, 1},                 // cut at the right and the bottom
      {-30.2f, 10.1f, -2.6f, 20.3f, 0, 0, 1, 1},                 // outside
      {25.5f, 25.5f, 25.5f, 40.5f, 0, 0, 1, 1},                  // no width
  };
  for (int k = 0; k < 16; ++k) {
    const float x = float(int(Next() % 110000) - 8000) / 997.0f, y = float(int(Next() % 85000) - 6000) / 1009.0f;
    const float w = 0.2f + float(Next() % 4500) / 101.0f, h = 0.2f + float(Next() % 4000) / 103.0f;
    const float spans[][2] = {{0, 1}, {1, 0}, {-0.4f, 1.3f}, {0.25f, 0.7f}};
    const auto& su = spans[Next() % 4];
    const auto& sv = spans[Next() % 4];
    rectangles.push_back({x, y, x + w, y + h, su[0], sv[0], su[1], sv[1]});
  }
  for (const Case& c : cases)
    for (const uint32_t colour : {0xFFFFFFFFu, 0x9C40E0B0u}) {
      if (c.source == 2 && colour != 0xFFFFFFFFu) continue;
      const Setup setup{c.target, std::min(c.blend, 4), c.source, 0, true, true, c.test, colour};
      SCOPED_TRACE(Name(setup) + " texture format " + std::to_string(c.texture) + " " + std::to_string(c.width) + "x" +
                   std::to_string(c.height) + " address " + std::to_string(c.address_u) + " " +
                   std::to_string(c.address_v) + " larger alpha " + std::to_string(c.blend == 5) + " scissor " +
                   std::to_string(c.scissor) + " cull " + std::to_string(c.cull));
      sd::Surface* level = Apply(setup);
      device->set_texture(0, RandomTexture(c.texture, c.width, c.height));
      device->set_sampler_state(0, 1, c.address_u);
      device->set_sampler_state(0, 2, c.address_v);
      device->set_render_state(209, c.blend == 5 ? 5 : 1);
      device->set_render_state(174, c.scissor);
      ASSERT_EQ(device->set_scissor_rect(sd::Rect{7, 5, 83, 61}), sd::ok);
      device->set_render_state(22, c.cull);
      auto draw = [&](uint32_t fill) {
        return DrawOver(level, fill, [&] {
          for (const Rectangle& q : rectangles) RectangleStrips(q.x0, q.y0, q.x1, q.y1, colour, q.u0, q.v0, q.u1, q.v1);
          // Strips folded onto themselves, their second triangle inside the
          // first (its pixels drawn twice) or reaching beyond it, texel
          // coordinates still along the axes.
          for (const auto& fold : {std::array<float, 8>{8, 8, 40, 8, 8, 40, 16, 16},
                                   std::array<float, 8>{50, 4, 82, 4, 50, 36, 86, 20}}) {
            const std::array<V, 4> strip = {
                TL(fold[0], fold[1], colour, 0, 0), TL(fold[2], fold[3], colour, 1, 0),
                TL(fold[4], fold[5], colour, 0, 1),
                TL(fold[6], fold[7], colour, (fold[6] - fold[0]) / 32, (fold[7] - fold[1]) / 32)};
            EXPECT_EQ(device->draw_primitive_up(5, 2, strip.data(), sizeof(V)), sd::ok);
          }
        });
      };
      EXPECT_GT(ExpectTheGeneralPathsPixels(draw, colour), 0);
      device->set_render_state(174, 0);
      device->set_render_state(209, 1);
      device->set_render_state(22, 1);
      device->set_render_target(0, target);
    }
}

}  // namespace

// Drawing through the 3D interface: images cut into texture pieces, the
// drawing context as device state, the draw paths' vertices, the screen and
// render-target images, device loss, and the frames that reach the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "c/g/d3d/D3d.h"
#include "framework/d3d/D3DInterface.h"
#include "framework/d3d/D3dImages.h"
#include "framework/d3d/DrawPaths.h"
#include "framework/graphics/AppHost.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "tests/framework/d3d/DeviceHost.h"
#include "platform/softdev/SoftDevice.h"

namespace sd = platform::softdev;
using Pax::TLVertex;

namespace {

using Host = device_test::DeviceHost;

// A registered image filled by a function of (x, y).
template <class F>
std::unique_ptr<Pax::MemoryImage> MakeImage(Host& host, int w, int h, F&& pixel) {
  std::unique_ptr<Pax::MemoryImage> image(new Pax::MemoryImage(&host));
  std::vector<uint32_t> bits(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bits[size_t(y) * w + x] = pixel(x, y);
  image->SetBits(bits.data(), w, h, true);
  return image;
}

std::vector<TLVertex> Vertices(const sd::DrawRecord& r) {
  std::vector<TLVertex> v(r.vertices.size() / sizeof(TLVertex));
  if (!v.empty()) std::memcpy(v.data(), r.vertices.data(), v.size() * sizeof(TLVertex));
  return v;
}

class Render : public ::testing::Test {
 protected:
  void SetUp() override {
    sd::reset_test_config();
    sd::reset_counters();
    sd::draw_log().clear();
  }
  void TearDown() override {
    sd::draw_log().clear();
    sd::reset_test_config();
    EXPECT_EQ(sd::live_objects(), 0) << "device objects left alive";
  }
  // An interface started headless on a window of the given size.
  void Start(int windowWidth = 800, int windowHeight = 600) {
    iface.reset(new Pax::D3DInterface(&host));
    host.iface = iface.get();
    iface->mScreenWidth = 800;
    iface->mScreenHeight = 600;
    iface->mWindowWidth = windowWidth;
    iface->mWindowHeight = windowHeight;
    ASSERT_TRUE(iface->Init());
    sd::test_config().capture_draws = true;
  }
  void Stop() {
    iface.reset();
    host.iface = nullptr;
    corva::g::d3d::exit();
  }
  void PowerOfTwoLimits() {
    Pax::D3DTextureLimits& t = Pax::TextureLimits();
    t.mPow2Required = true;
    t.mMinWidth = t.mMinHeight = 2;
    t.mMaxWidth = t.mMaxHeight = 2048;
    t.mMaxAspectRatio = 65536;
  }
  corva::g::d3d::Device* Dev() { return iface->GetDevice(); }

  Host host;
  std::unique_ptr<Pax::D3DInterface> iface;
};

// ---------------------------------------------------------------- pieces

TEST(RenderPieces, SizeTable) {
  const int cases[][2] = {{100, 128}, {200, 256}, {300, 256}, {600, 64}, {800, 256}, {1000, 1024}, {64, 64}, {0, 1}};
  for (auto& c : cases) EXPECT_EQ(Pax::PieceSizeFor(c[0]), c[1]) << c[0];
}

TEST_F(Render, PieceGrids) {
  struct Case {
    const char* name;
    bool pow2;
    int w, h;
    bool opaque;
    uint32_t flags;
    int pw, ph, columns, rows;
    int lastColumn[2], lastRow[2], corner[2];
    float u, v;
    int format;
  } cases[] = {
      {"opaque, any size", false, 800, 600, true, 0, 800, 600, 1, 1, {800, 600}, {800, 600}, {800, 600}, 1.0f, 1.0f, 4},
      {"opaque, powers of two", true, 800, 600, true, 0, 256, 64, 4, 10, {32, 64}, {256, 32}, {32, 32}, 3.125f, 9.375f,
       4},
      {"pieces of 64", false, 200, 100, false, 2, 64, 64, 4, 2, {64, 64}, {64, 64}, {64, 64}, 3.125f, 1.5625f, 1},
      {"small, powers of two", true, 100, 50, false, 0, 128, 64, 1, 1, {128, 64}, {128, 64}, {128, 64}, 0.78125f,
       0.78125f, 1},
      {"four-bit alpha preferred", false, 40, 30, false, 4, 40, 30, 1, 1, {40, 30}, {40, 30}, {40, 30}, 1.0f, 1.0f, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    if (c.pow2) PowerOfTwoLimits();
    auto image = MakeImage(host, c.w, c.h, [&](int x, int y) {
      return c.opaque ? 0xFF000000u | uint32_t(x * 7 + y) : uint32_t(x == 0 ? 0 : 0x80402010u);
    });
    image->mDeviceFlags = c.flags;
    ASSERT_TRUE(iface->PrepareImageTexture(image.get()));
    const Pax::TextureData& d = *image->mTextureData;
    EXPECT_EQ(d.mFormatKind, c.format);
    EXPECT_EQ(d.mPieceWidth, c.pw);
    EXPECT_EQ(d.mPieceHeight, c.ph);
    EXPECT_EQ(d.mColumns, c.columns);
    EXPECT_EQ(d.mRows, c.rows);
    ASSERT_EQ(d.mPieces.size(), size_t(c.columns * c.rows));
    EXPECT_EQ(d.mPieces[size_t(c.columns - 1)].mWidth, c.lastColumn[0]);
    EXPECT_EQ(d.mPieces[size_t(c.columns - 1)].mHeight, c.lastColumn[1]);
    EXPECT_EQ(d.mPieces[size_t(c.columns * (c.rows - 1))].mWidth, c.lastRow[0]);
    EXPECT_EQ(d.mPieces[size_t(c.columns * (c.rows - 1))].mHeight, c.lastRow[1]);
    EXPECT_EQ(d.mPieces.back().mWidth, c.corner[0]);
    EXPECT_EQ(d.mPieces.back().mHeight, c.corner[1]);
    EXPECT_FLOAT_EQ(d.mUScale, c.u);
    EXPECT_FLOAT_EQ(d.mVScale, c.v);
    // Edge pieces smaller than the regular ones are filled within their own size.
    for (const Pax::TexturePiece& p : d.mPieces) EXPECT_TRUE(p.mTexture->level(0)->guards_intact());
    image.reset();
    Stop();
  }
}

// A piece larger than its part of the image repeats the last column and row once.
TEST_F(Render, PieceEdgesRepeatOnce) {
  Start();
  PowerOfTwoLimits();
  auto image = MakeImage(host, 100, 50, [](int x, int y) { return 0x80000000u | uint32_t(y << 8 | x); });
  ASSERT_TRUE(iface->PrepareImageTexture(image.get()));
  sd::Texture* t = image->mTextureData->mPieces[0].mTexture;
  sd::Surface* level = t->level(0);
  ASSERT_EQ(level->description().width, 128u);
  ASSERT_EQ(level->description().height, 64u);
  auto at = [&](int x, int y) {
    uint32_t v;
    std::memcpy(&v, level->bits() + size_t(y) * level->pitch() + size_t(x) * 4, 4);
    return v;
  };
  EXPECT_EQ(at(99, 10), 0x80000000u | (10 << 8 | 99));
  EXPECT_EQ(at(100, 10), at(99, 10));
  EXPECT_EQ(at(37, 50), at(37, 49));
  EXPECT_EQ(at(100, 50), at(99, 49));
  image.reset();
  Stop();
}

// A changed pixel and OnBitsChanged: every piece uploaded again into the same textures.
TEST_F(Render, ChangedBitsReuploadEveryPiece) {
  Start();
  PowerOfTwoLimits();
  auto image = MakeImage(host, 800, 600, [](int, int) { return 0xFFF0F0F0u; });
  ASSERT_TRUE(iface->PrepareImageTexture(image.get()));
  std::vector<sd::Texture*> before;
  for (auto& p : image->mTextureData->mPieces) before.push_back(p.mTexture);
  for (auto* t : before) std::memset(t->level(0)->bits(), 0, 2);  // mark each piece
  const int made = sd::counters().create_texture;
  image->GetBits()[0] = 0xFFFFFFFFu;
  image->OnBitsChanged();
  ASSERT_TRUE(iface->PrepareImageTexture(image.get()));
  EXPECT_EQ(sd::counters().create_texture, made);
  ASSERT_EQ(image->mTextureData->mPieces.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(image->mTextureData->mPieces[i].mTexture, before[i]);
    uint16_t first;
    std::memcpy(&first, before[i]->level(0)->bits(), 2);
    EXPECT_NE(first, 0) << "piece " << i << " was not uploaded";
  }
  // A redraw with no change touches no texture.
  for (auto* t : before) std::memset(t->level(0)->bits(), 0, 2);
  ASSERT_TRUE(iface->PrepareImageTexture(image.get()));
  uint16_t first;
  std::memcpy(&first, before[5]->level(0)->bits(), 2);
  EXPECT_EQ(first, 0);
  image.reset();
  Stop();
}

// An image that may give up its bits does so once its first textures are
// made, and gets them back unchanged when asked; without the flag the bits
// stay. Drawn again unchanged, it uploads nothing and stays purged.
TEST_F(Render, PurgeFlagGivesUpTheBitsAfterTheFirstUpload) {
  Start();
  for (bool purge : {true, false}) {
    SCOPED_TRACE(purge ? "purge flag set" : "purge flag clear");
    // Bands of one colour, which compress well.
    auto image = MakeImage(host, 64, 32, [](int x, int y) { return 0xFF000000u | uint32_t(x / 16 * 60) << 16 | uint32_t(y / 8 * 50); });
    image->mPurgeBits = purge ? 1 : 0;
    const std::vector<uint32_t> before(image->GetBits(), image->GetBits() + 64 * 32);
    ASSERT_TRUE(iface->PrepareImageTexture(image.get()));
    EXPECT_EQ(image->mBits == nullptr, purge);
    EXPECT_EQ(image->mCompressedBits != nullptr, purge);
    const int made = sd::counters().create_texture;
    ASSERT_TRUE(iface->PrepareImageTexture(image.get()));
    EXPECT_EQ(sd::counters().create_texture, made);
    EXPECT_EQ(image->mBits == nullptr, purge);
    const uint32_t* bits = image->GetBits();
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(bits, bits + 64 * 32), before);
    image.reset();
  }
  Stop();
}

// ---------------------------------------------------------------- draws

TEST_F(Render, FillRectCorners) {
  Start();
  Pax::Graphics g(iface->GetScreenImage());
  g.SetColor(Pax::Color(10, 20, 30, 255));
  g.FillRect(10, 20, 30, 40);
  ASSERT_EQ(sd::draw_log().size(), 1u);
  const auto v = Vertices(sd::draw_log()[0]);
  ASSERT_EQ(v.size(), 4u);
  const float want[4][2] = {{9.5f, 19.5f}, {39.5f, 19.5f}, {9.5f, 59.5f}, {39.5f, 59.5f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v[size_t(i)].x, want[i][0]);
    EXPECT_FLOAT_EQ(v[size_t(i)].y, want[i][1]);
    EXPECT_EQ(v[size_t(i)].diffuse, 0xFF0A141Eu);
    EXPECT_FLOAT_EQ(v[size_t(i)].rhw, 1.0f);
  }
  EXPECT_EQ(sd::draw_log()[0].fvf, 0x2C4u);
  g.EndDraw();
  iface->Flush();
  // The pixels: exactly the rectangle in the presented frame.
  const auto& frame = iface->GetLastFrame();
  ASSERT_EQ(frame.size(), size_t(800 * 600));
  EXPECT_EQ(frame[size_t(20) * 800 + 10], 0xFF0A141Eu);
  EXPECT_EQ(frame[size_t(59) * 800 + 39], 0xFF0A141Eu);
  EXPECT_EQ(frame[size_t(19) * 800 + 10], 0xFF000000u);
  EXPECT_EQ(frame[size_t(59) * 800 + 40], 0xFF000000u);
  Stop();
}

// An 800x600 image in 256x64 pieces: one quad per piece, cut at the piece borders.
TEST_F(Render, BltCutsAtPieces) {
  Start();
  PowerOfTwoLimits();
  auto image = MakeImage(host, 800, 600, [](int x, int y) { return 0xFF000000u | uint32_t(x ^ y); });
  Pax::Graphics g(iface->GetScreenImage());
  g.DrawImage(image.get(), 0, 0);
  ASSERT_EQ(sd::draw_log().size(), 40u);
  int i = 0;
  for (int row = 0; row < 10; ++row) {
    for (int col = 0; col < 4; ++col, ++i) {
      const auto v = Vertices(sd::draw_log()[size_t(i)]);
      ASSERT_EQ(v.size(), 4u);
      const float left = col * 256 - 0.5f, top = row * 64 - 0.5f;
      const float right = std::min(800, (col + 1) * 256) - 0.5f, bottom = std::min(600, (row + 1) * 64) - 0.5f;
      EXPECT_FLOAT_EQ(v[0].x, left);
      EXPECT_FLOAT_EQ(v[0].y, top);
      EXPECT_FLOAT_EQ(v[3].x, right);
      EXPECT_FLOAT_EQ(v[3].y, bottom);
      EXPECT_EQ(sd::draw_log()[size_t(i)].texture0, image->mTextureData->mPieces[size_t(i)].mTexture);
      EXPECT_FLOAT_EQ(v[0].u1, 0.0f);
      EXPECT_FLOAT_EQ(v[3].u1, 1.0f);
      EXPECT_FLOAT_EQ(v[3].v1, row == 9 ? 24.0f / 32.0f : 1.0f);  // the last row's piece is 32 high
    }
  }
  g.EndDraw();
  iface->Flush();
  // Every pixel of the frame is the image's.
  const auto& frame = iface->GetLastFrame();
  for (int y = 0; y < 600; y += 7)
    for (int x = 0; x < 800; x += 5) {
      const uint32_t p = 0xFF000000u | uint32_t(x ^ y);
      const uint32_t expect = 0xFF000000u | ((p >> 16 & 0xF8) | (p >> 21 & 7)) << 16 |
                              ((p >> 8 & 0xFC) | (p >> 14 & 3)) << 8 | ((p & 0xF8) | (p >> 5 & 7));
      ASSERT_EQ(frame[size_t(y) * 800 + x], expect) << x << "," << y;
    }
  image.reset();
  Stop();
}

// An image whose texture data holds no pieces draws nothing, through the
// plain draw and the transformed ones alike: no quad without a texture, no
// texture coordinates that were never set.
TEST_F(Render, ImageWithoutPiecesDrawsNothing) {
  Start();
  auto image = MakeImage(host, 100, 50, [](int, int) { return 0xFF40C080u; });
  ASSERT_TRUE(iface->PrepareImageTexture(image.get()));
  image->mTextureData->ReleasePieces();
  {
    Pax::Graphics g(iface->GetScreenImage());
    g.DrawImage(image.get(), 10, 20);
    g.DrawImageWithRotation(image.get(), 300, 300, 0.5, 50, 25);
    g.DrawImage(image.get(), Pax::Rect(400, 100, 200, 100), Pax::Rect(0, 0, 100, 50));
  }
  EXPECT_TRUE(sd::draw_log().empty());
  iface->Flush();
  const auto& frame = iface->GetLastFrame();
  ASSERT_EQ(frame.size(), size_t(800 * 600));
  EXPECT_EQ(std::count(frame.begin(), frame.end(), 0xFF000000u), std::ptrdiff_t(frame.size()));
  image.reset();
  Stop();
}

TEST(RenderClip, PolygonEdgeBounds) {
  auto vx = [](float x) { return TLVertex{x, 0, 0, 1, 0xFFFFFFFFu, 0, x / 10, 0, 0, 0}; };
  struct Case {
    Pax::ClipSide side;
    float a, b;
    std::vector<float> out;
  } cases[] = {
      {Pax::kKeepAtLeast, 5, 5, {5}},      // on the lower bound: kept
      {Pax::kKeepBelow, 5, 5, {}},         // on the upper bound: dropped
      {Pax::kKeepAtLeast, 2, 8, {5, 8}},   // entering: crossing, then b
      {Pax::kKeepAtLeast, 8, 2, {5}},      // leaving: crossing only
      {Pax::kKeepBelow, 2, 4, {4}},
      {Pax::kKeepBelow, 7, 9, {}},
  };
  for (const Case& c : cases) {
    std::vector<TLVertex> out;
    Pax::ClipPolygonEdge(0, c.side, 5.0f, vx(c.a), vx(c.b), out);
    ASSERT_EQ(out.size(), c.out.size()) << c.a << "->" << c.b;
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_FLOAT_EQ(out[i].x, c.out[i]);
      EXPECT_FLOAT_EQ(out[i].u1, c.out[i] / 10);  // every field follows the crossing
    }
  }
}

// A triangle over U1 0.5 to 1.5 on a two-column image becomes one polygon per
// piece; the second is moved back by one piece.
TEST_F(Render, TriangleSplitAtPieceBorder) {
  Start();
  auto image = MakeImage(host, 128, 64, [](int x, int) { return 0xFF000000u | uint32_t(x); });
  image->mDeviceFlags = 2;  // pieces of 64: two columns
  Pax::Graphics g(iface->GetScreenImage());
  const Pax::TriVertex tri[3] = {{10, 10, 0, 1, 0.25f, 0.1f, 0, 0, 0},
                                 {60, 10, 0, 1, 0.75f, 0.1f, 0, 0, 0},
                                 {10, 40, 0, 1, 0.25f, 0.5f, 0, 0, 0}};
  g.DrawTrianglesTex(image.get(), tri, 1);
  ASSERT_EQ(sd::draw_log().size(), 2u);
  for (int piece = 0; piece < 2; ++piece) {
    const auto& r = sd::draw_log()[size_t(piece)];
    EXPECT_EQ(r.texture0, image->mTextureData->mPieces[size_t(piece)].mTexture);
    for (const TLVertex& v : Vertices(r)) {
      EXPECT_GE(v.u1, piece == 0 ? 0.5f : 0.0f);
      EXPECT_LE(v.u1, piece == 0 ? 1.0f : 0.5f);
      // The screen position follows the texture coordinate on the crossing.
      EXPECT_NEAR(v.x, 10 + (v.u1 + piece - 0.5f) * 50, 1e-3);
    }
  }
  g.EndDraw();
  image.reset();
  Stop();
}

// A triangle list longer than one batch is drawn in several batches, none lost.
TEST_F(Render, LongListsDrawInSeveralBatches) {
  Start();
  PowerOfTwoLimits();
  auto image = MakeImage(host, 300, 64, [](int, int) { return 0xFF808080u; });
  const int count = 25000;  // 75000 vertices in the first piece's list
  std::vector<Pax::TriVertex> tris(size_t(count) * 3);
  for (int i = 0; i < count; ++i) {
    tris[size_t(i) * 3] = {0, 0, 0, 1, 0.1f, 0.1f, 0, 0, 0};
    tris[size_t(i) * 3 + 1] = {1, 0, 0, 1, 0.2f, 0.1f, 0, 0, 0};
    tris[size_t(i) * 3 + 2] = {0, 1, 0, 1, 0.1f, 0.2f, 0, 0, 0};
  }
  Pax::Graphics g(iface->GetScreenImage());
  g.DrawTrianglesTex(image.get(), tris.data(), count);
  size_t vertices = 0;
  for (const auto& r : sd::draw_log()) {
    EXPECT_EQ(r.type, 4u);
    EXPECT_LE(r.vertices.size() / sizeof(TLVertex), 60000u);
    vertices += r.vertices.size() / sizeof(TLVertex);
  }
  EXPECT_GE(sd::draw_log().size(), 2u);
  EXPECT_EQ(vertices, size_t(count) * 3);
  g.EndDraw();
  image.reset();
  Stop();
}

// A premultiplied image drawn opaque white blends with source factor one and
// the factor is given back afterwards.
TEST_F(Render, PremultipliedWhiteUsesSourceOne) {
  Start();
  auto image = MakeImage(host, 16, 16, [](int, int) { return 0x80404040u; });
  image->mPremultipliedAlpha = 1;
  Pax::Graphics g(iface->GetScreenImage());
  struct Case {
    Pax::Color colour;
    uint32_t during;
  } cases[] = {{Pax::Color(255, 255, 255, 255), 2}, {Pax::Color(255, 255, 255, 128), 5}};
  for (const Case& c : cases) {
    sd::draw_log().clear();
    g.SetTintImages(true);
    g.SetColor(c.colour);
    g.DrawImage(image.get(), 5, 5);
    ASSERT_EQ(sd::draw_log().size(), 1u);
    EXPECT_EQ(sd::draw_log()[0].src_blend, c.during);
    EXPECT_EQ(Dev()->render_states[19], 5u);
  }
  g.EndDraw();
  image.reset();
  Stop();
}

// The cached state: a second identical draw sends no state call; fog bits;
// the frame's first draw tests alpha GREATER 0.
TEST_F(Render, StateFromTheContext) {
  Start();
  Pax::Graphics g(iface->GetScreenImage());
  g.SetColor(Pax::Color(1, 2, 3, 255));
  g.FillRect(0, 0, 4, 4);
  // The first draw of a frame: alpha test on, reference 0, greater.
  EXPECT_EQ(Dev()->render_states[15], 1u);
  EXPECT_EQ(Dev()->render_states[24], 0u);
  EXPECT_EQ(Dev()->render_states[25], 5u);
  g.FillRect(0, 0, 4, 4);
  EXPECT_EQ(Dev()->render_states[15], 0u);  // the context's setting from the second draw on
  const sd::Counters before = sd::counters();
  g.FillRect(8, 8, 4, 4);
  const sd::Counters after = sd::counters();
  EXPECT_EQ(after.set_render_state, before.set_render_state);
  EXPECT_EQ(after.set_texture_stage_state, before.set_texture_stage_state);
  EXPECT_EQ(after.set_sampler_state, before.set_sampler_state);
  EXPECT_EQ(after.set_texture, before.set_texture);
  EXPECT_EQ(after.set_scissor_rect, before.set_scissor_rect);
  EXPECT_EQ(after.draw_primitive_up, before.draw_primitive_up + 1);
  // Fog.
  g.SetFogEnabled(true);
  g.SetFogDensity(0.02f);
  g.FillRect(0, 0, 4, 4);
  EXPECT_EQ(Dev()->render_states[28], 1u);
  EXPECT_EQ(Dev()->render_states[38], 0x3CA3D70Au);
  EXPECT_EQ(Dev()->render_states[140], 1u);
  EXPECT_EQ(Dev()->render_states[35], 1u);
  g.SetFogEnabled(false);
  const int calls = sd::counters().set_render_state;
  g.FillRect(0, 0, 4, 4);
  EXPECT_EQ(sd::counters().set_render_state, calls + 1);
  EXPECT_EQ(Dev()->render_states[28], 0u);
  EXPECT_EQ(Dev()->render_states[38], 0x3CA3D70Au);
  // Draw modes: additive and multiply whatever the context's factors.
  struct Mode {
    int mode;
    uint32_t src, dest;
  } modes[] = {{0, 5, 6}, {1, 5, 2}, {2, 1, 3}};
  g.mSrcBlend = 2;
  for (const Mode& m : modes) {
    sd::draw_log().clear();
    g.SetDrawMode(m.mode);
    g.FillRect(0, 0, 4, 4);
    EXPECT_EQ(sd::draw_log()[0].src_blend, m.mode == 0 ? 2u : m.src);
    EXPECT_EQ(sd::draw_log()[0].dest_blend, m.dest);
  }
  g.EndDraw();
  Stop();
}

// An image wider than the largest texture is cut into pieces of the
// largest size and drawn without a write outside the target.
TEST_F(Render, ImagePastTheTextureMaximum) {
  Start();
  auto image = MakeImage(host, 3000, 40, [](int x, int) { return 0xFF000000u | uint32_t(x & 0xFF); });
  image->mDeviceFlags = 8;
  {
    Pax::Graphics g(iface->GetScreenImage());
    g.DrawImage(image.get(), -1500, 580);
    g.DrawImageWithRotation(image.get(), -100, 300, 1.2, 1500, 20);
  }
  ASSERT_NE(image->mTextureData, nullptr);
  EXPECT_EQ(image->mTextureData->mPieceWidth, 2048);
  EXPECT_EQ(image->mTextureData->mColumns, 2);
  iface->Flush();
  const auto& frame = iface->GetLastFrame();
  // Column 1500 of the image lands on screen column 0.
  EXPECT_EQ(frame[size_t(590) * 800], 0xFF000000u | (1500 & 0xFF));
  std::shared_ptr<corva::g::d3d::Surface> back = Dev()->render_target(0);
  EXPECT_TRUE(back->surface->guards_intact());
  image.reset();
  Stop();
}

// ---------------------------------------------------------------- images

TEST_F(Render, ScreenBltClipsToTheScreen) {
  Start();
  auto image = MakeImage(host, 100, 100, [](int x, int y) { return 0xFF000000u | uint32_t(x << 8 | y); });
  image->mDeviceFlags = 8;  // kept in 32 bits, so the frame shows the exact pixels
  Pax::Graphics g(iface->GetScreenImage());
  EXPECT_FALSE(iface->GetD3dScreenImage()->HasRenderTarget());
  iface->GetScreenImage()->Blt(image.get(), -20, 750, Pax::Rect(0, 0, 100, 100), Pax::Color::White, 0);
  EXPECT_TRUE(sd::draw_log().empty());
  iface->GetScreenImage()->Blt(image.get(), -20, 10, Pax::Rect(0, 0, 100, 100), Pax::Color::White, 0);
  ASSERT_EQ(sd::draw_log().size(), 1u);
  const auto v = Vertices(sd::draw_log()[0]);
  EXPECT_FLOAT_EQ(v[0].x, -0.5f);
  EXPECT_FLOAT_EQ(v[0].y, 9.5f);
  EXPECT_FLOAT_EQ(v[3].x, 79.5f);
  EXPECT_FLOAT_EQ(v[3].y, 109.5f);
  EXPECT_FLOAT_EQ(v[0].u1, 0.2f);  // source column 20 of a 100-wide piece
  g.EndDraw();
  iface->Flush();
  const auto& frame = iface->GetLastFrame();
  EXPECT_EQ(frame[size_t(10) * 800 + 0], 0xFF000000u | (20 << 8 | 0));
  EXPECT_EQ(frame[size_t(109) * 800 + 79], 0xFF000000u | (99 << 8 | 99));
  EXPECT_EQ(frame[size_t(10) * 800 + 80], 0xFF000000u);
  image.reset();
  Stop();
}

TEST_F(Render, RenderTargetImages) {
  Start();
  {
    Pax::RTImage rt(iface.get());
    rt.Create(5, 3);
    {
      Pax::Graphics g(&rt);
      g.SetColor(Pax::Color(200, 100, 50, 255));
      g.FillRect(1, 1, 2, 1);
    }
    // Read back row by row, no padding between rows.
    uint32_t* bits = rt.GetBits();
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x)
        EXPECT_EQ(bits[y * 5 + x], (y == 1 && (x == 1 || x == 2)) ? 0xFFC86432u : 0u) << x << "," << y;
    // A second pass starts from transparent black.
    { Pax::Graphics g(&rt); }
    bits = rt.GetBits();
    for (int i = 0; i < 15; ++i) EXPECT_EQ(bits[i], 0u) << i;
    // A lock that asks to write gets nothing; reading works.
    {
      Pax::Image::Lock write(&rt, Pax::Rect(0, 0, 5, 3), 2);
      EXPECT_EQ(write.mFirstPixel, nullptr);
    }
    {
      Pax::Image::Lock read(&rt, Pax::Rect(0, 0, 5, 3), 1);
      EXPECT_NE(read.mFirstPixel, nullptr);
    }
    // Drawn elsewhere it uses its render target as its one texture piece.
    ASSERT_TRUE(iface->PrepareImageTexture(&rt));
    EXPECT_EQ(rt.mTextureData->mPieces[0].mTexture, rt.GetRenderTargetTexture());
    iface->RemoveImageData(&rt);
  }
  Stop();
}

// A window larger than the virtual screen: a render target of the screen's
// size, stretched onto the whole back buffer; the corners meet.
TEST_F(Render, FullScreenStretchMeetsCorners) {
  Start(1024, 768);
  auto gradient = MakeImage(host, 800, 600, [](int x, int y) {
    return 0xFF000000u | uint32_t(x * 255 / 799) << 16 | uint32_t(y * 255 / 599) << 8 | 0x40;
  });
  {
    Pax::Graphics g(iface->GetScreenImage());
    EXPECT_TRUE(iface->GetD3dScreenImage()->HasRenderTarget());
    g.DrawImage(gradient.get(), 0, 0);
  }
  iface->Flush();
  const auto& frame = iface->GetLastFrame();
  ASSERT_EQ(frame.size(), size_t(1024 * 768));
  auto px = [&](int x, int y) { return frame[size_t(y) * 1024 + x]; };
  auto g565 = [](uint32_t p) {  // the gradient went through an opaque 565 texture
    return 0xFF000000u | ((p >> 16 & 0xF8) | (p >> 21 & 7)) << 16 | ((p >> 8 & 0xFC) | (p >> 14 & 3)) << 8 |
           ((p & 0xF8) | (p >> 5 & 7));
  };
  EXPECT_EQ(px(0, 0), g565(0xFF000040u));
  EXPECT_EQ(px(1023, 0), g565(0xFFFF0040u));
  EXPECT_EQ(px(0, 767), g565(0xFF00FF40u));
  EXPECT_EQ(px(1023, 767), g565(0xFFFFFF40u));
  gradient.reset();
  Stop();
}

// A point-sampled stretch gives the same bytes through the device's span
// path as through its general stages: both take each pixel's texel
// coordinates by one rule.
TEST_F(Render, PointSampledStretchesMatchOnBothDevicePaths) {
  Start();
  auto image = MakeImage(host, 37, 23, [](int x, int y) {
    return uint32_t(0x80 + (x + y) % 0x80) << 24 | uint32_t(x * 7) << 16 | uint32_t(y * 11) << 8 | uint32_t(x * y & 0xFF);
  });
  image->mDeviceFlags = 8;  // kept in 32 bits
  struct Case {
    Pax::Rect dest, src;
    bool mirror;
  } cases[] = {
      {Pax::Rect(5, 7, 74, 46), Pax::Rect(0, 0, 37, 23), false},      // twice
      {Pax::Rect(3, 2, 111, 69), Pax::Rect(0, 0, 37, 23), false},     // three times
      {Pax::Rect(10, 10, 50, 31), Pax::Rect(0, 0, 37, 23), false},    // a little larger
      {Pax::Rect(0, 0, 20, 12), Pax::Rect(0, 0, 37, 23), false},      // smaller
      {Pax::Rect(7, 9, 100, 23), Pax::Rect(0, 0, 37, 23), false},     // wider only
      {Pax::Rect(1, 1, 37, 80), Pax::Rect(0, 0, 37, 23), false},      // taller only
      {Pax::Rect(4, 4, 123, 77), Pax::Rect(3, 2, 29, 17), false},     // part of the image
      {Pax::Rect(300, 200, 333, 211), Pax::Rect(0, 0, 37, 23), false},
      {Pax::Rect(6, 3, 91, 57), Pax::Rect(0, 0, 37, 23), true},       // mirrored
      {Pax::Rect(-13, -9, 150, 100), Pax::Rect(0, 0, 37, 23), false}, // past the corner
      {Pax::Rect(20, 30, 18, 11), Pax::Rect(0, 0, 36, 22), false},     // half: centres on texel edges
      {Pax::Rect(21, 31, 9, 5), Pax::Rect(1, 3, 36, 20), false},       // a quarter
      {Pax::Rect(0, 0, 800, 600), Pax::Rect(0, 0, 37, 23), false},     // the whole screen
      {Pax::Rect(2, 5, 777, 483), Pax::Rect(0, 0, 37, 23), false},     // 21 times, long spans
      {Pax::Rect(0, 0, 740, 460), Pax::Rect(0, 0, 37, 23), true},      // 20 times, mirrored
      {Pax::Rect(33, 17, 333, 207), Pax::Rect(5, 4, 27, 13), false},
  };
  auto draw = [&](const Case& c) {
    {
      Pax::Graphics g(iface->GetScreenImage());
      g.SetFastScaling(true);
      if (c.mirror)
        g.DrawImageFlipped(image.get(), c.dest, c.src, true);
      else
        g.DrawImage(image.get(), c.dest, c.src);
      g.EndDraw();
    }
    iface->Flush();
    return iface->GetLastFrame();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dest.mX << "," << c.dest.mY << " " << c.dest.mWidth << "x" << c.dest.mHeight
                                    << (c.mirror ? " mirrored" : ""));
    sd::test_config().general_path_only = true;
    const std::vector<uint32_t> general = draw(c);
    sd::test_config().general_path_only = false;
    const std::vector<uint32_t> span = draw(c);
    ASSERT_EQ(general.size(), span.size());
    size_t differ = 0, drawn = 0;
    for (size_t i = 0; i < general.size(); ++i) {
      differ += general[i] != span[i];
      drawn += general[i] != 0xFF000000u;
    }
    EXPECT_EQ(differ, 0u);
    EXPECT_GT(drawn, 0u);
  }
  image.reset();
  Stop();
}

// After a device loss every image gets textures again at its next draw and
// the frame comes out the same.
TEST_F(Render, LossRetexturesAndRepeatsTheFrame) {
  Start();
  auto a = MakeImage(host, 64, 64, [](int x, int y) { return 0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 4); });
  auto b = MakeImage(host, 30, 20, [](int x, int) { return uint32_t(x * 8) << 24 | 0x00FF00u; });
  auto frame = [&] {
    Pax::Graphics g(iface->GetScreenImage());
    g.SetColor(Pax::Color(0, 0, 255, 255));
    g.FillRect(100, 100, 50, 50);
    g.DrawImage(a.get(), 10, 10);
    g.DrawImage(b.get(), 120, 110);
    g.EndDraw();
    iface->Flush();
    return iface->GetLastFrame();
  };
  const std::vector<uint32_t> first = frame();
  Pax::TextureData* oldA = a->mTextureData;
  ASSERT_NE(oldA, nullptr);
  sd::test_config().lose_at_present = true;
  frame();  // presented while the device is lost
  EXPECT_EQ(a->mTextureData, nullptr);
  EXPECT_EQ(b->mTextureData, nullptr);
  const int made = sd::counters().create_texture;
  const std::vector<uint32_t> after = frame();
  EXPECT_NE(a->mTextureData, nullptr);
  EXPECT_NE(b->mTextureData, nullptr);
  EXPECT_GE(sd::counters().create_texture, made + 2);
  EXPECT_TRUE(after == first);
  a.reset();
  b.reset();
  Stop();
}

}  // namespace

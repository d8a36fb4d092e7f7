// Start-up of the 3D interface over the software device: adapter choice,
// display mode, texture limits, frames, presents and failures.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "c/g/d3d/D3d.h"
#include "framework/d3d/D3DInterface.h"
#include "framework/graphics/AppHost.h"
#include "framework/graphics/CursorDrawer.h"
#include "framework/d3d/D3dImages.h"
#include "platform/softdev/SoftDevice.h"
#include "platform/window/Headless.h"

namespace sd = platform::softdev;

namespace {

// A stub host with a fixed 800x600 size and no resources. Its one piece of state is the dirty draw
// count, which the flush test sets by hand and the interface reads and resets.
class FakeHost : public Pax::AppHost {
 public:
  void AddMemoryImage(Pax::MemoryImage*) override {}
  void RemoveMemoryImage(Pax::MemoryImage*) override {}
  void FreeImageDeviceData(Pax::MemoryImage*) override {}
  int GetUpdateDelta() const override { return 10; }
  int GetDirtyDrawCount() const override { return dirty; }
  void ResetDirtyDrawCount() override { dirty = 0; }
  bool GetPurgeImageBits() const override { return false; }
  const uint8_t* GetSaturationTable() const override { return nullptr; }
  corva::resources::ResourceManager* GetTypedResourceManager() override { return nullptr; }
  Pax::DSoundManager* GetSoundManager() override { return nullptr; }
  int GetWidth() const override { return 800; }
  int GetHeight() const override { return 600; }
  std::shared_ptr<Pax::MemoryImage> GetImage(const std::string&, bool) override { return nullptr; }
  void ShowErrorPopup(const std::string&) override {}
  int dirty = 0;
};

class RenderInterface : public ::testing::Test {
 protected:
  // The device configuration and counters are shared by the whole process, so settings left by an
  // earlier test would otherwise reach this one.
  void SetUp() override {
    sd::reset_test_config();
    sd::reset_counters();
  }
  // Runs after the test body, where each test has already dropped its interface and then called
  // corva::g::d3d::exit(). Whatever is still counted here was leaked.
  void TearDown() override {
    sd::reset_test_config();
    EXPECT_EQ(sd::live_objects(), 0) << "device objects left alive";
  }
  // An interface over the given host, sized like an 800x600 window.
  std::unique_ptr<Pax::D3DInterface> Make(FakeHost* host = nullptr) {
    // Init is left to the caller, so a test can still change the configuration or expect the start
    // to fail. The sizes are filled in by hand because plain Init is given no window.
    std::unique_ptr<Pax::D3DInterface> d(new Pax::D3DInterface(host));
    d->mScreenWidth = 800;
    d->mScreenHeight = 600;
    d->mWindowWidth = 800;
    d->mWindowHeight = 600;
    return d;
  }
};

// Differs from the default adapter only in description and refresh rate, so the rate read back
// later tells which adapter was used.
sd::AdapterConfig Named(const char* description, uint32_t refresh) {
  sd::AdapterConfig a = sd::default_adapter();
  a.identifier.description = description;
  a.display.refresh_rate = refresh;
  return a;
}

TEST_F(RenderInterface, AdapterChoiceAndItsDisplayMode) {
  // Only the third adapter's description changes between the cases. The PerfHUD name moves the
  // choice to index 2, the reference kind and 85 Hz; with a plain name the choice stays at index 0
  // and 60 Hz.
  struct Case {
    const char* third;
    int adapter;
    int32_t kind;
    int refresh;
  } cases[] = {
      {"NVIDIA PerfHUD", 2, corva::g::d3d::kind_ref, 85},
      {"Plain", 0, corva::g::d3d::kind_hal_software_vp, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.third);
    // SetUp runs once per test, not once per case, so the loop has to restore the defaults itself.
    sd::reset_test_config();
    auto& config = sd::test_config();
    config.adapters = {Named("First", 60), Named("Second", 70), Named(c.third, 85)};
    auto d = Make();
    ASSERT_TRUE(d->Init());
    EXPECT_EQ(d->mAdapter, c.adapter);
    EXPECT_EQ(d->GetDevice()->kind, c.kind);
    // The refresh rate is the display mode of the adapter in use, not adapter 0's.
    EXPECT_EQ(d->mRefreshRate, c.refresh);
    d.reset();
    corva::g::d3d::exit();
  }
}

TEST_F(RenderInterface, MissingRecordsFailInit) {
  struct Case {
    const char* what;
    void (*setup)();
  } cases[] = {
      {"no factory", [] { sd::test_config().fail_create_factory = true; }},
      {"device not made", [] { sd::test_config().fail_create_device = 10; }},
      {"no display format", [] { sd::test_config().adapters[0].display.format = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sd::reset_test_config();
    // Must follow the reset, which would wipe out the failure being set up.
    c.setup();
    auto d = Make();
    EXPECT_FALSE(d->Init());
    // A failed Init has to clean up as well: objects left by any of these cases show up in the
    // TearDown count.
    d.reset();
    corva::g::d3d::exit();
  }
}

TEST(RenderTextureLimits, FromCaps) {
  // With no caps at all the limits fall back to 64x64 and aspect 1. A maximum of 4096 is cut to
  // 2048, while 1024x512 passes through. An aspect of 0 becomes 65536, and either 0x2 or 0x100 in
  // the caps makes powers of two required.
  struct Case {
    uint32_t texture_caps, max_w, max_h, aspect;
    bool pow2;
    int min_w, max_w_out, max_h_out, aspect_out;
  } cases[] = {
      {0, 0, 0, 0, false, 64, 64, 64, 1},
      {0, 4096, 4096, 0, false, 2, 2048, 2048, 65536},
      {0x2, 1024, 512, 8, true, 2, 1024, 512, 8},
      {0x100, 2048, 2048, 0, true, 2, 2048, 2048, 65536},
  };
  for (const Case& c : cases) {
    sd::Caps caps{};
    caps.texture_caps = c.texture_caps;
    caps.max_texture_width = c.max_w;
    caps.max_texture_height = c.max_h;
    caps.max_texture_aspect_ratio = c.aspect;
    // Writes the shared limits that TextureLimits() returns, so no device is needed here, and the
    // values outlast the test.
    Pax::SetTextureLimitsFromCaps(caps);
    const Pax::D3DTextureLimits& t = Pax::TextureLimits();
    SCOPED_TRACE(c.max_w);
    EXPECT_EQ(t.mPow2Required, c.pow2);
    EXPECT_EQ(t.mMinWidth, c.min_w);
    EXPECT_EQ(t.mMinHeight, c.min_w);
    EXPECT_EQ(t.mMaxWidth, c.max_w_out);
    EXPECT_EQ(t.mMaxHeight, c.max_h_out);
    EXPECT_EQ(t.mMaxAspectRatio, c.aspect_out);
    EXPECT_EQ(t.mFormats, 7);
    EXPECT_FALSE(t.mLinearFilter);
  }
}

TEST_F(RenderInterface, InitReadsDeviceCaps) {
  // The caps must be in place before Init, which reads them. 4096 and aspect 0 must come out as
  // 2048 and 65536, as in the table of the previous test.
  sd::test_config().adapters[0].hal.caps.max_texture_width = 4096;
  sd::test_config().adapters[0].hal.caps.max_texture_height = 4096;
  sd::test_config().adapters[0].hal.caps.max_texture_aspect_ratio = 0;
  auto d = Make();
  ASSERT_TRUE(d->Init());
  EXPECT_EQ(Pax::TextureLimits().mMaxWidth, 2048);
  EXPECT_EQ(Pax::TextureLimits().mMaxAspectRatio, 65536);
  EXPECT_EQ(d->mViewport.width, 800u);
  EXPECT_EQ(d->mViewport.height, 600u);
  d.reset();
  corva::g::d3d::exit();
}

TEST_F(RenderInterface, FramesOpenAndCloseTheScene) {
  auto d = Make();
  ASSERT_TRUE(d->Init());
  d->BeginFrame();
  d->BeginFrame();
  // Frames nest: the second BeginFrame only raises the depth to 2, and the device sees a single
  // scene.
  EXPECT_EQ(sd::counters().begin_scene, 1);
  // Releasing with two open levels closes one and does not end the scene, but frees the device.
  d->ReleaseDevice();
  EXPECT_EQ(d->mFrameDepth, 1);
  EXPECT_EQ(sd::counters().end_scene, 0);
  // The wrapper from GetDevice() outlives the release; only the device inside it becomes null.
  EXPECT_EQ(d->GetDevice()->d3d_device(), nullptr);
  d.reset();
  corva::g::d3d::exit();
}

TEST_F(RenderInterface, EndFrameAtLastLevelEndsScene) {
  auto d = Make();
  ASSERT_TRUE(d->Init());
  d->BeginFrame();
  d->BeginFrame();
  // Depth goes from 2 to 1, so the scene stays open until the next call brings it to 0.
  d->EndFrame();
  EXPECT_EQ(sd::counters().end_scene, 0);
  d->EndFrame();
  EXPECT_EQ(sd::counters().end_scene, 1);
  d->EndFrame();  // nothing open: no change
  EXPECT_EQ(d->mFrameDepth, 0);
  EXPECT_EQ(sd::counters().end_scene, 1);
  d.reset();
  corva::g::d3d::exit();
}

TEST_F(RenderInterface, FlushWithoutDrawingStillPresentsAndClears) {
  FakeHost host;
  auto d = Make(&host);
  ASSERT_TRUE(d->Init());
  // Drops whatever start-up counted, so the figures below belong to Flush alone.
  sd::reset_counters();
  EXPECT_TRUE(d->Flush());
  EXPECT_EQ(d->mFlushWithoutDrawing, 1);
  EXPECT_EQ(sd::counters().present, 1);
  EXPECT_EQ(sd::counters().clear, 1);
  host.dirty = 3;
  EXPECT_TRUE(d->Flush());
  // Still 1: a flush with a nonzero dirty count does not add to it, and resets the host's count
  // afterwards.
  EXPECT_EQ(d->mFlushWithoutDrawing, 1);
  EXPECT_EQ(host.dirty, 0);
  EXPECT_EQ(sd::counters().present, 2);
  d.reset();
  corva::g::d3d::exit();
}

// Flush shows the back buffer as presented, opaque, to the window, which
// keeps that frame while later frames are drawn and shown elsewhere; the
// back buffer is then cleared outside the presentation rectangle, or all
// of it when the rectangle covers the window.
TEST_F(RenderInterface, FlushShowsThePresentedFrameOpaque) {
  struct Case {
    const char* name;
    int x, width;  // the presentation rectangle across the window, full height
  };
  // The second case keeps columns 100 to 699 and leaves bands at 0 to 99 and 700 to 799.
  const Case cases[] = {{"covering the window", 0, 800}, {"with bands at the sides", 100, 600}};
  constexpr uint32_t W = 800, H = 600;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::HeadlessWindowSystem windows;
    platform::set_window_system(&windows);
    platform::WindowDesc desc;
    desc.width = int(W);
    desc.height = int(H);
    const platform::WindowId window = windows.create_window(desc);
    FakeHost host;
    host.dirty = 1;
    auto d = Make(&host);
    ASSERT_TRUE(d->InitFromWindow(window, true));
    d->mPresentX = c.x;
    d->mPresentWidth = c.width;
    sd::Device* dev = d->GetDevice()->d3d_device();
    sd::Surface* back = nullptr;
    // Hands out a reference that this test must give back; the matching release comes before the
    // interface is dropped.
    ASSERT_EQ(dev->get_render_target(0, &back), sd::ok);
    // Pixels whose unused top byte varies, 0 included, written straight
    // into the back buffer, past the device (which therefore must not keep
    // a frame's beginning to give back); and the same pixels opaque.
    sd::test_config().no_layer_memo = true;
    auto draw = [&](uint32_t seed, std::vector<uint32_t>& raw, std::vector<uint32_t>& opaque) {
      raw.resize(size_t(W) * H);
      opaque.resize(raw.size());
      for (size_t i = 0; i < raw.size(); ++i) {
        // Multiplying by an odd constant modulo 2^32 gives each pixel of a frame its own value, so
        // a shifted row or column cannot match by chance. The seed sets frames apart: pixel 0 of
        // frame 1 is 0x00000001 raw and 0xFF000001 opaque.
        raw[i] = uint32_t(i) * 2654435761u + seed;
        opaque[i] = raw[i] | 0xFF000000u;
      }
      // Copied row by row, because the surface's pitch may be larger than the row's W * 4 bytes.
      for (uint32_t y = 0; y < H; ++y) std::memcpy(back->bits() + size_t(y) * back->pitch(), &raw[size_t(y) * W], W * 4);
    };
    std::vector<uint32_t> raw, opaque;
    for (uint32_t frame = 1; frame <= 2; ++frame) {  // the second finds a frame of its size
      draw(frame, raw, opaque);
      EXPECT_TRUE(d->Flush());
    }
    // The device's own presented frame keeps the varying top byte, so it is compared with raw; the
    // copies given to the interface and the window are compared with opaque.
    const sd::PresentedFrame shown = dev->presented();
    ASSERT_NE(shown.bits, nullptr);
    ASSERT_EQ(shown.width, W);
    ASSERT_EQ(shown.height, H);
    for (uint32_t y = 0; y < H; ++y)
      ASSERT_EQ(std::memcmp(shown.bits + size_t(y) * shown.pitch, &raw[size_t(y) * W], W * 4), 0) << "row " << y;
    EXPECT_TRUE(d->GetLastFrame() == opaque);
    EXPECT_EQ(d->GetLastFrameWidth(), int(W));
    EXPECT_TRUE(windows.last_frame().pixels == opaque);
    size_t wrong = 0;
    for (uint32_t y = 0; y < H; ++y)
      for (uint32_t x = 0; x < W; ++x) {
        uint32_t p;
        std::memcpy(&p, back->bits() + size_t(y) * back->pitch() + size_t(x) * 4, 4);
        // False everywhere when the rectangle is as wide as the window, so the whole buffer must
        // then be cleared. In the banded case column 100 is inside, while 99 and 700 are not.
        const bool inside = c.width < int(W) && int(x) >= c.x && int(x) < c.x + c.width;
        // Kept pixels must match in all 32 bits; cleared ones only need black colour bits,
        // whatever their top byte.
        wrong += inside ? p != raw[size_t(y) * W + x] : (p & 0xFFFFFFu) != 0;
      }
    EXPECT_EQ(wrong, 0u) << "the bands are cleared, the rest kept";
    EXPECT_TRUE(back->guards_intact());

    // The window keeps the frame it was given while the next ones are drawn
    // and flushed without reaching it.
    const std::vector<uint32_t> kept = opaque;
    // With the sink gone Flush still succeeds and updates the interface's last frame, now frame 5,
    // while the window stays at frame 2.
    windows.destroy_frame_sink(window);
    for (uint32_t frame = 3; frame <= 5; ++frame) {
      draw(frame, raw, opaque);
      EXPECT_TRUE(d->Flush());
    }
    EXPECT_TRUE(d->GetLastFrame() == opaque);
    EXPECT_TRUE(windows.last_frame().pixels == kept);
    back->release();
    d.reset();
    corva::g::d3d::exit();
    // The window system is local to this loop pass, so it is unset before it goes out of scope,
    // and after the interface that used it.
    platform::set_window_system(nullptr);
  }
}

TEST_F(RenderInterface, SameCursorDrawerIsRefused) {
  auto d = Make();
  auto drawer = std::make_shared<Pax::CursorImageDrawer>(nullptr);
  EXPECT_TRUE(d->SetCursorDrawer(drawer));
  EXPECT_FALSE(d->SetCursorDrawer(drawer));
  EXPECT_EQ(d->GetCursorDrawer(), drawer);
  // A null image is accepted and still replaces the current drawer with something else.
  EXPECT_TRUE(d->SetCursorImage(nullptr));
  EXPECT_NE(d->GetCursorDrawer(), drawer);
  d.reset();
  corva::g::d3d::exit();
}

TEST(RenderCheckDXError, SuccessAndFailure) {
  // True means failure here, so both 0 and the nonzero success code 1 must give false.
  EXPECT_FALSE(Pax::CheckDXError(0, "ctx"));
  EXPECT_FALSE(Pax::CheckDXError(1, "ctx"));
  EXPECT_TRUE(Pax::CheckDXError(sd::invalid_call, "ctx"));
}

// Texels of a 16-bit upload: the vector loop writes what the plain loop
// writes, and both keep the top bits of each channel, on random pixels,
// rows of every length up to 40 and every misalignment of source and target.
TEST(RenderUpload, NarrowTexelsVectorMatchesPlainLoop) {
  uint32_t seed = 77;
  // Large enough for the worst case: shift 3 plus 40 pixels reads 43 entries, and the target row
  // ends at byte 1 + 3 + 80 = 84 of 100.
  std::vector<uint32_t> pixels(48);
  std::vector<uint8_t> plain(100), vector(100);
  for (int kind : {4, 2}) {
    for (int n = 0; n <= 40; ++n) {
      for (int shift = 0; shift < 4; ++shift) {
        for (uint32_t& p : pixels) p = (seed = seed * 1664525u + 1013904223u);
        // Both buffers start from the same filler, so comparing them whole also catches a stray
        // write by just one of the loops, before or after the row.
        std::fill(plain.begin(), plain.end(), uint8_t(0xEE));
        std::fill(vector.begin(), vector.end(), uint8_t(0xEE));
        Pax::NarrowTexels(pixels.data() + shift, plain.data() + 1 + shift, n, kind, false);
        Pax::NarrowTexels(pixels.data() + shift, vector.data() + 1 + shift, n, kind, true);
        ASSERT_EQ(vector, plain) << "kind " << kind << " n " << n;
        for (int i = 0; i < n; ++i) {
          const uint32_t c = pixels[size_t(shift + i)];
          const uint32_t a = c >> 24, r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
          // Low bits are cut off, not rounded. For 0xFF0A141E, kind 4 gives 1, 5 and 3 in 5-6-5
          // bits, which is 0x08A3; kind 2 gives four bits per channel, 0xF011.
          const uint16_t want = kind == 4 ? uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3)
                                          : uint16_t((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4);
          uint16_t got;
          // Copied as bytes because the target offset may be odd, where a direct 16-bit read would
          // be misaligned.
          std::memcpy(&got, plain.data() + 1 + shift + 2 * i, 2);
          ASSERT_EQ(got, want) << "kind " << kind << " n " << n << " at " << i;
        }
        // The byte just past the row must keep its filler. The buffers were found equal above, so
        // this holds for the vector loop too.
        EXPECT_EQ(plain[size_t(1 + shift + 2 * n)], 0xEE);
      }
    }
  }
}

}  // namespace

// The fade effect's off-screen layer: a render target of the device when the
// widgets draw to the device's screen, a memory image of the application's
// size otherwise.

#include "AppTestSupport.h"
#include "framework/d3d/D3DInterface.h"
#include "framework/d3d/D3dImages.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/WidgetsFaderEffect.h"

using namespace apptest;

using FaderLayer = AppFixture;

namespace {

struct Fill : Pax::Widget {
  explicit Fill(Pax::Color c) : mFill(c) {}
  void Draw(Pax::Graphics* g) override {
    g->SetColor(mFill);
    g->FillRect(0, 0, mWidth, mHeight);
  }
  Pax::Color mFill;
};

// Notes what kind of layer the widgets below the fader went into.
struct WatchedFader : Pax::BlackWidgetsFaderEffect {
  void DrawLayer(Pax::Graphics* g) override {
    on_device = dynamic_cast<Pax::RTImage*>(mLayer.get()) != nullptr;
    if (mLayer) {
      layer_width = mLayer->mWidth;
      layer_height = mLayer->mHeight;
    }
    Pax::BlackWidgetsFaderEffect::DrawLayer(g);
  }
  bool on_device = false;
  int layer_width = 0, layer_height = 0;
};

// Over rule of black with alpha 128 on an opaque colour, per channel.
uint32_t Veiled(uint32_t dst) {
  auto mix = [](int d) { return (d * (255 - 128)) / 255; };
  return 0xFF000000u | (mix((dst >> 16) & 0xFF) << 16) | (mix((dst >> 8) & 0xFF) << 8) | mix(dst & 0xFF);
}

void ExpectNear(uint32_t got, uint32_t want, const char* where) {
  for (int shift : {0, 8, 16})
    EXPECT_NEAR(int((got >> shift) & 0xFF), int((want >> shift) & 0xFF), 1) << where << " shift " << shift;
}

}  // namespace

TEST_F(FaderLayer, ScreenDrawingCollectsIntoADeviceTargetMemoryDrawingIntoAMemoryImage) {
  TestApp app;
  app.Init();
  ASSERT_TRUE(app.mInitialized);
  Pax::WidgetManager* wm = app.mWidgetManager;
  Fill below(Pax::Color(200, 100, 50)), top(Pax::Color(0, 255, 0));
  below.Resize(0, 0, app.mWidth, app.mHeight);
  top.Resize(100, 100, 50, 50);
  wm->AddWidget(&below);
  wm->AddWidget(&top);
  auto fader = std::make_shared<WatchedFader>();
  wm->SetFaderEffect(&top, fader);

  // A frame of the application: the widgets draw to the device's screen,
  // which is presented to the headless window system.
  Pax::Image* screen = app.mD3DInterface->GetScreenImage();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(screen->IsD3dScreenImage());
  ASSERT_TRUE(app.PaxAppBase::DrawDirtyStuff());
  EXPECT_TRUE(fader->on_device);
  EXPECT_EQ(fader->layer_width, app.mWidth);
  EXPECT_EQ(fader->layer_height, app.mHeight);
  const auto frame = ws.last_frame();
  ASSERT_EQ(frame.width, app.mWidth);
  ASSERT_EQ(frame.height, app.mHeight);
  ExpectNear(frame.pixels[5 * frame.width + 5], Veiled(0xFFC86432u), "veiled on the device");
  ExpectNear(frame.pixels[120 * frame.width + 120], 0xFF00FF00u, "fader widget on the device");

  Pax::MemoryImage memory;
  memory.Create(app.mWidth, app.mHeight);
  {
    Pax::Graphics g(&memory);
    wm->DrawWidgetsTo(&g);
  }
  EXPECT_FALSE(fader->on_device);
  EXPECT_EQ(fader->layer_width, app.mWidth);
  EXPECT_EQ(fader->layer_height, app.mHeight);
  ExpectNear(memory.GetBits()[5 * app.mWidth + 5], Veiled(0xFFC86432u), "veiled in memory");

  wm->RemoveWidget(&top);
  wm->RemoveWidget(&below);
}

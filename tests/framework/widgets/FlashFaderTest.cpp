// The Flash widget's stand-in and the black fade effect over memory images.

#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/FlashWidget.h"

namespace flash_fader_test_cases {

using namespace widget_test;

namespace {

// Collects what the widget reports. The Flash test expects this list to stay empty, as no movie
// runs.
struct FlashLog : Pax::FlashEventListener {
  void MovieEnded(int id) override { log.push_back("ended " + std::to_string(id)); }
  void CommandReceived(int, const std::string& c, const std::string&) override { log.push_back(c); }
  std::vector<std::string> log;
};

// Over rule of a colour with alpha a on an opaque destination, per channel.
uint32_t Over(uint32_t dst, int r, int g, int b, int a) {
  // The integer division rounds down: 200 under black with alpha 128 gives 200 * 127 / 255 = 99.
  auto mix = [&](int s, int d) { return (s * a + d * (255 - a)) / 255; };
  const int dr = (dst >> 16) & 0xFF, dg = (dst >> 8) & 0xFF, db = dst & 0xFF;
  return 0xFF000000u | (mix(r, dr) << 16) | (mix(g, dg) << 8) | mix(b, db);
}

// Compares one channel at a time and allows a difference of 1, so another way of rounding the
// blend still passes.
void ExpectNear(uint32_t got, uint32_t want, const char* where) {
  for (int shift : {0, 8, 16, 24})
    EXPECT_NEAR(int((got >> shift) & 0xFF), int((want >> shift) & 0xFF), 1) << where << " shift " << shift;
}

}  // namespace

TEST(Flash, PlayMovieFailsQuietlyAndPausesCount) {
  ManagerFixture f;
  FlashLog listener;
  Pax::FlashWidget flash(6, &listener);
  flash.Resize(10, 10, 100, 100);
  f.wm.AddWidget(&flash);
  // The call reports failure and leaves the widget idle, and nothing that follows may change that
  // state.
  EXPECT_FALSE(flash.PlayMovie(L"logo.swf"));
  EXPECT_EQ(flash.mState, Pax::FlashWidget::STATE_IDLE);
  for (int i = 0; i < 3; ++i) f.wm.UpdateFrame();
  flash.PauseMovie();
  // Pauses are counted, so two of them need two resumes.
  flash.PauseMovie();
  flash.ResumeMovie();
  EXPECT_EQ(flash.mPauseCount, 1);
  flash.ResumeMovie();
  EXPECT_EQ(flash.mPauseCount, 0);
  f.wm.HandleMouseMove(20, 20);
  f.wm.HandleMouseDown(20, 20, -1);
  f.wm.HandleMouseUp(20, 20, -1);
  f.wm.HandleMouseExit();
  EXPECT_EQ(f.host.cursor_kinds.back(), 0);
  EXPECT_EQ(f.host.foreign_cleared, 1);
  for (int i = 0; i < 3; ++i) f.wm.UpdateFrame();
  EXPECT_EQ(flash.mState, Pax::FlashWidget::STATE_IDLE);
  EXPECT_TRUE(listener.log.empty());
  f.wm.RemoveWidget(&flash);
}

TEST(Flash, InactivityHoldsOnePause) {
  ManagerFixture f;
  Pax::FlashWidget flash(1, nullptr);
  f.wm.AddWidget(&flash);
  f.host.active = false;
  // The second inactive update must not add another pause, because the single resume on activation
  // would then leave the count at 1.
  f.wm.UpdateFrame();
  f.wm.UpdateFrame();
  EXPECT_EQ(flash.mPauseCount, 1);
  EXPECT_TRUE(flash.mAutoPaused);
  // mAutoPaused remembers that the pause came from inactivity, and the first active update takes
  // it back.
  f.host.active = true;
  f.wm.UpdateFrame();
  EXPECT_EQ(flash.mPauseCount, 0);
  EXPECT_FALSE(flash.mAutoPaused);
  f.wm.RemoveWidget(&flash);
}

TEST(Flash, InvalidRectangleGrowsToTheUnionAndBackgroundDraws) {
  Pax::FlashWidget flash(1, nullptr);
  flash.Resize(10, 20, 100, 50);
  // Resizing marks the whole widget, at its place in the parent.
  EXPECT_EQ(flash.mDirtyRect, Pax::Rect(10, 20, 100, 50));
  // With the flag cleared, the next call starts a new area instead of adding to the old one.
  flash.mFlashDirty = false;
  const Pax::Rect a(0, 0, 10, 10), b(30, 5, 10, 20);
  flash.InvalidateRect(&a);
  EXPECT_EQ(flash.mDirtyRect, a);
  // The union reaches from 0 to 40 across and from 0 to 25 down, as b ends at 30 + 10 and 5 + 20.
  flash.InvalidateRect(&b);
  EXPECT_EQ(flash.mDirtyRect, Pax::Rect(0, 0, 40, 25));
  EXPECT_TRUE(flash.mFlashDirty);
  // Null stands for the whole widget and replaces the collected area; a union would have been 0,
  // 0, 110, 70.
  flash.InvalidateRect(nullptr);
  EXPECT_EQ(flash.mDirtyRect, Pax::Rect(10, 20, 100, 50));

  Pax::MemoryImage dest;
  dest.Create(100, 50);
  flash.mBkgColor = Pax::Color(0, 0, 255, 255);
  {
    Pax::Graphics g(&dest);
    // The background starts at the corner of the destination, although the widget itself is at 10,
    // 20.
    flash.DrawFlashBackground(&g);
  }
  EXPECT_EQ(dest.GetBits()[0], 0xFF0000FFu);
}

TEST(Fader, LayerGoesUnderTheVeilAndTheFaderWidgetDrawsOnTop) {
  ManagerFixture f;
  // The host's size is set to that of the screen image drawn to below.
  f.host.width = 40;
  f.host.height = 30;
  LogWidget below("below"), fader_widget("fader"), clipped("clipped");
  below.Resize(0, 0, 40, 30);
  below.mFill = Pax::Color(200, 100, 50);
  fader_widget.Resize(10, 10, 10, 10);
  fader_widget.mFill = Pax::Color(0, 255, 0);
  f.wm.AddWidget(&below);
  f.wm.AddWidget(&fader_widget);
  auto effect = std::make_shared<Pax::BlackWidgetsFaderEffect>();
  // Ties the effect to this widget: what was added before it goes under the veil, and the widget
  // itself is drawn over it.
  f.wm.SetFaderEffect(&fader_widget, effect);
  Pax::MemoryImage screen;
  screen.Create(40, 30);
  uint32_t* bits = screen.GetBits();
  for (int i = 0; i < 40 * 30; ++i) bits[i] = 0xFF102030;
  screen.OnBitsChanged();
  {
    Pax::Graphics g(&screen);
    f.wm.DrawWidgetsTo(&g);
  }
  EXPECT_FALSE(effect->IsActive());
  EXPECT_EQ(effect->mLayer, nullptr);  // dropped at the end of the draw
  // The colour 200, 100, 50 under black with alpha 128 becomes 99, 49, 24.
  ExpectNear(screen.GetBits()[0], Over(0xFFC86432, 0, 0, 0, 128), "under the veil");
  // Pixel 15, 15 is inside the fader widget, which covers 10 to 19, and keeps its full green.
  ExpectNear(screen.GetBits()[15 * 40 + 15], 0xFF00FF00u, "fader widget");
  // Removing the fader widget stops the veil.
  f.wm.RemoveWidget(&fader_widget);
  {
    Pax::Graphics g(&screen);
    f.wm.DrawWidgetsTo(&g);
  }
  ExpectNear(screen.GetBits()[0], 0xFFC86432u, "no veil");
  f.wm.RemoveWidget(&below);
}

TEST(Fader, FaderFirstOnlyVeilsWhatWasThere) {
  ManagerFixture f;
  f.host.width = 20;
  f.host.height = 20;
  // There is no widget below this one, so the veil has to fall on the pixels already on the
  // screen.
  LogWidget fader_widget("fader");
  fader_widget.Resize(0, 0, 5, 5);
  f.wm.AddWidget(&fader_widget);
  f.wm.SetFaderEffect(&fader_widget, std::make_shared<Pax::BlackWidgetsFaderEffect>());
  Pax::MemoryImage screen;
  screen.Create(20, 20);
  uint32_t* bits = screen.GetBits();
  for (int i = 0; i < 400; ++i) bits[i] = 0xFFFFFFFF;
  screen.OnBitsChanged();
  {
    Pax::Graphics g(&screen);
    f.wm.DrawWidgetsTo(&g);
  }
  // The last pixel is outside the 5 by 5 widget, so white must come out at about 127 per channel.
  ExpectNear(screen.GetBits()[19 * 20 + 19], Over(0xFFFFFFFF, 0, 0, 0, 128), "veiled");
  f.wm.RemoveWidget(&fader_widget);
}

}  // namespace flash_fader_test_cases

// The sample screen drawn into a memory image with the dialog's fade on:
// the picture against the checked-in one, and every pixel outside the dialog
// against black at alpha 128 laid over the same screen drawn without the fade.

#include <gtest/gtest.h>

#include <cstdlib>

#include "../fonts/FontsTestSupport.h"
#include "WidgetScreen.h"
#include "WidgetTestSupport.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"

namespace golden_test_cases {

namespace {

// Source-over of (0,0,0,a) on an opaque pixel, per channel, in exact terms.
uint32_t VeilOver(uint32_t dst, int a) {
  auto mix = [&](int d) { return (d * (255 - a) + 127) / 255; };
  return 0xFF000000u | (mix((dst >> 16) & 0xFF) << 16) | (mix((dst >> 8) & 0xFF) << 8) | mix(dst & 0xFF);
}

bool Near(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16, 24})
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 1) return false;
  return true;
}

void DrawScreen(Pax::WidgetManager* wm, Pax::MemoryImage* image) {
  image->Create(widget_screen::kWidth, widget_screen::kHeight);
  Pax::Graphics g(image);
  wm->DrawWidgetsTo(&g);
}

}  // namespace

TEST(Golden, FadedScreenMatchesThePictureAndVeilsWhatLayBelow) {
  fontstest::TestHost app_host;
  widget_test::ManagerFixture f;
  widget_screen::Screen screen(&app_host, CORVA_TEST_DATA_DIR);
  ASSERT_TRUE(screen.FontLoaded());
  ASSERT_EQ(screen.dialog->mButtonMode, 2);

  screen.AddTo(&f.wm, false);
  Pax::MemoryImage plain;
  DrawScreen(&f.wm, &plain);
  screen.RemoveFrom(&f.wm);

  screen.AddTo(&f.wm, true);
  Pax::MemoryImage faded;
  DrawScreen(&f.wm, &faded);
  EXPECT_FALSE(screen.fader->IsActive());
  const Pax::Rect dialog = screen.dialog->GetRect();
  screen.RemoveFrom(&f.wm);

  const int w = widget_screen::kWidth, h = widget_screen::kHeight;
  const uint32_t* below = plain.GetBits();
  const uint32_t* shown = faded.GetBits();
  ASSERT_TRUE(fontstest::write_png("widgets-faded.png", shown, w, h));

  // Outside the dialog every pixel is the veil over what the plain screen had.
  int outside = 0, wrong = 0, first_wrong = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (x >= dialog.mX && x < dialog.mX + dialog.mWidth && y >= dialog.mY && y < dialog.mY + dialog.mHeight) continue;
      ++outside;
      const int i = y * w + x;
      if (!Near(shown[i], VeilOver(below[i], 128))) {
        if (first_wrong < 0) first_wrong = i;
        ++wrong;
      }
    }
  EXPECT_GT(outside, w * h / 2);
  EXPECT_EQ(wrong, 0) << "first at (" << first_wrong % w << "," << first_wrong / w << ")";

  // The dialog itself is drawn on top, not veiled: its face is the plain one.
  const int cx = dialog.mX + dialog.mWidth / 2, cy = dialog.mY + 16;
  EXPECT_EQ(shown[cy * w + cx], below[cy * w + cx]);

  std::unique_ptr<ImageLib::Image> golden(
      ImageLib::ReadPNGFile(std::string(CORVA_TEST_DATA_DIR) + "/widgets/faded-screen.png"));
  ASSERT_TRUE(golden) << "no checked-in picture; this run's is widgets-faded.png in the run folder";
  ASSERT_EQ(golden->mWidth, w);
  ASSERT_EQ(golden->mHeight, h);
  int differing = 0;
  for (int i = 0; i < w * h; ++i) differing += shown[i] != golden->mBits[i];
  EXPECT_EQ(differing, 0) << "see widgets-faded.png in the test's run folder";
}

}  // namespace golden_test_cases

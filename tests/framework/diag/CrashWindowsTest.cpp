// The crash report windows drawn by the widgets into memory: sizes, where
// the buttons lie, disabled labels, typing and clicks, and the picture file.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/diag/CrashSubmit.h"
#include "framework/diag/CrashWindows.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"

namespace crash_windows_test_cases {

namespace {

namespace ch = Pax::CrashHandler;

constexpr uint32_t kFace = 0xD4D0C8, kHighlight = 0xFFFFFF, kDarkShadow = 0x404040;

uint32_t At(Pax::MemoryImage& image, int x, int y) { return image.GetBits()[y * image.mWidth + x] & 0xFFFFFF; }

// The darkest grey level (of the three channels' mean) inside a rectangle.
int Darkest(Pax::MemoryImage& image, int x0, int y0, int x1, int y1) {
  int darkest = 255;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint32_t p = At(image, x, y);
      darkest = std::min(darkest, int(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3);
    }
  return darkest;
}

TEST(CrashWindows, ButtonsLieWhereTheWindowDescriptionPutsThem) {
  // Row 270 lies in the buttons' second line, above their labels.
  struct Case {
    const char* name;
    bool upload;
    int x;
    uint32_t colour;
  } cases[] = {
      {"alone: left edge", false, 8, kHighlight},
      {"alone: still inside at the middle", false, 195, kFace},
      {"alone: right edge", false, 391, kDarkShadow},
      {"alone: outside", false, 4, kFace},
      {"pair: Send Report's right edge", true, 195, kDarkShadow},
      {"pair: the gap", true, 200, kFace},
      {"pair: Close Now's left edge", true, 204, kHighlight},
      {"pair: Close Now's right edge", true, 391, kDarkShadow},
  };
  for (const Case& c : cases) {
    ch::ReportWindow window(ch::FatalErrorWindow("Exception: Access Violation\r\nsecond line", c.upload, true));
    Pax::MemoryImage image;
    window.Draw(image);
    ASSERT_EQ(image.mWidth, 400);
    ASSERT_EQ(image.mHeight, 300);
    EXPECT_EQ(At(image, c.x, 270), c.colour) << c.name;
  }
}

TEST(CrashWindows, TextsAreDrawnInTheirBoxes) {
  ch::ReportWindow window(ch::FatalErrorWindow("Exception: Access Violation\r\nsecond line", false, true));
  Pax::MemoryImage image;
  window.Draw(image);
  // The intro text, the report text and the button's label are drawn dark on
  // their faces; the space between the boxes stays empty.
  EXPECT_LT(Darkest(image, 8, 8, 392, 92), 0x40);
  EXPECT_LT(Darkest(image, 12, 96, 372, 256), 0x40);
  EXPECT_LT(Darkest(image, 150, 272, 250, 290), 0x40);
  EXPECT_EQ(Darkest(image, 0, 0, 400, 8), (0xD4 + 0xD0 + 0xC8) / 3);

  // Without the report text the edit box is empty.
  ch::ReportWindow empty(ch::FatalErrorWindow("", false, true));
  Pax::MemoryImage blank;
  empty.Draw(blank);
  EXPECT_GT(Darkest(blank, 12, 96, 372, 256), 0x80);
}

TEST(CrashWindows, ClicksPressEnabledButtonsOnly) {
  struct Case {
    bool has_app;
    int x, y;
    const char* pressed;
  } cases[] = {
      {true, 100, 280, "Send Report"},
      {true, 300, 280, "Close Now"},
      {false, 100, 280, ""},  // disabled without an application
      {false, 300, 280, "Close Now"},
      {true, 200, 280, ""},  // between the buttons
      {true, 100, 150, ""},  // in the report text
  };
  for (const Case& c : cases) {
    ch::ReportWindow window(ch::FatalErrorWindow("report", true, c.has_app));
    window.MouseMove(c.x, c.y);
    window.MouseDown(c.x, c.y);
    window.MouseUp(c.x, c.y);
    EXPECT_EQ(window.TakePressed(), c.pressed) << c.x << "," << c.y << " app " << c.has_app;
    EXPECT_EQ(window.TakePressed(), "");
  }
}

TEST(CrashWindows, DisabledLabelIsGrey) {
  const auto label_darkness = [](bool has_app) {
    ch::ReportWindow window(ch::FatalErrorWindow("report", true, has_app));
    Pax::MemoryImage image;
    window.Draw(image);
    return Darkest(image, 10, 270, 194, 290);
  };
  EXPECT_LT(label_darkness(true), 0x40);
  EXPECT_GE(label_darkness(false), 0x70);  // grey 0x80, give or take the blending
}

TEST(CrashWindows, ErrorDetailsTakesTypedText) {
  ch::ReportWindow window(ch::SubmitInfoWindow(true));
  Pax::MemoryImage before, after;
  window.Draw(before);
  for (wchar_t c : std::wstring(L"froze!x")) window.KeyChar(c);
  window.KeyChar(8);  // backspace
  EXPECT_EQ(window.EditText(), "froze!");
  window.Draw(after);
  EXPECT_GT(Darkest(before, 12, 96, 372, 256), 0x80);
  EXPECT_LT(Darkest(after, 12, 96, 372, 256), 0x40);
  window.MouseDown(100, 280);
  window.MouseUp(100, 280);
  EXPECT_EQ(window.TakePressed(), "Continue");
}

TEST(CrashWindows, ProgressWindowAndItsText) {
  ch::ReportWindow window(ch::ProgressWindow(0));
  Pax::MemoryImage image;
  window.Draw(image);
  EXPECT_EQ(image.mWidth, 240);
  EXPECT_EQ(image.mHeight, 64);
  const int plain = Darkest(image, 130, 12, 240, 34);
  window.SetText("Please Wait", ch::ProgressText(9));
  window.Draw(image);
  // The dots reach further right than "Please Wait" alone.
  EXPECT_GT(plain, 0x80);
  EXPECT_LT(Darkest(image, 130, 12, 240, 34), 0x40);
  window.MouseDown(120, 47);
  window.MouseUp(120, 47);
  EXPECT_EQ(window.TakePressed(), "Abort");
}

TEST(CrashWindows, PictureFileHoldsTheDrawing) {
  ch::ReportWindow window(ch::FatalErrorWindow("report", false, true));
  Pax::MemoryImage image;
  window.Draw(image);
  ASSERT_TRUE(ch::WritePicture("crash-window.png", image));
  std::unique_ptr<ImageLib::Image> read(ImageLib::ReadPNGFile("crash-window.png"));
  ASSERT_TRUE(read);
  ASSERT_EQ(read->mWidth, 400);
  ASSERT_EQ(read->mHeight, 300);
  for (int i = 0; i < 400 * 300; ++i)
    ASSERT_EQ(read->mBits[i] & 0xFFFFFF, image.GetBits()[i] & 0xFFFFFF) << i;
}

}  // namespace

}  // namespace crash_windows_test_cases

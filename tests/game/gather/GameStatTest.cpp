// The points panel: the game's total drawn centred on the skin's point,
// rebuilt with its hint only when a draw finds the total changed.

#include <gtest/gtest.h>

#include <boost/pointer_cast.hpp>
#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

#include "corva/fw/gui/Tooltip.h"
#include "framework/d3d/D3dImages.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/controls/GameStatControl.h"
#include "game/stat/GameStat.h"
#include "tests/game/gather/PanelsSkin.h"

namespace game_stat_test_cases {

using namespace corva::lumbrel;
using namespace panels_test;
using corva::math::Dimensions2;
using corva::math::Point2;

namespace {

const char* const kPath = "root/game_stat";

// A font of 10 pixels a character, 16 high, that draws nothing.
class WideFont : public Pax::Font {
 public:
  // The height set here is what the first test expects as the height of the number's spot, 16.
  WideFont() {
    mHeight = 16;
    mAscent = 12;
  }
  int StringWidth(const std::wstring& text) override { return 10 * int(text.size()); }
  Pax::Font* Clone() override { return new WideFont; }
};

// The stat stands in for the running game. SetUp writes the layout properties, make() adds the
// font and builds the control, and draw() makes the control notice a changed total, so checks on
// the text, spot or hint come after a draw.
struct Points : PanelsSkin {
  void SetUp() override {
    PanelsSkin::SetUp();
    Pax::RegisterSoftwareTriangles();
    loaders->fonts["root/fonts/wide"].reset(new WideFont);
    add(lang(), kPath, "position", "400,0");
    add(lang(), kPath, "dimensions", "400,40");
    add(lang(), kPath + std::string("/points_text"), "position", "300,10");
    add(lang(), kPath + std::string("/points_tooltip_area"), "position", "250,0");
    add(lang(), kPath + std::string("/points_tooltip_area"), "dimensions", "100,40");
  }
  void TearDown() override {
    // Releases the control while the skin set up by the base fixture still exists.
    control.reset();
    PanelsSkin::TearDown();
  }
  GameStatControl& make(const std::string& font_id) {
    // The first test calls make() with two different fonts, so a later value has to replace the
    // earlier one under the same name.
    add(lang(), kPath, "points_font", font_id);
    control.reset(new GameStatControl(kPath, &stat));
    return *control;
  }
  // The picture is thrown away unread; drawing matters here only for what it changes in the
  // control.
  void draw() {
    Pax::MemoryImage picture(nullptr);
    picture.Create(800, 600);
    Pax::Graphics g(&picture);
    control->draw_at(&g, control->position().x, control->position().y);
  }
  // Null when the area has no tooltip, and also when its tooltip is not a TextTooltip.
  boost::shared_ptr<corva::fw::TextTooltip> hint() {
    return boost::dynamic_pointer_cast<corva::fw::TextTooltip>(control->tooltip_area()->tooltip());
  }
  // In the control's own coordinates: the first test expects x 280 although the control stands at
  // x 400.
  Point2<int> spot_at() const {
    return Point2<int>(control->points_spot().rect().left, control->points_spot().rect().top);
  }

  // Declared before the control, which keeps a pointer to it, so it is destroyed after the
  // control.
  GameStat stat;
  std::unique_ptr<GameStatControl> control;
};

// Text 40 x 16 ("20" in a font of 10 pixels a character plus the margins)
// centred on (300, 10): the spot from (280, 10).
TEST_F(Points, NumberIsCentredOnTheSkinPoint) {
  make("root/fonts/wide");
  stat.add_points(20);
  draw();
  EXPECT_EQ(Dimensions2<int>(40, 16), control->points_spot().dimensions());
  EXPECT_EQ(Point2<int>(280, 10), spot_at());

  // The test font: 8 pixels a digit plus 20; odd halves round toward zero.
  struct Case {
    int points;
    int width;
  } cases[] = {{7, 28}, {45, 36}, {100, 44}, {12345, 60}};
  control.reset();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.points);
    make("root/fonts/clock");
    // The total carries over from case to case, so only the difference is added: first 7 - 20 =
    // -13, then 45 - 7 = 38.
    stat.add_points(k.points - stat.points());
    draw();
    EXPECT_EQ(std::to_wstring(k.points), control->points_spot().text());
    EXPECT_EQ(Dimensions2<int>(k.width, font->GetHeight()), control->points_spot().dimensions());
    EXPECT_EQ(Point2<int>(300 - k.width / 2, 10), spot_at());
  }
}

TEST_F(Points, FirstDrawBuildsAndLaterDrawsRebuildOnlyOnChange) {
  make("root/fonts/clock");
  // Before any draw the shown value is -1, which differs from the starting total of 0, so even a
  // zero total gets built.
  EXPECT_EQ(-1, control->shown_points());
  EXPECT_FALSE(hint());
  draw();
  EXPECT_EQ(0, control->shown_points());
  EXPECT_EQ(L"0", control->points_spot().text());
  ASSERT_TRUE(hint());
  EXPECT_EQ(L"Points: 0", hint()->text());
  EXPECT_TRUE(Pax::Color(255, 255, 255, 255) == control->points_spot().color()) << "the default colour";

  // Holding the old hint keeps its address in use, so the later inequality check cannot be fooled
  // by a new hint allocated in the same place.
  const boost::shared_ptr<corva::fw::TextTooltip> first = hint();
  draw();
  EXPECT_EQ(first, hint()) << "unchanged total, nothing rebuilt";

  stat.add_points(150);
  stat.add_points(25);
  // Both additions wait for one draw, which then shows their sum, 150 + 25 = 175.
  EXPECT_EQ(0, control->shown_points()) << "not before the next draw";
  draw();
  EXPECT_EQ(175, control->shown_points());
  EXPECT_EQ(L"175", control->points_spot().text());
  ASSERT_TRUE(hint());
  EXPECT_NE(first, hint());
  EXPECT_EQ(L"Points: 175", hint()->text());
  EXPECT_EQ(Point2<int>(250, 0), control->tooltip_area()->position());
  EXPECT_EQ(Dimensions2<int>(100, 40), control->tooltip_area()->dimensions());
}

TEST_F(Points, FontAndColourComeFromTheProperties) {
  add(lang(), kPath, "points_color", "10,20,30,255");
  make("root/fonts/clock");
  draw();
  // Compares pointers: the spot must use the registered font object itself, not a clone.
  EXPECT_EQ(font, control->points_spot().font());
  EXPECT_TRUE(Pax::Color(10, 20, 30, 255) == control->points_spot().color());
}

}  // namespace

}  // namespace game_stat_test_cases

// The game-menu button: its label, tooltip and back picture from the skin,
// and the pressed function handed on to its text button.

#include <gtest/gtest.h>

#include <boost/pointer_cast.hpp>

#include "corva/fw/gui/StringButton.h"
#include "corva/fw/gui/Tooltip.h"
#include "framework/graphics/Graphics.h"
#include "game/controls/MenuButton.h"
#include "tests/game/controls/ControlsFixture.h"

namespace menu_button_test_cases {

using namespace corva::lumbrel;
using corva::math::Dimensions2;
using corva::math::Point2;

namespace {

// Puts a flat back picture of 30 x 20 and a larger button area of 60 x 40 into the skin, so that
// the test can tell a picture drawn at its own size from one stretched over the button.
struct Menu : controls_test::Controls {
  void SetUp() override {
    controls_test::Controls::SetUp();
    loaders->images["root/level/menu_button/menu_back"] =
        board_test::make_picture(30, 20, back_colour, board_test::flat_pixel);
    add(lang(), "root/level/menu_button", "position", "700,10");
    add(lang(), "root/level/menu_button", "dimensions", "60,40");
  }
  static const uint32_t back_colour = 0xFF806040u;
};

TEST_F(Menu, ButtonShowsTheMenuLabelOverItsBackPicture) {
  corva::fw::Control screen;
  screen.set_dimensions(Dimensions2<int>(800, 600));
  MenuButton menu(&screen, "root/level/menu_button");
  EXPECT_EQ(&screen, menu.parent());
  EXPECT_EQ(Point2<int>(700, 10), menu.position());
  EXPECT_EQ(Dimensions2<int>(60, 40), menu.dimensions());
  EXPECT_EQ(&menu, menu.button().parent());
  EXPECT_EQ(L"Menu", menu.button().text());
  // The tooltip shows while the cursor is over the button.
  corva::fw::PositionEvent over(&at(710, 20), corva::math::Vector2<int>(0, 0));
  menu.button().process_event(over);
  ASSERT_TRUE(menu.button().is_hovered());
  boost::shared_ptr<corva::fw::TextTooltip> tip =
      boost::dynamic_pointer_cast<corva::fw::TextTooltip>(menu.button().tooltip());
  ASSERT_TRUE(tip);
  EXPECT_EQ(L"Game menu", tip->text());

  int presses = 0;
  // The function is set on the outer control but the press is made on the inner text button, so a
  // count of 1 shows that it was passed down and ran once.
  menu.set_pressed_handler([&presses] { ++presses; });
  menu.button().set_selected(true);
  EXPECT_EQ(1, presses);

  Pax::MemoryImage picture;
  picture.Create(800, 600);
  picture.Clear();
  {
    // The graphics object lives only in this block, so it is gone before the pixels are read.
    Pax::Graphics g(&picture);
    menu.draw_at(&g, 700, 10);
  }
  const controls_test::Box b =
      controls_test::find_colour(picture.GetBits(), 800, 690, 0, 800, 60, back_colour, 2);
  // The edges are inclusive: 700 + 30 - 1 = 729 and 10 + 20 - 1 = 29, the picture's own size from
  // the button's corner.
  EXPECT_EQ(700, b.left);
  EXPECT_EQ(10, b.top);
  EXPECT_EQ(729, b.right);
  EXPECT_EQ(29, b.bottom);
}

}  // namespace

}  // namespace menu_button_test_cases

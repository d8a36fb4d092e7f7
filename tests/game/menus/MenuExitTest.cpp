// The main menu's exit popup: exit empties the screen stack, log-off queues
// the popup's pop before it calls back, cancel and Escape only close it, and
// its text is centred in the box the skin gives it.

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <string>
#include <vector>

#include "corva/fw/gui/StaticText.h"
#include "corva/fw/gui/ScreenImage.h"
#include "game/screens/MenuExitScreen.h"
#include "tests/game/menus/MenuScreensFixture.h"

namespace menu_exit_test_cases {

using namespace menus_test;
using corva::lumbrel::MenuExitScreen;

namespace {

// The popup lies centred in the window; its buttons at (20, 150), (150, 150)
// and (280, 150), 100 x 30 each.
const int popup_x = (kW - exit_w) / 2, popup_y = (kH - exit_h) / 2;
const int buttons_y = popup_y + 165;
const int exit_x = popup_x + 70, logoff_x = popup_x + 200, cancel_x = popup_x + 330;

struct MenuExit : MenuScreens {
  // A plain screen below, the popup over it, its arrival finished.
  void open() {
    below = boost::make_shared<corva::fw::BasicScreen>();
    system().push_screen(below);
    popup = boost::make_shared<MenuExitScreen>(*app, [this] {
      ++logoffs;
      // The pop is queued, not yet applied: the popup is still on top.
      popup_on_top_at_logoff = system().top_screen() == popup;
      pop_pending_at_logoff = !system().no_pending_commands();
    });
    system().push_popup(popup);
    settle();
    ASSERT_EQ(system().top_screen(), popup);
  }
  std::vector<corva::screens::ScreenPtr> only_below() const { return {below}; }
  // The screens go before the application does.
  void TearDown() override {
    system().clear();
    popup.reset();
    below.reset();
    MenuScreens::TearDown();
  }

  boost::shared_ptr<corva::fw::BasicScreen> below;
  boost::shared_ptr<MenuExitScreen> popup;
  int logoffs = 0;
  bool popup_on_top_at_logoff = false, pop_pending_at_logoff = false;
};

TEST_F(MenuExit, ExitEmptiesTheScreenStack) {
  open();
  click(exit_x, buttons_y);
  EXPECT_FALSE(system().no_pending_commands());
  frame();
  EXPECT_TRUE(system().empty());
  EXPECT_TRUE(system().no_pending_commands());
  EXPECT_EQ(logoffs, 0);
}

TEST_F(MenuExit, LogOffQueuesThePopFirstThenCallsBack) {
  open();
  click(logoff_x, buttons_y);
  EXPECT_EQ(logoffs, 1);
  EXPECT_TRUE(popup_on_top_at_logoff);
  EXPECT_TRUE(pop_pending_at_logoff);
  frame();
  EXPECT_EQ(system().stack(), only_below());
  EXPECT_EQ(logoffs, 1);
}

// Cancel and Escape close the popup and do nothing else; Enter keeps the
// base screen's behaviour and leaves it open.
TEST_F(MenuExit, CancelAndEscapeOnlyCloseThePopup) {
  struct Case {
    const char* what;
    bool closes;
  } cases[] = {{"cancel", true}, {"escape", true}, {"enter", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    system().clear();
    logoffs = 0;
    open();
    const std::string what = c.what;
    if (what == "cancel") click(cancel_x, buttons_y);
    else if (what == "escape") popup->on_escape();
    else popup->on_enter();
    frame();
    frame();
    if (c.closes) {
      EXPECT_EQ(system().stack(), only_below());
    } else {
      EXPECT_EQ(system().top_screen(), popup);
    }
    EXPECT_EQ(logoffs, 0);
    EXPECT_TRUE(system().no_pending_commands());
  }
}

// The text is laid out in its 300-wide box at (50, 40) and moved so that it
// is centred there, its top kept: a text of n characters of the 8-pixel test
// font is 8n wide and starts at 50 + (300 - 8n) / 2.
TEST_F(MenuExit, TextIsCentredInItsSkinBox) {
  const std::wstring texts[] = {L"Leave the game?", L"Quit?"};
  for (const std::wstring& text : texts) {
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    corva::fw::skin()->set_text("root/menu_exit/text", text);
    MenuExitScreen popup(*app, [] {});
    popup.control()->activate();  // loads the background
    const std::vector<corva::fw::StaticText*> statics = children_of<corva::fw::StaticText>(popup.control());
    ASSERT_EQ(statics.size(), 1u);
    const int width = glyph_w * int(text.size());
    const int x = text_x + (text_w - width) / 2;
    EXPECT_EQ(statics[0]->dimensions().width, width);
    EXPECT_EQ(statics[0]->position().x, x);
    EXPECT_EQ(statics[0]->position().y, text_y);

    // The white glyphs lie in that place, drawn in the popup's picture.
    const boost::shared_ptr<Pax::MemoryImage> picture = corva::fw::create_screen_image(&popup);
    ASSERT_EQ(picture->GetWidth(), exit_w);
    const uint32_t* bits = picture->GetBits();
    const Box text_ink = ink(bits, exit_w, 0, 0, exit_w, 120, exit_back);
    ASSERT_FALSE(text_ink.empty());
    EXPECT_GE(text_ink.left, x);
    EXPECT_LT(text_ink.right, x + width);
    EXPECT_GT(text_ink.right - text_ink.left, width - 2 * glyph_w);
    EXPECT_GE(text_ink.top, text_y);
    EXPECT_LT(text_ink.bottom, text_y + glyph_h);
    EXPECT_GT(count_colour(bits, exit_w, x, text_y, x + width, text_y + glyph_h, white), 0);
  }
}

}  // namespace

}  // namespace menu_exit_test_cases

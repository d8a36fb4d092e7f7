// The message popup and the new-or-continue popup over a running headless
// application: the answers to keys and clicks, the text laid out in the
// middle of its box, the refused button set, and the confirmation that a new
// game asks for.

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <exception>
#include <string>
#include <vector>

#include "framework/graphics/Font.h"
#include "game/screens/MessageScreen.h"
#include "tests/game/menus/SessionFixture.h"

using corva::lumbrel::MessageScreen;
using corva::lumbrel::NewOrContinueGameScreen;
using namespace session_test;

namespace {

struct Popups : AppFixture {
  boost::shared_ptr<MessageScreen> message(int set, const std::string& text = "Hello") {
    return boost::make_shared<MessageScreen>(*app, set, text, [this](MessageScreen::ButtonType b) {
      answers.push_back(b);
    });
  }
  boost::shared_ptr<NewOrContinueGameScreen> choice() {
    return boost::make_shared<NewOrContinueGameScreen>(
        *app, [this](NewOrContinueGameScreen::Result r) { results.push_back(r); });
  }
  void show(const boost::shared_ptr<corva::fw::BasicScreen>& popup) {
    screens()->push_popup(popup);
    settle();
    ASSERT_EQ(popup, screens()->top_screen());
    ASSERT_TRUE(popup->is_active());
  }

  std::vector<MessageScreen::ButtonType> answers;
  std::vector<NewOrContinueGameScreen::Result> results;
};

// Every way of answering closes the popup and gives the menu back.
TEST_F(Popups, MessageAnswersKeysAndButtonsOfItsSet) {
  enum How { escape, enter, click_ok, click_yes, click_no };
  struct Case {
    const char* name;
    int set;
    How how;
    MessageScreen::ButtonType answer;
  } cases[] = {
      {"set 0, Escape", 0, escape, MessageScreen::ok},
      {"set 0, Enter", 0, enter, MessageScreen::ok},
      {"set 0, ok", 0, click_ok, MessageScreen::ok},
      {"set 1, Escape", 1, escape, MessageScreen::no},
      {"set 1, Enter", 1, enter, MessageScreen::yes},
      {"set 1, yes", 1, click_yes, MessageScreen::yes},
      {"set 1, no", 1, click_no, MessageScreen::no},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answers.clear();
    const boost::shared_ptr<MessageScreen> popup = message(c.set);
    show(popup);
    switch (c.how) {
      case escape: key(key_escape); break;
      case enter: key(key_enter); break;
      case click_ok: click_part(*popup, ok_at, button_size); break;
      case click_yes: click_part(*popup, yes_at, button_size); break;
      case click_no: click_part(*popup, no_at, button_size); break;
    }
    settle();
    EXPECT_EQ(std::vector<MessageScreen::ButtonType>{c.answer}, answers);
    EXPECT_EQ(menu, screens()->top_screen());
    EXPECT_TRUE(menu->is_active());
  }
}

// Set 0 shows no yes or no button, set 1 no ok button: a click where the
// hidden one would be answers nothing.
TEST_F(Popups, HiddenButtonsDoNotAnswer) {
  struct Case {
    int set;
    Point2<int> at;
  } cases[] = {{0, yes_at}, {0, no_at}, {1, ok_at}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    const boost::shared_ptr<MessageScreen> popup = message(c.set);
    show(popup);
    click_part(*popup, c.at, button_size);
    settle();
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(popup, screens()->top_screen());
    screens()->pop_current_screen();
    settle();
  }
}

TEST_F(Popups, MessageWithoutHandlerOnlyCloses) {
  const boost::shared_ptr<MessageScreen> popup = boost::make_shared<MessageScreen>(
      *app, 0, "Note", boost::function<void(MessageScreen::ButtonType)>());
  show(popup);
  key(key_enter);
  settle();
  EXPECT_EQ(menu, screens()->top_screen());
}

// Other sets are refused with a std::exception whose text is the message,
// which the shell's error box shows as it is.
TEST_F(Popups, UnknownButtonSetIsRefused) {
  for (int set : {2, -1, 7}) {
    SCOPED_TRACE(set);
    bool thrown = false;
    try {
      message(set);
    } catch (const std::exception& e) {
      thrown = true;
      EXPECT_STREQ("unknown button set type", e.what());
    }
    EXPECT_TRUE(thrown);
  }
}

// The text is fitted to its lines and put in the middle of its box; the
// sizes come from the font: the widest line, and the lines' heights with the
// spacing between them.
TEST_F(Popups, TextSitsInTheMiddleOfItsBox) {
  struct Case {
    const char* text;
    std::vector<std::wstring> lines;
  } cases[] = {
      {"Hi", {L"Hi"}},
      {"Save the game?", {L"Save the game?"}},
      {"One line\\nand a longer second line", {L"One line", L"and a longer second line"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const boost::shared_ptr<MessageScreen> popup = message(0, c.text);
    int width = 0;
    for (const std::wstring& line : c.lines) width = std::max(width, font->StringWidth(line));
    const int lines = int(c.lines.size());
    const int height = lines * font->GetHeight() + (lines - 1) * font->GetLineSpacingOffset();
    const int left = message_text_at.x + (message_text_box.width - width) / 2;
    const int top = message_text_at.y + (message_text_box.height - height) / 2;
    EXPECT_EQ(corva::math::Rect2<int>(left, top, left + width, top + height), popup->text_rect());
  }
}

// The text is drawn in the skin's colour inside its place on the popup.
TEST_F(Popups, TextIsDrawnInItsPlace) {
  const boost::shared_ptr<MessageScreen> popup = message(0, "Save the game?");
  show(popup);
  frame();
  const platform::HeadlessWindowSystem::Frame shown = windows.last_frame();
  ASSERT_EQ(800, shown.width);
  const Point2<int> origin = popup->control()->absolute_position();
  const corva::math::Rect2<int> r = popup->text_rect();
  int red = 0, outside = 0;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      const uint32_t p = shown.pixels[size_t(y) * 800 + size_t(x)];
      if ((p & 0xFFFFFFu) != 0xFF0000u) continue;
      const bool inside = x >= origin.x + r.left && x < origin.x + r.right && y >= origin.y + r.top &&
                          y < origin.y + r.bottom;
      ++(inside ? red : outside);
    }
  EXPECT_GT(red, 20);
  EXPECT_EQ(0, outside);
}

TEST_F(Popups, ChoiceAnswersContinueAndReturnAtOnce) {
  enum How { escape, enter_then_escape, click_continue, click_return };
  struct Case {
    const char* name;
    How how;
    NewOrContinueGameScreen::Result result;
  } cases[] = {
      {"continue", click_continue, NewOrContinueGameScreen::continue_game},
      {"return", click_return, NewOrContinueGameScreen::return_to_menu},
      {"Escape", escape, NewOrContinueGameScreen::return_to_menu},
      // Enter does nothing on this popup.
      {"Enter, then Escape", enter_then_escape, NewOrContinueGameScreen::return_to_menu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    results.clear();
    const boost::shared_ptr<NewOrContinueGameScreen> popup = choice();
    show(popup);
    switch (c.how) {
      case escape: key(key_escape); break;
      case enter_then_escape:
        key(key_enter);
        settle();
        EXPECT_TRUE(results.empty());
        EXPECT_EQ(popup, screens()->top_screen());
        key(key_escape);
        break;
      case click_continue: click_part(*popup, continue_at, button_size); break;
      case click_return: click_part(*popup, return_at, button_size); break;
    }
    settle();
    EXPECT_EQ(std::vector<NewOrContinueGameScreen::Result>{c.result}, results);
    EXPECT_EQ(menu, screens()->top_screen());
  }
}

// New game asks first: "no" leaves the choice up and active with nothing
// started; "yes" closes both popups and answers new game.
TEST_F(Popups, NewGameAsksForConfirmation) {
  const boost::shared_ptr<NewOrContinueGameScreen> popup = choice();
  show(popup);
  click_part(*popup, new_game_at, Dimensions2<int>(100, 30));
  settle();
  boost::shared_ptr<MessageScreen> confirmation = top<MessageScreen>();
  ASSERT_TRUE(confirmation);
  EXPECT_EQ(L"Start a new game?", confirmation->text());
  EXPECT_FALSE(popup->is_active());

  click_part(*confirmation, no_at, button_size);
  settle();
  EXPECT_EQ(popup, screens()->top_screen());
  EXPECT_TRUE(popup->is_active());
  EXPECT_FALSE(popup->confirmed());
  EXPECT_TRUE(results.empty());

  click_part(*popup, new_game_at, Dimensions2<int>(100, 30));
  settle();
  confirmation = top<MessageScreen>();
  ASSERT_TRUE(confirmation);
  key(key_enter);  // yes
  settle();
  EXPECT_EQ(std::vector<NewOrContinueGameScreen::Result>{NewOrContinueGameScreen::new_game}, results);
  EXPECT_EQ(menu, screens()->top_screen());
  EXPECT_TRUE(menu->is_active());
}

// The static text keeps the middle of the box it had when fitted.
TEST_F(Popups, ChoiceTextStaysCentredAcrossItsBox) {
  const boost::shared_ptr<NewOrContinueGameScreen> popup = choice();
  show(popup);
  frame();
  const platform::HeadlessWindowSystem::Frame shown = windows.last_frame();
  const Point2<int> origin = popup->control()->absolute_position();
  // White ink of "A game is saved." in the text's row band.
  int left = 800, right = -1;
  for (int y = origin.y + 20; y < origin.y + 80; ++y)
    for (int x = origin.x; x < origin.x + 400; ++x)
      if ((shown.pixels[size_t(y) * 800 + size_t(x)] & 0xFFFFFFu) == 0xFFFFFFu) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  ASSERT_LE(left, right) << "no white text drawn";
  const int width = font->StringWidth(L"A game is saved.");
  const int expected_left = origin.x + 20 + (360 - width) / 2;
  // The ink lies within the advance box of the line.
  EXPECT_GE(left, expected_left);
  EXPECT_LE(right, expected_left + width);
  EXPECT_LE(left - expected_left, 3);
}

}  // namespace

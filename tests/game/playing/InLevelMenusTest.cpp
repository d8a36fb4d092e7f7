// The game menu and the pause: the menu's buttons by skin path with and
// without restart, what each choice leaves for the screen below, the options
// closing the menu with them, and the pause text and its closing by key or
// click.

#include <gtest/gtest.h>

#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/Input.h"
#include "corva/fw/gui/GuiConstants.h"
#include "game/screens/OptionsScreen.h"
#include "game/screens/PauseScreen.h"
#include "tests/game/playing/PopupsFixture.h"

namespace in_level_menus_test_cases {

using namespace popups_test;
using corva::lumbrel::GameMenuScreen;
using corva::lumbrel::OptionsScreen;
using corva::lumbrel::PauseScreen;

namespace {

// The alias lets these tests share the Popups fixture while being reported under a suite name of
// their own.
typedef Popups InLevelMenus;

struct ButtonCase {
  const char* name;
  const wchar_t* label;
  Point2<int> position;
  Dimensions2<int> size;
};

// Checks the count first, so a button missing from the list fails too, and then finds each one by
// its path, so the order of the list does not matter. A failed ASSERT leaves only this helper, and
// the calling test goes on.
void expect_buttons(BasicScreen& menu, const std::vector<ButtonCase>& want) {
  const std::vector<StringButton*> made = Popups::buttons(menu);
  ASSERT_EQ(want.size(), made.size());
  for (const ButtonCase& c : want) {
    SCOPED_TRACE(c.name);
    StringButton* b = Popups::button(menu, c.name);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(std::wstring(c.label), b->text());
    EXPECT_EQ(c.position, b->position());
    EXPECT_EQ(c.size, b->dimensions());
  }
}

TEST_F(InLevelMenus, MenuButtonsComeFromTheirSkinPathsWithOrWithoutRestart) {
  // The menu is never shown here: its buttons must exist as soon as it is constructed, and by
  // default with restart.
  GameMenuScreen menu(*session);
  expect_buttons(menu, {
                           {"root/game_menu/exit_game", L"Exit game", {300, 100}, {200, 30}},
                           {"root/game_menu/restart", L"Restart", {300, 140}, {200, 30}},
                           {"root/game_menu/options", L"Options", {300, 180}, {200, 30}},
                           {"root/game_menu/cancel", L"Return", {300, 220}, {200, 30}},
                       });
  // A menu opened during the finish: the other three from their own paths,
  // and no restart button left.
  menu.create_buttons(false);
  // The wanted count of three also proves that the first four buttons are gone; had they stayed,
  // there would be seven.
  expect_buttons(menu, {
                           {"root/game_menu/without_restart/exit_game", L"Exit game", {310, 110}, {180, 30}},
                           {"root/game_menu/without_restart/options", L"Options", {310, 150}, {180, 30}},
                           {"root/game_menu/without_restart/cancel", L"Return", {310, 190}, {180, 30}},
                       });
  // Going back to restart must replace the three buttons, not add to them, so four are expected
  // again.
  menu.create_buttons(true);
  EXPECT_EQ(4u, buttons(menu).size());
  // Nothing was selected, so rebuilding the buttons twice must leave both flags false.
  EXPECT_FALSE(menu.exit_chosen());
  EXPECT_FALSE(menu.restart_chosen());
}

// Each choice closes the menu; the screen below, active again, reads the
// flags. Escape and Enter come through the screen system's dispatch.
TEST_F(InLevelMenus, EachChoiceClosesTheMenuWithItsFlag) {
  // "closes" tells whether the menu leaves by itself after one frame; "exit" and "restart" are
  // what the opener must have read afterwards. Enter is the one choice that leaves the menu open.
  struct Case {
    const char* choice;
    bool with_restart;
    bool closes, exit, restart;
  } cases[] = {
      {"root/game_menu/exit_game", true, true, true, false},
      {"root/game_menu/restart", true, true, false, true},
      {"root/game_menu/cancel", true, true, false, false},
      {"escape", true, true, false, false},
      {"enter", true, false, false, false},
      {"root/game_menu/without_restart/exit_game", false, true, true, false},
      {"root/game_menu/without_restart/cancel", false, true, false, false},
      {"escape", false, true, false, false},
  };
  corva::fw::Input input;
  for (const Case& c : cases) {
    // The mode is part of the trace because "escape" appears in the table twice, once for each set
    // of buttons.
    SCOPED_TRACE(std::string(c.choice) + (c.with_restart ? "" : " without restart"));
    boost::shared_ptr<GameMenuScreen> menu = boost::make_shared<GameMenuScreen>(*session);
    if (!c.with_restart) menu->create_buttons(false);
    // The opener gets the menu before it is shown, so that it can still read the flags once the
    // menu is off the stack.
    opener->menu = menu;
    show(menu);
    ASSERT_EQ(menu, top());
    // Taken after the menu is on top, so the difference checked below counts only the activation
    // caused by the menu leaving.
    const int before = opener->activations;
    const std::string choice = c.choice;
    if (choice == "escape" || choice == "enter") {
      corva::fw::KeyPressEvent key(&input, choice == "escape" ? 27 : 13);
      system->dispatch_event(key);
    } else {
      StringButton* b = button(*menu, c.choice);
      ASSERT_NE(nullptr, b);
      // Selecting the button stands in for a mouse press; the result is looked at only after the
      // next frame.
      b->set_selected(true);
    }
    frame();
    // For Enter the menu must still be on top with no flag set. It is then popped by hand, so the
    // checks below hold for this row as well and the next case starts with the opener alone.
    if (!c.closes) {
      EXPECT_EQ(menu, top());
      EXPECT_FALSE(menu->exit_chosen());
      EXPECT_FALSE(menu->restart_chosen());
      system->pop_current_screen();
      frame();
    }
    EXPECT_EQ(opener, top());
    EXPECT_EQ(1u, system->stack().size());
    EXPECT_EQ(before + 1, opener->activations);
    EXPECT_EQ(c.exit, opener->saw_exit);
    EXPECT_EQ(c.restart, opener->saw_restart);
  }
}

TEST_F(InLevelMenus, ClosingTheOptionsClosesTheMenuWithoutAFlag) {
  for (bool with_restart : {true, false}) {
    SCOPED_TRACE(with_restart);
    boost::shared_ptr<GameMenuScreen> menu = boost::make_shared<GameMenuScreen>(*session);
    if (!with_restart) menu->create_buttons(false);
    opener->menu = menu;
    show(menu);
    // The path has to match the set of buttons made above, since create_buttons(false) leaves no
    // button under the plain path.
    button(*menu, with_restart ? "root/game_menu/options" : "root/game_menu/without_restart/options")
        ->set_selected(true);
    frame();
    ASSERT_TRUE(boost::dynamic_pointer_cast<OptionsScreen>(top()));
    // From the bottom up: the opener, the menu at index 1 and the options on top.
    ASSERT_EQ(3u, system->stack().size());
    EXPECT_EQ(menu, system->stack()[1]);
    // The options close themselves; the menu, on top again, follows.
    system->pop_current_screen();
    // Two frames are run because the menu can follow only after the options have left the stack.
    frame();
    frame();
    EXPECT_EQ(opener, top());
    EXPECT_EQ(1u, system->stack().size());
    EXPECT_FALSE(opener->saw_exit);
    EXPECT_FALSE(opener->saw_restart);
    // The pointer set before the menu was shown must be empty again by now.
    EXPECT_FALSE(opener->menu);
  }
}

TEST_F(InLevelMenus, MenuAndPauseSizeFromBackgroundOrProperty) {
  // With neither source the size is 800 by 600, a background alone gives its own size, and the
  // property wins when both are there.
  struct Case {
    const char* what;
    int background_w, background_h;  // 0: none
    const char* property;            // null: none
    Dimensions2<int> size;
  } cases[] = {
      {"neither", 0, 0, nullptr, {800, 600}},
      {"background", 300, 200, nullptr, {300, 200}},
      {"property over background", 300, 200, "420,320", {420, 320}},
      {"property alone", 0, 0, "500,260", {500, 260}},
  };
  for (const char* path : {"root/game_menu", "root/pause_screen"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(path) + ": " + c.what);
      // The pictures and properties outlive a case, so both are cleared first. Otherwise "property
      // alone" would still find the 300 by 200 background and the "420,320" of the row before it.
      loaders->images.erase(std::string(path) + "/background");
      if (c.background_w)
        loaders->images[std::string(path) + "/background"] =
            board_test::make_picture(c.background_w, c.background_h, 0xFF405060u, board_test::flat_pixel);
      corva::properties::Properties* set = lang()->properties(path);
      if (set && set->property("dimensions")) set->remove_property("dimensions");
      if (c.property) add(lang(), path, "dimensions", c.property);
      // The screen is made only after the skin is set up, and its size is read with no show or
      // frame in between, so the constructor itself must settle it.
      std::unique_ptr<BasicScreen> screen;
      if (std::string(path) == "root/game_menu")
        screen.reset(new GameMenuScreen(*session));
      else
        screen.reset(new PauseScreen(*system));
      EXPECT_EQ(c.size, screen->control()->dimensions());
    }
  }
}

// A control that takes every key press and click before the pause sees them.
class Taker : public Control {
 public:
  explicit Taker(Control* parent) : Control(parent, std::string(), corva::fw::names::lang_property_manager_id) {}
  // Asks for every event, and process_event then reports each as handled, which is how a case
  // marked "taken" comes about.
  corva::fw::EventWanted test_event(const corva::fw::events::Event&) override { return true; }
  corva::fw::EventHandled process_event(const corva::fw::events::Event&) override { return true; }
};

TEST_F(InLevelMenus, PauseClosesOnAFreeKeyOrAnyClick) {
  // Being taken makes a difference only for the key: the pause then stays, while a click closes it
  // either way.
  struct Case {
    const char* what;
    bool click;
    bool taken;  // another control handled the event first
    bool closes;
  } cases[] = {
      {"key", false, false, true},
      {"key another control took", false, true, false},
      {"click", true, false, true},
      {"click another control took", true, true, true},
  };
  corva::fw::Input input;
  // The middle of an 800 by 600 screen, so the clicks land inside it.
  input.set_cursor(400, 300);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boost::shared_ptr<PauseScreen> pause = boost::make_shared<PauseScreen>(*system);
    // Declared after the pause, so it is destroyed first at the end of each pass, while its parent
    // control still exists.
    std::unique_ptr<Taker> taker;
    if (c.taken) taker.reset(new Taker(pause->control()));
    show(pause);
    ASSERT_EQ(pause, top());
    if (c.click) {
      corva::fw::SelectPressEvent e(&input);
      system->dispatch_event(e);
    } else {
      corva::fw::KeyPressEvent e(&input, 'A');
      system->dispatch_event(e);
    }
    frame();
    // Both arms are cast to the base screen pointer because the conditional operator needs one
    // common type.
    EXPECT_EQ(c.closes ? boost::static_pointer_cast<corva::screens::Screen>(opener)
                       : boost::static_pointer_cast<corva::screens::Screen>(pause),
              top());
    // A pause that rightly stayed is removed by hand, so that the next case starts from the
    // opener.
    if (!c.closes) {
      system->pop_current_screen();
      frame();
    }
    ASSERT_EQ(opener, top());
  }
}

TEST_F(InLevelMenus, PauseTextFromTheSkinInItsFontAndColour) {
  struct Case {
    const char* font;  // null: no "text_font" property
    const char* colour;
    // Whether the text ends up with a font, which is not the same as naming one: the second row
    // names a path that yields none, yet its colour must still apply.
    bool font_set;
    Pax::Color want_colour;
  } cases[] = {
      {nullptr, nullptr, false, Pax::Color(255, 255, 255)},
      {"root/fonts/missing", "10,20,30", false, Pax::Color(10, 20, 30)},
      {"root/fonts/pause", "200,100,50,128", true, Pax::Color(200, 100, 50, 128)},
  };
  const std::string path = "root/pause_screen/text";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font ? c.font : "no font");
    // Properties left by the previous row would leak into this one, such as its font path.
    // Dimensions and position go too, so that the size checked below does not come from the skin.
    if (corva::properties::Properties* set = lang()->properties(path)) {
      for (const char* name : {"text_font", "text_color", "dimensions", "position"})
        if (set->property(name)) set->remove_property(name);
    }
    if (c.font) add(lang(), path, "text_font", c.font);
    if (c.colour) add(lang(), path, "text_color", c.colour);
    PauseScreen pause(*system);
    EXPECT_EQ(L"Paused", pause.text().text());
    EXPECT_EQ(c.want_colour.ToInt(), pause.text().color().ToInt());
    if (c.font_set) {
      EXPECT_EQ(font, pause.text().font());
      // Six 8-pixel characters on one 12-pixel line.
      EXPECT_EQ(Dimensions2<int>(48, 12), pause.text().dimensions());
    } else {
      // Without a font the text is expected to span the full 800 by 600 instead of shrinking to
      // its characters.
      EXPECT_FALSE(pause.text().font());
      EXPECT_EQ(Dimensions2<int>(800, 600), pause.text().dimensions());
    }
  }
}

}  // namespace

}  // namespace in_level_menus_test_cases

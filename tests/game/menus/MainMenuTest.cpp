// The main menu: the select-user popup when nobody is logged in, the fade
// from black of its first appearance, the log-off button centred under the
// menu, log-off through the exit popup, the popups of its buttons, the
// tidy-up after a game left through the in-level menu, and the publisher's
// web shortcut, of which only an http or https address is ever opened.

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "corva/File.h"
#include "corva/fw/app/AppImpl.h"
#include "corva/fw/gui/StringPushButton.h"
#include "game/app/ShortcutFile.h"
#include "game/screens/HighScoresScreen.h"
#include "game/screens/MainMenuScreen.h"
#include "game/screens/MenuExitScreen.h"
#include "game/screens/MessageScreen.h"
#include "game/screens/OptionsScreen.h"
#include "game/screens/SelectUserScreen.h"
#include "game/state/GamePaths.h"
#include "game/state/Users.h"
#include "platform/Files.h"
#include "tests/game/menus/MenuScreensFixture.h"

namespace main_menu_test_cases {

using namespace menus_test;
using namespace corva::lumbrel;

namespace {

struct MainMenu : MenuScreens {
  // The menu shown and its commands applied.
  boost::shared_ptr<MainMenuScreen> show() {
    show_main_menu(*session);
    frame();
    EXPECT_FALSE(system().stack().empty());
    return boost::dynamic_pointer_cast<MainMenuScreen>(system().stack().front());
  }
  corva::fw::StringPushButton* logoff_button(MainMenuScreen& menu) {
    const std::vector<corva::fw::StringPushButton*> found =
        children_of<corva::fw::StringPushButton>(menu.control());
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? nullptr : found[0];
  }
  template <class T>
  bool top_is() {
    return dynamic_cast<T*>(system().top_screen().get()) != nullptr;
  }
  // Two saved players, Ann and Bob, Bob with a tutorial shown and the last
  // to have logged in.
  void save_ann_and_bob() {
    Users users;
    users.save_user(users.create_user("Ann"));
    boost::shared_ptr<User> bob = users.create_user("Bob");
    bob->shown_tutorials = {"first_screen"};
    users.save_user(bob);
    users.set_last_logged("Bob");
  }
  // A "users.id" of the given next folder number and entries (a name and
  // its folder number each).
  static std::string players_list(uint32_t next, const std::vector<std::pair<std::string, int>>& entries) {
    const auto u32 = [](uint32_t v) {
      std::string bytes(4, '\0');
      for (int i = 0; i < 4; ++i) bytes[i] = char((v >> (8 * i)) & 0xFF);
      return bytes;
    };
    const auto str = [&](const std::string& text) { return u32(uint32_t(text.size())) + text; };
    std::string bytes = std::string("corva::io::Stream") + u32(2) + u32(next) + u32(uint32_t(entries.size()));
    for (const auto& entry : entries) {
      const std::string folder = profiles_folder() + "/" + std::to_string(entry.second);
      bytes += str(entry.first) + str(folder) + str(folder + "/user.dat");
    }
    return bytes;
  }
  // The next start, with a session of its own over the same files: no notice
  // comes up over the menu.
  void start_again_without_a_notice() {
    system().clear();
    release_main_menu_holder();
    session.reset(new GameSession(*app));
    show();
    for (int i = 0; i < 5; ++i) frame();
    finish_fade();
    for (const auto& screen : system().stack()) EXPECT_FALSE(dynamic_cast<MessageScreen*>(screen.get()));
  }
};

TEST_F(MainMenu, WithoutAUserTheSelectUserPopupOpensAtOnce) {
  boost::shared_ptr<MainMenuScreen> menu = show();
  ASSERT_TRUE(menu);
  frame();
  // Right above the menu (with no user registered it may open the new-user
  // popup over itself at once).
  ASSERT_GE(system().stack().size(), 2u);
  EXPECT_TRUE(dynamic_cast<SelectUserScreen*>(system().stack()[1].get()));
  // No one is registered: no fade, the menu shows at once.
  EXPECT_FALSE(has_fader());
  EXPECT_TRUE(menu->control()->is_visible());
  corva::fw::StringPushButton* logoff = logoff_button(*menu);
  ASSERT_NE(logoff, nullptr);
  EXPECT_FALSE(logoff->is_visible());
}

// A save that failed before the menu was there (no screen could say so) is
// told over the menu when it appears, with the reason.
TEST_F(MainMenu, ASaveThatFailedBeforeTheMenuIsToldOverIt) {
  log_in("Tester");
  // A folder where the last user's name goes: it cannot be written.
  const std::string last = last_logged_user_path();
  platform::remove_file(last.c_str());
  ASSERT_TRUE(corva::create_directories(last + "/"));
  session->users().set_last_logged("Tester");
  frame();
  EXPECT_TRUE(system().stack().empty());

  boost::shared_ptr<MainMenuScreen> menu = show();
  ASSERT_TRUE(menu);
  frame();
  ASSERT_TRUE(top_is<MessageScreen>());
  const std::wstring text = static_cast<MessageScreen&>(*system().top_screen()).text();
  EXPECT_EQ(L"Players not saved: Is a directory", text) << std::string(text.begin(), text.end());
  EXPECT_EQ(menu, system().stack().front());
  platform::remove_tree(last.c_str());
}

// The settings that could not be saved at start-up, with nobody logged in:
// the notice comes over the menu alone, and the select-user popup slides in
// only once the notice is closed, not behind it.
TEST_F(MainMenu, TheStartUpNoticeComesBeforeThePlayerList) {
  const std::string settings = app->impl()->config.user_config_path();
  platform::remove_file(settings.c_str());
  ASSERT_TRUE(corva::create_directories(settings + "/"));
  EXPECT_FALSE(app->impl()->config.save_user_config());

  boost::shared_ptr<MainMenuScreen> menu = show();
  ASSERT_TRUE(menu);
  for (int i = 0; i < 5; ++i) frame();
  ASSERT_EQ(system().stack().size(), 2u);
  EXPECT_EQ(menu, system().stack()[0]);
  ASSERT_TRUE(top_is<MessageScreen>());
  const std::wstring text = static_cast<MessageScreen&>(*system().top_screen()).text();
  EXPECT_EQ(L"Settings not saved: Is a directory", text) << std::string(text.begin(), text.end());

  static_cast<MessageScreen&>(*system().top_screen()).on_enter();
  settle();
  // Right above the menu (with nobody registered it may open the new-user
  // popup over itself).
  ASSERT_GE(system().stack().size(), 2u);
  EXPECT_EQ(menu, system().stack()[0]);
  EXPECT_TRUE(dynamic_cast<SelectUserScreen*>(system().stack()[1].get()));
  for (const auto& screen : system().stack()) EXPECT_FALSE(dynamic_cast<MessageScreen*>(screen.get()));
  platform::remove_tree(settings.c_str());
}

// A returning player whose list of players was damaged inside its first
// entry (bytes 0x1d to 0x1f flipped): the menu tells of the repair over itself
// alone; once the notice is closed, the player is logged in to their own
// profile as at any start. The next start says nothing.
TEST_F(MainMenu, AReturningPlayerFindsTheirProfileAfterTheListWasRepaired) {
  session.reset();
  save_ann_and_bob();
  std::string damaged = read_file(users_id_path());
  for (size_t i = 0x1d; i <= 0x1f; ++i) damaged[i] = char(~damaged[i]);
  write_file(users_id_path(), damaged);
  session.reset(new GameSession(*app));

  boost::shared_ptr<MainMenuScreen> menu = show();
  ASSERT_TRUE(menu);
  for (int i = 0; i < 5; ++i) frame();
  ASSERT_EQ(system().stack().size(), 2u);
  ASSERT_TRUE(top_is<MessageScreen>());
  EXPECT_EQ(L"The list of players was repaired.", static_cast<MessageScreen&>(*system().top_screen()).text());
  static_cast<MessageScreen&>(*system().top_screen()).on_enter();
  finish_fade();
  ASSERT_TRUE(session->user());
  EXPECT_EQ(session->user()->name, "Bob");
  EXPECT_EQ(session->user()->folder, profiles_folder() + "/1");
  EXPECT_EQ(session->user()->shown_tutorials, (std::set<std::string>{"first_screen"}));
  EXPECT_EQ(session->users().names(), (std::set<std::string>{"Ann", "Bob"}));

  start_again_without_a_notice();
}

// A returning player whose profile cannot be read, or whose list of players
// is missing: logged in at once as at any start, and told once over the menu
// what was made anew ("kept" only when the damaged file was kept). The next
// start says nothing.
TEST_F(MainMenu, AReturningPlayerIsToldWhatWasMadeAnew) {
  const std::string bob = profiles_folder() + "/1";
  const struct {
    const char* label;
    std::function<void()> damage;
    const wchar_t* notice;
    std::string folder;   // Bob's afterwards
    bool tutorials_kept;  // Bob's shown tutorials read back
  } cases[] = {
      {"profile bytes 26 to 28 flipped",
       [&] {
         std::string bytes = read_file(bob + "/user.dat");
         for (size_t i = 26; i <= 28; ++i) bytes[i] = char(~bytes[i]);
         write_file(bob + "/user.dat", bytes);
       },
       L"Your profile was made anew; the old one is kept.", bob, false},
      {"profile folder replaced by a file",
       [&] {
         platform::remove_tree(bob.c_str());
         write_file(bob, "not a folder");
       },
       L"Your profile was made anew; nothing kept.", profiles_folder() + "/2", false},
      {"list of players missing", [] { platform::remove_file(users_id_path()); },
       L"The list of players was made again.", bob, true},
      {"profile renamed aside and nothing written after",
       [&] { ASSERT_EQ(0, std::rename((bob + "/user.dat").c_str(), (bob + "/user.dat.bad").c_str())); },
       L"Your profile was missing and was made anew.", bob, false},
      {"Bob left out of a whole list",
       [&] { write_file(users_id_path(), players_list(2, {{"Ann", 0}})); },
       L"Players left out of the list were listed again.", bob, true},
      {"Bob's entry naming Ann's folder",
       [&] { write_file(users_id_path(), players_list(2, {{"Ann", 0}, {"Bob", 0}})); },
       L"The list of players was repaired.", bob, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    system().clear();
    release_main_menu_holder();
    session.reset();
    platform::remove_tree(profiles_folder().c_str());
    save_ann_and_bob();
    write_file(bob + "/adventure.game", "saved game");
    c.damage();
    session.reset(new GameSession(*app));
    boost::shared_ptr<MainMenuScreen> menu = show();
    ASSERT_TRUE(menu);
    // The notices that come up, each closed in turn (a missing list is told
    // before the log-in, a profile made anew after it).
    std::vector<std::wstring> notices;
    for (int round = 0; round < 4; ++round) {
      for (int i = 0; i < 5; ++i) frame();
      finish_fade();
      if (!top_is<MessageScreen>()) continue;
      EXPECT_EQ(menu, system().stack().front());
      notices.push_back(static_cast<MessageScreen&>(*system().top_screen()).text());
      static_cast<MessageScreen&>(*system().top_screen()).on_enter();
    }
    EXPECT_EQ(notices, std::vector<std::wstring>{c.notice});
    ASSERT_TRUE(session->user());
    EXPECT_EQ(session->user()->name, "Bob");
    EXPECT_EQ(session->user()->folder, c.folder);
    EXPECT_EQ(session->user()->shown_tutorials.empty(), !c.tutorials_kept);
    EXPECT_EQ(session->users().names(), (std::set<std::string>{"Ann", "Bob"}));

    // Whatever was made anew in the player's folder, their saved game stays.
    if (c.folder == bob) {
      EXPECT_EQ(read_file(bob + "/adventure.game"), "saved game");
    }

    start_again_without_a_notice();
    ASSERT_TRUE(session->user());
    EXPECT_EQ(session->user()->folder, c.folder);
    EXPECT_EQ(session->users().names(), (std::set<std::string>{"Ann", "Bob"}));
  }
}

TEST_F(MainMenu, FirstAppearanceWithUsersFadesFromBlack) {
  log_in("Tester");
  boost::shared_ptr<MainMenuScreen> menu = show();
  ASSERT_TRUE(menu);
  EXPECT_FALSE(menu->control()->is_visible());
  ASSERT_TRUE(has_fader());
  // The fade moves on every update step: after the one update of showing,
  // the first drawn frame is one step out of black.
  std::vector<uint32_t> bits = draw();
  EXPECT_TRUE(near(0xFF000000u, bits[5 * kW + 5], 4)) << std::hex << bits[5 * kW + 5];
  EXPECT_NE(bits[5 * kW + 5], menu_back);
  finish_fade();
  EXPECT_TRUE(menu->control()->is_visible());
  bits = draw();
  EXPECT_TRUE(near(menu_back, bits[5 * kW + 5], 2));
  EXPECT_TRUE(near(title_colour, bits[70 * kW + 260], 2));

  // A later activation does not fade again.
  system().push_popup(boost::make_shared<HighScoresScreen>(*app, "", -1, -1));
  settle();
  system().pop_current_screen();
  frame();
  EXPECT_FALSE(has_fader());
  EXPECT_TRUE(menu->control()->is_visible());
}

// The log-off button names the user and stays centred on x = 400 whatever
// the name's length; its y is the property's default, 550.
TEST_F(MainMenu, LogOffButtonIsCentred) {
  for (const char* name : {"Al", "Tester", "Mrs Someone Longer"}) {
    SCOPED_TRACE(name);
    system().clear();
    log_in(name);
    boost::shared_ptr<MainMenuScreen> menu = show();
    ASSERT_TRUE(menu);
    finish_fade();
    corva::fw::StringPushButton* logoff = logoff_button(*menu);
    ASSERT_NE(logoff, nullptr);
    EXPECT_TRUE(logoff->is_visible());
    const int w = logoff->dimensions().width;
    // "Not <name>?" in the 8-pixel font.
    EXPECT_GE(w, glyph_w * int(std::string(name).size() + 5));
    EXPECT_EQ(logoff->position().x, 400 - w / 2);
    EXPECT_EQ(logoff->position().y, 550);
  }
}

// Log-off, through the exit popup (opened by Escape) or the menu's own
// button, leaves the menu without a user and opens the select-user popup
// without auto login: the only user is not logged in again.
TEST_F(MainMenu, LogOffOpensTheSelectUserPopup) {
  struct Case {
    const char* way;
    const char* name;
  } cases[] = {{"exit popup", "Tester"}, {"log-off button", "Second"}};
  for (const Case& c : cases) {
    const std::string way = c.way;
    SCOPED_TRACE(way);
    system().clear();
    log_in(c.name);
    boost::shared_ptr<MainMenuScreen> menu = show();
    ASSERT_TRUE(menu);
    finish_fade();
    corva::fw::StringPushButton* logoff = logoff_button(*menu);
    ASSERT_NE(logoff, nullptr);
    if (way == "exit popup") {
      widgets().HandleKeyDown(0x1B);
      frame();
      ASSERT_TRUE(top_is<MenuExitScreen>());
      settle();
      // The exit popup (400 x 200, centred): log-off at (150, 150), 100 x 30.
      click((kW - exit_w) / 2 + 200, (kH - exit_h) / 2 + 165);
    } else {
      ASSERT_TRUE(logoff->is_visible());
      click(logoff->position().x + logoff->dimensions().width / 2,
            logoff->position().y + logoff->dimensions().height / 2);
    }
    EXPECT_FALSE(session->user());
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_FALSE(session->user());
    ASSERT_GE(system().stack().size(), 2u);
    EXPECT_TRUE(dynamic_cast<SelectUserScreen*>(system().stack()[1].get()));
    EXPECT_FALSE(logoff->is_visible());
  }
}

// Each menu button opens its popup over the menu; survival, not yet enabled
// for a new user, says so in a message.
TEST_F(MainMenu, ButtonsOpenTheirPopups) {
  log_in("Tester");
  boost::shared_ptr<MainMenuScreen> menu = show();
  ASSERT_TRUE(menu);
  finish_fade();
  struct Case {
    const char* button;
    int y;
    bool (MainMenu::*check)();
  } cases[] = {
      {"survival", 255, &MainMenu::top_is<MessageScreen>},
      {"high scores", 295, &MainMenu::top_is<HighScoresScreen>},
      {"options", 335, &MainMenu::top_is<OptionsScreen>},
      {"exit", 375, &MainMenu::top_is<MenuExitScreen>},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    click(400, c.y);
    frame();
    EXPECT_TRUE((this->*c.check)());
    EXPECT_EQ(system().stack().size(), 2u);
    settle();
    system().pop_current_screen();
    frame();
    ASSERT_EQ(system().top_screen(), menu);
  }
}

// A game left through the in-level menu: the flag is cleared at the menu's
// next activation.
TEST_F(MainMenu, ActivationClearsTheExitGameFlag) {
  log_in("Tester");
  session->set_exit_game(true);
  boost::shared_ptr<MainMenuScreen> menu = show();
  ASSERT_TRUE(menu);
  EXPECT_FALSE(session->exit_game());
}

TEST(PublisherUrl, OnlyWebAddressesAreTaken) {
  TempFolder temp;
  const std::string path = temp.path() + "/website.url";
  struct Case {
    const char* file;
    const char* url;
  } cases[] = {
      {"[InternetShortcut]\r\nURL=https://example.org/games\r\n", "https://example.org/games"},
      {"[InternetShortcut]\nURL=http://example.org\n", "http://example.org"},
      {"\xEF\xBB\xBF[InternetShortcut]\nIconIndex=0\n url = HTTPS://Example.org/a?b=c \n", "HTTPS://Example.org/a?b=c"},
      {"URL=https://example.org/", "https://example.org/"},
      {"[InternetShortcut]\nURL=file:///etc/passwd\n", ""},
      {"[InternetShortcut]\nURL=/usr/bin/xterm\n", ""},
      {"[InternetShortcut]\nURL=javascript:alert(1)\n", ""},
      {"[InternetShortcut]\nURL=http://\n", ""},
      {"[InternetShortcut]\nURL=https://example.org/a b\n", ""},
      {"[InternetShortcut]\nURL=--help\n", ""},
      {"[Other]\nURL=https://example.org/\n", ""},
      {"[InternetShortcut]\nIconFile=https://example.org/icon\n", ""},
      {"MZ\x90\x00\x03", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    write_file(path, c.file);
    EXPECT_EQ(shortcut_url(path), c.url);
  }
  EXPECT_EQ(shortcut_url(temp.path() + "/missing.url"), "");
}

std::vector<std::string> launched;
bool fake_launch(const std::string& url) {
  launched.push_back(url);
  return true;
}

// The address goes to the desktop's opener; a shortcut without a web address
// (or no shortcut) starts nothing.
TEST_F(MainMenu, PublisherShortcutOpensOnlyItsWebAddress) {
  auto saved = Pax::PaxAppBase::sLaunchUrl;
  Pax::PaxAppBase::sLaunchUrl = fake_launch;
  launched.clear();
  const std::string path = dir + "website.url";
  write_file(path, "[InternetShortcut]\nURL=file:///bin/sh\n");
  EXPECT_FALSE(open_publisher_url(path));
  EXPECT_FALSE(open_publisher_url(dir + "missing.url"));
  EXPECT_TRUE(launched.empty());
  write_file(path, "[InternetShortcut]\nURL=https://example.org/more\n");
  EXPECT_TRUE(open_publisher_url(path));
  EXPECT_EQ(launched, std::vector<std::string>{"https://example.org/more"});
  Pax::PaxAppBase::sLaunchUrl = saved;
}

}  // namespace

}  // namespace main_menu_test_cases

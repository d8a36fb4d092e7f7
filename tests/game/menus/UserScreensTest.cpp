// The select-user and new-user screens over real user files in a private
// home: the first activation's choices (new-user popup, auto login, plain
// selection), the name rules of the new-user popup, and deleting a user
// after the confirmation.

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <set>
#include <string>
#include <vector>

#include "corva/Strings.h"
#include "corva/fw/gui/EditBox.h"
#include "corva/fw/gui/StringButton.h"
#include "game/controls/ListBoxControl.h"
#include "game/screens/MessageScreen.h"
#include "game/screens/SelectUserScreen.h"
#include "game/state/Users.h"
#include "platform/Files.h"
#include "tests/game/menus/UserScreensFixture.h"

namespace {

using corva::lumbrel::MessageScreen;
using corva::lumbrel::NewUserScreen;
using corva::lumbrel::SelectUserScreen;
using corva::lumbrel::User;
using corva::lumbrel::Users;

struct UserScreens : menus_test::MenusFixture {
  void TearDown() override {
    system->clear();
    screen.reset();
    menus_test::MenusFixture::TearDown();
  }
  // Registers the users in the files, remembers the last logged name, and
  // starts the session over those files.
  void register_users(const std::vector<std::string>& names, const std::string& last) {
    session.reset();
    {
      Users users;
      for (const std::string& name : names) users.save_user(users.create_user(name));
      if (!last.empty()) users.set_last_logged(last);
    }
    session.reset(new corva::lumbrel::GameSession(*app));
  }
  SelectUserScreen* open(bool auto_login) {
    screen = boost::make_shared<SelectUserScreen>(*session, auto_login);
    system->push_popup(screen);
    frame();
    return screen.get();
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (int i = 0; i < screen->list().line_count(); ++i) out.push_back(corva::narrow(screen->list().line(i)));
    return out;
  }
  void type(NewUserScreen& popup, const std::wstring& text) {
    for (wchar_t c : text) popup.edit().KeyChar(c);
  }
  boost::shared_ptr<SelectUserScreen> screen;
};

TEST_F(UserScreens, OneUserWithAutoLoginIsLoggedInAtOnce) {
  register_users({"Alice"}, "");
  open(true);
  ASSERT_TRUE(session->user());
  EXPECT_EQ(session->user()->name, "Alice");
  EXPECT_EQ(session->users().last_logged(), "Alice");
  frame();
  EXPECT_TRUE(system->empty()) << "the screen closes itself";
}

TEST_F(UserScreens, FirstActivationWithSeveralUsers) {
  struct Case {
    const char* title;
    bool auto_login;
    const char* last;
    const char* logged;    // empty: nobody logged in
    int selection;         // line of the list
  } cases[] = {
      {"auto login takes the last logged user", true, "Bob", "Bob", 1},
      {"a last logged name that is not listed selects nothing", true, "Zed", "", -1},
      {"after a log-off the last logged user is only selected", false, "Bob", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    system->clear();
    // The last session saves its player as it goes: before the folder goes,
    // or that profile would be found and listed beside the new one.
    session.reset();
    platform::remove_tree(corva::lumbrel::profiles_folder().c_str());
    register_users({"Bob", "Alice", "Carol"}, c.last);
    open(c.auto_login);
    EXPECT_EQ(lines(), (std::vector<std::string>{"Alice", "Bob", "Carol"})) << "ascending byte order";
    EXPECT_EQ(session->user() ? session->user()->name : std::string(), c.logged);
    if (!*c.logged) {
      EXPECT_EQ(screen->list().selection(), c.selection);
      frame();
      EXPECT_EQ(system->top_screen(), screen) << "the screen waits for the player";
      EXPECT_EQ(screen->ok_button().is_enabled(), c.selection != -1);
      EXPECT_EQ(screen->delete_button().is_enabled(), c.selection != -1);
    }
  }
}

TEST_F(UserScreens, NoUsersOpensTheNewUserPopupWithoutEffect) {
  register_users({}, "");
  open(true);
  frame();
  NewUserScreen* popup = top<NewUserScreen>();
  ASSERT_TRUE(popup) << "the new-user popup opens at once";
  EXPECT_EQ(popup->create_push_effect(), nullptr);

  // Cancelled: an empty list with ok and delete disabled.
  popup->on_escape();
  frames(2);
  EXPECT_EQ(system->top_screen(), screen);
  EXPECT_EQ(screen->list().line_count(), 0);
  EXPECT_FALSE(screen->ok_button().is_enabled());
  EXPECT_FALSE(screen->delete_button().is_enabled());

  // "New" opens it again, now sliding in.
  screen->on_new();
  frame();
  popup = top<NewUserScreen>();
  ASSERT_TRUE(popup);
  EXPECT_NE(popup->create_push_effect(), nullptr);
}

TEST_F(UserScreens, NewUserNameRules) {
  register_users({"Alice"}, "");
  open(false);
  screen->on_new();
  frame();
  NewUserScreen* popup = top<NewUserScreen>();
  ASSERT_TRUE(popup);

  // Nine typed characters keep their first eight.
  type(*popup, L"Christoph");
  EXPECT_EQ(popup->edit().text(), L"Christop");

  struct Case {
    const wchar_t* name;
    bool ok;
  } cases[] = {{L"", false},       {L"Alice", false},    {L"alice", true},     {L"Alice ", true},
               {L"Bob", true},     {L" ", false},        {L"    ", false},    {L"\u00a0 \u3000", false},
               {L" Bo ", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(corva::narrow(c.name));
    popup->edit().set_text(c.name);
    frame();
    EXPECT_EQ(popup->ok_button().is_enabled(), c.ok);
  }

  // Enter with a disabled ok creates nobody, also when it comes before the
  // frame that would disable ok.
  for (const wchar_t* name : {L"Alice", L"    "}) {
    SCOPED_TRACE(corva::narrow(name));
    popup->edit().set_text(L"Bob");
    frame();
    popup->edit().set_text(name);
    popup->on_enter();
    EXPECT_FALSE(session->user());
    EXPECT_EQ(session->users().names().size(), 1u);
  }
}

// Enter may come in the same frame as the last typed character, before the
// frame that enables ok has run.
TEST_F(UserScreens, NewUserIsLoggedInAndRemembered) {
  for (const bool frame_before_enter : {true, false}) {
    SCOPED_TRACE(frame_before_enter);
    system->clear();
    // The last session saves its player as it goes: before the folder goes,
    // or that profile would be found and listed again.
    session.reset();
    platform::remove_tree(corva::lumbrel::profiles_folder().c_str());
    register_users({}, "");
    open(true);
    frame();
    NewUserScreen* popup = top<NewUserScreen>();
    ASSERT_TRUE(popup);
    type(*popup, L"Tester");
    if (frame_before_enter) frame();
    popup->on_enter();
    ASSERT_TRUE(session->user());
    EXPECT_EQ(session->user()->name, "Tester");
    frames(3);
    EXPECT_TRUE(system->empty()) << "both screens closed";
    EXPECT_EQ(session->users().last_logged(), "Tester");
  }
}

// A name outside ASCII is kept through the files and listed as typed.
TEST_F(UserScreens, NonAsciiNameSurvivesTheFiles) {
  const std::wstring name = L"\u041f\u0451\u0442\u0440 \u00e9";  // Cyrillic and an accented letter
  register_users({"Alice"}, "");
  open(false);
  screen->on_new();
  frame();
  NewUserScreen* popup = top<NewUserScreen>();
  ASSERT_TRUE(popup);
  popup->edit().set_text(name);
  frame();
  ASSERT_TRUE(popup->ok_button().is_enabled());
  popup->on_enter();
  frames(3);
  EXPECT_TRUE(system->empty());

  session->set_user(boost::shared_ptr<User>());
  system->clear();
  register_users({}, "");
  open(false);
  ASSERT_EQ(screen->list().line_count(), 2);
  EXPECT_EQ(screen->list().line(0), L"Alice");
  EXPECT_EQ(screen->list().line(1), name);
  EXPECT_EQ(screen->list().selection(), 1) << "remembered as the last logged user";
}

// The header's skin position is its top centre: "Who plays?" in the 8-pixel
// test font is 80 pixels wide, 100 with its margins, so it starts at
// 400 - 100 / 2 + 10 = 360 and ends at 439, from y = 20 down.
TEST_F(UserScreens, HeaderIsCentredOnItsSkinPosition) {
  register_users({"Alice", "Bob"}, "");
  open(false);
  frame();
  boost::shared_ptr<Pax::MemoryImage> shot = draw(*screen);
  const controls_box::Box header = light_box(*shot);
  ASSERT_FALSE(header.empty());
  EXPECT_GE(header.left, 360);
  EXPECT_LE(header.right, 439);
  EXPECT_GE(header.top, 20);
  EXPECT_LE(header.bottom, 31);
  EXPECT_LE(header.left, 362) << "the text begins at the left margin";
}

TEST_F(UserScreens, DoubleClickLogsInOnlyOnce) {
  register_users({"Alice", "Bob"}, "Bob");
  open(false);
  ASSERT_EQ(screen->list().selection(), 1);
  // A double click: the first click selects, the second logs in like ok.
  screen->list().select(0);
  EXPECT_FALSE(session->user()) << "a single click only selects";
  screen->list().on_line_double_clicked(0);
  ASSERT_TRUE(session->user());
  EXPECT_EQ(session->user()->name, "Alice");
  EXPECT_EQ(session->users().last_logged(), "Alice");
  session->set_user(boost::shared_ptr<User>());
  screen->list().set_selection(1);
  screen->on_ok();
  EXPECT_FALSE(session->user()) << "a second ok does nothing";
}

TEST_F(UserScreens, DeleteAsksAndDeletes) {
  register_users({"Alice", "Bob", "Carol"}, "Bob");
  open(false);
  const std::string folder = corva::lumbrel::profiles_folder();
  ASSERT_EQ(screen->list().selection(), 1);

  // "No" deletes nothing.
  screen->on_delete();
  frame();
  ASSERT_TRUE(top<MessageScreen>()) << "the confirmation is asked";
  top<MessageScreen>()->on_escape();
  frames(2);
  EXPECT_EQ(system->top_screen(), screen);
  EXPECT_EQ(lines(), (std::vector<std::string>{"Alice", "Bob", "Carol"}));
  EXPECT_EQ(session->users().names().size(), 3u);

  // "Yes" takes the line away at once and deletes the user's folder.
  const boost::shared_ptr<User> bob = session->users().read_user("Bob");
  ASSERT_TRUE(bob);
  const std::string bob_folder = bob->folder;
  ASSERT_TRUE(platform::path_exists(bob_folder.c_str())) << bob_folder;
  screen->on_delete();
  frame();
  ASSERT_TRUE(top<MessageScreen>());
  top<MessageScreen>()->on_enter();
  EXPECT_EQ(lines(), (std::vector<std::string>{"Alice", "Carol"}));
  EXPECT_EQ(session->users().names(), (std::set<std::string>{"Alice", "Carol"}));
  EXPECT_FALSE(platform::path_exists(bob_folder.c_str()));
  {
    Users reread;
    EXPECT_EQ(reread.names(), (std::set<std::string>{"Alice", "Carol"})) << "users.id was rewritten";
  }
  frames(2);
  EXPECT_EQ(system->top_screen(), screen);
  // The last-logged file still names Bob: no line is selected for him.
  const int selected = screen->list().selection();
  EXPECT_TRUE(selected == -1 || corva::narrow(screen->list().line(selected)) != "Bob");
  EXPECT_FALSE(session->user());
}

}  // namespace

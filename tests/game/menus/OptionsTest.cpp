// The options screen over the user settings store: how bool settings are
// written, when ok is enabled, what cancel puts back and what ok stores and
// applies.

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <string>

#include "corva/fw/ConfigStore.h"
#include "corva/fw/gui/ImageButtons.h"
#include "corva/fw/gui/Slidebar.h"
#include "corva/fw/gui/StringButton.h"
#include "game/screens/OptionsScreen.h"
#include "game/state/GamePaths.h"
#include "tests/game/menus/UserScreensFixture.h"

namespace options_test_cases {

namespace {

using corva::fw::ConfigStore;
using corva::lumbrel::OptionsScreen;

struct Options : menus_test::MenusFixture {
  void SetUp() override {
    menus_test::MenusFixture::SetUp();
    saved_store = ConfigStore::user();
    ConfigStore::user() = ConfigStore();
  }
  void TearDown() override {
    system->clear();
    screen.reset();
    ConfigStore::user() = saved_store;
    menus_test::MenusFixture::TearDown();
  }
  static std::string stored(const std::string& key) {
    bool found = false;
    const ConfigStore::Entry* entry = ConfigStore::user().find(key, found);
    return found ? entry->second.text() : std::string("(missing)");
  }
  // The settings after start-up: every key exists.
  void store_defaults() {
    ConfigStore& user = ConfigStore::user();
    user.set_int("options/@music_volume", 50);
    user.set_int("options/@sound_volume", 100);
    user.set_bool("options/@full_screen", true);
    user.set_bool("options/@acceleration", true);
    user.set_bool("options/@custom_cursor", true);
  }
  OptionsScreen* open() {
    screen = boost::make_shared<OptionsScreen>(*session);
    system->push_popup(screen);
    frames(2);
    return screen.get();
  }
  boost::shared_ptr<OptionsScreen> screen;
  ConfigStore saved_store;
};

TEST_F(Options, BoolSettingsKeepTheFormOfTheirKey) {
  struct Case {
    bool value;
    const char* added;     // the text of a key written for the first time
    const char* existing;  // the text written over an existing key
  } cases[] = {{true, "true", "1"}, {false, "false", "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ConfigStore::user() = ConfigStore();
    EXPECT_FALSE(corva::lumbrel::custom_cursor_option()) << "a missing key reads false";
    corva::lumbrel::set_custom_cursor_option(c.value);
    EXPECT_EQ(stored("options/@custom_cursor"), c.added);
    EXPECT_EQ(corva::lumbrel::custom_cursor_option(), c.value);
    corva::lumbrel::set_custom_cursor_option(!c.value);
    corva::lumbrel::set_custom_cursor_option(c.value);
    EXPECT_EQ(stored("options/@custom_cursor"), c.existing);
    EXPECT_EQ(corva::lumbrel::custom_cursor_option(), c.value);
  }
  // Only "true" and "1" read as true.
  for (const char* text : {"yes", "TRUE", "2", ""}) {
    ConfigStore::user() = ConfigStore();
    ConfigStore::user().set_text("options/@acceleration", text);
    EXPECT_FALSE(corva::lumbrel::acceleration_option()) << text;
  }
}

TEST_F(Options, OkIsEnabledOnlyWhileSomethingDiffers) {
  store_defaults();
  open();
  // The window runs windowed: the stored full-screen value follows it.
  EXPECT_EQ(stored("options/@full_screen"), "0");
  EXPECT_FALSE(screen->full_screen_button().is_checked());
  EXPECT_EQ(screen->music_slider().value_percent(), 50);
  EXPECT_EQ(screen->sound_slider().value_percent(), 100);
  EXPECT_FALSE(screen->ok_button().is_enabled());

  screen->music_slider().set_value_percent(70);
  frame();
  EXPECT_TRUE(screen->ok_button().is_enabled());
  screen->music_slider().set_value_percent(50);
  frame();
  EXPECT_FALSE(screen->ok_button().is_enabled()) << "back at the opening percent";

  corva::fw::ImageCheckButton* checks[] = {&screen->full_screen_button(), &screen->acceleration_button(),
                                          &screen->custom_cursor_button()};
  for (corva::fw::ImageCheckButton* check : checks) {
    check->set_checked(!check->is_checked());
    frame();
    EXPECT_TRUE(screen->ok_button().is_enabled());
    check->set_checked(!check->is_checked());
    frame();
    EXPECT_FALSE(screen->ok_button().is_enabled());
  }

  // Enter while nothing differs neither stores nor closes.
  screen->on_enter();
  frame();
  EXPECT_EQ(system->top_screen(), screen);
}

TEST_F(Options, CancelRestoresTheVolumes) {
  store_defaults();
  app->SetMusicVolume(0.5);
  app->SetSfxVolume(1.0);
  open();
  screen->on_music_slider(20);
  screen->on_sound_slider(35);
  EXPECT_DOUBLE_EQ(app->GetMusicVolume(), 0.20);
  EXPECT_DOUBLE_EQ(app->GetSfxVolume(), 0.35);
  screen->custom_cursor_button().set_checked(false);
  screen->on_escape();
  EXPECT_DOUBLE_EQ(app->GetMusicVolume(), 0.5);
  EXPECT_DOUBLE_EQ(app->GetSfxVolume(), 1.0);
  frame();
  EXPECT_TRUE(system->empty());
  // Nothing stored but the full-screen value of the window.
  EXPECT_EQ(stored("options/@music_volume"), "50");
  EXPECT_EQ(stored("options/@sound_volume"), "100");
  EXPECT_EQ(stored("options/@custom_cursor"), "true");
  EXPECT_EQ(stored("options/@full_screen"), "0");
}

TEST_F(Options, OkStoresAndApplies) {
  store_defaults();
  open();
  screen->music_slider().set_value_percent(30);
  screen->on_music_slider(30);
  screen->sound_slider().set_value_percent(80);
  screen->on_sound_slider(80);
  screen->custom_cursor_button().set_checked(false);
  screen->acceleration_button().set_checked(false);
  frame();
  ASSERT_TRUE(screen->ok_button().is_enabled());
  screen->on_enter();
  EXPECT_EQ(stored("options/@music_volume"), "30");
  EXPECT_EQ(stored("options/@sound_volume"), "80");
  EXPECT_EQ(stored("options/@custom_cursor"), "0");
  EXPECT_EQ(stored("options/@acceleration"), "0");
  EXPECT_EQ(stored("options/@full_screen"), "0");
  EXPECT_DOUBLE_EQ(app->GetMusicVolume(), 0.30);
  EXPECT_DOUBLE_EQ(app->GetSfxVolume(), 0.80);
  frame();
  EXPECT_TRUE(system->empty());
}

TEST_F(Options, MissingSettingsOpenAsZeroAndOff) {
  open();
  EXPECT_EQ(screen->music_slider().value_percent(), 0);
  EXPECT_EQ(screen->sound_slider().value_percent(), 0);
  EXPECT_FALSE(screen->acceleration_button().is_checked());
  EXPECT_FALSE(screen->custom_cursor_button().is_checked());
  EXPECT_EQ(stored("options/@full_screen"), "false") << "added for the first time";
  // Without layout properties every label sits at the top left corner. The
  // check labels wrap at the default width of 50: "Full screen" takes two
  // lines of 12 pixels; the longest word, "Acceleration", is 12 cells of 8.
  const controls_box::Box labels = light_box(*draw(*screen));
  ASSERT_FALSE(labels.empty());
  EXPECT_LE(labels.left, 1);
  EXPECT_LE(labels.top, 1);
  EXPECT_LT(labels.right, 8 * 12 + 10);
  EXPECT_GE(labels.bottom, 12);
  EXPECT_LT(labels.bottom, 24);
}

}  // namespace

}  // namespace options_test_cases

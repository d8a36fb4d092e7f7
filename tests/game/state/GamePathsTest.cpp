/*
 * Checks the path table and option accessors of the game's state, which both rest on process-wide
 * state. Paths are computed on first use and then kept, so the path tests call state_home() before
 * asking for any of them. Options pass through ConfigStore::user(): setters write entries, getters
 * parse them, and sync_values() fills in defaults for absent keys. The option tests that begin
 * without loading a file expect a store with no values left in it by earlier code.
 */
#include "game/state/GamePaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "corva/fw/ConfigStore.h"
#include "corva/fw/ConfigValues.h"
#include "tests/game/state/StateHome.h"

using namespace corva::lumbrel;
using namespace state_test;
using corva::fw::ConfigStore;

TEST(GamePaths, TableLiesInTheUserDataFolder) {
  state_home();
  const std::string profiles = expected_profiles();
  EXPECT_EQ(profiles_folder(), profiles);
  EXPECT_EQ(std::string(users_id_path()), profiles + "/users.id");
  EXPECT_EQ(std::string(last_logged_user_path()), profiles + "/last_logged_user.dat");
  EXPECT_EQ(high_scores_path("survival"), profiles + "/survival.hs");
  EXPECT_EQ(high_scores_path("adventure"), profiles + "/adventure.hs");
  EXPECT_EQ(xml_folder(), "xml");
  EXPECT_EQ(std::string(default_scores_path()), "xml/en/default_scores_en.xml");
  EXPECT_EQ(std::string(music_play_list_path()), "data/music/play_list.txt");
  // The user-data folder the path table sits in is private.
  EXPECT_EQ(mode_bits(state_home().path() + "/data/Corvanta71/Lumbrel2/testers"), 0700);
}

TEST(GamePaths, OnlyPlainModesNameAScoreFile) {
  state_home();
  // A refused mode gives an empty string, not a path. Separators, blanks and dots are all refused,
  // even a dot inside a name as in "mode.hs", so a mode cannot lead out of the profiles folder.
  for (const char* mode : {"", ".", "..", "../adventure", "a/b", "a\\b", "/etc/passwd", "x y", "mode.hs"})
    EXPECT_EQ(high_scores_path(mode), "") << mode;
  for (const char* mode : {"survival", "my_mode-2"})
    EXPECT_EQ(high_scores_path(mode), expected_profiles() + "/" + mode + ".hs") << mode;
}

TEST(GamePaths, ComputedOnceForTheProcess) {
  state_home();
  const std::string profiles = profiles_folder();
  // Held as a copy, because a kept pointer alone would not show whether the text behind it had
  // been rewritten in place.
  const std::string users = users_id_path();
  const std::string last = last_logged_user_path();
  const std::string scores = default_scores_path();
  const char* users_text = users_id_path();
  ::setenv("XDG_DATA_HOME", "/tmp/elsewhere-entirely", 1);
  // Environment, postfix and language change only after the first lookups; a path computed afresh
  // from them would no longer match the copies.
  corva::fw::set_user_postfix("Other/Product/pub");
  corva::fw::Skin::set_language("de");
  EXPECT_EQ(profiles_folder(), profiles);
  EXPECT_EQ(users_id_path(), users_text);  // the same cached text
  EXPECT_EQ(std::string(users_id_path()), users);
  EXPECT_EQ(std::string(last_logged_user_path()), last);
  EXPECT_EQ(std::string(default_scores_path()), scores);
  EXPECT_EQ(high_scores_path("survival"), profiles + "/survival.hs");
}

TEST(GamePaths, OptionsReadAndWriteTheUserStore) {
  // Before the store is synchronised the getters fall back to 0 and false.
  EXPECT_EQ(music_volume_option(), 0);
  EXPECT_EQ(sound_volume_option(), 0);
  EXPECT_FALSE(full_screen_option());
  EXPECT_FALSE(acceleration_option());
  EXPECT_FALSE(custom_cursor_option());

  ConfigStore::user().sync_values();
  EXPECT_EQ(music_volume_option(), 50);
  EXPECT_EQ(sound_volume_option(), 100);
  EXPECT_TRUE(full_screen_option());
  EXPECT_TRUE(acceleration_option());
  EXPECT_TRUE(custom_cursor_option());

  // Each new value differs from the default just read, so a setter that stored nothing would be
  // noticed.
  set_music_volume_option(7);
  set_sound_volume_option(0);
  set_full_screen_option(false);
  set_acceleration_option(false);
  set_custom_cursor_option(false);
  EXPECT_EQ(music_volume_option(), 7);
  EXPECT_EQ(sound_volume_option(), 0);
  EXPECT_FALSE(full_screen_option());
  EXPECT_FALSE(acceleration_option());
  EXPECT_FALSE(custom_cursor_option());
  // A getter also answers 0 or false for a missing entry, so the stored text is checked to prove
  // that the entries exist.
  const struct {
    const char* key;
    const char* text;
  } stored[] = {{"options/@music_volume", "7"},   {"options/@sound_volume", "0"},
                {"options/@full_screen", "0"},    {"options/@acceleration", "0"},
                {"options/@custom_cursor", "0"}};
  bool found = false;
  for (const auto& s : stored) {
    const ConfigStore::Entry* entry = ConfigStore::user().find(s.key, found);
    ASSERT_TRUE(entry) << s.key;
    EXPECT_EQ(entry->second.text(), s.text) << s.key;
  }
  set_full_screen_option(true);
  EXPECT_TRUE(full_screen_option());
}

TEST(GamePaths, SettersAddMissingKeys) {
  // No sync comes first, so the setters have to create their entries. The later sync then leaves
  // sound at 33 instead of 100 and gives the unset music its 50.
  set_sound_volume_option(33);
  set_custom_cursor_option(true);
  EXPECT_EQ(sound_volume_option(), 33);
  EXPECT_TRUE(custom_cursor_option());
  bool found = false;
  // An added flag is stored as "true", while the flags set over synchronised entries in the test
  // above read "0".
  EXPECT_EQ(ConfigStore::user().find("options/@custom_cursor", found)->second.text(), "true");
  // A value present before the sync stays.
  ConfigStore::user().sync_values();
  EXPECT_EQ(sound_volume_option(), 33);
  EXPECT_EQ(music_volume_option(), 50);
}

// A volume the store holds as text that is no number, or a number beyond
// 0..100, reads as the option's default; one at a bound is read as it is.
TEST(GamePaths, UnusableVolumesReadAsTheirDefaults) {
  // Out-of-range numbers are not clamped: music "101" reads 50, not 100, and sound "-1" reads 100,
  // not 0. "2147483648" is one more than a 32-bit int holds.
  const struct {
    const char* music;
    const char* sound;
    int music_read, sound_read;
  } cases[] = {{"x", "99999999999", 50, 100},   {"abc", "soon", 50, 100}, {"101", "-1", 50, 100},
               {"2147483648", "1e3", 50, 100}, {"100", "0", 100, 0},     {"0", "100", 0, 100}};
  const std::string file = ::testing::TempDir() + "game-paths-options.cfg.xml";
  for (const auto& c : cases) {
    // The temporary stream closes at the end of this statement, so the file is complete before
    // load() reads it.
    std::ofstream(file, std::ios::binary) << "<root><options music_volume=\"" << c.music << "\" sound_volume=\""
                                          << c.sound << "\" full_screen=\"0\"/></root>";
    ASSERT_TRUE(ConfigStore::user().load(file));
    // -7 is no expected result, so a getter that throws cannot leave a passing value behind.
    int music = -7, sound = -7;
    EXPECT_NO_THROW(music = music_volume_option()) << c.music;
    EXPECT_NO_THROW(sound = sound_volume_option()) << c.sound;
    EXPECT_EQ(music, c.music_read) << c.music;
    EXPECT_EQ(sound, c.sound_read) << c.sound;
    // The default is true, so false here shows that the loaded file is being read.
    EXPECT_FALSE(full_screen_option());
  }
}

TEST(GamePaths, CheatsFollowTheApplicationSetting) {
  ConfigStore::application().sync_values();
  EXPECT_FALSE(cheats_enabled());
  // The second sync must keep this value and not put the default false back.
  ConfigStore::application().set_bool("debug/@cheats_enable", true);
  ConfigStore::application().sync_values();
  EXPECT_TRUE(cheats_enabled());
}

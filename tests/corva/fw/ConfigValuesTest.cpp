/*
 * Checks how typed configuration values, the two process-wide stores and the demo recording work
 * together. A test puts texts into a store, calls sync_values() so that missing keys are added and
 * the values take up the stored ones, and then reads through the config_ functions or get(). For
 * demo values reset_demo() comes between the sync and the read, because only the first read after
 * a reset records to or plays from demo_values(). The stores outlive a single test, so what a test
 * expects of sync_values() depends on the keys already present.
 */
#include "corva/fw/ConfigValues.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <fstream>
#include <string>

using namespace corva::fw;

namespace {

// Values of this test program's own keys; like every configuration value they
// live for the whole process.
DemoConfigValueReadOnly<float> demo_float("test/@dt", 0.032f);
DemoConfigValueReadOnly<bool> demo_bool("test/@dt_fixed", false);
DemoConfigValueReadOnly<int> demo_int("test/@hover", -1);
// The default 0.25 is followed by the lowest and the highest value allowed. The three values above
// have no such limits.
DemoConfigValueReadOnly<float> demo_bounded("test/@bounded", 0.25f, 0.0f, 1.0f);

// A settings file of the given bytes in the temporary folder.
std::string settings_file(const std::string& bytes) {
  const std::string file = ::testing::TempDir() + "config-values-test.cfg.xml";
  std::ofstream(file, std::ios::binary) << bytes;
  return file;
}

bool noted(const ConfigStore& store, const std::string& key) {
  for (const std::string& k : store.unusable())
    if (k == key) return true;
  return false;
}

// Begins a new demo run with no recorded values. The whole structure is assigned first, since that
// would also wipe the two flags. Each reset_read() then makes the next get() consult the demo
// again; without it a value keeps what its first read gave.
void reset_demo(bool recording, bool playing) {
  demo_values() = DemoValues();
  demo_values().recording = recording;
  demo_values().playing = playing;
  demo_float.reset_read();
  demo_bool.reset_read();
  demo_int.reset_read();
  demo_bounded.reset_read();
}

TEST(ConfigValues, FreshInstallationAddsEveryKey) {
  ConfigStore& app = ConfigStore::application();
  ConfigStore& user = ConfigStore::user();
  // Has to come before the first sync, which writes this default into the store as the text of
  // app/@dt.
  set_default_dt(0.01f);
  EXPECT_TRUE(app.sync_values());
  EXPECT_TRUE(user.sync_values());
  const char* app_keys[] = {"app/@dt", "app/@dt_fixed", "app/@mouse_hover_time", "app/@allow_sleep",
                            "app/@use_visual_property_holders", "app/@save_window_pos", "app/@grm_create",
                            "debug/@cheats_enable", "debug/@show_load_progress", "debug/@survival_always_enabled",
                            "debug/@can_edit_text", "debug/@create_path_in_language_xml"};
  for (const char* key : app_keys) EXPECT_TRUE(app.has(key)) << key;
  bool found = false;
  // Floats are stored with nine significant digits, enough to get the same float back: 0.01f is
  // about 0.009999999776 and becomes 0.00999999978.
  EXPECT_EQ(app.find("app/@dt", found)->second.text(), "0.00999999978");
  EXPECT_EQ(app.find("app/@allow_sleep", found)->second.text(), "true");
  EXPECT_EQ(app.find("debug/@cheats_enable", found)->second.text(), "false");
  EXPECT_EQ(app.find("app/@mouse_hover_time", found)->second.text(), "-1");
  EXPECT_FLOAT_EQ(config_dt(), 0.01f);
  EXPECT_TRUE(config_allow_sleep());
  EXPECT_TRUE(config_show_load_progress());
  EXPECT_FALSE(config_cheats_enable());
  EXPECT_EQ(config_mouse_hover_time(), -1);

  const struct {
    const char* key;
    const char* text;
  } user_keys[] = {{"app/@elapsed_time", "0"},       {"options/@music_volume", "50"},
                   {"options/@sound_volume", "100"}, {"options/@full_screen", "true"},
                   {"options/@acceleration", "true"}, {"options/@custom_cursor", "true"}};
  for (const auto& k : user_keys) EXPECT_EQ(user.find(k.key, found)->second.text(), k.text) << k.key;

  // Everything present: nothing is added, the user store always reports true.
  EXPECT_FALSE(app.sync_values());
  EXPECT_TRUE(user.sync_values());
}

TEST(ConfigValues, UserStoreBytesAfterSync) {
  ConfigStore& user = ConfigStore::user();
  user.set_int("options/@music_volume", 20);  // present keys keep their values
  EXPECT_TRUE(user.sync_values());
  // The section and key order is part of the expected bytes, as are the CR LF line ends. Only
  // music_volume differs from the defaults, because it was set before the sync.
  EXPECT_EQ(user.to_bytes(),
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<root>\r\n"
            "  <app\r\n    elapsed_time=\"0\"/>\r\n"
            "  <options\r\n    music_volume=\"20\"\r\n    sound_volume=\"100\"\r\n    full_screen=\"true\"\r\n"
            "    acceleration=\"true\"\r\n    custom_cursor=\"true\"/>\r\n</root>\r\n");
  // set_bool() stores a digit, while a default added by the sync is stored as a word. Both forms
  // can be in one file.
  user.set_bool(config_full_screen().key(), false);
  user.set_float(config_elapsed_time().key(), 12.5f);
  EXPECT_NE(user.to_bytes().find("full_screen=\"0\""), std::string::npos);
  EXPECT_NE(user.to_bytes().find("elapsed_time=\"12.5\""), std::string::npos);
}

TEST(ConfigValues, PresentKeysKeepTheirValues) {
  ConfigStore& app = ConfigStore::application();
  app.set_text("app/@dt", "0.02");
  app.set_text("app/@allow_sleep", "0");
  // Returns true only while some key is still missing: for the application store a sync that adds
  // nothing returns false.
  EXPECT_TRUE(app.sync_values());  // other keys were missing
  EXPECT_FLOAT_EQ(config_dt(), 0.02f);
  EXPECT_FALSE(config_allow_sleep());
  bool found = false;
  EXPECT_EQ(app.find("app/@dt", found)->second.text(), "0.02");
}

TEST(ConfigValues, DemoRecordsValuesExactly) {
  ConfigStore& app = ConfigStore::application();
  app.set_float("test/@dt", 0.016f);
  app.set_bool("test/@dt_fixed", true);
  app.set_int("test/@hover", 250);
  app.sync_values();
  reset_demo(true, false);
  // Compared for exact equality on purpose. The recorded text 0.0160000008 has to give back the
  // very same float, or a playback would drift from its recording.
  EXPECT_EQ(demo_float.get(), 0.016f);
  EXPECT_TRUE(demo_bool.get());
  EXPECT_EQ(demo_int.get(), 250);
  // Copied, because the next reset_demo() empties the recorded values.
  const std::map<std::string, std::string> recorded = demo_values().values;
  EXPECT_EQ(recorded, (std::map<std::string, std::string>{
                          {"test/@dt", "0.0160000008"}, {"test/@dt_fixed", "true"}, {"test/@hover", "250"}}));

  // Playback in a run whose settings differ gives the recorded values.
  app.set_float("test/@dt", 0.5f);
  app.set_bool("test/@dt_fixed", false);
  app.set_int("test/@hover", 1);
  app.sync_values();
  reset_demo(false, true);
  // Filled in after reset_demo(), which would otherwise clear it, and before the first get(), the
  // only one that looks here.
  demo_values().values = recorded;
  EXPECT_EQ(demo_float.get(), 0.016f);
  EXPECT_TRUE(demo_bool.get());
  EXPECT_EQ(demo_int.get(), 250);
}

TEST(ConfigValues, PlaybackWithoutOrWithBadEntriesKeepsTheSettings) {
  ConfigStore& app = ConfigStore::application();
  app.set_float("test/@dt", 0.25f);
  app.set_bool("test/@dt_fixed", true);
  app.set_int("test/@hover", 9);
  app.sync_values();
  reset_demo(false, true);
  // There is an entry "x" for a float, an entry "yes" for a bool and no entry at all for
  // test/@hover. In each case get() returns what the store holds.
  demo_values().values = {{"test/@dt", "x"}, {"test/@dt_fixed", "yes"}};
  EXPECT_EQ(demo_float.get(), 0.25f);
  EXPECT_TRUE(demo_bool.get());
  EXPECT_EQ(demo_int.get(), 9);
  // Only the first read consults the demo.
  demo_values().values = {{"test/@hover", "3"}};
  EXPECT_EQ(demo_int.get(), 9);
}

// A value with bounds: a stored value beyond one is used and recorded at that
// bound (one that is no number, at the default), so a run records it within
// them. A recorded text beyond them, or no number, fails the recording's
// check; values without bounds take any text.
TEST(ConfigValues, BoundedValueIsUsedAndRecordedWithinItsBounds) {
  ConfigStore& app = ConfigStore::application();
  const struct {
    float stored, used;
    const char* recorded;
  } stored[] = {{0.5f, 0.5f, "0.5"}, {1.0f, 1.0f, "1"},  {0.0f, 0.0f, "0"},     {7.0f, 1.0f, "1"},
                {1e16f, 1.0f, "1"},  {-3.0f, 0.0f, "0"}, {NAN, 0.25f, "0.25"},  {INFINITY, 1.0f, "1"}};
  for (const auto& c : stored) {
    app.set_float("test/@bounded", c.stored);
    app.sync_values();
    reset_demo(true, false);
    EXPECT_EQ(demo_bounded.get(), c.used) << c.stored;
    EXPECT_EQ(demo_values().values.at("test/@bounded"), c.recorded) << c.stored;
    EXPECT_TRUE(recorded_values_in_bounds()) << c.stored;
  }
  // "1.0000002" is still above the bound once it is a float, about 1.00000024, so it is refused
  // and not rounded down to 1.
  const struct {
    const char* text;
    bool in_bounds;
  } recorded[] = {{"1", true},          {"0", true},      {"0.5", true},  {"1.0000002", false},
                  {"-0.001", false},    {"1e16", false},  {"nan", false}, {"ten", false},
                  {"", false}};
  for (const auto& r : recorded) {
    reset_demo(false, true);
    // The bad text for test/@hover is in every row to show that a value without bounds does not
    // influence the result.
    demo_values().values = {{"test/@bounded", r.text}, {"test/@hover", "no number"}};
    EXPECT_EQ(recorded_values_in_bounds(), r.in_bounds) << '"' << r.text << '"';
  }
  // Leaves the demo neither recording nor playing, so that later reads use the settings.
  reset_demo(false, false);
}

// A stored text that does not convert, or a number beyond what its value can
// use, does not stop the sync. A value of the program's own store takes its
// default and leaves the text as it is; a user value's text is replaced with
// the default's text. Either key is noted; other keys keep their texts.
TEST(ConfigValues, UnusableStoredTextTakesTheDefault) {
  ConfigStore& app = ConfigStore::application();
  // 1e39 is beyond the float range and does not convert, so even the bounded value takes its
  // default 0.25. 3.40282347e+38 is the largest float: it converts, and the bounded value then
  // takes its upper bound 1. The whole text has to be a number, so the trailing space in "0.5 "
  // spoils it.
  const struct {
    const char* text;
    float plain, bounded;  // test/@dt (default 0.032), test/@bounded (0.25, within 0..1)
  } floats[] = {{"1e39", 0.032f, 0.25f},         {"-1e39", 0.032f, 0.25f},   {"1e99", 0.032f, 0.25f},
                {"x", 0.032f, 0.25f},            {"", 0.032f, 0.25f},        {"0.5 ", 0.032f, 0.25f},
                {"3.40282347e+38", FLT_MAX, 1.0f}, {"0.5", 0.5f, 0.5f},      {"-3.40282347e+38", -FLT_MAX, 0.0f}};
  for (const auto& c : floats) {
    ASSERT_TRUE(app.load(settings_file("<root><test dt=\"" + std::string(c.text) + "\" bounded=\"" + c.text +
                                       "\" hover=\"7\"/></root>")));
    EXPECT_NO_THROW(app.sync_values()) << c.text;
    reset_demo(false, false);
    EXPECT_EQ(demo_float.get(), c.plain) << c.text;
    EXPECT_EQ(demo_bounded.get(), c.bounded) << c.text;
    EXPECT_EQ(demo_int.get(), 7) << c.text;
    bool found = false;
    EXPECT_EQ(app.find("test/@dt", found)->second.text(), c.text) << "the program's file is not rewritten";
    // A text that does not convert is noted, for the log.
    EXPECT_EQ(noted(app, "test/@dt"), c.plain == 0.032f) << c.text;
    EXPECT_FALSE(noted(app, "test/@hover")) << c.text;
  }
  // 2147483647 is the largest 32-bit int and 2147483648 one too many. The smallest is written as a
  // subtraction because its digits alone do not fit an int. "1.5" is not cut to 1 but counts as
  // unusable.
  const struct {
    const char* text;
    int used;
  } ints[] = {{"x", -1},         {"soon", -1},          {"99999999999", -1},          {"2147483648", -1},
              {"-2147483649", -1}, {"1.5", -1},          {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
              {"250", 250}};
  for (const auto& c : ints) {
    ASSERT_TRUE(app.load(settings_file("<root><test hover=\"" + std::string(c.text) + "\" dt=\"0.5\"/></root>")));
    EXPECT_NO_THROW(app.sync_values()) << c.text;
    reset_demo(false, false);
    EXPECT_EQ(demo_int.get(), c.used) << c.text;
    EXPECT_EQ(demo_float.get(), 0.5f) << c.text;
    // The default -1 marks the unusable rows, so no row may store a valid "-1". The float rows use
    // 0.032 in the same way.
    EXPECT_EQ(noted(app, "test/@hover"), c.used == -1) << c.text;
  }

  ConfigStore& user = ConfigStore::user();
  // Here a number outside the range gives the default and not the nearest bound: a music volume of
  // 101 becomes 50, not 100. The limits themselves, 0 and 100, are kept.
  const struct {
    const char* key;
    const char* text;
    const char* kept;  // the text after the sync
  } user_values[] = {
      {"options/@music_volume", "x", "50"},      {"options/@music_volume", "abc", "50"},
      {"options/@music_volume", "99999999999", "50"}, {"options/@music_volume", "101", "50"},
      {"options/@music_volume", "-1", "50"},     {"options/@music_volume", "100", "100"},
      {"options/@music_volume", "0", "0"},       {"options/@sound_volume", "99999999999", "100"},
      {"options/@sound_volume", "2147483648", "100"}, {"options/@sound_volume", "soon", "100"},
      {"options/@sound_volume", "7", "7"},       {"app/@elapsed_time", "x", "0"},
      {"app/@elapsed_time", "1e99", "0"},        {"app/@elapsed_time", "1e39", "0"},
      {"app/@elapsed_time", "-1", "0"},          {"app/@elapsed_time", "nan", "0"},
      {"app/@elapsed_time", "inf", "0"},         {"app/@elapsed_time", "3.40282347e+38", "3.40282347e+38"},
      {"app/@elapsed_time", "12.5", "12.5"},
  };
  for (const auto& c : user_values) {
    std::string section, name;
    split_config_key(c.key, section, name);
    // For options/@music_volume with "x" this gives an options element holding music_volume and
    // then a second one holding full_screen and extra. The keys of both have to be found in the
    // store.
    const std::string bytes = "<root><" + section + " " + name + "=\"" + c.text +
                              "\"/><options full_screen=\"0\" extra=\"kept\"/></root>";
    ASSERT_TRUE(user.load(settings_file(bytes)));
    EXPECT_NO_THROW(user.sync_values()) << c.key << " " << c.text;
    bool found = false;
    EXPECT_EQ(user.find(c.key, found)->second.text(), c.kept) << c.key << " " << c.text;
    // Noted, so that the player's file is kept aside and the player told.
    EXPECT_EQ(noted(user, c.key), std::string(c.kept) != c.text) << c.key << " " << c.text;
    // One entry at most: keys that are merely missing get their defaults without being noted, and
    // notes from an earlier row do not linger.
    EXPECT_EQ(user.unusable().size(), std::string(c.kept) != c.text ? 1u : 0u) << c.key << " " << c.text;
    EXPECT_EQ(user.find("options/@full_screen", found)->second.text(), "0") << c.key << " " << c.text;
    EXPECT_EQ(user.find("options/@extra", found)->second.text(), "kept") << c.key << " " << c.text;
  }
}

TEST(ConfigValues, TextHelpers) {
  const struct {
    float value;
    const char* text;
  } floats[] = {{0.032f, "0.03"}, {1.0f, "1.00"}, {-2.555f, "-2.56"}, {0.0f, "0.00"}};
  // Two decimals, rounded from the float's real value: -2.555f is about -2.55500007 and so becomes
  // -2.56.
  for (const auto& f : floats) EXPECT_EQ(float_text(f.value), f.text);
  EXPECT_EQ(bool_text(true), "true");
  EXPECT_EQ(bool_text(false), "false");
  const struct {
    int index;
    const char* text;
  } indices[] = {{1, "00001"}, {42, "00042"}, {99999, "99999"}, {123456, "123456"}, {0, "00000"}};
  // Padded with zeros to five digits but never cut, so 123456 keeps all six.
  for (const auto& i : indices) EXPECT_EQ(format_index(i.index), i.text);
}

}  // namespace

// The configuration files: the frame step, the publisher file with its
// damage, the first and second start of a program tree, and a damaged user
// settings file.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ShellSupport.h"
#include "corva/File.h"
#include "corva/fw/ConfigStore.h"
#include "corva/fw/ConfigValues.h"
#include "corva/fw/app/AppConfig.h"

using corva::fw::AppConfig;
using namespace shelltest;

TEST(Config, FrameStepTable) {
  const struct {
    float dt;
    int64_t ms;
  } cases[] = {{0.0f, 1},    {0.0004f, 1},    {0.0015f, 2},   {0.01f, 10},
               {0.032f, 32}, {-0.5f, 1},      {1.0f, 1000},   {0.9994f, 999},
               // Beyond the longest step of 1 s, or no number: a step still.
               {1.5f, 1000}, {1e9f, 1000},    {1e16f, 1000},  {-1e16f, 1},
               {INFINITY, 1000}, {-INFINITY, 1}, {NAN, 1}};
  for (const auto& c : cases) EXPECT_EQ(corva::fw::frame_step_ms(c.dt), c.ms) << c.dt;
}

TEST(Config, PlainIdTable) {
  const struct {
    std::string text;
    bool plain;
  } cases[] = {{"corvanta71", true}, {"en", true}, {"pt-BR", true}, {"a_b", true}, {std::string(32, 'x'), true},
               {"", false},          {"../x", false}, {"a&b=c", false}, {std::string(33, 'x'), false},
               {"/abs", false},      {"a b", false}, {"\xc3\xa9", false}};
  for (const auto& c : cases) EXPECT_EQ(corva::fw::is_plain_id(c.text), c.plain) << c.text;
}

class PublisherFile : public ::testing::Test {
 protected:
  void SetUp() override { folder = fresh_folder("publisher"); }
  AppConfig config() {
    AppConfig c;
    c.work_folder = folder;
    return c;
  }
  std::string file() const { return folder + "publisher/app.xml"; }
  std::string folder;
};

TEST_F(PublisherFile, MissingFolderIsMadeAndDefaultsWritten) {
  AppConfig c = config();
  c.read_publisher_file();
  EXPECT_EQ(c.publisher, "corvanta71");
  EXPECT_EQ(c.language, "en");
  const std::string text = read_file(file());
  EXPECT_NE(text.find("language=\"en\""), std::string::npos) << text;
  EXPECT_NE(text.find("publisher=\"corvanta71\""), std::string::npos) << text;
  // A second start reads the same values.
  AppConfig again = config();
  again.read_publisher_file();
  EXPECT_EQ(again.publisher, "corvanta71");
  EXPECT_EQ(again.language, "en");
}

TEST_F(PublisherFile, DamageTable) {
  const struct {
    std::string content;
    const char* publisher;
    const char* language;
  } cases[] = {
      {"<app language=\"de\" publisher=\"acme\"/>", "acme", "de"},
      {"<app language=\"de\"/>", "corvanta71", "de"},
      {"<app publisher=\"../x\" language=\"../../etc\"/>", "corvanta71", "en"},
      {"<app publisher=\"a&amp;b=c\"/>", "corvanta71", "en"},
      {"<app publisher=\"" + std::string(300, 'p') + "\"/>", "corvanta71", "en"},
      {"<app publisher=\"/tmp\"/>", "corvanta71", "en"},
      {"<app publisher=\"\"/>", "corvanta71", "en"},
      {"not xml at all <<<", "corvanta71", "en"},
      {"", "corvanta71", "en"},
  };
  for (const auto& c : cases) {
    platform::make_directory((folder + "publisher").c_str());
    write_file(file(), c.content);
    AppConfig a = config();
    a.read_publisher_file();
    EXPECT_EQ(a.publisher, c.publisher) << c.content;
    EXPECT_EQ(a.language, c.language) << c.content;
  }
}

TEST_F(PublisherFile, MissingPublisherIsAdded) {
  platform::make_directory((folder + "publisher").c_str());
  write_file(file(), "<app language=\"de\" other=\"kept\"/>");
  AppConfig a = config();
  a.read_publisher_file();
  const std::string text = read_file(file());
  EXPECT_NE(text.find("publisher=\"corvanta71\""), std::string::npos) << text;
  EXPECT_NE(text.find("other=\"kept\""), std::string::npos) << text;
}

TEST_F(PublisherFile, GivenLanguageIsNeitherReadNorAdded) {
  platform::make_directory((folder + "publisher").c_str());
  write_file(file(), "<app publisher=\"acme\"/>");
  AppConfig a = config();
  a.language = "fr";
  a.read_publisher_file();
  EXPECT_EQ(a.language, "fr");
  EXPECT_EQ(read_file(file()).find("language"), std::string::npos);
}

TEST_F(PublisherFile, BothGivenLeavesTheFileAlone) {
  AppConfig a = config();
  a.language = "fr";
  a.publisher = "acme";
  a.read_publisher_file();
  EXPECT_FALSE(platform::path_exists(file().c_str()));
  EXPECT_EQ(a.publisher, "acme");
}

TEST(ConfigStart, FirstAndSecondRunUseOneFolder) {
  const std::string tree = fresh_folder("tree");
  const std::string share = tree + "share";
  platform::make_directory((tree + "config").c_str());
  write_file(tree + "config/config_user.cfg.xml", "<options><sound volume=\"42\"/></options>\n");
  const char* old_home = std::getenv("XDG_DATA_HOME");
  const std::string saved = old_home ? old_home : "";
  setenv("XDG_DATA_HOME", share.c_str(), 1);
  const std::string user_file = share + "/Corvanta71/Lumbrel2/corvanta71/config/config_user.cfg.xml";
  int statistics = 0;
  {
    corva::fw::reset_user_paths();
    AppConfig c;
    c.product = "Lumbrel2";
    c.program_folder = tree;
    c.work_folder = tree;
    c.start_web_statistics = [&] { ++statistics; };
    c.load_config();
    EXPECT_EQ(statistics, 1);
    EXPECT_EQ(c.user_config_path(), user_file);
    ASSERT_TRUE(platform::path_exists(user_file.c_str()));
    EXPECT_NE(read_file(user_file).find("42"), std::string::npos) << read_file(user_file);
    // The application file got the registered defaults.
    EXPECT_EQ(corva::fw::config_dt(), 0.032f);
    EXPECT_NE(read_file(tree + "config/config.cfg.xml").find("dt="), std::string::npos);
    const std::string publisher = read_file(tree + "publisher/app.xml");
    EXPECT_NE(publisher.find("language=\"en\""), std::string::npos);
    EXPECT_NE(publisher.find("publisher=\"corvanta71\""), std::string::npos);
    // The player changes a setting; the shell saves it at the end.
    corva::fw::ConfigStore::user().set_int("options/sound/@volume", 7);
    ASSERT_TRUE(corva::fw::ConfigStore::user().save(c.user_config_path()));
  }
  {
    corva::fw::reset_user_paths();
    AppConfig c;
    c.product = "Lumbrel2";
    c.program_folder = tree;
    c.work_folder = tree;
    c.load_config();
    EXPECT_EQ(c.user_config_path(), user_file);
    EXPECT_EQ(corva::fw::ConfigStore::user().get_int("options/sound/@volume", -1), 7);
  }
  corva::fw::reset_user_paths();
  if (old_home) setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
}

// A user settings file that is there but cannot be read is the player's: it
// is kept aside as ".bad", the player is told, and the run starts from the
// defaults beside the program. A file that reads is neither moved nor told.
TEST(ConfigStart, DamagedUserFileIsKeptAsideAndThePlayerTold) {
  const struct {
    const char* name;
    std::string bytes;
    bool damaged;
  } cases[] = {
      // The fuzzing round's reproducer: a file cut inside its last tag.
      {"cut", "<root><options music_volume=\"50\"/></root", true},
      {"cut in a value", "<root><options music_volume=\"5", true},
      {"not xml", "not xml at all <<<", true},
      {"binary", std::string("\x00\xff\xfe<\x01", 5), true},
      {"whole", "<root><options music_volume=\"50\"/></root>", false},
  };
  const char* old_home = std::getenv("XDG_DATA_HOME");
  const std::string saved = old_home ? old_home : "";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tree = fresh_folder("damaged-user");
    const std::string share = tree + "share";
    platform::make_directory((tree + "config").c_str());
    write_file(tree + "config/config_user.cfg.xml", "<options><sound volume=\"42\"/></options>\n");
    setenv("XDG_DATA_HOME", share.c_str(), 1);
    corva::fw::reset_user_paths();
    AppConfig config;
    config.product = "Lumbrel2";
    config.program_folder = tree;
    config.work_folder = tree;
    const std::string user_file = config.user_config_path();
    ASSERT_TRUE(corva::create_directories(user_file));
    write_file(user_file, c.bytes);
    platform::remove_file((user_file + ".bad").c_str());
    std::vector<std::string> told;
    config.tell_player = [&](const std::string& text) { told.push_back(text); };
    config.load_config();
    const corva::fw::ConfigStore& user = corva::fw::ConfigStore::user();
    if (c.damaged) {
      EXPECT_EQ(read_file(user_file + ".bad"), c.bytes);
      ASSERT_EQ(told.size(), 1u);
      EXPECT_NE(told[0].find(user_file + ".bad"), std::string::npos) << told[0];
      // The defaults, read and written under the user's name.
      EXPECT_EQ(user.get_int("sound/@volume", -1), 42);
      EXPECT_NE(read_file(user_file).find("volume=\"42\""), std::string::npos) << read_file(user_file);
    } else {
      EXPECT_FALSE(platform::path_exists((user_file + ".bad").c_str()));
      EXPECT_TRUE(told.empty());
      EXPECT_EQ(user.get_int("sound/@volume", -1), -1);
    }
  }
  corva::fw::reset_user_paths();
  if (old_home) setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
}

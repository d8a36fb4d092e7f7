// The configuration files: the frame step, the publisher file with its
// damage, the first and second start of a program tree, a damaged user
// settings file, and settings values that cannot be used, in the player's
// file and in the program's own.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ShellSupport.h"
#include "corva/Log.h"
#include "corva/File.h"
#include "corva/fw/ConfigStore.h"
#include "corva/fw/ConfigValues.h"
#include "corva/fw/app/AppConfig.h"
#include "tests/support/FileSizeLimit.h"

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
    // In the user-data folder the start fixes; asked before the start, the
    // path would be the one beside the program.
    const std::string user_file = share + "/Corvanta71/Lumbrel2/corvanta71/config/config_user.cfg.xml";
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

namespace {

// What the log gained since the mark, a line of its own.
class LogMark {
 public:
  LogMark() : mark_("log mark " + std::to_string(++count())) {
    corva::log_text(corva::info_channel, mark_.c_str()) << std::endl;
  }
  std::string text() const {
    corva::log_stream().flush();
    const std::string all = read_file(corva::log_file_name());
    const size_t at = all.rfind(mark_ + "\n");
    return at == std::string::npos ? std::string() : all.substr(at + mark_.size());
  }

 private:
  static int& count() {
    static int n = 0;
    return n;
  }
  std::string mark_;
};

// Points the user-data folder into the tree for the test's life.
class ScratchHome {
 public:
  explicit ScratchHome(const std::string& share) {
    const char* old_home = std::getenv("XDG_DATA_HOME");
    had_ = old_home != nullptr;
    if (had_) saved_ = old_home;
    setenv("XDG_DATA_HOME", share.c_str(), 1);
  }
  ~ScratchHome() {
    corva::fw::reset_user_paths();
    if (had_) setenv("XDG_DATA_HOME", saved_.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
  }

 private:
  bool had_ = false;
  std::string saved_;
};

struct Start {
  std::vector<std::string> told;
  std::string user_file;
};

Start start_program(const std::string& tree) {
  corva::fw::reset_user_paths();
  Start start;
  AppConfig config;
  config.product = "Lumbrel2";
  config.program_folder = tree;
  config.work_folder = tree;
  config.tell_player = [&](const std::string& text) { start.told.push_back(text); };
  EXPECT_NO_THROW(config.load_config());
  start.user_file = config.user_config_path();
  return start;
}

std::string stored_text(const corva::fw::ConfigStore& store, const std::string& key) {
  bool found = false;
  const corva::fw::ConfigStore::Entry* entry = store.find(key, found);
  return entry ? entry->second.text() : std::string("<missing>");
}

}  // namespace

// A value of the player's settings file that cannot be read, or lies beyond
// what the game can use, takes its default and the start goes on: the file
// is kept aside as a damaged one is, the player is told once, and every
// other value stays and is written back. The next start reads the written
// file without a word. Values at their bounds are used as they are.
TEST(ConfigStart, UnusableUserValuesTakeTheirDefaults) {
  const struct {
    const char* name;
    std::string values;  // attributes of the "options" and "app" elements
    bool told;
    std::vector<std::pair<const char*, const char*>> after;  // key, text after the start
  } cases[] = {
      // The fuzzing round's reproducers, with other values beside them.
      {"music volume not int", "<options music_volume=\"x\"", true, {{"options/@music_volume", "50"}}},
      {"music volume abc", "<options music_volume=\"abc\"", true, {{"options/@music_volume", "50"}}},
      {"sound volume past int", "<options sound_volume=\"99999999999\"", true, {{"options/@sound_volume", "100"}}},
      {"elapsed time not float", "<app elapsed_time=\"x\"/><options", true, {{"app/@elapsed_time", "0"}}},
      {"elapsed time past float", "<app elapsed_time=\"1e99\"/><options", true, {{"app/@elapsed_time", "0"}}},
      {"elapsed time one decade past float", "<app elapsed_time=\"1e39\"/><options", true,
       {{"app/@elapsed_time", "0"}}},
      {"volume past its bound", "<options music_volume=\"101\" sound_volume=\"-1\"", true,
       {{"options/@music_volume", "50"}, {"options/@sound_volume", "100"}}},
      {"two unusable values", "<app elapsed_time=\"x\"/><options music_volume=\"abc\" sound_volume=\"2147483648\"",
       true,
       {{"app/@elapsed_time", "0"}, {"options/@music_volume", "50"}, {"options/@sound_volume", "100"}}},
      // A key no user value reads stays as it is.
      {"hover time in the user file", "<app mouse_hover_time=\"soon\"/><options", false,
       {{"app/@mouse_hover_time", "soon"}}},
      {"values at their bounds",
       "<app elapsed_time=\"3.40282347e+38\"/><options music_volume=\"100\" sound_volume=\"0\"", false,
       {{"app/@elapsed_time", "3.40282347e+38"}, {"options/@music_volume", "100"}, {"options/@sound_volume", "0"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tree = fresh_folder("unusable-user");
    ScratchHome home(tree + "share");
    platform::make_directory((tree + "config").c_str());
    const std::string bytes = "<root>" + c.values + " full_screen=\"0\" custom_cursor=\"0\"/>" +
                              "<extra keep=\"yes\"/></root>";
    const std::string user_file = tree + "share/Corvanta71/Lumbrel2/corvanta71/config/config_user.cfg.xml";
    ASSERT_TRUE(corva::create_directories(user_file));
    write_file(user_file, bytes);

    const Start first = start_program(tree);
    ASSERT_EQ(first.user_file, user_file);
    const corva::fw::ConfigStore& user = corva::fw::ConfigStore::user();
    if (c.told) {
      EXPECT_EQ(read_file(user_file + ".bad"), bytes);
      ASSERT_EQ(first.told.size(), 1u);
      EXPECT_NE(first.told[0].find(user_file + ".bad"), std::string::npos) << first.told[0];
    } else {
      EXPECT_FALSE(platform::path_exists((user_file + ".bad").c_str()));
      EXPECT_TRUE(first.told.empty());
    }
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(run == 0 ? "first start" : "second start");
      for (const auto& a : c.after) EXPECT_EQ(stored_text(user, a.first), a.second) << a.first;
      EXPECT_EQ(stored_text(user, "options/@full_screen"), "0");
      EXPECT_EQ(stored_text(user, "options/@custom_cursor"), "0");
      EXPECT_EQ(stored_text(user, "extra/@keep"), "yes");
      if (run == 0) {
        // What the first start wrote reads again, without a word.
        const Start second = start_program(tree);
        EXPECT_TRUE(second.told.empty());
        EXPECT_FALSE(platform::path_exists((user_file + ".bad.1").c_str()));
      }
    }
    EXPECT_NE(read_file(user_file).find("keep=\"yes\""), std::string::npos) << read_file(user_file);
  }
}

// The player's file with a value that cannot be used stays under its name
// until the safe save of its other values has replaced it; only a copy is
// kept aside. A rewrite that fails (a file-size limit) or is stopped
// half-way leaves the file to the next start, which takes the defaults again,
// tells the player again and keeps the copy it has; the start after that is
// clean. A copy that cannot be written leaves the file as it is too.
TEST(ConfigStart, UnusableUserValueRewriteThatFailsOrIsStoppedLeavesTheFile) {
  const std::string bytes =
      "<root><options music_volume=\"abc\" sound_volume=\"7\" full_screen=\"0\" custom_cursor=\"0\"/>"
      "<extra keep=\"yes\"/></root>";
  const struct {
    const char* name;
    rlim_t limit;        // file-size limit of the first start; 0: no first start
    bool copied;         // the first start kept the copy
    const char* left;    // what a stop left beside the file before the next start; empty: nothing
    bool left_is_copy;   // the stop left the whole copy as ".bad"
  } cases[] = {
      // The copy fits, the rewrite of every value does not.
      {"the rewrite fails", bytes.size(), true, "", false},
      {"the copy fails", 16, false, "", false},
      {"stopped while rewriting", 0, false, ".tmp.Xq3v9a", true},
      {"stopped while copying", 0, false, ".bad.tmp-zzzzz-1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tree = fresh_folder("unusable-rewrite");
    ScratchHome home(tree + "share");
    const std::string user_file = tree + "share/Corvanta71/Lumbrel2/corvanta71/config/config_user.cfg.xml";
    // A start before makes the program's own files, so that only the
    // player's is written under the limit.
    EXPECT_TRUE(start_program(tree).told.empty());
    write_file(user_file, bytes);
    const corva::fw::ConfigStore& user = corva::fw::ConfigStore::user();

    if (c.limit) {
      Start first;
      {
        test_support::FileSizeLimit limit(c.limit);
        first = start_program(tree);
      }
      EXPECT_EQ(read_file(user_file), bytes) << "the file stays under its name";
      EXPECT_FALSE(platform::path_exists((user_file + ".bad.1").c_str()));
      ASSERT_EQ(first.told.size(), 1u);
      if (c.copied) {
        EXPECT_EQ(read_file(user_file + ".bad"), bytes);
        EXPECT_NE(first.told[0].find(user_file + ".bad"), std::string::npos) << first.told[0];
      } else {
        EXPECT_FALSE(platform::path_exists((user_file + ".bad").c_str()));
        EXPECT_NE(first.told[0].find("not saved"), std::string::npos) << first.told[0];
      }
      // The run goes on with the default of the bad value and the others.
      EXPECT_EQ(user.get_int("options/@music_volume", -1), 50);
      EXPECT_EQ(user.get_int("options/@sound_volume", -1), 7);
      for (const auto& entry : std::filesystem::directory_iterator(tree + "share/Corvanta71/Lumbrel2/corvanta71/config"))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
    if (*c.left) write_file(user_file + c.left, bytes.substr(0, 20));
    if (c.left_is_copy) write_file(user_file + ".bad", bytes);

    // The next start, where saves work.
    const Start next = start_program(tree);
    ASSERT_EQ(next.told.size(), 1u);
    EXPECT_NE(next.told[0].find(user_file + ".bad"), std::string::npos) << next.told[0];
    EXPECT_EQ(read_file(user_file + ".bad"), bytes);
    EXPECT_FALSE(platform::path_exists((user_file + ".bad.1").c_str())) << "one copy of one file";
    const std::string written = read_file(user_file);
    EXPECT_NE(written.find("music_volume=\"50\""), std::string::npos) << written;
    EXPECT_NE(written.find("sound_volume=\"7\""), std::string::npos) << written;
    EXPECT_NE(written.find("keep=\"yes\""), std::string::npos) << written;
    EXPECT_GT(written.size(), bytes.size()) << "the rewrite is longer than the copy";

    // The start after that finds the file whole.
    const Start after = start_program(tree);
    EXPECT_TRUE(after.told.empty());
    EXPECT_NE(read_file(user_file).find("music_volume=\"50\""), std::string::npos) << read_file(user_file);
    EXPECT_FALSE(platform::path_exists((user_file + ".bad.1").c_str()));
    EXPECT_EQ(user.get_int("options/@music_volume", -1), 50);
    EXPECT_EQ(user.get_int("options/@sound_volume", -1), 7);
    EXPECT_EQ(stored_text(user, "options/@full_screen"), "0");
    EXPECT_EQ(stored_text(user, "extra/@keep"), "yes");
  }
}

// The program's own settings file is not the player's: a value there that
// cannot be read takes its default with a line in the log, and the file
// stays where it is with its text.
TEST(ConfigStart, UnusableProgramValuesTakeTheirDefaults) {
  const struct {
    const char* name;
    const char* bytes;
    const char* key;
    float dt;
    int hover;
  } cases[] = {
      {"dt past float", "<root><app dt=\"1e39\"/></root>", "app/@dt", 0.032f, -1},
      {"dt not float", "<root><app dt=\"abc\" mouse_hover_time=\"250\"/></root>", "app/@dt", 0.032f, 250},
      {"hover time not int", "<root><app mouse_hover_time=\"x\" dt=\"0.02\"/></root>", "app/@mouse_hover_time",
       0.02f, -1},
      {"hover time soon", "<root><app mouse_hover_time=\"soon\"/></root>", "app/@mouse_hover_time", 0.032f, -1},
      {"hover time past int", "<root><app mouse_hover_time=\"2147483648\"/></root>", "app/@mouse_hover_time",
       0.032f, -1},
      {"values at their bounds", "<root><app dt=\"1\" mouse_hover_time=\"2147483647\"/></root>", nullptr, 1.0f,
       2147483647},
      {"float max is taken at the longest step", "<root><app dt=\"3.40282347e+38\"/></root>", nullptr, 1.0f, -1},
  };
  corva::fw::set_default_dt(0.032f);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tree = fresh_folder("unusable-program");
    ScratchHome home(tree + "share");
    platform::make_directory((tree + "config").c_str());
    const std::string app_file = tree + "config/config.cfg.xml";
    write_file(app_file, c.bytes);
    const LogMark log;
    const Start start = start_program(tree);
    EXPECT_TRUE(start.told.empty());
    EXPECT_EQ(corva::fw::config_dt(), c.dt);
    EXPECT_EQ(corva::fw::config_mouse_hover_time(), c.hover);
    EXPECT_FALSE(platform::path_exists((app_file + ".bad").c_str()));
    const corva::fw::ConfigStore& app = corva::fw::ConfigStore::application();
    if (c.key) {
      // The text stays, in the store and in the file.
      const std::string text = stored_text(app, c.key);
      EXPECT_NE(std::string(c.bytes).find("=\"" + text + "\""), std::string::npos) << text;
      EXPECT_NE(read_file(app_file).find("=\"" + text + "\""), std::string::npos) << read_file(app_file);
      EXPECT_NE(log.text().find(c.key), std::string::npos) << log.text();
    }
  }
}

// A second damage keeps the first copy and takes the next free name; when no
// copy can be kept, the file is not written over and the run goes on with
// the defaults of the values it could not use, the player told once.
TEST(ConfigStart, UnusableUserValueWithCopiesKeptBefore) {
  const struct {
    const char* name;
    int copies_before;  // ".bad", ".bad.1", ... already there
    const char* aside;  // where the file goes; empty: nowhere
  } cases[] = {{"second damage", 1, ".bad.1"}, {"third damage", 2, ".bad.2"}, {"no free name", 1000, ""}};
  const std::string bytes = "<root><options music_volume=\"x\" sound_volume=\"7\"/></root>";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tree = fresh_folder("unusable-copies");
    ScratchHome home(tree + "share");
    const std::string user_file = tree + "share/Corvanta71/Lumbrel2/corvanta71/config/config_user.cfg.xml";
    ASSERT_TRUE(corva::create_directories(user_file));
    write_file(user_file, bytes);
    for (int i = 0; i < c.copies_before; ++i)
      write_file(user_file + ".bad" + (i == 0 ? std::string() : "." + std::to_string(i)), "kept before");

    const Start start = start_program(tree);
    ASSERT_EQ(start.told.size(), 1u);
    const corva::fw::ConfigStore& user = corva::fw::ConfigStore::user();
    EXPECT_EQ(user.get_int("options/@music_volume", -1), 50);
    EXPECT_EQ(user.get_int("options/@sound_volume", -1), 7);
    EXPECT_EQ(read_file(user_file + ".bad"), "kept before");
    if (*c.aside) {
      EXPECT_EQ(read_file(user_file + c.aside), bytes);
      EXPECT_NE(start.told[0].find(user_file + c.aside), std::string::npos) << start.told[0];
      EXPECT_NE(read_file(user_file).find("music_volume=\"50\""), std::string::npos) << read_file(user_file);
    } else {
      // Not kept aside, so not written over.
      EXPECT_EQ(read_file(user_file), bytes);
      EXPECT_NE(start.told[0].find("not saved"), std::string::npos) << start.told[0];
    }
  }
}

// The user settings file "config/config_user.cfg.xml" as the shell uses it:
// loaded at start-up, saved at exit (always in windows-1251), loaded again.
// Whatever the save writes, the next load reads back the same.

#include <gtest/gtest.h>

#include "corva/fw/ConfigStore.h"
#include "tests/support/ConfigStoreEntries.h"
#include "tests/support/TempFolder.h"

namespace user_settings_file_test_cases {

using corva::fw::ConfigStore;

namespace {

using corva_test::config_entries;

}  // namespace

TEST(UserSettingsFile, EverySavedFormReadsBackTheSame) {
  const struct {
    const char* what;
    std::string file;
    std::string read;   // the entries the first load gives, values in UTF-8
    std::string saved;  // the value as the save writes it
  } cases[] = {
      // A UTF-8 file without a declaration holding a character windows-1251 lacks.
      {"character outside windows-1251", "<root><app name=\"\xE4\xB8\xAD\"/></root>", "[app] name=\xE4\xB8\xAD",
       "name=\"&#20013;\""},
      // 0x98 is no character of windows-1251: it reads as U+FFFD.
      {"undecodable byte", "<root><app name=\"\x98\"/></root>", "[app] name=\xEF\xBF\xBD", "name=\"&#65533;\""},
      {"cyrillic and an accent",
       "<?xml version=\"1.0\" encoding=\"windows-1251\"?><root><options player=\"\xC8\xE2\xE0\xED caf&#233;\"/></root>",
       "[options] player=\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD caf\xC3\xA9", "player=\"\xC8\xE2\xE0\xED caf&#233;\""},
      {"references in a windows-1251 file",
       "<?xml version=\"1.0\" encoding=\"windows-1251\"?><root><options a=\"&#x416;&#1025;&amp;&#128512;\"/></root>",
       "[options] a=\xD0\x96\xD0\x81&\xF0\x9F\x98\x80", "a=\"\xC6\xA8&amp;&#128512;\""},
      {"utf-8 file with a signature", "\xEF\xBB\xBF<root><options p=\"\xC3\xA9\xD0\x96\"/></root>",
       "[options] p=\xC3\xA9\xD0\x96", "p=\"&#233;\xC6\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    const std::string path = folder.file("config/config_user.cfg.xml");
    write_file(path, c.file);
    ConfigStore store;
    ASSERT_TRUE(store.load(path));
    EXPECT_EQ(config_entries(store), c.read);
    ASSERT_TRUE(store.save(path));
    const std::string saved = read_file(path);
    EXPECT_NE(saved.find(c.saved), std::string::npos) << saved;
    EXPECT_EQ(saved.find('?', saved.find("?>") + 2), std::string::npos) << saved;

    ConfigStore again;
    ASSERT_TRUE(again.load(path));
    EXPECT_EQ(config_entries(again), c.read);
    ASSERT_TRUE(again.save(path));
    EXPECT_EQ(read_file(path), saved);
  }
}

}  // namespace user_settings_file_test_cases

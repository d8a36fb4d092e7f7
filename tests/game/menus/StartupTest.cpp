// Start-up and shut-down of the game that need no data folder: without a
// language the start stops at once and names the file; the shortcut files
// at exit open only their web address; the full-screen option stored at
// exit.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "corva/fw/UserPath.h"
#include "framework/util/StringUtil.h"
#include "game/app/ShortcutFile.h"
#include "game/app/App.h"
#include "game/app/RunGame.h"
#include "game/state/GamePaths.h"
#include "platform/window/Headless.h"
#include "tests/support/ScratchRuntime.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// The folder as the current one for the life of the object.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) : old_(fs::current_path()) { fs::current_path(folder); }
  ~InFolder() {
    std::error_code ignored;
    fs::current_path(old_, ignored);
  }

 private:
  fs::path old_;
};

// The headless window system for the life of the object.
struct Windows {
  Windows() { platform::set_window_system(&headless); }
  ~Windows() { platform::set_window_system(nullptr); }
  platform::HeadlessWindowSystem headless;
};

}  // namespace

// The program's folder holds the data, whatever folder it was started from:
// the game's whole run (the script host in place of the program) in a folder
// of the test's own, started from another folder.
TEST(StartUp, WithoutALanguageTheStartStopsAndNamesTheFile) {
  struct Case {
    const char* name;
    const char* file;  // null: no "xml/language_id.xml"
  } cases[] = {
      {"no file", nullptr},
      {"no attribute", "<language/>"},
      {"empty attribute", "<language lang=\"\"/>"},
      {"another element", "<lang lang=\"en\"/>"},
      {"not xml", "language=en"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string exe = folder.file("game/lumbrel");
    fs::create_directories(folder.file("game"));
    std::error_code error;
    fs::create_hard_link(MENUS_GAME_HOST, exe, error);
    if (error) fs::copy_file(MENUS_GAME_HOST, exe);
    if (c.file) folder.write("game/xml/language_id.xml", c.file);
    // A language file in the folder it is started from is not the game's.
    folder.write("xml/language_id.xml", "<language lang=\"en\"/>");
    const std::string share = folder.file("share");
    const test_support::ScratchRuntime runtime;
    ASSERT_FALSE(runtime.path().empty());
    const std::string command = "cd '" + folder.path() + "' && " + runtime.env() + "XDG_DATA_HOME='" + share +
                                "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" + exe + "' > '" +
                                folder.file("out") + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::string out = read_file(folder.file("out"));
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    const size_t box = out.find("box ");
    ASSERT_NE(box, std::string::npos) << out;
    EXPECT_NE(out.find("xml/language_id.xml", box), std::string::npos) << out;
    EXPECT_EQ(out.find("box ", box + 1), std::string::npos) << "one message:\n" << out;
    // Nothing else was made: no window, no user folder.
    EXPECT_EQ(out.find("title "), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(share));
  }
}

TEST(StartUp, LanguageIdIsReadOnceFound) {
  TempFolder folder;
  folder.write("xml/language_id.xml", "<language lang=\"de\"/>");
  {
    InFolder here(folder.path());
    EXPECT_EQ(corva::lumbrel::language_id(), "de");
  }
  EXPECT_EQ(corva::lumbrel::language_id(), "de");
}

TEST(StartUp, ShortcutFilesAtExitOpenOnlyTheirWebAddress) {
  struct Case {
    const char* name;
    const char* play;      // "play.url", null: none
    const char* homepage;  // "Homepage.url", null: none
    std::vector<std::string> opened;
  } cases[] = {
      {"both web addresses, in order", "[InternetShortcut]\r\nURL=https://example.org/play\r\n",
       "[InternetShortcut]\nIconIndex=0\nURL=http://example.org/\n",
       {"https://example.org/play", "http://example.org/"}},
      {"spaces and case", nullptr, " url = HTTPS://example.org/a?b=1 \r\n", {"HTTPS://example.org/a?b=1"}},
      {"file and script", "[InternetShortcut]\nURL=file:///etc/passwd\n", "URL=javascript:alert(1)\n", {}},
      {"a path and the shortcut itself", "URL=/usr/bin/xterm\n", "URL=Homepage.url\n", {}},
      {"no address", "[InternetShortcut]\nIconFile=icon.ico\n", "URL=http://\n", {}},
      {"none", nullptr, nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    if (c.play) folder.write("play.url", c.play);
    if (c.homepage) folder.write("Homepage.url", c.homepage);
    // The old release's program: it would leave a mark if it were started.
    folder.write("fscommand/wgame.exe", "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n");
    ASSERT_EQ(chmod(folder.file("fscommand/wgame.exe").c_str(), 0700), 0);
    Windows windows;
    InFolder here(folder.path());
    corva::lumbrel::open_shortcut_files();
    EXPECT_EQ(windows.headless.opened_urls(), c.opened);
    EXPECT_FALSE(fs::exists(folder.file("fscommand/started")));
  }
}

TEST(StartUp, ShortcutUrlIsTheValueOfTheUrlLine) {
  TempFolder folder;
  struct Case {
    const char* bytes;
    const char* url;
  } cases[] = {
      {"[InternetShortcut]\r\nURL=https://example.org/a\r\nIconIndex=0\r\n", "https://example.org/a"},
      {"IconFile=x\nurl=http://b.example/\n", "http://b.example/"},
      {"URLX=http://c.example/\nURL=http://d.example/\n", "http://d.example/"},
      {"[InternetShortcut]\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    folder.write("s.url", c.bytes);
    EXPECT_EQ(corva::lumbrel::shortcut_url(folder.file("s.url")), c.url) << c.bytes;
  }
  EXPECT_EQ(corva::lumbrel::shortcut_url(folder.file("missing.url")), "");
}

TEST(StartUp, FullScreenIsStoredAtExitAsTheOppositeOfWindowed) {
  TempFolder folder;
  setenv("XDG_DATA_HOME", (folder.path() + "/share").c_str(), 1);
  corva::fw::reset_user_paths();
  Windows windows;
  corva::lumbrel::App app;
  // The application made the program's folder current; the exit looks for
  // the shortcut files in the test's folder instead.
  InFolder here(folder.path());
  for (const bool windowed : {true, false, true}) {
    app.mIsWindowed = windowed;
    corva::lumbrel::close_game_loop(app);
    EXPECT_EQ(corva::lumbrel::full_screen_option(), !windowed) << windowed;
  }
  EXPECT_TRUE(windows.headless.opened_urls().empty());
  corva::fw::reset_user_paths();
}

// The framework's own subfolder name is kept with "/" separators.
TEST(StartUp, AppDataSubfolderIsKeptWithSlashes) {
  Pax::SetAppDataSubfolder("\\Corvanta71\\Lumbrel2\\");
  EXPECT_EQ(Pax::GetAppDataSubfolder(), "Corvanta71/Lumbrel2/");
}

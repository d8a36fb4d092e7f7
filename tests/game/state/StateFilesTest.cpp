// The reason of a failed save as the player reads it: the system's own words
// of a real failed write, without the file name the error text carries, and
// a long reason cut between words. What the player is told of failed saves:
// each kind of data once in a run, in the order the kinds first failed, when
// the game can show it.

#include "game/state/StateFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "corva/io/FStream.h"
#include "game/state/GamePaths.h"
#include "game/state/HighScores.h"
#include "game/state/Users.h"
#include "platform/Files.h"
#include "tests/game/state/StateHome.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempFolder.h"

using namespace corva::lumbrel;

namespace {

// The text of the failure a save into the path raises.
std::string failed_save_text(const std::string& path) {
  try {
    corva::io::OFStream out(path.c_str(), 18, state_file_mask);
    out.write_4(1);
    out.close();
  } catch (const std::exception& error) {
    return error.what();
  }
  return std::string();
}

TEST(StateFiles, TheReasonForThePlayerIsTheSystemsWordsWithoutThePath) {
  TempFolder temp;
  // A plain file where the folder of the save should be.
  temp.write("file", "x");
  const std::string path = temp.file("file") + "/users.id";
  const std::string text = failed_save_text(path);
  ASSERT_NE(text.find(path), std::string::npos) << "the error text names the file: " << text;
  EXPECT_EQ(reason_for_player(text), std::strerror(ENOTDIR));

  struct Case {
    std::string reason, shown;
  } cases[] = {
      {"the file could not be completed", "the file could not be completed"},
      {"No space left on device ('/a/b') ('/a')", "No space left on device"},
      {"Disk quota exceeded.\n", "Disk quota exceeded"},
      {"unknown error", "unknown error"},
  };
  for (const Case& c : cases) EXPECT_EQ(reason_for_player(c.reason), c.shown) << c.reason;
}

TEST(StateFiles, ALongReasonIsCutBetweenWords) {
  const std::string reason =
      "The file holds a game of the mode \"adventure\" written by a newer version of the game";
  const std::string shown = reason_for_player(reason);
  EXPECT_LE(shown.size(), 48u) << shown;
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown.substr(shown.size() - 3), "...");
  const std::string kept = shown.substr(0, shown.size() - 3);
  EXPECT_EQ(reason.compare(0, kept.size(), kept), 0) << shown;
  // The cut falls where a word ends.
  EXPECT_EQ(reason[kept.size()], ' ') << shown;
}

// What a teller was handed: the kind and the reason.
typedef std::pair<SavedData, std::string> Told;

// The kinds told, in order.
std::vector<SavedData> kinds(const std::vector<Told>& told) {
  std::vector<SavedData> result;
  for (const Told& one : told) result.push_back(one.first);
  return result;
}

// A teller as the game's: it shows nothing while no screen is up, and one
// notice at a time; a notice stays up until the player closes it.
struct ModelTeller {
  bool screen = false;
  bool notice_up = false;
  std::vector<Told> told;

  SaveFailureTeller teller() {
    return [this](SavedData what, const std::string& reason) {
      if (!screen || notice_up) return false;
      notice_up = true;
      told.push_back(Told(what, reason));
      return true;
    };
  }
  // The player closes the notice; the game offers what waits again.
  void close_notice() {
    notice_up = false;
    tell_untold_save_failure();
  }
};

// Nothing left untold by an earlier test, and no teller.
void forget_failures() {
  set_save_failure_teller([](SavedData, const std::string&) { return true; });
  set_save_failure_teller(SaveFailureTeller());
}

// A run on a full disk (every write fails): the settings fail at start, before
// anything can show it; then a new player is made (the list of players, the
// profile, the last player's name), a score is entered, and later everything
// is saved again. Each kind is told once, with the system's words, in the
// order the kinds first failed: one that fails while another notice is up is
// told once that one is closed; repeats stay quiet.
TEST(StateFiles, AFullDiskTellsEachKindOfDataOnce) {
  state_test::state_home();
  const std::string profiles = profiles_folder();
  platform::remove_tree(profiles.c_str());
  forget_failures();
  const std::string too_large = std::strerror(EFBIG);
  ModelTeller model;
  {
    test_support::FileSizeLimit full(8);
    Users users;
    // The settings are written at every start, before the teller is there.
    report_save_failure(SavedData::settings, "The settings were not saved to settings.xml", too_large);
    EXPECT_TRUE(save_failure_untold());
    set_save_failure_teller(model.teller());
    EXPECT_TRUE(model.told.empty()) << "no screen yet";
    model.screen = true;
    EXPECT_TRUE(tell_untold_save_failure());
    ASSERT_EQ(model.told, (std::vector<Told>{{SavedData::settings, too_large}}));
    model.close_notice();

    const boost::shared_ptr<User> ana = users.create_user("Ana");
    users.save_user(ana);
    users.set_last_logged("Ana");
    EXPECT_EQ(model.told.size(), 1u) << "told where the game can show it, not inside the save";
    tell_untold_save_failure();
    EXPECT_EQ(kinds(model.told), (std::vector<SavedData>{SavedData::settings, SavedData::players}))
        << "the profile waits behind the notice of the list of players";
    model.close_notice();
    EXPECT_EQ(model.told.size(), 3u);
    HighScoreTable table;
    table.load("adventure");
    table.insert(HighScoreEntry("Ana", 100, true));
    tell_untold_save_failure();
    EXPECT_EQ(model.told.size(), 3u) << "the notice of the profile is up";
    model.close_notice();
    model.close_notice();

    // Everything fails again later in the run: nothing more is told.
    users.save_user(ana);
    users.create_user("Bob");
    users.set_last_logged("Bob");
    table.finish_entries("Ana");
    report_save_failure(SavedData::settings, "The settings were not saved to settings.xml", too_large);
    tell_untold_save_failure();
    EXPECT_FALSE(save_failure_untold());
  }
  EXPECT_EQ(kinds(model.told), (std::vector<SavedData>{SavedData::settings, SavedData::players,
                                                        SavedData::progress, SavedData::scores}));
  ASSERT_FALSE(model.told.empty());
  EXPECT_EQ(model.told[0].second, too_large);
  // The system's words of each failure, without the file's path.
  for (const Told& told : model.told) {
    EXPECT_FALSE(told.second.empty());
    EXPECT_EQ(told.second.find("('"), std::string::npos) << "[" << told.second << "]";
    EXPECT_EQ(told.second.find(profiles), std::string::npos) << told.second;
  }
  // Nothing of it reached the disk.
  EXPECT_FALSE(state_test::exists(users_id_path()));
  EXPECT_FALSE(state_test::exists(last_logged_user_path()));
  set_save_failure_teller(SaveFailureTeller());
  platform::remove_tree(profiles.c_str());
}

// Each save of the player's files, on a full disk, reports the kind of data
// it was to keep, and nothing else fails with it.
TEST(StateFiles, EachSaveOnAFullDiskReportsItsKind) {
  state_test::state_home();
  const std::string profiles = profiles_folder();
  const struct Case {
    const char* file;
    std::function<void(Users&, const boost::shared_ptr<User>&)> save;
    SavedData kind;
  } cases[] = {
      {"users.id", [](Users& users, const boost::shared_ptr<User>&) { users.create_user("Bob"); },
       SavedData::players},
      {"last_logged_user.dat", [](Users& users, const boost::shared_ptr<User>&) { users.set_last_logged("Ana"); },
       SavedData::players},
      {"user.dat", [](Users& users, const boost::shared_ptr<User>& ana) { users.save_user(ana); },
       SavedData::progress},
      {"adventure.hs",
       [](Users&, const boost::shared_ptr<User>&) {
         HighScoreTable table;
         table.load("adventure");
         table.insert(HighScoreEntry("Ana", 100, true));
       },
       SavedData::scores},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    platform::remove_tree(profiles.c_str());
    Users users;
    const boost::shared_ptr<User> ana = users.create_user("Ana");
    forget_failures();
    std::vector<Told> told;
    set_save_failure_teller([&](SavedData what, const std::string& reason) {
      told.push_back(Told(what, reason));
      return true;
    });
    {
      test_support::FileSizeLimit full(8);
      c.save(users, ana);
    }
    tell_untold_save_failure();
    ASSERT_EQ(kinds(told), std::vector<SavedData>{c.kind});
    EXPECT_FALSE(told[0].second.empty());
  }
  forget_failures();
  platform::remove_tree(profiles.c_str());
}

// Kinds that fail while nothing can show them wait, and are told in the order
// they first failed, each with the reason of its first failure; a repeat,
// told or waiting, adds nothing. A new teller (a new session) tells each kind
// again when it fails next.
TEST(StateFiles, WaitingKindsAreToldInTheOrderTheyFirstFailed) {
  const SavedData progress = SavedData::progress, settings = SavedData::settings, scores = SavedData::scores,
                  players = SavedData::players;
  const struct Case {
    const char* label;
    std::vector<Told> failures;  // in the order they fail, before a screen
    bool one_at_a_time;          // the teller shows one notice until closed
    std::vector<Told> told;
  } cases[] = {
      {"one kind", {{scores, "a"}, {scores, "b"}}, true, {{scores, "a"}}},
      {"all kinds, each once",
       {{players, "a"}, {progress, "b"}, {players, "c"}, {scores, "d"}, {settings, "e"}, {progress, "f"}},
       false,
       {{players, "a"}, {progress, "b"}, {scores, "d"}, {settings, "e"}}},
      {"one notice at a time",
       {{settings, "a"}, {progress, "b"}, {settings, "c"}, {players, "d"}},
       true,
       {{settings, "a"}, {progress, "b"}, {players, "d"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    forget_failures();
    ModelTeller model;
    set_save_failure_teller(model.teller());
    for (const Told& failure : c.failures) report_save_failure(failure.first, "save", failure.second);
    EXPECT_TRUE(model.told.empty());
    model.screen = true;
    if (c.one_at_a_time) {
      for (std::size_t shown = 1; shown <= c.told.size(); ++shown) {
        if (shown == 1)
          tell_untold_save_failure();
        else
          model.close_notice();
        EXPECT_EQ(model.told.size(), shown);
        tell_untold_save_failure();  // the notice is still up: nothing more
        EXPECT_EQ(model.told.size(), shown);
      }
      model.close_notice();
    } else {
      model.notice_up = false;
      // A teller that shows all at once.
      set_save_failure_teller([&](SavedData what, const std::string& reason) {
        model.told.push_back(Told(what, reason));
        return true;
      });
    }
    EXPECT_EQ(model.told, c.told);
    EXPECT_FALSE(save_failure_untold());
    // Repeats stay quiet.
    for (const Told& failure : c.failures) report_save_failure(failure.first, "save", "again");
    EXPECT_EQ(model.told, c.told);
    // A new session tells a kind again.
    std::vector<Told> next;
    set_save_failure_teller([&](SavedData what, const std::string& reason) {
      next.push_back(Told(what, reason));
      return true;
    });
    report_save_failure(c.failures[0].first, "save", "next session");
    tell_untold_save_failure();
    EXPECT_EQ(next, (std::vector<Told>{{c.failures[0].first, "next session"}}));
  }
  forget_failures();
}

// The teller may save again, and that save may fail: a kind that fails while
// it tells waits its turn and is told next; the kind being told stays quiet.
TEST(StateFiles, AFailureWhileTellingWaitsItsTurn) {
  forget_failures();
  std::vector<Told> told;
  set_save_failure_teller([&](SavedData what, const std::string& reason) {
    told.push_back(Told(what, reason));
    if (what == SavedData::settings) {
      report_save_failure(SavedData::settings, "save", "again");
      report_save_failure(SavedData::scores, "save", "while telling");
    }
    return true;
  });
  report_save_failure(SavedData::settings, "save", "first");
  EXPECT_TRUE(told.empty());
  EXPECT_TRUE(tell_untold_save_failure());
  EXPECT_EQ(told, (std::vector<Told>{{SavedData::settings, "first"}, {SavedData::scores, "while telling"}}));
  EXPECT_FALSE(save_failure_untold());
  forget_failures();
}

}  // namespace

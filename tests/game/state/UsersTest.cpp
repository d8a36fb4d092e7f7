#include "game/state/Users.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <vector>

#include "corva/File.h"
#include "corva/fw/ConfigStore.h"
#include "game/state/GamePaths.h"
#include "game/state/StateFiles.h"
#include "tests/game/state/StateHome.h"
#include "tests/support/AllocationWatch.h"
#include "tests/support/EndedProcess.h"
#include "tests/support/FileSizeLimit.h"

using namespace corva::lumbrel;
using namespace state_test;

namespace {

class UsersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state_home();
    profiles = profiles_folder();
    platform::remove_tree(profiles.c_str());
    outside = state_home().path() + "/outside";
    platform::remove_tree(outside.c_str());
    // Nothing left untold by an earlier test.
    set_save_failure_teller([](SavedData, const std::string&) { return true; });
    set_save_failure_teller(SaveFailureTeller());
    set_repair_teller([] { return true; });
    set_repair_teller(RepairTeller());
  }

  std::string folder(int n) const { return profiles + "/" + std::to_string(n); }
  std::string users_id() const { return file_bytes(users_id_path()); }

  // One "users.id" entry as the registry writes it for folder number n.
  std::string entry_bytes(const std::string& name, int n) const {
    return str(name) + str(folder(n)) + str(folder(n) + "/user.dat");
  }

  std::string profiles, outside;
};

std::vector<std::string> listed(const Users& users) {
  return std::vector<std::string>(users.names().begin(), users.names().end());
}

}  // namespace

TEST_F(UsersTest, RegistryOfThreeUsers) {
  Users users;
  EXPECT_TRUE(users.names().empty());
  std::vector<boost::shared_ptr<User>> made;
  for (const char* name : {"A", "B", "C"}) made.push_back(users.create_user(name));

  const std::string bytes = users_id();
  EXPECT_EQ(bytes.substr(0, 17), "corva::io::Stream");
  EXPECT_EQ(u32_at(bytes, 21), 3u);  // next folder number
  EXPECT_EQ(u32_at(bytes, 25), 3u);  // entries
  EXPECT_EQ(bytes, header() + u32(3) + u32(3) + entry_bytes("A", 0) + entry_bytes("B", 1) + entry_bytes("C", 2));
  EXPECT_EQ(mode_bits(profiles), 0700);

  // The user folders come with the first save of each user.
  for (int n = 0; n < 3; ++n) EXPECT_FALSE(exists(folder(n))) << n;
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(made[n]->folder, folder(n));
    users.save_user(made[n]);
    EXPECT_TRUE(exists(folder(n) + "/user.dat")) << n;
    EXPECT_EQ(mode_bits(folder(n)), 0700) << n;
    for (int later = n + 1; later < 3; ++later) EXPECT_FALSE(exists(folder(later))) << later;
  }
  EXPECT_EQ(listed(users), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(listed(Users()), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(UsersTest, DeletingAUserTakesItsFolderAndGames) {
  const struct {
    const char* deleted;
    std::vector<std::pair<std::string, int>> order;  // registry order after the delete
  } cases[] = {
      {"B", {{"A", 0}, {"C", 2}}},  // the last entry takes the deleted one's place
      {"A", {{"C", 2}, {"B", 1}}},
      {"C", {{"A", 0}, {"B", 1}}},
      {"nobody", {{"A", 0}, {"B", 1}, {"C", 2}}},
  };
  for (const auto& c : cases) {
    SetUp();
    {
      Users users;
      for (const char* name : {"A", "B", "C"}) users.save_user(users.create_user(name));
      for (int n = 0; n < 3; ++n) put_file(folder(n) + "/adventure.game", "saved game");
      users.delete_user(c.deleted);
    }
    std::string expected = header() + u32(3) + u32(uint32_t(c.order.size()));
    std::vector<std::string> names;
    for (const auto& e : c.order) {
      expected += entry_bytes(e.first, e.second);
      names.push_back(e.first);
    }
    EXPECT_EQ(users_id(), expected) << c.deleted;
    std::sort(names.begin(), names.end());
    Users again;
    EXPECT_EQ(listed(again), names) << c.deleted;
    for (int n = 0; n < 3; ++n) {
      const bool kept = std::any_of(c.order.begin(), c.order.end(), [n](const auto& e) { return e.second == n; });
      EXPECT_EQ(exists(folder(n)), kept) << c.deleted << " " << n;
      EXPECT_EQ(exists(folder(n) + "/adventure.game"), kept) << c.deleted << " " << n;
    }
    // Numbers are never reused.
    EXPECT_EQ(again.create_user("D")->folder, folder(3)) << c.deleted;
  }
}

TEST_F(UsersTest, ProfileFileBytesAndReadBack) {
  const std::string name = "\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0";  // a Cyrillic name in UTF-8
  {
    Users users;
    users.create_user("first");
    boost::shared_ptr<User> user = users.create_user(name);
    user->flag = false;
    user->shown_tutorials = {"first_screen", bonus_hint_key("x2")};
    user->enabled_modes = {"survival"};
    users.save_user(user);
  }
  const std::string dat = file_bytes(folder(1) + "/user.dat");
  EXPECT_EQ(dat, header() + u32(0) + str(name) + str(folder(1)) + std::string(1, '\0') + u32(2) +
                     str("bonus_hint_x2") + str("first_screen") + u32(1) + str("survival"));

  Users users;
  boost::shared_ptr<User> user = users.read_user(name);
  ASSERT_TRUE(user);
  EXPECT_EQ(user->name, name);
  EXPECT_EQ(user->folder, folder(1));
  EXPECT_FALSE(user->flag);
  EXPECT_EQ(user->shown_tutorials, (std::set<std::string>{"bonus_hint_x2", "first_screen"}));
  EXPECT_EQ(user->enabled_modes, (std::set<std::string>{"survival"}));
  EXPECT_FALSE(users.read_user("\xD0\x81\xD0\xBB\xD0\xBA"));  // unknown name
  EXPECT_FALSE(users.read_user("FIRST"));                       // names are case-sensitive
}

TEST_F(UsersTest, VersionAndNonZeroFlagByteAreReadAsAnyOther) {
  {
    Users users;
    users.create_user("A");
  }
  put_file(folder(0) + "/user.dat",
           header() + u32(7) + str("A") + str("x") + std::string(1, '\x05') + u32(0) + u32(0));
  Users users;
  boost::shared_ptr<User> user = users.read_user("A");
  ASSERT_TRUE(user);
  EXPECT_TRUE(user->flag);
  EXPECT_EQ(user->folder, folder(0));
  EXPECT_FALSE(exists(folder(0) + "/user.dat.bad"));
}

TEST_F(UsersTest, CutProfileComesBackWithDefaultsInItsOwnFolder) {
  {
    Users users;
    boost::shared_ptr<User> user = users.create_user("A");
    user->flag = false;
    user->shown_tutorials = {"first_screen"};
    user->enabled_modes = {"survival"};
    users.save_user(user);
    users.save_user(users.create_user("B"));
  }
  put_file(folder(0) + "/adventure.game", "saved game");
  const std::string whole = file_bytes(folder(0) + "/user.dat");
  const std::string cut = whole.substr(0, whole.size() - 3);
  put_file(folder(0) + "/user.dat", cut);
  const std::string registry = users_id();

  DebugCapture capture;
  Users users;
  // The name as the list holds it: remaking the player must not read it after
  // its entry is gone.
  boost::shared_ptr<User> user = users.read_user(*users.names().begin());
  ASSERT_TRUE(user);
  EXPECT_EQ(user->name, "A");
  EXPECT_EQ(user->folder, folder(0));
  EXPECT_TRUE(user->flag);
  EXPECT_TRUE(user->shown_tutorials.empty());
  EXPECT_TRUE(user->enabled_modes.empty());
  EXPECT_NE(capture.text().find("\nRecreate User: A\n\n"), std::string::npos) << capture.text();
  EXPECT_EQ(file_bytes(folder(0) + "/adventure.game"), "saved game");
  EXPECT_EQ(file_bytes(folder(0) + "/user.dat.bad"), cut);
  EXPECT_EQ(users_id(), registry);  // same folder, same number
  // The profile is written again at once: the next read finds it.
  Users later;
  boost::shared_ptr<User> again = later.read_user("A");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->folder, folder(0));
  EXPECT_EQ(users_id(), registry);
}

TEST_F(UsersTest, NeverSavedUserIsMadeAnew) {
  {
    Users users;
    users.create_user("A");
    users.save_user(users.create_user("B"));
  }
  DebugCapture capture;
  Users users;
  // The name as the list holds it: remaking the player must not read it after
  // its entry is gone.
  boost::shared_ptr<User> user = users.read_user(*users.names().begin());
  ASSERT_TRUE(user);
  EXPECT_EQ(user->folder, folder(2));
  EXPECT_TRUE(user->flag);
  EXPECT_NE(capture.text().find("Recreate User: A"), std::string::npos);
  EXPECT_EQ(users_id(), header() + u32(3) + u32(2) + entry_bytes("B", 1) + entry_bytes("A", 2));
  EXPECT_EQ(listed(users), (std::vector<std::string>{"A", "B"}));
}

TEST_F(UsersTest, StoredPathsNeverLeadOutOfTheProfilesFolder) {
  // Folders outside the profiles folder, one of them reached through a link
  // inside it.
  for (const char* name : {"victim", "5", "linked", "0"}) put_file(outside + "/" + name + "/user.dat", "keep me");
  put_file(outside + "/victim/adventure.game", "keep me");
  ASSERT_TRUE(corva::create_directories(profiles + "/"));
  ASSERT_EQ(0, ::symlink((outside + "/linked").c_str(), folder(3).c_str()));
  // A profile that moved with its data folder: its stored paths are old.
  put_file(folder(0) + "/user.dat",
           header() + u32(0) + str("Moved") + str("/old/home/profiles/0") + std::string(1, '\0') + u32(0) + u32(0));
  put_file(users_id_path(), header() + u32(6) + u32(5) + str("Outside") + str(outside + "/victim") +
                                str(outside + "/victim/user.dat") + str("Numbered") + str(outside + "/5") +
                                str(outside + "/5/user.dat") + str("Linked") + str(profiles + "/3") +
                                str(profiles + "/3/user.dat") + str("Moved") + str("/old/home/profiles/0") +
                                str("/old/home/profiles/0/user.dat") + str("Up") + str(profiles + "/..") +
                                str(outside + "/0/user.dat"));
  const auto untouched = [&] {
    for (const char* name : {"victim", "5", "linked", "0"})
      EXPECT_EQ(file_bytes(outside + "/" + name + "/user.dat"), "keep me") << name;
    EXPECT_EQ(file_bytes(outside + "/victim/adventure.game"), "keep me");
  };
  {
    Users users;
    EXPECT_EQ(listed(users), (std::vector<std::string>{"Linked", "Moved", "Numbered", "Outside", "Up"}));
    boost::shared_ptr<User> moved = users.read_user("Moved");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->folder, folder(0));
    EXPECT_FALSE(moved->flag);
    moved->flag = true;
    users.save_user(moved);
    EXPECT_EQ(file_bytes(folder(0) + "/user.dat"),
              header() + u32(0) + str("Moved") + str(folder(0)) + std::string(1, '\1') + u32(0) + u32(0));
    for (const char* name : {"Outside", "Numbered", "Linked", "Up"}) {
      boost::shared_ptr<User> user = users.read_user(name);
      ASSERT_TRUE(user) << name;
      EXPECT_EQ(user->folder.substr(0, profiles.size() + 1), profiles + "/") << name;
      users.save_user(user);
      untouched();
    }
    users.delete_user("Moved");
    EXPECT_FALSE(exists(folder(0)));
    untouched();
  }
  EXPECT_TRUE(exists(folder(3)));  // the link itself is not a user folder to empty
}

TEST_F(UsersTest, FoldersOfALostRegistryAreNotHandedOutAgain) {
  {
    Users users;
    for (const char* name : {"A", "B"}) users.save_user(users.create_user(name));
  }
  put_file(folder(0) + "/adventure.game", "A's game");
  const std::string whole = users_id();
  put_file(users_id_path(), whole.substr(0, 23));  // cut inside the next folder number
  DebugCapture capture;
  Users users;
  EXPECT_EQ(listed(users), (std::vector<std::string>{"A", "B"}));  // from their profiles
  boost::shared_ptr<User> user = users.create_user("X");
  EXPECT_EQ(user->folder, folder(2));
  users.save_user(user);
  users.delete_user("X");
  EXPECT_EQ(file_bytes(folder(0) + "/adventure.game"), "A's game");
  EXPECT_TRUE(exists(folder(1) + "/user.dat"));
  EXPECT_EQ(file_bytes(std::string(users_id_path()) + ".bad"), whole.substr(0, 23));
}

TEST_F(UsersTest, LastLoggedUser) {
  const std::string name = "\xC3\xA9l\xC3\xA8ve";
  {
    Users users;
    EXPECT_EQ(users.last_logged(), "");
    users.create_user(name);
    users.set_last_logged(name);
    EXPECT_EQ(users.last_logged(), name);
  }
  EXPECT_EQ(file_bytes(last_logged_user_path()), header() + str(name));
  Users users;
  EXPECT_EQ(users.last_logged(), name);
  users.delete_user(name);
  EXPECT_EQ(users.last_logged(), name);  // the file is left as it was
  // It is read again on every call.
  put_file(last_logged_user_path(), header() + str("other"));
  EXPECT_EQ(users.last_logged(), "other");
  platform::remove_file(last_logged_user_path());
  EXPECT_EQ(users.last_logged(), "");
}

TEST_F(UsersTest, TutorialsModesAndHintKeys) {
  corva::fw::ConfigStore::application().sync_values();
  User fresh;
  User seen;
  seen.shown_tutorials = {"first_screen", bonus_hint_key("x2")};
  seen.enabled_modes = {"survival"};
  const struct {
    const char* id;
    bool fresh, seen;
  } shown[] = {{"first_screen", false, true},
               {"bonus_hint_x2", false, true},
               {"x2", false, false},
               {"First_screen", false, false},
               {"", false, false}};
  for (const auto& s : shown) {
    EXPECT_EQ(tutorial_shown(s.id, fresh), s.fresh) << s.id;
    EXPECT_EQ(tutorial_shown(s.id, seen), s.seen) << s.id;
  }
  EXPECT_EQ(bonus_hint_key("swap"), "bonus_hint_swap");
  EXPECT_EQ(bonus_hint_key(""), "bonus_hint_");

  EXPECT_FALSE(survival_enabled(fresh));
  EXPECT_TRUE(survival_enabled(seen));
  corva::fw::ConfigStore::application().set_bool("debug/@survival_always_enabled", true);
  corva::fw::ConfigStore::application().sync_values();
  EXPECT_TRUE(survival_enabled(fresh));
  EXPECT_TRUE(survival_enabled(seen));
}

namespace {

struct Damage {
  std::string label;
  std::string bytes;
};

// Every cut of the file, and huge values written over the counts and
// lengths at the given offsets.
std::vector<Damage> damaged_copies(const std::string& whole, const std::vector<std::pair<std::string, size_t>>& fields) {
  std::vector<Damage> copies;
  for (size_t cut = 0; cut < whole.size(); ++cut) copies.push_back({"cut at " + std::to_string(cut), whole.substr(0, cut)});
  for (const auto& field : fields)
    for (uint32_t huge : {0xFFFFFFFEu, 0x7FFFFFFFu, 0x00FFFFFFu, uint32_t(whole.size())}) {
      std::string bytes = whole;
      bytes.replace(field.second, 4, u32(huge));
      copies.push_back({field.first + " = " + std::to_string(huge), bytes});
      // The escape followed by a huge count.
      if (huge == 0xFFFFFFFEu) {
        std::string escaped = whole;
        escaped.replace(field.second, 4, u32(huge) + u32(0xFFFFFFF0u));
        copies.push_back({field.first + " escaped", escaped});
      }
    }
  return copies;
}

}  // namespace

TEST_F(UsersTest, DamagedRegistryIsKeptAsideAndNothingDeleted) {
  {
    Users users;
    for (const char* name : {"A", "B"}) users.save_user(users.create_user(name));
  }
  for (int n = 0; n < 2; ++n) put_file(folder(n) + "/adventure.game", "saved game");
  const std::string whole = users_id();
  const size_t a = 29, b = 29 + entry_bytes("A", 0).size();
  const auto copies = damaged_copies(whole, {{"count", 25},
                                             {"A name", a},
                                             {"A folder", a + 5},
                                             {"B name", b},
                                             {"B user file", b + 5 + 4 + folder(1).size()}});
  for (const Damage& d : copies) {
    put_file(users_id_path(), d.bytes);
    platform::remove_file((std::string(users_id_path()) + ".bad").c_str());
    DebugCapture capture;
    corva_test::largest_allocation = 0;
    corva_test::allocation_tracking = true;
    {
      Users users;
      corva_test::allocation_tracking = false;
      // Whatever was read, reading the users back deletes nothing.
      for (const std::string& name : std::set<std::string>(users.names())) users.read_user(name);
    }
    corva_test::allocation_tracking = false;
    EXPECT_LT(corva_test::largest_allocation.load(), size_t(64 * 1024)) << d.label;
    EXPECT_EQ(file_bytes(std::string(users_id_path()) + ".bad"), d.bytes) << d.label;
    EXPECT_NE(capture.text().find("users.id"), std::string::npos) << d.label;
    for (int n = 0; n < 2; ++n) EXPECT_EQ(file_bytes(folder(n) + "/adventure.game"), "saved game") << d.label;
  }
}

TEST_F(UsersTest, DamagedProfileIsKeptAsideAndNothingDeleted) {
  {
    Users users;
    boost::shared_ptr<User> user = users.create_user("A");
    user->shown_tutorials = {"first_screen", "bouquets_gold"};
    user->enabled_modes = {"survival"};
    users.save_user(user);
  }
  put_file(folder(0) + "/adventure.game", "saved game");
  const std::string whole = file_bytes(folder(0) + "/user.dat");
  const size_t name = 25, dir = 30, shown = dir + 4 + folder(0).size() + 1;
  const auto copies = damaged_copies(whole, {{"name", name},
                                             {"folder", dir},
                                             {"shown count", shown},
                                             {"first tutorial", shown + 4},
                                             {"modes count", whole.size() - 16}});
  const std::string registry = users_id();
  for (const Damage& d : copies) {
    put_file(folder(0) + "/user.dat", d.bytes);
    platform::remove_file((folder(0) + "/user.dat.bad").c_str());
    Users users;
    DebugCapture capture;
    corva_test::largest_allocation = 0;
    corva_test::allocation_tracking = true;
    boost::shared_ptr<User> user = users.read_user("A");
    corva_test::allocation_tracking = false;
    EXPECT_LT(corva_test::largest_allocation.load(), size_t(64 * 1024)) << d.label;
    ASSERT_TRUE(user) << d.label;
    EXPECT_EQ(user->folder, folder(0)) << d.label;
    EXPECT_TRUE(user->shown_tutorials.empty()) << d.label;
    EXPECT_EQ(file_bytes(folder(0) + "/user.dat.bad"), d.bytes) << d.label;
    EXPECT_NE(capture.text().find("Recreate User: A"), std::string::npos) << d.label;
    EXPECT_EQ(file_bytes(folder(0) + "/adventure.game"), "saved game") << d.label;
    EXPECT_EQ(users_id(), registry) << d.label;
  }
}

namespace {

using test_support::FileSizeLimit;
using test_support::ended_process;
using test_support::in_base36;

// Sets the last write time of a file to the given number of seconds ago.
void age_file(const std::string& path, long seconds) {
  const time_t when = ::time(nullptr) - seconds;
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  EXPECT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0)) << path;
}

}  // namespace

// A registry damaged anywhere, even inside its first entry: every player
// whose numbered folder holds a whole "user.dat" is listed at this start and
// at every later one, the entries read before the damage first, then the
// others by folder number, from a registry written again at once. A copy of
// the damaged file is kept, no folder is touched, and no numbered folder on
// disk is handed out again.
TEST_F(UsersTest, DamagedRegistryListsEveryPlayerWithAProfileAtEveryLaterStart) {
  const std::vector<std::string> names = {"Ann", "Bob", "Cid", "Dee", "Eve"};
  const struct {
    const char* label;
    const char* deleted;     // before the damage; empty: nobody
    int entry;               // whose bytes from..to are damaged; -1: from..to of the file
    size_t from, to;         // both included
    bool flip;               // the bits flipped; otherwise the bytes set to 0xFF
    std::vector<int> order;  // the folder numbers of the repaired registry, in its order
  } cases[] = {
      {"bytes 30 to 60", "", -1, 30, 60, false, {0, 1, 2, 3, 4}},
      {"bytes 0x1d to 0x1f flipped", "", -1, 0x1d, 0x1f, true, {0, 1, 2, 3, 4}},
      {"the third entry", "", 2, 1, 31, false, {0, 1, 2, 3, 4}},
      {"the last entry", "", 4, 1, 31, false, {0, 1, 2, 3, 4}},
      // Registry order Eve, Bob, Cid, Dee: Eve and Bob are read, Cid and Dee
      // come back from their folders.
      {"the third entry after a delete", "Ann", 2, 1, 31, false, {4, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SetUp();
    std::vector<int> before;  // the folders in registry order
    {
      Users users;
      for (const std::string& name : names) users.save_user(users.create_user(name));
      if (*c.deleted) users.delete_user(c.deleted);
    }
    for (int n = 0; n < 5; ++n)
      if (exists(folder(n))) put_file(folder(n) + "/adventure.game", "saved game");
    // A numbered folder without a profile, and a folder that is not numbered.
    put_file(folder(7) + "/adventure.game", "saved game");
    put_file(profiles + "/07/user.dat", header() + u32(0) + str("Zed") + str(profiles + "/07") +
                                            std::string(1, '\1') + u32(0) + u32(0));
    std::string damaged = users_id();
    // Where the damaged entry starts: past the three strings of each before it.
    size_t base = 0;
    if (c.entry >= 0) {
      base = 29;
      for (int i = 0; i < 3 * c.entry; ++i) base += 4 + u32_at(damaged, base);
    }
    for (size_t i = base + c.from; i <= base + c.to; ++i) damaged[i] = c.flip ? char(~damaged[i]) : '\xFF';
    put_file(users_id_path(), damaged);

    std::string registry = header() + u32(8) + u32(uint32_t(c.order.size()));
    std::vector<std::string> expected;
    for (const int n : c.order) {
      registry += entry_bytes(names[n], n);
      expected.push_back(names[n]);
    }
    std::sort(expected.begin(), expected.end());
    {
      Users users;
      EXPECT_EQ(listed(users), expected);
    }
    EXPECT_EQ(file_bytes(std::string(users_id_path()) + ".bad"), damaged);
    EXPECT_EQ(users_id(), registry);
    for (int start = 0; start < 2; ++start) {
      DebugCapture capture;
      Users users;
      EXPECT_EQ(listed(users), expected) << "start " << start;
      EXPECT_EQ(capture.text().find("users.id"), std::string::npos) << capture.text();
      for (const int n : c.order) {
        boost::shared_ptr<User> user = users.read_user(names[n]);
        ASSERT_TRUE(user);
        EXPECT_EQ(user->name, names[n]);
        EXPECT_EQ(user->folder, folder(n));
      }
      // A new player never takes a folder that is on disk.
      if (start == 1) {
        EXPECT_EQ(users.create_user("New")->folder, folder(8));
      }
    }
    EXPECT_FALSE(exists(std::string(users_id_path()) + ".bad.1"));
    for (int n = 0; n < 8; ++n)
      if (exists(folder(n))) EXPECT_EQ(file_bytes(folder(n) + "/adventure.game"), "saved game") << n;
    EXPECT_TRUE(exists(profiles + "/07/user.dat"));
  }
}

// The damaged registry stays in place until the repaired one has replaced it
// whole: a repair whose copy or save fails (a file-size limit) or that is
// stopped half-way leaves it to the next start, which lists the same players
// and repairs it; the start after that finds it whole.
TEST_F(UsersTest, RepairThatFailsOrIsStoppedLeavesTheDamagedRegistryToTheNextStart) {
  const std::string bad = std::string(users_id_path()) + ".bad";
  const std::string gone = in_base36(static_cast<unsigned long>(ended_process()));
  const struct {
    const char* label;
    rlim_t limit;  // for the first start; 0: none
    bool cut;      // cut inside the first entry; otherwise C's name length made huge
    bool copied;   // the copy was made before the stop
    const char* left_temporary;  // what the stop left half-written; empty: nothing
  } cases[] = {
      {"the copy fails", 16, false, false, ""},
      {"the registry's save fails", 100, true, false, ""},
      {"stopped while copying", 0, false, false, "users.id.bad.tmp-"},
      {"stopped after the copy", 0, true, true, ""},
      {"stopped while writing the registry", 0, false, true, "users.id.tmp-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SetUp();
    {
      Users users;
      for (const char* name : {"A", "B", "C"}) users.save_user(users.create_user(name));
    }
    const std::string whole = users_id();
    std::string damaged = whole;
    if (c.cut) {
      damaged = whole.substr(0, 40);
    } else {
      const size_t c_name = 29 + entry_bytes("A", 0).size() + entry_bytes("B", 1).size();
      damaged.replace(c_name, 4, u32(0xFFFFFFF0u));
    }
    put_file(users_id_path(), damaged);
    if (c.copied) put_file(bad, damaged);
    if (*c.left_temporary) put_file(profiles + "/" + c.left_temporary + gone + "-1", damaged.substr(0, 10));
    const std::vector<std::string> all = {"A", "B", "C"};

    {
      std::unique_ptr<FileSizeLimit> limit(c.limit ? new FileSizeLimit(c.limit) : nullptr);
      Users users;
      limit.reset();
      EXPECT_EQ(listed(users), all);
      if (c.limit) {
        EXPECT_EQ(users_id(), damaged) << "the damaged registry stays in place";
      }
    }
    if (c.limit) {
      // The start after the failed repair lists the same players and repairs.
      Users users;
      EXPECT_EQ(listed(users), all);
    }
    EXPECT_EQ(users_id(), whole) << "repaired";
    EXPECT_EQ(file_bytes(bad), damaged);
    EXPECT_FALSE(exists(bad + ".1")) << "one copy of one damage";
    DebugCapture capture;
    Users users;
    EXPECT_EQ(listed(users), all);
    EXPECT_EQ(capture.text().find("users.id"), std::string::npos) << capture.text();
    EXPECT_EQ(users_id(), whole);
  }
}

// Two players of one name (a name typed again after the list was lost) keep
// both profiles after a repair: the one listed first keeps the name, the
// other is listed as "name (2)"; each logs in to its own folder, is saved
// there under the name it is listed by, and can be deleted alone.
TEST_F(UsersTest, PlayersOfOneNameAreBothListedAfterARepair) {
  {
    Users users;
    boost::shared_ptr<User> a = users.create_user("A");
    a->shown_tutorials = {"first_screen"};
    users.save_user(a);
    users.save_user(users.create_user("B"));
  }
  put_file(folder(2) + "/user.dat", header() + u32(0) + str("A") + str(folder(2)) + std::string(1, '\1') + u32(0) +
                                        u32(1) + str("survival"));
  for (int n : {0, 2}) put_file(folder(n) + "/adventure.game", "game " + std::to_string(n));
  std::string damaged = users_id();
  for (size_t i = 30; i <= 60; ++i) damaged[i] = '\xFF';
  put_file(users_id_path(), damaged);

  const std::vector<std::string> both = {"A", "A (2)", "B"};
  {
    Users users;
    EXPECT_EQ(listed(users), both);
    EXPECT_EQ(users_id(), header() + u32(3) + u32(3) + entry_bytes("A", 0) + entry_bytes("B", 1) +
                              entry_bytes("A (2)", 2));
    boost::shared_ptr<User> first = users.read_user("A");
    boost::shared_ptr<User> second = users.read_user("A (2)");
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(first->folder, folder(0));
    EXPECT_EQ(first->shown_tutorials, (std::set<std::string>{"first_screen"}));
    EXPECT_EQ(second->name, "A (2)");
    EXPECT_EQ(second->folder, folder(2));
    EXPECT_EQ(second->enabled_modes, (std::set<std::string>{"survival"}));
    users.save_user(second);
    EXPECT_EQ(file_bytes(folder(2) + "/user.dat"), header() + u32(0) + str("A (2)") + str(folder(2)) +
                                                       std::string(1, '\1') + u32(0) + u32(1) + str("survival"));
    EXPECT_EQ(file_bytes(folder(0) + "/user.dat").find("survival"), std::string::npos);
  }
  Users users;
  EXPECT_EQ(listed(users), both);
  users.delete_user("A (2)");
  EXPECT_FALSE(exists(folder(2)));
  EXPECT_EQ(file_bytes(folder(0) + "/adventure.game"), "game 0");
  EXPECT_EQ(listed(Users()), (std::vector<std::string>{"A", "B"}));
}

// The player is told of a repaired registry once, as soon as something can
// show it; a start that finds the registry whole tells nothing.
TEST_F(UsersTest, RepairedRegistryIsToldOnce) {
  int told = 0;
  bool can_show = false;
  set_repair_teller([&] {
    if (!can_show) return false;
    ++told;
    return true;
  });
  {
    Users users;
    users.save_user(users.create_user("A"));
  }
  EXPECT_EQ(told, 0);
  put_file(users_id_path(), users_id().substr(0, 31));
  {
    Users users;
    EXPECT_EQ(listed(users), (std::vector<std::string>{"A"}));
  }
  EXPECT_EQ(told, 0) << "nothing can show it yet";
  can_show = true;
  tell_untold_save_failure();
  EXPECT_EQ(told, 1);
  tell_untold_save_failure();
  { Users users; }
  EXPECT_EQ(told, 1);
  // A second damage is told again.
  put_file(users_id_path(), "damage");
  { Users users; }
  EXPECT_EQ(told, 2);
  set_repair_teller(RepairTeller());
}

// Every damage keeps its own copy: an older kept copy is never replaced.
TEST_F(UsersTest, EachDamagedRegistryKeepsItsOwnCopy) {
  const std::string bad = std::string(users_id_path()) + ".bad";
  const std::string damages[] = {"first damage", "second damage", "third damage"};
  const std::string kept[] = {bad, bad + ".1", bad + ".2"};
  for (const std::string& damage : damages) {
    put_file(users_id_path(), damage);
    Users users;
    EXPECT_TRUE(users.names().empty());
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(file_bytes(kept[i]), damages[i]) << kept[i];
  EXPECT_FALSE(exists(bad + ".3"));
  // And so for a profile.
  std::string dat;
  {
    Users users;
    boost::shared_ptr<User> user = users.create_user("A");
    users.save_user(user);
    dat = user->folder + "/user.dat";
  }
  ASSERT_TRUE(exists(dat));
  for (const std::string& damage : damages) {
    put_file(dat, damage);
    Users users;
    ASSERT_TRUE(users.read_user("A"));
  }
  EXPECT_EQ(file_bytes(dat + ".bad"), damages[0]);
  EXPECT_EQ(file_bytes(dat + ".bad.1"), damages[1]);
  EXPECT_EQ(file_bytes(dat + ".bad.2"), damages[2]);
}

// A save stopped half-way leaves its temporary file "<name>.tmp-<process>-
// <serial>" beside the file; the next save into that folder removes it once
// it has stood for an hour, and nothing of another shape, nor the file of a
// process that still runs, nor one written within the hour.
TEST_F(UsersTest, ASaveRemovesTheLeftoversOfStoppedSaves) {
  {
    Users users;
    users.save_user(users.create_user("A"));
  }
  const std::string gone = in_base36(static_cast<unsigned long>(ended_process()));
  const std::string self = in_base36(static_cast<unsigned long>(::getpid()));
  const std::string running = in_base36(static_cast<unsigned long>(::getppid()));
  const std::string fresh = "users.id.tmp-" + gone + "-8";
  const std::string removed[] = {
      "users.id.tmp-" + gone + "-1",
      "users.id.tmp-" + gone + "-2s",
      "adventure.hs.tmp-" + gone + "-7",
      "users.id.tmp-" + self + "-zzzzz",  // this process, no save writes it
  };
  const std::string kept[] = {
      "users.id.tmp-" + running + "-1",  // a process that runs
      fresh,                             // written within the hour
      "users.id.tmp-" + gone,
      "users.id.tmp-" + gone + "-",
      "users.id.tmp-" + gone + "-01",
      "users.id.tmp-" + gone + "-1.txt",
      "users.id.tmp-" + gone + "-1-2",
      "users.id.tmp-" + gone + "-Z",
      "users.id.TMP-" + gone + "-1",
      ".tmp-" + gone + "-1",
      "users.id.tmp." + gone + "1",
      "users.id.tmp",
      "notes.txt",
  };
  const long hours = 60 * 60;
  for (const std::string& name : removed) {
    put_file(profiles + "/" + name, "left");
    age_file(profiles + "/" + name, 2 * hours);
  }
  for (const std::string& name : kept) {
    put_file(profiles + "/" + name, "mine");
    if (name != fresh) age_file(profiles + "/" + name, 2 * hours);
  }
  // A folder and a link of the same shape are not files the saves left.
  ASSERT_TRUE(corva::create_directories(profiles + "/users.id.tmp-" + gone + "-3/"));
  put_file(outside + "/target", "mine");
  ASSERT_EQ(0, ::symlink((outside + "/target").c_str(), (profiles + "/users.id.tmp-" + gone + "-4").c_str()));
  // Another folder is left alone until something is saved into it.
  const std::string in_user_folder = folder(0) + "/user.dat.tmp-" + gone + "-5";
  put_file(in_user_folder, "left");
  age_file(in_user_folder, 2 * hours);

  Users users;
  users.create_user("B");  // writes "users.id"
  for (const std::string& name : removed) EXPECT_FALSE(exists(profiles + "/" + name)) << name;
  for (const std::string& name : kept) EXPECT_EQ(file_bytes(profiles + "/" + name), "mine") << name;
  EXPECT_TRUE(std::filesystem::is_directory(profiles + "/users.id.tmp-" + gone + "-3"));
  EXPECT_TRUE(std::filesystem::is_symlink(profiles + "/users.id.tmp-" + gone + "-4"));
  EXPECT_EQ(file_bytes(outside + "/target"), "mine");
  EXPECT_EQ(file_bytes(in_user_folder), "left");
  EXPECT_EQ(listed(users), (std::vector<std::string>{"A", "B"}));

  boost::shared_ptr<User> a = users.read_user("A");
  ASSERT_TRUE(a);
  users.save_user(a);
  EXPECT_FALSE(exists(in_user_folder));
  EXPECT_TRUE(exists(folder(0) + "/user.dat"));
}

// A save that fails reaches the game's teller once in the run, with the
// reason of the first failure; one that fails before there is a teller, or
// while the teller cannot show it, waits until it can.
TEST_F(UsersTest, FailedSavesAreHandedToTheTellerOnce) {
  std::vector<std::string> told;
  std::vector<SavedData> what_told;
  bool can_show = true;
  const auto teller = [&](SavedData what, const std::string& reason) {
    if (!can_show) return false;
    told.push_back(reason);
    what_told.push_back(what);
    return true;
  };
  set_save_failure_teller(SaveFailureTeller());
  Users users;
  users.create_user("A");
  // A folder where "users.id" goes: the registry cannot be written.
  ASSERT_TRUE(platform::remove_file(users_id_path()));
  ASSERT_TRUE(corva::create_directories(std::string(users_id_path()) + "/"));
  users.create_user("B");
  EXPECT_EQ(listed(users), (std::vector<std::string>{"A", "B"}));  // kept in memory
  set_save_failure_teller(teller);
  ASSERT_EQ(1u, told.size());
  // The list of players, with the system's words only: the path goes to the log.
  EXPECT_EQ(what_told[0], SavedData::players);
  EXPECT_EQ(told[0], "Is a directory");
  users.create_user("C");
  users.set_last_logged("C");
  EXPECT_EQ(1u, told.size());

  // A new teller that cannot show the next failure yet.
  can_show = false;
  set_save_failure_teller(teller);
  users.create_user("D");
  tell_untold_save_failure();
  EXPECT_EQ(1u, told.size());
  can_show = true;
  tell_untold_save_failure();
  EXPECT_EQ(2u, told.size());
  tell_untold_save_failure();
  users.create_user("E");
  EXPECT_EQ(2u, told.size());
  set_save_failure_teller(SaveFailureTeller());
  platform::remove_tree(users_id_path());
}

namespace {

// A whole "user.dat" of the given name in the given folder.
std::string profile_bytes(const std::string& name, const std::string& folder) {
  return header() + u32(0) + str(name) + str(folder) + std::string(1, '\1') + u32(0) + u32(0);
}

// What reached the repair teller: what was repaired, and whether a copy of
// the damage was kept.
struct ToldRepair {
  RepairedData what;
  bool kept;
  bool operator==(const ToldRepair& other) const { return what == other.what && kept == other.kept; }
};

std::ostream& operator<<(std::ostream& out, const ToldRepair& told) {
  return out << "{" << static_cast<int>(told.what) << ", " << told.kept << "}";
}

// Every name a copy of the file could be kept under (".bad", ".bad.1" ...
// ".bad.999") holds an older copy, "kept before".
void take_every_spare_name(const std::string& file) {
  put_file(file + ".bad", "kept before");
  for (int i = 1; i < 1000; ++i) put_file(file + ".bad." + std::to_string(i), "kept before");
}

// Collects what the repair and save-failure tellers are handed while it
// lives.
class Tellers {
 public:
  Tellers() {
    set_repair_teller([this] {
      repairs.push_back(ToldRepair{repaired_damage(), repaired_damage_kept_aside()});
      return true;
    });
    set_save_failure_teller([this](SavedData what, const std::string& reason) {
      failures.push_back(std::make_pair(what, reason));
      return true;
    });
  }
  ~Tellers() {
    set_repair_teller(RepairTeller());
    set_save_failure_teller(SaveFailureTeller());
  }
  std::vector<ToldRepair> repairs;
  std::vector<std::pair<SavedData, std::string>> failures;
};

// At each of the two starts after a damaged list: the repaired list is what
// was written, the player is told at the first start only, and one copy of
// the damaged list is kept.
void expect_list_repaired(int start, const Tellers& told, const std::string& repaired, const std::string& damaged) {
  const std::vector<ToldRepair> damage = {{RepairedData::players, true}};
  EXPECT_EQ(told.repairs, start == 0 ? damage : std::vector<ToldRepair>());
  EXPECT_EQ(file_bytes(users_id_path()), repaired);
  EXPECT_EQ(file_bytes(std::string(users_id_path()) + ".bad"), damaged);
  EXPECT_FALSE(exists(std::string(users_id_path()) + ".bad.1"));
}

}  // namespace

// A new player never gets a folder that a listed player holds or that is on
// disk, whatever the list's next folder number says, and is made whenever a
// number is free: past the highest number, 4294967295, the search goes on
// from 0. Every file on disk stays as it was.
TEST_F(UsersTest, ANewPlayerNeverTakesAFolderInUse) {
  const std::uint32_t top = 0xFFFFFFFFu;
  struct Listed {
    const char* name;
    std::uint32_t number;
    bool on_disk;  // its folder holds its profile and a saved game
  };
  const struct {
    const char* label;
    bool damaged;                        // the list is damaged: repaired from the folders
    std::uint32_t next;                  // the list's next folder number
    std::vector<Listed> players;         // listed (or only on disk when damaged)
    std::vector<std::uint32_t> others;   // numbered folders holding a saved game only
    // The folders of two new players at the first start, two at the next (a
    // listed player never saved, read after the first two, is made anew in
    // the number after them).
    std::vector<std::uint32_t> made;
  } cases[] = {
      {"repaired, the last folder on disk", true, 0, {{"X", top, true}}, {}, {0, 1, 2, 3}},
      {"repaired, the last but one on disk", true, 0, {{"X", top - 1, true}}, {}, {top, 0, 1, 2}},
      {"repaired, the last but two on disk", true, 0, {{"X", top - 2, true}}, {}, {top - 1, top, 0, 1}},
      {"repaired, the last two on disk", true, 0, {{"X", top - 1, true}, {"Y", top, true}}, {}, {0, 1, 2, 3}},
      {"next names a listed folder not on disk", false, 0, {{"A", 0, false}}, {}, {1, 2, 4, 5}},
      {"next below a listed folder not on disk", false, 3, {{"A", 5, false}, {"B", 1, true}}, {6}, {7, 8, 10, 11}},
      {"next names folders on disk", false, 2, {{"A", 0, true}}, {2, 3}, {4, 5, 6, 7}},
      {"next at the last but one", false, top - 1, {{"A", 0, true}}, {}, {top - 1, top, 1, 2}},
      {"next at the last", false, top, {{"A", 0, true}}, {}, {top, 1, 2, 3}},
      {"next at the last but one, on disk", false, top - 1, {{"A", 0, true}}, {top - 1}, {top, 1, 2, 3}},
      {"next at the last, on disk", false, top, {{"A", 0, true}}, {top}, {1, 2, 3, 4}},
      {"next at the last but one, listed", false, top - 1, {{"A", top - 1, false}}, {}, {top, 0, 2, 3}},
      {"a player listed in the last folder", false, top, {{"A", top, true}}, {}, {0, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SetUp();
    const auto folder_of = [&](std::uint64_t n) { return profiles + "/" + std::to_string(n); };
    std::string list = header() + u32(c.next) + u32(std::uint32_t(c.players.size()));
    std::vector<std::string> names;
    for (const Listed& p : c.players) {
      list += str(p.name) + str(folder_of(p.number)) + str(folder_of(p.number) + "/user.dat");
      names.push_back(p.name);
      if (!p.on_disk) continue;
      put_file(folder_of(p.number) + "/user.dat", profile_bytes(p.name, folder_of(p.number)));
      put_file(folder_of(p.number) + "/adventure.game", std::string(p.name) + "'s game");
    }
    for (const std::uint32_t n : c.others) put_file(folder_of(n) + "/adventure.game", "saved game");
    put_file(users_id_path(), c.damaged ? std::string("damage") : list);
    // Every file on disk now, with its bytes: none may change.
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& item : std::filesystem::recursive_directory_iterator(profiles))
      if (item.is_regular_file() && item.path().filename() != "users.id")
        files.push_back(std::make_pair(item.path().string(), file_bytes(item.path().string())));

    std::vector<std::string> made_names;
    for (int start = 0; start < 2; ++start) {
      SCOPED_TRACE(start == 0 ? "first start" : "second start");
      Tellers told;
      Users users;
      std::vector<std::string> expected = names;
      expected.insert(expected.end(), made_names.begin(), made_names.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(listed(users), expected);
      for (std::size_t i = 2 * std::size_t(start); i < 2 * std::size_t(start) + 2; ++i) {
        const std::string name = "N" + std::to_string(i);
        const boost::shared_ptr<User> user = users.create_user(name);
        ASSERT_TRUE(user) << name;
        EXPECT_EQ(user->folder, folder_of(c.made[i])) << name;
        users.save_user(user);
        made_names.push_back(name);
      }
      tell_untold_save_failure();
      EXPECT_TRUE(told.failures.empty());
      for (const auto& file : files) EXPECT_EQ(file_bytes(file.first), file.second) << file.first;
      // Each listed player reads their own profile from their own folder.
      for (const Listed& p : c.players) {
        const boost::shared_ptr<User> user = users.read_user(p.name);
        ASSERT_TRUE(user) << p.name;
        for (std::size_t i = 0; i < made_names.size(); ++i) EXPECT_NE(user->folder, folder_of(c.made[i])) << p.name;
      }
    }
    // A new player deleted takes only their own folder.
    Users users;
    for (const std::string& name : made_names) users.delete_user(name);
    for (const Listed& p : c.players) {
      if (p.on_disk) {
        EXPECT_TRUE(exists(folder_of(p.number) + "/adventure.game")) << p.name;
      }
    }
    for (const std::uint32_t n : c.others) EXPECT_TRUE(exists(folder_of(n) + "/adventure.game")) << n;
  }
}

// By the layout of "users.id" nothing follows the last entry: a count made
// smaller, down to 0, or a byte after the counted entries, is a damage, and
// is repaired as any other: a copy is kept, every player with a whole profile
// is listed from a list written again at once, and the player is told once.
// A count that matches the entries, with nothing after them, is whole.
TEST_F(UsersTest, BytesAfterTheCountedEntriesAreADamage) {
  const struct {
    const char* label;
    std::uint32_t count;
    std::string after;  // bytes after the entries
    bool damaged;
  } cases[] = {
      {"the count of the entries", 3, "", false},
      {"one byte after the entries", 3, "\x01", true},
      {"the count one short", 2, "", true},
      {"the count two short", 1, "", true},
      {"the count 0", 0, "", true},
  };
  const std::vector<std::string> all = {"A", "B", "C"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SetUp();
    {
      Users users;
      for (const std::string& name : all) users.save_user(users.create_user(name));
    }
    const std::string whole = users_id();
    std::string changed = whole + c.after;
    changed.replace(25, 4, u32(c.count));
    put_file(users_id_path(), changed);
    const std::string bad = std::string(users_id_path()) + ".bad";
    {
      Tellers told;
      Users users;
      EXPECT_EQ(listed(users), all);
      const std::vector<ToldRepair> repaired = {{RepairedData::players, true}};
      EXPECT_EQ(told.repairs, c.damaged ? repaired : std::vector<ToldRepair>());
      tell_untold_save_failure();
      EXPECT_EQ(told.repairs.size(), c.damaged ? 1u : 0u) << "told once";
    }
    EXPECT_EQ(users_id(), whole) << "written again in registry order: the counted entries, then by folder";
    if (c.damaged) {
      EXPECT_EQ(file_bytes(bad), changed);
    } else {
      EXPECT_FALSE(exists(bad));
    }
    // The next start finds the list whole and says nothing.
    Tellers told;
    Users users;
    EXPECT_EQ(listed(users), all);
    EXPECT_TRUE(told.repairs.empty());
    EXPECT_FALSE(exists(bad + ".1"));
    users.create_user("D");
    EXPECT_EQ(listed(Users()), (std::vector<std::string>{"A", "B", "C", "D"}));
  }
}

// With no "users.id" while numbered folders hold whole profiles, those
// players are listed as for a damaged list, the list is written at once, and
// the player is told once that it was missing (nothing kept aside: there was
// no file). A first start (no numbered folder with a profile) starts with an
// empty list and says nothing. A save of the list that fails or is stopped
// leaves it missing, and the next start lists the same players again.
TEST_F(UsersTest, AMissingListIsMadeAgainFromThePlayersProfiles) {
  const std::string gone = in_base36(static_cast<unsigned long>(ended_process()));
  const struct {
    const char* label;
    std::vector<std::string> profiles;  // by folder number; empty: no folder; "-": saved game only; "cut": a cut profile
    rlim_t limit;                       // for the first start; 0: none
    bool stopped;                       // a save of the list was stopped half-way before the first start
    std::vector<int> listed;            // folder numbers of the players listed, in registry order
    int made;                           // the folder of a new player
  } cases[] = {
      {"a first start", {}, 0, false, {}, 0},
      {"a folder with a saved game only", {"-"}, 0, false, {}, 1},
      {"two players", {"Ann", "Bob"}, 0, false, {0, 1}, 2},
      {"a gap and a cut profile", {"cut", "", "Bob", "Cid"}, 0, false, {2, 3}, 4},
      {"the save of the list fails", {"Ann", "Bob"}, 60, false, {0, 1}, 2},
      {"a save of the list was stopped", {"Ann", "Bob"}, 0, true, {0, 1}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SetUp();
    std::vector<std::string> expected;
    std::string list = header() + u32(std::uint32_t(c.profiles.size())) + u32(std::uint32_t(c.listed.size()));
    for (std::size_t n = 0; n < c.profiles.size(); ++n) {
      const std::string& p = c.profiles[n];
      if (p.empty()) continue;
      put_file(folder(int(n)) + "/adventure.game", "game " + std::to_string(n));
      if (p == "-") continue;
      const std::string bytes = profile_bytes(p == "cut" ? "Cut" : p, folder(int(n)));
      put_file(folder(int(n)) + "/user.dat", p == "cut" ? bytes.substr(0, bytes.size() - 1) : bytes);
    }
    for (const int n : c.listed) {
      expected.push_back(c.profiles[std::size_t(n)]);
      list += entry_bytes(c.profiles[std::size_t(n)], n);
    }
    std::sort(expected.begin(), expected.end());
    const std::string left = profiles + "/users.id.tmp-" + gone + "-1";
    if (c.stopped) put_file(left, list.substr(0, 30));
    const std::vector<ToldRepair> missing =
        c.listed.empty() ? std::vector<ToldRepair>{} : std::vector<ToldRepair>{{RepairedData::players_missing, false}};
    {
      Tellers told;
      // The limit stays to the end of the run, past the list's last chance
      // to be written.
      std::unique_ptr<FileSizeLimit> limit(c.limit ? new FileSizeLimit(c.limit) : nullptr);
      Users users;
      EXPECT_EQ(listed(users), expected);
      EXPECT_EQ(told.repairs, missing);
      tell_untold_save_failure();
      tell_untold_save_failure();
      EXPECT_EQ(told.repairs, missing) << "told once";
      EXPECT_EQ(told.failures.size(), c.limit ? 1u : 0u);
    }
    EXPECT_FALSE(exists(std::string(users_id_path()) + ".bad"));
    if (c.limit) {
      EXPECT_FALSE(exists(users_id_path())) << "a list cut short is never left";
      Tellers told;
      Users users;
      EXPECT_EQ(listed(users), expected);
      EXPECT_EQ(told.repairs, missing);
    }
    if (c.listed.empty()) {
      EXPECT_FALSE(exists(users_id_path())) << "nothing to list, nothing written";
    } else {
      EXPECT_EQ(users_id(), list);
    }
    // The next start lists the same players and says nothing; each finds
    // their own profile, and a new player a folder of their own.
    Tellers told;
    Users users;
    EXPECT_EQ(listed(users), expected);
    EXPECT_TRUE(told.repairs.empty());
    for (const int n : c.listed) {
      const boost::shared_ptr<User> user = users.read_user(c.profiles[std::size_t(n)]);
      ASSERT_TRUE(user);
      EXPECT_EQ(user->folder, folder(n));
      EXPECT_EQ(file_bytes(folder(n) + "/user.dat"), profile_bytes(c.profiles[std::size_t(n)], folder(n)));
    }
    const boost::shared_ptr<User> user = users.create_user("New");
    ASSERT_TRUE(user);
    EXPECT_EQ(user->folder, folder(c.made));
    for (std::size_t n = 0; n < c.profiles.size(); ++n) {
      if (!c.profiles[n].empty()) {
        EXPECT_EQ(file_bytes(folder(int(n)) + "/adventure.game"), "game " + std::to_string(n)) << n;
      }
    }
  }
}

// A damaged list of which no copy can be kept (every spare name holds an
// older copy) is never written over: a change in that run tries to keep the
// copy again first and, when it still cannot, leaves the list as it is and
// tells the player that the list was not saved. A new player made then is
// listed again at the next start from their own profile; once a copy can be
// kept, it is kept before the list is written. A copy that fails half-way
// leaves the list as it was.
TEST_F(UsersTest, ADamagedListOfWhichNoCopyCanBeKeptIsNeverWrittenOver) {
  {
    Users users;
    for (const char* name : {"A", "B"}) users.save_user(users.create_user(name));
  }
  const std::string path = users_id_path();
  std::string damaged = users_id();
  for (size_t i = 0x1d; i <= 0x1f; ++i) damaged[i] = char(~damaged[i]);
  put_file(path, damaged);
  take_every_spare_name(path);
  const auto copies_untouched = [&] {
    EXPECT_EQ(file_bytes(path + ".bad"), "kept before");
    EXPECT_EQ(file_bytes(path + ".bad.1"), "kept before");
  };
  {
    Tellers told;
    Users users;
    EXPECT_EQ(listed(users), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(told.repairs, (std::vector<ToldRepair>{{RepairedData::players, false}}));
    boost::shared_ptr<User> n = users.create_user("N");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->folder, folder(2));
    users.save_user(n);
    EXPECT_EQ(users_id(), damaged);
    tell_untold_save_failure();
    ASSERT_EQ(told.failures.size(), 1u);
    EXPECT_EQ(told.failures[0].first, SavedData::players);
    EXPECT_EQ(told.failures[0].second, "no copy of the damaged list could be kept");
    users.set_last_logged("N");
    EXPECT_EQ(listed(users), (std::vector<std::string>{"A", "B", "N"}));
  }
  EXPECT_EQ(users_id(), damaged);
  copies_untouched();
  {
    // Still no copy: the new player comes back from their profile.
    Tellers told;
    Users users;
    EXPECT_EQ(listed(users), (std::vector<std::string>{"A", "B", "N"}));
    EXPECT_EQ(told.repairs, (std::vector<ToldRepair>{{RepairedData::players, false}}));
    EXPECT_EQ(users_id(), damaged);
    // A spare name comes free; the copy stops half-way at a size limit.
    ASSERT_TRUE(platform::remove_file((path + ".bad.999").c_str()));
    {
      FileSizeLimit limit(16);
      users.create_user("M");
    }
    EXPECT_EQ(users_id(), damaged);
    EXPECT_FALSE(exists(path + ".bad.999"));
    // The next change keeps the copy, then writes the list.
    users.create_user("P");
    EXPECT_EQ(file_bytes(path + ".bad.999"), damaged);
    EXPECT_EQ(listed(users), (std::vector<std::string>{"A", "B", "M", "N", "P"}));
  }
  EXPECT_EQ(users_id(), header() + u32(5) + u32(5) + entry_bytes("A", 0) + entry_bytes("B", 1) +
                            entry_bytes("N", 2) + entry_bytes("M", 3) + entry_bytes("P", 4));
  copies_untouched();
  Tellers told;
  Users users;
  EXPECT_EQ(listed(users), (std::vector<std::string>{"A", "B", "M", "N", "P"}));
  EXPECT_TRUE(told.repairs.empty());
}

// A profile that cannot be read is made anew, and the player is told once,
// when the next notice can be shown (not while the log-in that read it is
// closing its screen); "kept aside" only when the damaged file was. A profile
// never saved (no folder yet) lost nothing and is made anew without a word.
TEST_F(UsersTest, AProfileMadeAnewIsToldOnce) {
  const struct {
    const char* label;
    std::function<void(const std::string& dat, const std::string& folder)> damage;
    std::vector<ToldRepair> told;
    int folder;  // the player's folder afterwards
    int again;   // and at the next start (a profile never saved is made anew again)
  } cases[] = {
      {"bytes 26 to 28 flipped",
       [](const std::string& dat, const std::string&) {
         std::string bytes = file_bytes(dat);
         for (size_t i = 26; i <= 28; ++i) bytes[i] = char(~bytes[i]);
         put_file(dat, bytes);
       },
       {{RepairedData::profile, true}},
       0,
       0},
      {"one byte short",
       [](const std::string& dat, const std::string&) {
         const std::string bytes = file_bytes(dat);
         put_file(dat, bytes.substr(0, bytes.size() - 1));
       },
       {{RepairedData::profile, true}},
       0,
       0},
      {"the folder replaced by a file",
       [](const std::string&, const std::string& folder) {
         platform::remove_tree(folder.c_str());
         put_file(folder, "not a folder");
       },
       {{RepairedData::profile, false}},
       2,
       2},
      {"never saved", [](const std::string&, const std::string& folder) { platform::remove_tree(folder.c_str()); },
       {},
       2,
       3},
      {"whole", [](const std::string&, const std::string&) {}, {}, 0, 0},
  };
  const std::string name = "\xC5\x81ucja";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SetUp();
    {
      Users users;
      boost::shared_ptr<User> user = users.create_user(name);
      user->shown_tutorials = {"first_screen"};
      user->enabled_modes = {"survival"};
      users.save_user(user);
      users.save_user(users.create_user("B"));
    }
    const std::string dat = folder(0) + "/user.dat";
    const std::string whole = file_bytes(dat);
    c.damage(dat, folder(0));
    const std::string damaged = file_bytes(dat);
    {
      Tellers told;
      Users users;
      const boost::shared_ptr<User> user = users.read_user(name);
      ASSERT_TRUE(user);
      EXPECT_EQ(user->folder, folder(c.folder));
      EXPECT_TRUE(told.repairs.empty()) << "not while the log-in reads it";
      tell_untold_save_failure();
      EXPECT_EQ(told.repairs, c.told);
      tell_untold_save_failure();
      EXPECT_EQ(told.repairs, c.told) << "told once";
      if (!c.told.empty() && c.told[0].kept) {
        EXPECT_EQ(file_bytes(dat + ".bad"), damaged);
      }
      EXPECT_FALSE(exists(dat + ".bad.1"));
    }
    if (c.folder != 0 && !c.told.empty()) {
      EXPECT_EQ(file_bytes(folder(0)), "not a folder");
    }
    // The next start reads the profile made anew and says nothing.
    Tellers told;
    Users users;
    const boost::shared_ptr<User> user = users.read_user(name);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->folder, folder(c.again));
    EXPECT_EQ(user->shown_tutorials.empty(), !c.told.empty() || c.folder != 0);
    tell_untold_save_failure();
    EXPECT_TRUE(told.repairs.empty());
    if (c.told.empty() && c.folder == 0) {
      EXPECT_EQ(file_bytes(dat), whole);
    }
  }
}

// A damaged profile that cannot be renamed aside (every spare name taken)
// stays as it is: the player plays on with a fresh profile and is told, but
// no save writes over the damaged bytes while no copy of them can be kept.
// Once a spare name comes free, the next save keeps the copy, then writes.
TEST_F(UsersTest, ADamagedProfileOfWhichNoCopyCanBeKeptIsNeverWrittenOver) {
  const std::string name = "\xC5\x81ucja";
  {
    Users users;
    boost::shared_ptr<User> user = users.create_user(name);
    user->shown_tutorials = {"first_screen"};
    users.save_user(user);
  }
  const std::string dat = folder(0) + "/user.dat";
  std::string damaged = file_bytes(dat);
  for (size_t i = 26; i <= 28; ++i) damaged[i] = char(~damaged[i]);
  put_file(dat, damaged);
  take_every_spare_name(dat);
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start == 0 ? "first start" : "next start");
    Tellers told;
    Users users;
    const boost::shared_ptr<User> user = users.read_user(name);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->folder, folder(0));
    EXPECT_TRUE(user->shown_tutorials.empty());
    tell_untold_save_failure();
    EXPECT_EQ(told.repairs, (std::vector<ToldRepair>{{RepairedData::profile, false}}));
    EXPECT_EQ(file_bytes(dat), damaged) << "not written over at the log-in";
    user->shown_tutorials = {"second_screen"};
    users.save_user(user);
    users.save_user(user);
    EXPECT_EQ(file_bytes(dat), damaged);
    tell_untold_save_failure();
    ASSERT_EQ(told.failures.size(), 1u) << "told once";
    EXPECT_EQ(told.failures[0].first, SavedData::progress);
    EXPECT_EQ(told.failures[0].second, "no copy of the damaged profile could be kept");
    EXPECT_EQ(file_bytes(dat + ".bad"), "kept before");
    EXPECT_EQ(file_bytes(dat + ".bad.999"), "kept before");
  }
  {
    Tellers told;
    Users users;
    const boost::shared_ptr<User> user = users.read_user(name);
    ASSERT_TRUE(user);
    ASSERT_TRUE(platform::remove_file((dat + ".bad.999").c_str()));
    user->shown_tutorials = {"third_screen"};
    // The copy stops half-way at a size limit: still not written over.
    {
      FileSizeLimit limit(16);
      users.save_user(user);
    }
    EXPECT_EQ(file_bytes(dat), damaged);
    EXPECT_FALSE(exists(dat + ".bad.999"));
    users.save_user(user);
    EXPECT_EQ(file_bytes(dat + ".bad.999"), damaged);
    tell_untold_save_failure();
    EXPECT_EQ(told.repairs, (std::vector<ToldRepair>{{RepairedData::profile, false}}));
    ASSERT_EQ(told.failures.size(), 1u) << "the copy that stopped half-way";
    EXPECT_EQ(told.failures[0].first, SavedData::progress);
  }
  // The next start reads the profile saved last, and says nothing.
  Tellers told;
  Users users;
  const boost::shared_ptr<User> user = users.read_user(name);
  ASSERT_TRUE(user);
  EXPECT_EQ(user->shown_tutorials, (std::set<std::string>{"third_screen"}));
  tell_untold_save_failure();
  EXPECT_TRUE(told.repairs.empty());
  EXPECT_TRUE(told.failures.empty());
  EXPECT_EQ(file_bytes(dat + ".bad"), "kept before");
}

// Every step of a damaged profile's repair that fails or is stopped leaves
// the player's folder whole: the saved game and the kept copy stay, and the
// next start goes on in that folder with a profile made anew, tells the
// player once, and writes it; the start after that is quiet. A profile
// missing from a folder that holds the player's other files (renamed aside
// by an earlier version of the game with nothing written after, or lost)
// starts again in that folder too, told once.
TEST_F(UsersTest, EveryStepOfAProfilesRepairLeavesThePlayersFolderWhole) {
  const std::string gone = in_base36(static_cast<unsigned long>(ended_process()));
  const struct {
    const char* label;
    rlim_t limit;             // a run under this file-size limit before the two starts; 0: none
    std::vector<ToldRepair> failing_run;  // what that run tells
    bool failing_run_saves;   // that run tells the profile was not saved
    std::function<void(const std::string& dat, const std::string& damaged)> left;  // what a stop left
    RepairedData told;        // at the next start
    bool copy;                // a kept copy of the damage is there
  } cases[] = {
      {"the copy fails", 16, {{RepairedData::profile, false}}, false, nullptr, RepairedData::profile, true},
      {"the new profile's write fails", 40, {{RepairedData::profile, true}}, true, nullptr, RepairedData::profile,
       true},
      {"stopped while copying", 0, {}, false,
       [&](const std::string& dat, const std::string& damaged) {
         put_file(dat + ".bad.tmp-" + gone + "-1", damaged.substr(0, 10));
       },
       RepairedData::profile, true},
      {"stopped after the copy", 0, {}, false,
       [](const std::string& dat, const std::string& damaged) { put_file(dat + ".bad", damaged); },
       RepairedData::profile, true},
      {"stopped while writing the new profile", 0, {}, false,
       [&](const std::string& dat, const std::string& damaged) {
         put_file(dat + ".bad", damaged);
         put_file(dat + ".tmp-" + gone + "-2", "corva::io");
       },
       RepairedData::profile, true},
      {"renamed aside, nothing written after", 0, {}, false,
       [](const std::string& dat, const std::string& damaged) {
         put_file(dat + ".bad", damaged);
         platform::remove_file(dat.c_str());
       },
       RepairedData::profile_missing, true},
      {"the profile alone lost", 0, {}, false,
       [](const std::string& dat, const std::string&) { platform::remove_file(dat.c_str()); },
       RepairedData::profile_missing, false},
  };
  const std::string name = "\xC5\x81ucja";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SetUp();
    {
      Users users;
      boost::shared_ptr<User> user = users.create_user(name);
      user->shown_tutorials = {"first_screen"};
      users.save_user(user);
      users.save_user(users.create_user("Bob"));
    }
    const std::string dat = folder(0) + "/user.dat";
    put_file(folder(0) + "/adventure.game", "saved game");
    // Cut short: 30 bytes, so that a copy fits under a limit that the new
    // profile does not.
    const std::string damaged = file_bytes(dat).substr(0, 30);
    put_file(dat, damaged);
    const std::string registry = users_id();
    const std::string bob = file_bytes(folder(1) + "/user.dat");
    if (c.left) c.left(dat, damaged);
    if (c.limit) {
      Tellers told;
      FileSizeLimit limit(c.limit);
      Users users;
      const boost::shared_ptr<User> user = users.read_user(name);
      ASSERT_TRUE(user);
      EXPECT_EQ(user->folder, folder(0));
      tell_untold_save_failure();
      EXPECT_EQ(told.repairs, c.failing_run);
      EXPECT_EQ(told.failures.size(), c.failing_run_saves ? 1u : 0u);
      EXPECT_EQ(file_bytes(dat), damaged) << "the damaged profile stays until it is replaced whole";
    }
    for (int start = 0; start < 2; ++start) {
      SCOPED_TRACE(start == 0 ? "the next start" : "the start after it");
      Tellers told;
      Users users;
      const boost::shared_ptr<User> user = users.read_user(name);
      ASSERT_TRUE(user);
      EXPECT_EQ(user->folder, folder(0));
      EXPECT_TRUE(user->shown_tutorials.empty());
      tell_untold_save_failure();
      tell_untold_save_failure();
      const std::vector<ToldRepair> expected = {{c.told, c.told == RepairedData::profile}};
      EXPECT_EQ(told.repairs, start == 0 ? expected : std::vector<ToldRepair>());
      EXPECT_TRUE(told.failures.empty());
      EXPECT_EQ(file_bytes(dat), profile_bytes(name, folder(0))) << "written at once";
      EXPECT_EQ(file_bytes(folder(0) + "/adventure.game"), "saved game");
      if (c.copy) {
        EXPECT_EQ(file_bytes(dat + ".bad"), damaged);
      } else {
        EXPECT_FALSE(exists(dat + ".bad"));
      }
      EXPECT_FALSE(exists(dat + ".bad.1")) << "one copy of one damage";
      EXPECT_EQ(users_id(), registry);
      EXPECT_EQ(file_bytes(folder(1) + "/user.dat"), bob);
      EXPECT_FALSE(exists(folder(2)));
    }
  }
}

// A new player whose place in the list could not be saved (a full disk) is
// listed at the next start: the list, and the last player's name, are
// written again at the next save of a player or at the end of the run. A
// whole list that leaves out a player whose folder holds their whole profile
// (a stop between the two saves, or what an earlier version left) lists them
// again, under their own name or "name (2)" when it is taken, and tells the
// player once. A folder without a whole profile is no player. Nothing of any
// other player changes.
TEST_F(UsersTest, APlayerWhoseListCouldNotBeSavedIsListedAtTheNextStart) {
  const struct {
    const char* label;
    std::function<void()> run;  // what happens to the new player
    std::vector<std::string> listed;
    const char* last;  // the last player's name afterwards
    std::vector<ToldRepair> told;
    bool saved;        // the new player's profile was saved in the run
    bool full;         // the run, in this process, told that the list was not saved
  } cases[] = {
      {"room made, then the game left",
       [] {
         Users users;
         boost::shared_ptr<User> ivo;
         {
           FileSizeLimit full(8);
           ivo = users.create_user("Ivo");
           users.set_last_logged("Ivo");
           ivo->enabled_modes = {"survival"};
           users.save_user(ivo);
         }
         // The exit stores the player's progress, and ends the run.
         users.save_user(ivo);
       },
       {"Ann", "Bob", "Ivo"}, "Ivo", {}, true, true},
      {"room made, then the game left with nobody logged in",
       [] {
         Users users;
         std::unique_ptr<FileSizeLimit> full(new FileSizeLimit(8));
         users.create_user("Ivo");
         users.set_last_logged("Ivo");
         full.reset();
       },
       {"Ann", "Bob", "Ivo"}, "Ivo", {}, false, true},
      {"room made, a save in play, then the game stopped",
       [] {
         const pid_t child = ::fork();
         if (child == 0) {
           Users* users = new Users;
           boost::shared_ptr<User> ivo;
           {
             FileSizeLimit full(8);
             ivo = users->create_user("Ivo");
             users->set_last_logged("Ivo");
           }
           ivo->enabled_modes = {"survival"};
           users->save_user(ivo);
           ::_exit(0);  // no end of the run
         }
         int status = 0;
         ::waitpid(child, &status, 0);
       },
       {"Ann", "Bob", "Ivo"}, "Ivo", {}, true, false},
      {"a whole list without a saved player",
       [&] { put_file(folder(2) + "/user.dat", profile_bytes("Ivo", folder(2))); },
       {"Ann", "Bob", "Ivo"}, "Ann", {{RepairedData::players_unlisted, false}}, true, false},
      {"a whole list without a saved player of a listed name",
       [&] { put_file(folder(2) + "/user.dat", profile_bytes("Ann", folder(2))); },
       {"Ann", "Ann (2)", "Bob"}, "Ann", {{RepairedData::players_unlisted, false}}, true, false},
      {"a folder deleted half-way",
       [&] {
         put_file(folder(2) + "/adventure.game", "saved game");
         put_file(folder(3) + "/user.dat", profile_bytes("Cid", folder(3)).substr(0, 30));
       },
       {"Ann", "Bob"}, "Ann", {}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SetUp();
    {
      Users users;
      for (const char* name : {"Ann", "Bob"}) users.save_user(users.create_user(name));
      users.set_last_logged("Ann");
    }
    for (int n = 0; n < 2; ++n) put_file(folder(n) + "/adventure.game", "game " + std::to_string(n));
    std::map<std::string, std::string> before;
    for (const char* file : {"/0/user.dat", "/0/adventure.game", "/1/user.dat", "/1/adventure.game"})
      before[profiles + file] = file_bytes(profiles + file);
    {
      Tellers told;
      c.run();
      tell_untold_save_failure();
      if (c.full) {
        ASSERT_FALSE(told.failures.empty());
        EXPECT_EQ(told.failures[0].first, SavedData::players);
      } else {
        EXPECT_TRUE(told.failures.empty());
      }
    }
    for (int start = 0; start < 2; ++start) {
      SCOPED_TRACE(start == 0 ? "the next start" : "the start after it");
      Tellers told;
      Users users;
      EXPECT_EQ(listed(users), c.listed);
      EXPECT_EQ(users.last_logged(), c.last);
      tell_untold_save_failure();
      tell_untold_save_failure();
      EXPECT_EQ(told.repairs, start == 0 ? c.told : std::vector<ToldRepair>{});
      EXPECT_TRUE(told.failures.empty());
      for (const std::string& name : c.listed) {
        const boost::shared_ptr<User> user = users.read_user(name);
        ASSERT_TRUE(user) << name;
        if (c.saved && (name == "Ivo" || name == "Ann (2)")) {
          EXPECT_EQ(user->folder, folder(2)) << name;
        }
        if (c.saved && name == "Ivo" && c.told.empty()) {
          EXPECT_EQ(user->enabled_modes, (std::set<std::string>{"survival"})) << "the profile saved in the run";
        }
      }
      for (const auto& file : before) {
        if (exists(file.first)) {
          EXPECT_EQ(file_bytes(file.first), file.second) << file.first;
        }
      }
    }
  }
}

// A list that reads whole but names one folder for two players is damaged:
// a copy is kept, each player is listed with the folder whose profile names
// them (or a new folder of their own when none does; the first in the list
// keeps a folder whose profile cannot be read), the player is told once, and
// no player's play writes another's files.
TEST_F(UsersTest, TwoPlayersNamingOneFolderAreEachGivenTheirOwn) {
  const struct {
    const char* label;
    int entry;      // whose folder is damaged in the list
    int named;      // the folder it names then
    std::function<void(const std::string& profiles)> also;
    std::vector<int> folders;  // of A, B and C after the repair
  } cases[] = {
      {"B's folder read as A's", 1, 0, nullptr, {0, 1, 2}},
      {"A's folder read as B's", 0, 1, nullptr, {0, 1, 2}},
      {"C's folder read as A's", 2, 0, nullptr, {0, 1, 2}},
      {"B's folder read as A's, B's own folder gone", 1, 0,
       [](const std::string& profiles) { platform::remove_tree((profiles + "/1").c_str()); }, {0, 3, 2}},
      {"B's folder read as A's, A's profile cut", 1, 0,
       [](const std::string& profiles) {
         put_file(profiles + "/0/user.dat", file_bytes(profiles + "/0/user.dat").substr(0, 30));
       },
       {0, 1, 2}},
  };
  const std::vector<std::string> names = {"A", "B", "C"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SetUp();
    {
      Users users;
      for (const std::string& name : names) {
        boost::shared_ptr<User> user = users.create_user(name);
        user->shown_tutorials = {name + "'s tutorial"};
        users.save_user(user);
      }
    }
    for (int n = 0; n < 3; ++n) put_file(folder(n) + "/adventure.game", names[n] + "'s game");
    if (c.also) c.also(profiles);
    // One digit of a folder's name changed, in both of its paths.
    std::string damaged = header() + u32(3) + u32(3);
    for (int i = 0; i < 3; ++i) {
      const int n = i == c.entry ? c.named : i;
      damaged += entry_bytes(names[i], n);
    }
    put_file(users_id_path(), damaged);
    const auto files_of = [&](int n) {
      std::map<std::string, std::string> files;
      for (const char* file : {"/user.dat", "/adventure.game"})
        if (exists(folder(n) + file)) files[folder(n) + file] = file_bytes(folder(n) + file);
      return files;
    };
    std::string repaired = header() + u32(std::uint32_t(*std::max_element(c.folders.begin(), c.folders.end()) + 1)) +
                           u32(3);
    for (int i = 0; i < 3; ++i) repaired += entry_bytes(names[i], c.folders[i]);
    for (int start = 0; start < 2; ++start) {
      SCOPED_TRACE(start == 0 ? "the start that repairs" : "the next start");
      Tellers told;
      Users users;
      EXPECT_EQ(listed(users), names);
      tell_untold_save_failure();
      expect_list_repaired(start, told, repaired, damaged);
      // Each plays in turn: the others' files stay as they were.
      for (int i = 0; i < 3; ++i) {
        std::map<std::string, std::string> others;
        for (int j = 0; j < 3; ++j)
          if (j != i) {
            const auto files = files_of(c.folders[j]);
            others.insert(files.begin(), files.end());
          }
        const boost::shared_ptr<User> user = users.read_user(names[i]);
        ASSERT_TRUE(user) << names[i];
        EXPECT_EQ(user->folder, folder(c.folders[i])) << names[i];
        user->enabled_modes.insert("survival");
        users.save_user(user);
        put_file(user->folder + "/adventure.game", names[i] + "'s game");
        for (const auto& file : others) EXPECT_EQ(file_bytes(file.first), file.second) << file.first;
      }
      EXPECT_EQ(users_id(), repaired);
      // A profile made anew in play is told in its run.
      tell_untold_save_failure();
    }
  }
}

namespace {

// One entry of a players' list: the name and the folder number.
struct Listed {
  std::string name;
  int folder;
};

std::ostream& operator<<(std::ostream& out, const Listed& entry) {
  return out << "\"" << entry.name << "\" -> " << entry.folder;
}

bool operator==(const Listed& a, const Listed& b) { return a.name == b.name && a.folder == b.folder; }

// What a numbered folder holds in the tables below, besides its saved game
// "game N": a whole profile of the name given, or one of these.
const std::string cut_profile = "<cut profile>";
const std::string no_profile = "<no profile>";

bool whole(const std::string& content) { return content != cut_profile && content != no_profile; }

// The one tutorial in the whole profile of folder n.
std::string tutorial_of(int n) { return "tutorial of " + std::to_string(n); }

// Damaged lists written by the test, the players' folders under them, and
// the two starts after the damage, each player playing in turn.
class DamagedListTest : public UsersTest {
 protected:
  void put_folders(const std::map<int, std::string>& contents) {
    folders = contents;
    for (const auto& f : folders) {
      if (f.second == cut_profile) {
        put_file(folder(f.first) + "/user.dat", profile_bytes("cut", folder(f.first)).substr(0, 30));
      } else if (f.second != no_profile) {
        put_file(folder(f.first) + "/user.dat", header() + u32(0) + str(f.second) + str(folder(f.first)) +
                                                    std::string(1, '\1') + u32(1) + str(tutorial_of(f.first)) +
                                                    u32(0));
      }
      put_file(folder(f.first) + "/adventure.game", "game " + std::to_string(f.first));
    }
  }

  std::string list_bytes(std::uint32_t next, const std::vector<Listed>& entries) const {
    std::string bytes = header() + u32(next) + u32(std::uint32_t(entries.size()));
    for (const Listed& entry : entries) bytes += entry_bytes(entry.name, entry.folder);
    return bytes;
  }

  // The entries of "users.id" as it is now, each with its folder's number.
  std::vector<Listed> list_on_disk() const {
    const std::string bytes = users_id();
    std::vector<Listed> entries;
    std::size_t at = 29;
    const auto string_at = [&] {
      const std::uint32_t size = u32_at(bytes, at);
      const std::string text = bytes.substr(at + 4, size);
      at += 4 + size;
      return text;
    };
    for (std::uint32_t i = 0; i < u32_at(bytes, 25); ++i) {
      Listed entry;
      entry.name = string_at();
      const std::string stored = string_at();
      string_at();
      entry.folder = std::stoi(stored.substr(stored.find_last_of('/') + 1));
      entries.push_back(entry);
    }
    return entries;
  }

  // The files of every numbered folder but folder `own` (none with -1).
  std::map<std::string, std::string> files_but(int own) const {
    std::map<std::string, std::string> files;
    if (!exists(profiles)) return files;
    for (const auto& item : std::filesystem::recursive_directory_iterator(profiles)) {
      const std::string path = item.path().string();
      if (item.is_regular_file() && path.rfind(folder(own) + "/", 0) != 0 &&
          item.path().parent_path() != std::filesystem::path(profiles))
        files[path] = file_bytes(path);
    }
    return files;
  }

  // Two starts after the damaged list. At each, nothing in a folder on disk
  // changes: no whole profile, cut profile or saved game is written over, and
  // no file is added to a folder that held one; a fresh profile goes only to
  // a new folder. Every folder holding a whole profile, and every folder the
  // damaged list named that holds anything, is listed once, no two players
  // share a folder or a name, and each player is read in turn, from their own
  // whole profile where their folder holds one, without touching another's
  // files. With `play`, each then plays too, at both starts, and the files
  // are looked at after each; otherwise each is read at the first start
  // only, and the files are looked at once after all. The second start is
  // quiet and lists the same. Then the first player is deleted and made again
  // under the same name, taking no other's folder and touching no other's
  // files. `check` looks at the list each start finds, with what was told.
  void two_starts(const std::vector<Listed>& damaged, bool play,
                  const std::function<void(int start, const Tellers&, const std::vector<Listed>&)>& check) {
    std::vector<Listed> first;
    for (int start = 0; start < 2; ++start) {
      SCOPED_TRACE(start == 0 ? "the start that repairs" : "the next start");
      const std::map<std::string, std::string> before = files_but(-1);
      const auto parent_of = [](const std::string& file) {
        return std::filesystem::path(file).parent_path().string();
      };
      std::set<std::string> held;
      for (const auto& file : before) held.insert(parent_of(file.first));
      Tellers told;
      Users users;
      tell_untold_save_failure();
      const std::map<std::string, std::string> started = files_but(-1);
      std::map<std::string, std::string> now = started;
      for (auto file = now.begin(); file != now.end();)
        file = held.count(parent_of(file->first)) ? std::next(file) : now.erase(file);
      EXPECT_EQ(now, before);
      const std::vector<Listed> list = list_on_disk();
      if (start == 1) {
        EXPECT_EQ(told.repairs, std::vector<ToldRepair>());
        EXPECT_EQ(list, first);
      }
      check(start, told, list);
      std::set<int> numbers;
      std::vector<std::string> names;
      for (const Listed& entry : list) {
        EXPECT_TRUE(numbers.insert(entry.folder).second) << "folder " << entry.folder << " listed twice";
        names.push_back(entry.name);
      }
      std::sort(names.begin(), names.end());
      EXPECT_EQ(listed(users), names);
      for (const auto& f : folders)
        EXPECT_TRUE(!whole(f.second) || numbers.count(f.first)) << "folder " << f.first << " unlisted";
      for (const Listed& entry : damaged)
        EXPECT_TRUE(!folders.count(entry.folder) || numbers.count(entry.folder)) << "folder " << entry.folder;
      for (const Listed& entry : list) {
        if (start == 1 && !play) break;
        SCOPED_TRACE(entry.name);
        std::map<std::string, std::string> others;
        if (play) others = files_but(entry.folder);
        const boost::shared_ptr<User> user = users.read_user(entry.name);
        EXPECT_TRUE(user);
        if (!user) continue;
        const auto own = folders.find(entry.folder);
        if (own != folders.end()) {
          EXPECT_EQ(user->folder, folder(entry.folder));
          if (whole(own->second)) {
            EXPECT_EQ(user->shown_tutorials, std::set<std::string>{tutorial_of(entry.folder)});
          }
        }
        if (!play) continue;
        user->enabled_modes.insert("survival");
        users.save_user(user);
        put_file(user->folder + "/adventure.game", entry.name + "'s game");
        // A player whose folder is gone starts again in a new one, which held
        // nothing.
        for (const auto& file : others) EXPECT_NE(parent_of(file.first), user->folder);
        std::map<std::string, std::string> after = files_but(entry.folder);
        after.erase(user->folder + "/user.dat");
        after.erase(user->folder + "/adventure.game");
        EXPECT_EQ(after, others);
      }
      if (!play && start == 0) {
        // The files of the folders on disk that no player is listed with.
        std::set<std::string> own;
        for (const Listed& entry : list) own.insert(folder(entry.folder));
        std::set<std::string> on_disk;
        for (const auto& file : started) on_disk.insert(parent_of(file.first));
        const auto unlisted = [&](std::map<std::string, std::string> files) {
          for (auto file = files.begin(); file != files.end();) {
            const std::string parent = parent_of(file->first);
            file = own.count(parent) || !on_disk.count(parent) ? files.erase(file) : std::next(file);
          }
          return files;
        };
        EXPECT_EQ(unlisted(files_but(-1)), unlisted(started));
      }
      // A cut profile started again is told in its run.
      tell_untold_save_failure();
      if (start == 0) first = list_on_disk();
    }
    for (const auto& f : folders)
      if (f.second == cut_profile && numbers_listed().count(f.first)) {
        EXPECT_TRUE(exists(folder(f.first) + "/user.dat.bad")) << f.first;
      }
    const std::vector<Listed> list = list_on_disk();
    if (list.empty()) return;
    Users users;
    const Listed& remade = list.front();
    const std::map<std::string, std::string> others = files_but(remade.folder);
    const std::set<std::string> names = users.names();
    users.delete_user(remade.name);
    const boost::shared_ptr<User> again = users.create_user(remade.name);
    EXPECT_TRUE(again);
    if (!again) return;
    users.save_user(again);
    put_file(again->folder + "/adventure.game", "new game");
    for (const Listed& entry : list) EXPECT_NE(again->folder, folder(entry.folder)) << entry.name;
    std::map<std::string, std::string> after = files_but(remade.folder);
    after.erase(again->folder + "/user.dat");
    after.erase(again->folder + "/adventure.game");
    EXPECT_EQ(after, others);
    EXPECT_EQ(users.names(), names);
  }

  std::set<int> numbers_listed() const {
    std::set<int> numbers;
    for (const Listed& entry : list_on_disk()) numbers.insert(entry.folder);
    return numbers;
  }

  std::map<int, std::string> folders;
};

}  // namespace

// A list that repeats a player, names two players alike, gives two one folder
// whose profile cannot be read, or sends a player to a folder that is gone
// while their profile lies in a folder it does not name, is damaged: a copy is
// kept, every player with a profile on disk is listed under a name of their
// own with their own folder, the player is told once, and each one's play,
// and a player deleted and made again, leave every other's files alone. Of
// entries sharing a name, one whose folder holds another player's whole
// profile is listed under that player's name when it is free; a fresh
// profile is never written into a folder that holds one.
TEST_F(DamagedListTest, EveryPlayerOfAListThatConfusesThemKeepsTheirOwnFolder) {
  const struct {
    const char* label;
    std::uint32_t next;                  // the damaged list's next folder number
    std::vector<Listed> damaged;         // the list's entries
    std::map<int, std::string> folders;  // on disk
    std::vector<Listed> repaired;        // the list written at the repair
    std::uint32_t repaired_next;
  } cases[] = {
      {"C's name read as A", 2, {{"A", 0}, {"A", 1}}, {{0, "A"}, {1, "C"}}, {{"A", 0}, {"C", 1}}, 2},
      {"A's name read as C", 2, {{"C", 0}, {"C", 1}}, {{0, "A"}, {1, "C"}}, {{"A", 0}, {"C", 1}}, 2},
      {"the second A's profile cut", 2, {{"A", 0}, {"A", 1}}, {{0, "A"}, {1, cut_profile}},
       {{"A", 0}, {"A (2)", 1}}, 2},
      {"the second A's profile names a listed player", 3, {{"A", 0}, {"A", 1}, {"C", 2}},
       {{0, "A"}, {1, "C"}, {2, "C"}}, {{"A", 0}, {"C (2)", 1}, {"C", 2}}, 3},
      {"A listed twice", 2, {{"A", 0}, {"A", 0}, {"B", 1}}, {{0, "A"}, {1, "B"}}, {{"A", 0}, {"B", 1}}, 2},
      {"A listed again after B", 2, {{"A", 0}, {"B", 1}, {"A", 0}}, {{0, "A"}, {1, "B"}}, {{"A", 0}, {"B", 1}}, 2},
      {"Bob's folder 1 read as 3, not on disk", 2, {{"Ann", 0}, {"Bob", 3}}, {{0, "Ann"}, {1, "Bob"}},
       {{"Ann", 0}, {"Bob", 1}}, 4},
      {"Bob (2)'s folder 20 read as 21", 21, {{"Bob", 0}, {"Bob (2)", 21}}, {{0, "Bob"}, {20, "Bob (2)"}},
       {{"Bob", 0}, {"Bob (2)", 20}}, 22},
      {"B's folder 3 read as A's 1, A's profile cut", 4, {{"B", 1}, {"A", 1}}, {{1, cut_profile}, {3, "B"}},
       {{"B", 3}, {"A", 1}}, 4},
      // B (2)'s entry read as B in A's folder: the second B is B listed
      // again, and B (2) keeps their own profile in folder 7.
      {"three damages: B (2) read as B in A's folder 1", 3, {{"A", 1}, {"B", 1}, {"B", 2}},
       {{1, "A"}, {2, "B"}, {7, "B (2)"}}, {{"A", 1}, {"B", 2}, {"B (2)", 7}}, 8},
      // C's name damaged into A: C keeps their name, A their own folder.
      {"C's name read as A, A's profile cut", 2, {{"A", 0}, {"A", 1}}, {{0, "C"}, {1, cut_profile}},
       {{"C", 0}, {"A", 1}}, 2},
      {"C's name read as A, A with a saved game only", 2, {{"A", 0}, {"A", 1}}, {{0, "C"}, {1, no_profile}},
       {{"C", 0}, {"A", 1}}, 2},
      {"C's name read as A, A's folder 0 read as 5", 2, {{"A", 1}, {"A", 5}}, {{0, "A"}, {1, "C"}},
       {{"C", 1}, {"A", 0}}, 6},
      // A name no new player could take is not given.
      {"the second A's profile names a blank", 2, {{"A", 0}, {"A", 1}}, {{0, "A"}, {1, " \t"}},
       {{"A", 0}, {"A (2)", 1}}, 2},
      {"the first A's profile names a cut text", 2, {{"A", 0}, {"A", 1}}, {{0, "C\xD0"}, {1, "A"}},
       {{"A (2)", 0}, {"A", 1}}, 2},
      {"the first A's profile names text with a zero byte", 2, {{"A", 0}, {"A", 1}},
       {{0, std::string("C\0D", 3)}, {1, cut_profile}}, {{"A", 0}, {"A (2)", 1}}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SetUp();
    put_folders(c.folders);
    const std::string damaged = list_bytes(c.next, c.damaged);
    put_file(users_id_path(), damaged);
    two_starts(c.damaged, true, [&](int start, const Tellers& told, const std::vector<Listed>&) {
      expect_list_repaired(start, told, list_bytes(c.repaired_next, c.repaired), damaged);
    });
  }
}

// Lists of three players, the third "B (2)", with every choice of up to
// three damages: a name read as another player's, a folder number read as
// another player's or as one not on disk, an entry listed again, a profile
// cut. No whole profile, cut profile or saved game on disk changes at either
// start, no player is hidden, and each plays alone (see two_starts).
TEST_F(DamagedListTest, NoDamageOfUpToThreeChangesAnyPlayersFilesAtTheStart) {
  const std::vector<Listed> players = {{"A", 0}, {"B", 1}, {"B (2)", 2}};
  enum Kind { name, number, repeat, cut };
  struct Damage {
    Kind kind;
    int entry;
    int to;  // the player whose name or folder number it takes; 3: folder 9, not on disk
  };
  std::vector<Damage> damages;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) {
      if (j == i) continue;
      if (j < 3) damages.push_back({name, i, j});
      damages.push_back({number, i, j});
    }
    damages.push_back({repeat, i, 0});
    damages.push_back({cut, i, 0});
  }
  const auto label_of = [&](const std::vector<Damage>& chosen) {
    std::string label;
    for (const Damage& d : chosen) {
      const std::string who = players[d.entry].name;
      if (d.kind == name) label += who + "'s name read as " + players[d.to].name + "; ";
      if (d.kind == number)
        label += who + "'s folder read as " + (d.to < 3 ? std::to_string(players[d.to].folder) : "9") + "; ";
      if (d.kind == repeat) label += who + " listed again; ";
      if (d.kind == cut) label += who + "'s profile cut; ";
    }
    return label;
  };
  const auto run = [&](const std::vector<Damage>& chosen) {
    SCOPED_TRACE(label_of(chosen));
    SetUp();
    std::map<int, std::string> contents;
    for (const Listed& player : players) contents[player.folder] = player.name;
    std::vector<Listed> list = players;
    for (const Damage& d : chosen) {
      if (d.kind == name) list[d.entry].name = players[d.to].name;
      if (d.kind == number) list[d.entry].folder = d.to < 3 ? players[d.to].folder : 9;
      if (d.kind == repeat) list.push_back(players[d.entry]);
      if (d.kind == cut) contents[players[d.entry].folder] = cut_profile;
    }
    put_folders(contents);
    put_file(users_id_path(), list_bytes(3, list));
    two_starts(list, false, [](int, const Tellers&, const std::vector<Listed>&) {});
  };
  // Two damages of one entry's name or folder number would be one.
  const auto apart = [&](const Damage& a, const Damage& b) {
    return !((a.kind == name || a.kind == number) && a.kind == b.kind && a.entry == b.entry);
  };
  for (std::size_t a = 0; a < damages.size(); ++a) {
    run({damages[a]});
    for (std::size_t b = a + 1; b < damages.size(); ++b) {
      if (!apart(damages[a], damages[b])) continue;
      run({damages[a], damages[b]});
      for (std::size_t c = b + 1; c < damages.size(); ++c)
        if (apart(damages[a], damages[c]) && apart(damages[b], damages[c]))
          run({damages[a], damages[b], damages[c]});
    }
  }
}

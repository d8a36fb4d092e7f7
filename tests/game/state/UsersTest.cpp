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
#include <vector>

#include "corva/File.h"
#include "corva/fw/ConfigStore.h"
#include "game/state/GamePaths.h"
#include "game/state/StateFiles.h"
#include "tests/game/state/StateHome.h"
#include "tests/support/AllocationWatch.h"
#include "tests/support/EndedProcess.h"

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
  boost::shared_ptr<User> user = users.read_user("A");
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
  boost::shared_ptr<User> user = users.read_user("A");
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

// A file-size limit for this process while it lives (a write beyond it fails
// with "File too large" instead of ending the process).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    EXPECT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &old_));
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_;
    small.rlim_cur = bytes;
    EXPECT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &small));
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, old_handler_);
  }

 private:
  struct rlimit old_ {};
  void (*old_handler_)(int) = nullptr;
};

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

// Where the single-instance lock lives: $XDG_RUNTIME_DIR only when it is an
// absolute path to a folder of the user's that no one else may write in;
// otherwise a folder "corva-<uid>" of the user's own under the temporary
// folder, made private (0700), and none at all when that one is not private.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/window/SingleInstance.h"
#include "tests/support/TempFolder.h"

namespace single_instance_test_cases {

namespace {

// Sets or clears an environment variable for one scope.
class EnvSetting {
 public:
  EnvSetting(const char* name, const char* value) : name_(name) {
    if (const char* was = std::getenv(name)) {
      had_ = true;
      before_ = was;
    }
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvSetting() {
    if (had_)
      setenv(name_, before_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string before_;
};

mode_t mode_of(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

}  // namespace

TEST(SingleInstance, RuntimeFolderIsTheEnvironmentsOnlyWhenPrivate) {
  enum class Given { folder, file, missing, relative, unset };
  struct Case {
    const char* name;
    Given given;
    mode_t mode;     // of the folder or file given
    bool trusted;    // the given folder is the runtime folder
  } cases[] = {
      {"private folder", Given::folder, 0700, true},
      {"folder others may read", Given::folder, 0755, true},
      {"folder the group may write in", Given::folder, 0770, false},
      {"folder others may write in", Given::folder, 0703, false},
      {"folder all may write in", Given::folder, 0777, false},
      {"folder all may write in, sticky", Given::folder, 01777, false},
      {"a file", Given::file, 0700, false},
      {"missing folder", Given::missing, 0, false},
      {"relative path", Given::relative, 0, false},
      {"not set", Given::unset, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string given = folder.file("run");
    if (c.given == Given::folder) {
      ASSERT_EQ(mkdir(given.c_str(), 0700), 0);
      ASSERT_EQ(chmod(given.c_str(), c.mode), 0);
    } else if (c.given == Given::file) {
      folder.write("run", "");
      ASSERT_EQ(chmod(given.c_str(), c.mode), 0);
    }
    const std::string value = c.given == Given::relative ? "run" : given;
    const EnvSetting runtime("XDG_RUNTIME_DIR", c.given == Given::unset ? nullptr : value.c_str());
    const EnvSetting temp("TMPDIR", folder.path().c_str());
    const std::string fallback = folder.file("corva-" + std::to_string(getuid()));

    const std::string chosen = platform::runtime_folder();
    EXPECT_EQ(chosen, c.trusted ? given : fallback);
    if (!c.trusted) EXPECT_EQ(mode_of(fallback), 0700u);
    platform::SingleInstance lock("LockTest");
    EXPECT_EQ(lock.lock_path(), chosen + "/LockTestMutex");
    if (c.given == Given::folder) chmod(given.c_str(), 0700);
  }
}

// The folder under the temporary folder is the user's only when it is
// private: one made open beforehand (by anyone) gives no runtime folder, and
// the lock is then not taken at all rather than in a folder others share.
TEST(SingleInstance, OpenFolderUnderTheTemporaryFolderIsNotUsed) {
  TempFolder folder;
  const std::string fallback = folder.file("corva-" + std::to_string(getuid()));
  ASSERT_EQ(mkdir(fallback.c_str(), 0700), 0);
  ASSERT_EQ(chmod(fallback.c_str(), 0777), 0);
  const EnvSetting runtime("XDG_RUNTIME_DIR", nullptr);
  const EnvSetting temp("TMPDIR", folder.path().c_str());
  EXPECT_EQ(platform::runtime_folder(), "");
  chmod(fallback.c_str(), 0700);
}

}  // namespace single_instance_test_cases

// A second start of the game while it runs, with the same runtime folder:
// the running copy holds "Lumbrel2Mutex" there (flock) and hears on the
// datagram socket "NotifyLumbrel2". The second copy, the game program as the
// player starts it and the game host as the replay tests start it, sends
// the running copy the notice (type 0, parameter 0) that brings it to the
// front, ends with exit code 0 and says in one line on standard error that
// the game is already running.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/game/menus/run/HostRun.h"
#include "tests/support/ScratchRuntime.h"
#include "tests/support/TempFolder.h"

namespace second_start_test_cases {

#ifndef MENUS_GAME_DATA

TEST(SecondStart, EndsAtOnceAndSaysTheGameRuns) {
  GTEST_SKIP() << "the content target is not part of this build: there is no data folder to start in";
}

#else

namespace {

// The running copy's side, as it stands in the runtime folder.
struct RunningCopy {
  explicit RunningCopy(const std::string& folder) {
    lock = open((folder + "/Lumbrel2Mutex").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0) return;
    const std::string path = folder + "/NotifyLumbrel2";
    sockaddr_un addr{};
    if (path.size() >= sizeof(addr.sun_path)) return;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    socket_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket_fd >= 0 && bind(socket_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) ready = true;
  }
  ~RunningCopy() {
    if (socket_fd >= 0) close(socket_fd);
    if (lock >= 0) close(lock);
  }
  // The bytes of the one notice waiting, "" for none.
  std::string notice() const {
    char data[64];
    const ssize_t got = recv(socket_fd, data, sizeof data, MSG_DONTWAIT);
    return got < 0 ? std::string() : std::string(data, static_cast<size_t>(got));
  }
  int lock = -1;
  int socket_fd = -1;
  bool ready = false;
};

}  // namespace

TEST(SecondStart, EndsAtOnceAndSaysTheGameRuns) {
  struct Case {
    const char* name;
    const char* program;
    const char* arguments;
  } cases[] = {
      {"the game program", GAME_PROGRAM, ""},
      {"the game host, as the replay tests start it", MENUS_GAME_HOST, " --limit 3000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string exe = host_run::make_tree(folder, MENUS_GAME_DATA, c.program);
    const test_support::ScratchRuntime runtime;
    ASSERT_FALSE(runtime.path().empty());
    const RunningCopy running(runtime.path());
    ASSERT_TRUE(running.ready);
    const std::string home = folder.file("home");
    // A copy that failed to see the running one would run on: the time-out
    // ends it.
    const std::string command = "HOME='" + home + "' XDG_DATA_HOME='" + home + "/.local/share' XDG_CONFIG_HOME='" +
                                home + "/.config' " + runtime.env() +
                                "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 300 '" + exe + "'" +
                                c.arguments + " > '" + folder.file("out") + "' 2> '" + folder.file("err") + "'";
    const int status = std::system(command.c_str());
    const std::string out = folder.read("out"), err = folder.read("err");
    ASSERT_TRUE(WIFEXITED(status)) << out << err;
    EXPECT_EQ(WEXITSTATUS(status), 0) << out << err;
    EXPECT_EQ(err, "Lumbrel Tales: Wisp Journey is already running.\n") << out;
    EXPECT_EQ(running.notice(), std::string(8, '\0'));
  }
}

#endif

}  // namespace second_start_test_cases

#pragma once
// Small helpers of the shell tests: fresh folders, whole files, and a local
// statistics sink run as a child process.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Files.h"

extern char** environ;

namespace shelltest {

// An empty folder of its own below the working folder, with a trailing "/".
inline std::string fresh_folder(const std::string& name) {
  static int serial = 0;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return std::string();
  const std::string folder = std::string(cwd) + "/" + name + "-" + std::to_string(getpid()) + "-" +
                             std::to_string(++serial);
  platform::remove_tree(folder.c_str());
  platform::make_directory(folder.c_str());
  return folder + "/";
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// One request as the sink logged it.
struct Request {
  std::string method, path, agent, cookie, auth, body;
};

// python3's http.server on 127.0.0.1 with a free port, answering with a
// status or never ("hang"); started and stopped by its process id.
class Sink {
 public:
  explicit Sink(const std::string& mode) {
    folder_ = fresh_folder("sink");
    const std::string port_file = folder_ + "port", log = folder_ + "log";
    write_file(log, "");
    const char* python = platform::path_exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    std::vector<std::string> args{python, CORVA_WS_SINK, port_file, log, mode};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, python, nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
    for (int i = 0; i < 1000 && pid_ && !platform::path_exists(port_file.c_str()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    port_ = std::atoi(read_file(port_file).c_str());
  }
  ~Sink() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    platform::remove_tree(folder_.substr(0, folder_.size() - 1).c_str());
  }
  bool ok() const { return pid_ > 0 && port_ > 0; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/ws/ws.php"; }
  std::vector<Request> requests() const {
    std::vector<Request> out;
    std::istringstream lines(read_file(folder_ + "log"));
    std::string line;
    while (std::getline(lines, line)) {
      Request r;
      std::vector<std::string*> fields{&r.method, &r.path, &r.agent, &r.cookie, &r.auth, &r.body};
      size_t at = 0;
      for (size_t i = 0; i < fields.size(); ++i) {
        const size_t tab = i + 1 < fields.size() ? line.find('\t', at) : std::string::npos;
        *fields[i] = line.substr(at, tab == std::string::npos ? std::string::npos : tab - at);
        if (tab == std::string::npos) break;
        at = tab + 1;
      }
      out.push_back(r);
    }
    return out;
  }

 private:
  pid_t pid_ = 0;
  int port_ = 0;
  std::string folder_;
};

}  // namespace shelltest

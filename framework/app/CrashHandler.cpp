#include "framework/app/CrashHandler.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include "corva/CrashDump.h"
#include "corva/Log.h"
#include "framework/app/PaxAppBase.h"
#include "framework/diag/CrashReport.h"
#include "framework/diag/CrashSubmit.h"
#include "framework/diag/CrashWindows.h"
#include "framework/net/HTTPTransfer.h"
#include "platform/window/Sdl.h"

extern char** environ;

namespace Pax {
namespace CrashHandler {
namespace {

std::atomic<PaxAppBase*> g_app{nullptr};
std::mutex g_host_lock;
std::string& host() {
  static std::string* text = new std::string;  // lives until the process ends
  return *text;
}

// What the report process needs of the crashed one, sent through a pipe.
struct Context {
  bool has_app = false;
  std::string crash_info, product, version, host, demo_path, dump_path;
  std::map<std::string, std::string> params;
};

void put(std::string& out, const std::string& s) {
  out += std::to_string(s.size()) + "\n";
  out += s;
}

bool get(const std::string& in, size_t& at, std::string& s) {
  const size_t nl = in.find('\n', at);
  if (nl == std::string::npos || nl == at || nl - at > 12) return false;
  const unsigned long long n = std::strtoull(in.substr(at, nl - at).c_str(), nullptr, 10);
  if (n > in.size() - nl - 1) return false;
  s = in.substr(nl + 1, static_cast<size_t>(n));
  at = nl + 1 + static_cast<size_t>(n);
  return true;
}

std::string encode(const Context& c) {
  std::string out;
  put(out, c.has_app ? "1" : "0");
  for (const std::string* s : {&c.crash_info, &c.product, &c.version, &c.host, &c.demo_path, &c.dump_path}) put(out, *s);
  put(out, std::to_string(c.params.size()));
  for (const auto& [name, value] : c.params) put(out, name), put(out, value);
  return out;
}

bool decode(const std::string& in, Context& c) {
  size_t at = 0;
  std::string flag, count;
  if (!get(in, at, flag)) return false;
  c.has_app = flag == "1";
  for (std::string* s : {&c.crash_info, &c.product, &c.version, &c.host, &c.demo_path, &c.dump_path})
    if (!get(in, at, *s)) return false;
  if (!get(in, at, count)) return false;
  const unsigned long n = std::strtoul(count.c_str(), nullptr, 10);
  for (unsigned long i = 0; i < n; ++i) {
    std::string name, value;
    if (!get(in, at, name) || !get(in, at, value)) return false;
    c.params[name] = value;
  }
  return true;
}

void write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

// Called by the core's signal handler once the dump and the call stack are
// written. The process is going down: this does what the report needs of the
// application and hands the rest to the report process.
void on_crash(int, const char* dump_file) {
  Context c;
  {
    // The crashed thread may hold the lock: then no upload is offered.
    std::unique_lock<std::mutex> l(g_host_lock, std::try_to_lock);
    if (l.owns_lock()) c.host = host();
  }
  if (PaxAppBase* app = g_app.load()) {
    c.has_app = true;
    app->OnCrash();
    c.crash_info = app->GetCrashInfo();
    app->GetCrashReportParams(c.params);
    c.product = app->mProductName;
    c.version = app->mProductVersion;
    if (app->IsRecording()) {
      // A no-op record closes the recording; the file is attached.
      app->WriteDemoCommand(31);
      app->WriteDemoFile();
      c.demo_path = app->mDemoFileName;
    }
    if (dump_file && access(dump_file, F_OK) == 0) c.dump_path = dump_file;
    app->mRecordingDemo = false;
    app->mPlayingDemo.store(false);
  }
  const std::string context = encode(c);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  char pid_text[24];
  std::snprintf(pid_text, sizeof pid_text, "%d", static_cast<int>(getpid()));
  std::string dump = dump_file ? dump_file : "";
  const pid_t child = static_cast<pid_t>(syscall(SYS_fork));
  if (child == 0) {
    dup2(fds[0], 0);
    char* argv[] = {const_cast<char*>("report"), const_cast<char*>(kReportArgument), &dump[0], pid_text, nullptr};
    execve("/proc/self/exe", argv, environ);
    _exit(127);
  }
  close(fds[0]);
  if (child > 0) write_all(fds[1], context);
  close(fds[1]);
  if (child > 0) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

// A display SDL can open windows on: X11 or Wayland, and not SDL's dummy or
// offscreen drivers, which nobody could answer.
bool screen_available() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::string(driver) == "dummy" || std::string(driver) == "offscreen")) return false;
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

std::string read_fd(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// The report process: "crash.txt", then the windows and the upload.
int report_main(const std::vector<std::string>& args) {
  if (args.size() < 4) return 2;
  // The log already holds the crashed run and its call stack: lines of this
  // process (the upload's) are added at its end, and the log is never
  // emptied as a new run's would be.
  corva::continue_log_appending();
  Context c;
  decode(read_fd(0), c);
  corva::CrashDump dump;
  std::string error;
  if (!corva::read_crash_dump(args[2], dump, error)) dump.pid = static_cast<uint32_t>(std::atoi(args[3].c_str()));
  std::string title;
  std::string report = BuildReport(dump, c.crash_info, title);
  LookUpMapFile(report);
  WriteReportFile("crash.txt", report);

  // The windows answer on the screen when one can be shown; with a script of
  // answers, or without a screen, nothing is shown and the script answers
  // (an empty one closes the first window).
  std::string script;
  const char* file = std::getenv(kAnswersVariable);
  if (file) {
    std::ifstream in(file, std::ios::binary);
    script.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  ScriptedAnswers scripted(script);
  std::unique_ptr<platform::SdlWindowSystem> screen;
  std::unique_ptr<WindowAnswers> on_screen;
  if (!file && screen_available()) {
    screen = std::make_unique<platform::SdlWindowSystem>();
    const char* pictures = std::getenv(kPicturesVariable);
    if (screen->ok()) on_screen = std::make_unique<WindowAnswers>(*screen, pictures ? pictures : "");
  }
  Answers& answers = on_screen ? static_cast<Answers&>(*on_screen) : scripted;
  HTTPTransfer transfer;
  transfer.SetTimeouts(10000, 120000);
  SubmitData data;
  data.params = c.params;
  data.product = c.product;
  data.version = c.version;
  data.error_title = title;
  data.error_text = report;
  data.demo_path = c.demo_path;
  data.dump_path = c.dump_path;
  data.host = c.host;
  ReportFlow flow(data, c.has_app, transfer, answers);
  const ReportFlow::Outcome outcome = flow.Run();
  std::string line = "\nCrash report:";
  for (const auto& shown : flow.Shown()) line += " [" + shown + "]";
  static const char* const outcomes[] = {"closed", "sent", "aborted", "not sent"};
  line += std::string(" ") + outcomes[outcome] + "\n";
  const int fd = open(corva::log_file_name().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    write_all(fd, line);
    close(fd);
  }
  return 0;
}

// This executable started as the report process: do its work before
// anything else runs.
struct ReportStart {
  ReportStart() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string cmd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::stringstream ss(cmd);
    for (std::string a; std::getline(ss, a, '\0');) args.push_back(a);
    if (args.size() < 2 || args[1] != kReportArgument) return;
    _exit(report_main(args));
  }
} report_start;

}  // namespace

void Install() {
  corva::install_crash_handler();
  corva::set_crash_hook(&on_crash);
}

void SetApp(PaxAppBase* app) { g_app.store(app); }
PaxAppBase* GetApp() { return g_app.load(); }

void SetReportHost(const std::string& url) {
  std::lock_guard<std::mutex> l(g_host_lock);
  host() = url;
}

std::string GetReportHost() {
  std::lock_guard<std::mutex> l(g_host_lock);
  return host();
}

}  // namespace CrashHandler
}  // namespace Pax

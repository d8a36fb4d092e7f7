#include "framework/app/CrashHandler.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

// The report server's URL again, in a fixed buffer the signal handler can
// read without a lock or an allocation: a version count that is odd while it
// changes.
constexpr size_t kHostCapacity = 4096;
char g_host_copy[kHostCapacity];
std::atomic<size_t> g_host_length{0};
std::atomic<unsigned> g_host_version{0};

void keep_host_copy(const std::string& url) {
  g_host_version.fetch_add(1);
  const size_t n = url.size() < kHostCapacity ? url.size() : 0;
  std::memcpy(g_host_copy, url.data(), n);
  g_host_length.store(n);
  g_host_version.fetch_add(1);
}

// The URL into `out` (kHostCapacity bytes); its length, 0 while it changes.
size_t read_host_copy(char* out) {
  const unsigned before = g_host_version.load();
  if (before % 2 != 0) return 0;
  const size_t length = g_host_length.load();
  std::memcpy(out, g_host_copy, length);
  return g_host_version.load() == before ? length : 0;
}

// The longest the application's part of a crash may take before the report
// goes on without it.
constexpr int kAppPartMs = 5000;

// The application's encoded context as the copy sent it: an 8-byte
// little-endian length, then the bytes. Kept ready so that the handler
// receives it without allocating.
constexpr size_t kContextCapacity = size_t(1) << 20;
char g_context[kContextCapacity];

// Writing without allocating: numbers in decimal, fields as encode() does.
size_t decimal(uint64_t v, char* out) {
  char rev[24];
  size_t n = 0;
  do rev[n++] = static_cast<char>('0' + v % 10), v /= 10;
  while (v);
  for (size_t i = 0; i < n; ++i) out[i] = rev[n - 1 - i];
  out[n] = 0;
  return n;
}

void write_bytes(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

void write_field(int fd, const char* data, size_t size) {
  char number[24];
  const size_t n = decimal(size, number);
  number[n] = '\n';
  write_bytes(fd, number, n + 1);
  write_bytes(fd, data, size);
}

// What the handler knows alone: whether there is an application, the report
// server and the dump.
void write_plain_context(int fd, const char* dump_file) {
  write_field(fd, g_app.load() ? "1" : "0", 1);
  for (int i = 0; i < 3; ++i) write_field(fd, "", 0);  // crash information, product, version
  char url[kHostCapacity];
  write_field(fd, url, read_host_copy(url));
  write_field(fd, "", 0);  // no demo
  const bool dump = dump_file && access(dump_file, F_OK) == 0;
  write_field(fd, dump ? dump_file : "", dump ? std::strlen(dump_file) : 0);
  write_field(fd, "0", 1);  // no form fields
}

// The application's part, run in a copy of the crashed process (see
// on_crash): its context goes to `fd`, then the application reacts.
[[noreturn]] void app_part(PaxAppBase* app, int fd, const char* dump_file) {
  Context c;
  {
    char url[kHostCapacity];
    c.host.assign(url, read_host_copy(url));
  }
  if (app) {
    c.has_app = true;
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
  }
  const std::string text = encode(c);
  char length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<char>(uint64_t(text.size()) >> (8 * i));
  write_bytes(fd, length, sizeof length);
  write_bytes(fd, text.data(), text.size());
  close(fd);
  if (app) app->OnCrash();
  _exit(0);
}

int64_t now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Runs the application's part in a copy of this process and waits for it a
// bounded time; the size of the context it sent, or 0 when it sent none
// whole.
size_t run_app_part(PaxAppBase* app, const char* dump_file) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return 0;
  const pid_t parent = getpid();
  // The raw system call: the C library's fork would run its fork handlers,
  // which take the allocator's locks.
  const pid_t copy = static_cast<pid_t>(syscall(SYS_fork));
  if (copy == 0) {
    close(fds[0]);
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (getppid() != parent) _exit(1);
    app_part(app, fds[1], dump_file);
  }
  close(fds[1]);
  // The copy has what it needs: here the application stops its loop and
  // records nothing more (plain stores of lock-free atomics).
  app->mCrashed.store(true);
  app->mRecordingDemo.store(false);
  app->mPlayingDemo.store(false);
  if (copy < 0) {
    close(fds[0]);
    return 0;
  }
  size_t got = 0;
  bool ended = false;
  const int64_t until = now_ms() + kAppPartMs;
  // The context, until the copy closes its end.
  for (int64_t left = kAppPartMs; left > 0; left = until - now_ms()) {
    pollfd p{fds[0], POLLIN, 0};
    const int n = poll(&p, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (got == kContextCapacity) break;
    const ssize_t r = read(fds[0], g_context + got, kContextCapacity - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  close(fds[0]);
  // Then the application's reaction, in the same time.
  for (;;) {
    int status = 0;
    if (waitpid(copy, &status, WNOHANG) == copy) {
      ended = true;
      break;
    }
    if (now_ms() >= until) break;
    timespec t{0, 10 * 1000 * 1000};
    nanosleep(&t, nullptr);
  }
  if (!ended) {
    kill(copy, SIGKILL);
    while (waitpid(copy, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (got < 8) return 0;
  uint64_t length = 0;
  for (int i = 0; i < 8; ++i) length |= uint64_t(static_cast<unsigned char>(g_context[i])) << (8 * i);
  return length == got - 8 ? got - 8 : 0;
}

// Called by the core's signal handler once the dump and the call stack are
// written. The crashed thread may hold any lock, the allocator's among them,
// so this does only what a signal handler may: the application's part
// (crash information, form fields, closing the recorded demo, OnCrash) runs
// in a copy of this process made by fork, which may allocate and lock and is
// ended when it does not answer in time; then a second copy of this
// executable (the report process) is started with the context and waited
// for, while this process stays where it crashed.
void on_crash(int, const char* dump_file) {
  PaxAppBase* app = g_app.load();
  const size_t context = app ? run_app_part(app, dump_file) : 0;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  char pid_text[24];
  decimal(static_cast<uint64_t>(getpid()), pid_text);
  char no_dump[] = "";
  char* dump_arg = dump_file ? const_cast<char*>(dump_file) : no_dump;
  const pid_t child = static_cast<pid_t>(syscall(SYS_fork));
  if (child == 0) {
    dup2(fds[0], 0);
    char* argv[] = {const_cast<char*>("report"), const_cast<char*>(kReportArgument), dump_arg, pid_text, nullptr};
    execve("/proc/self/exe", argv, environ);
    _exit(127);
  }
  close(fds[0]);
  if (child > 0) {
    if (context)
      write_bytes(fds[1], g_context + 8, context);
    else
      write_plain_context(fds[1], dump_file);
  }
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
  keep_host_copy(url);
}

std::string GetReportHost() {
  std::lock_guard<std::mutex> l(g_host_lock);
  return host();
}

}  // namespace CrashHandler
}  // namespace Pax

#include "framework/app/CrashHandler.h"

#include <fcntl.h>
#include <poll.h>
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
#include <system_error>
#include <thread>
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

// The application's part of a crash (OnCrash, the crash information, the
// form fields and closing the recorded demo) allocates, formats and writes
// files, none of which a signal handler may do: the crashed thread may hold
// any lock, the allocator's among them. It runs on a thread of its own,
// started with the application, which the handler wakes and waits for a
// bounded time; without an answer the report goes on without that part.
constexpr int kAppWaitMs = 5000;

struct AppWorker {
  std::atomic<pid_t> pid{0};  // the process the thread runs in; 0 for none
  int wake[2] = {-1, -1};     // the handler's call
  int done[2] = {-1, -1};     // the thread's answer
  std::atomic<const char*> dump_file{nullptr};
  std::atomic<std::string*> context{nullptr};  // the encoded answer
};
AppWorker g_worker;

// The report server's URL again, in a fixed buffer the handler can read
// without a lock: a version count that is odd while it changes.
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

void run_app_part() {
  char byte = 0;
  for (;;) {
    const ssize_t n = read(g_worker.wake[0], &byte, 1);
    if (n == 1) break;
    if (n < 0 && errno == EINTR) continue;
    return;
  }
  Context c;
  {
    // The crashed thread may hold the lock: then no upload is offered.
    std::unique_lock<std::mutex> l(g_host_lock, std::try_to_lock);
    if (l.owns_lock()) c.host = host();
  }
  const char* dump_file = g_worker.dump_file.load();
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
  g_worker.context.store(new std::string(encode(c)));
  while (write(g_worker.done[1], "x", 1) < 0 && errno == EINTR) {
  }
}

void start_app_worker() {
  if (g_worker.pid.load() == getpid()) return;
  int wake[2], done[2];
  if (pipe2(wake, O_CLOEXEC) != 0) return;
  if (pipe2(done, O_CLOEXEC) != 0) {
    close(wake[0]), close(wake[1]);
    return;
  }
  g_worker.wake[0] = wake[0], g_worker.wake[1] = wake[1];
  g_worker.done[0] = done[0], g_worker.done[1] = done[1];
  try {
    std::thread(run_app_part).detach();
  } catch (const std::system_error&) {
    for (int fd : {wake[0], wake[1], done[0], done[1]}) close(fd);
    return;
  }
  g_worker.pid.store(getpid());
}

int64_t now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Asks the application's thread; its encoded answer, or null.
const std::string* ask_app_worker(const char* dump_file) {
  if (g_worker.pid.load() != getpid()) return nullptr;
  g_worker.dump_file.store(dump_file);
  if (write(g_worker.wake[1], "x", 1) != 1) return nullptr;
  const int64_t until = now_ms() + kAppWaitMs;
  for (int64_t left = kAppWaitMs; left > 0; left = until - now_ms()) {
    pollfd p{g_worker.done[0], POLLIN, 0};
    const int n = poll(&p, 1, static_cast<int>(left));
    if (n > 0) return g_worker.context.load();
    if (n < 0 && errno != EINTR) return nullptr;
  }
  return nullptr;
}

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
  size_t length = 0;
  const unsigned before = g_host_version.load();
  if (before % 2 == 0) {
    length = g_host_length.load();
    std::memcpy(url, g_host_copy, length);
    if (g_host_version.load() != before) length = 0;
  }
  write_field(fd, url, length);
  write_field(fd, "", 0);  // no demo
  const bool dump = dump_file && access(dump_file, F_OK) == 0;
  write_field(fd, dump ? dump_file : "", dump ? std::strlen(dump_file) : 0);
  write_field(fd, "0", 1);  // no form fields
}

// Called by the core's signal handler once the dump and the call stack are
// written. Only what a signal handler may do happens here: the application's
// thread is asked for its part, and a second copy of this executable (the
// report process) is started with the result and waited for.
void on_crash(int, const char* dump_file) {
  const std::string* context = ask_app_worker(dump_file);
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
      write_bytes(fds[1], context->data(), context->size());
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

void SetApp(PaxAppBase* app) {
  if (app) start_app_worker();
  g_app.store(app);
}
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

// The application's crash path end to end, in child processes: "-crash" and a
// null dereference end by their signal with the call stack in the log and
// "crash.txt" written; a recording run's demo gets its no-op record and is
// posted with the report; a crash while the allocator's lock is held still
// ends, with its dump and report.

#include <arpa/inet.h>
#include <pthread.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>

#include "../AppTestSupport.h"
#include "corva/CrashDump.h"
#include "corva/Log.h"
#include "framework/app/CrashHandler.h"

namespace crash_handler_test_cases {

namespace {

std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

volatile int* volatile null_pointer = nullptr;

extern "C" __attribute__((noinline, no_sanitize("address", "undefined"))) void corva_app_faulting_function() {
  *null_pointer = 1;
}

// A stand-in for an allocator whose lock the crashed thread holds: once
// armed, the next allocation or release takes the lock and crashes holding
// it, so every one after it waits for the lock for ever.
pthread_mutex_t allocator_lock = PTHREAD_MUTEX_INITIALIZER;
std::atomic<int> allocator_state{0};  // 0 off, 1 armed, 2 crashed

extern "C" __attribute__((noinline, no_sanitize("address", "undefined"))) void corva_app_allocator_call() {
  if (allocator_state.load(std::memory_order_relaxed) == 0) return;
  pthread_mutex_lock(&allocator_lock);
  if (allocator_state.exchange(2) == 1) *null_pointer = 1;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
void allocation_hook(const volatile void*, size_t) { corva_app_allocator_call(); }
void release_hook(const volatile void*) { corva_app_allocator_call(); }
void arm_allocator_crash() {
  // The sanitizer takes the two hooks together or none.
  if (__sanitizer_install_malloc_and_free_hooks(allocation_hook, release_hook) != 1) _exit(3);
  allocator_state = 1;
}
#else
}  // namespace
extern "C" void* __libc_malloc(size_t);
extern "C" void __libc_free(void*);
extern "C" void* malloc(size_t size) {
  corva_app_allocator_call();
  return __libc_malloc(size);
}
extern "C" void free(void* block) {
  corva_app_allocator_call();
  __libc_free(block);
}
namespace {
void arm_allocator_crash() { allocator_state = 1; }
#endif

// Takes one request (head and body) and answers 200.
class OneRequestServer {
 public:
  OneRequestServer() {
    mListen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(mListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(mListen, reinterpret_cast<sockaddr*>(&a), &len);
    mPort = ntohs(a.sin_port);
    listen(mListen, 1);
    mThread = std::thread([this] { Serve(); });
  }
  ~OneRequestServer() {
    if (mThread.joinable()) mThread.join();
    close(mListen);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(mPort); }
  std::string request() {
    if (mThread.joinable()) mThread.join();
    return mRequest;
  }

 private:
  bool WaitFor(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 20000) > 0;
  }
  void Serve() {
    if (!WaitFor(mListen)) return;
    const int c = accept(mListen, nullptr, nullptr);
    char buf[4096];
    for (;;) {
      const size_t head = mRequest.find("\r\n\r\n");
      if (head != std::string::npos) {
        const size_t cl = mRequest.find("Content-Length: ");
        const size_t want = cl == std::string::npos ? 0 : std::strtoul(mRequest.c_str() + cl + 16, nullptr, 10);
        if (mRequest.size() >= head + 4 + want) break;
      }
      if (!WaitFor(c)) break;
      const ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      mRequest.append(buf, static_cast<size_t>(n));
    }
    const char ok[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    send(c, ok, sizeof ok - 1, MSG_NOSIGNAL);
    close(c);
  }
  int mListen = -1, mPort = 0;
  std::string mRequest;
  std::thread mThread;
};

class CrashHandler : public apptest::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    const std::string folder = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    mkdir(folder.c_str(), 0700);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    for (const char* f : {"crash.txt", "answers.txt"}) unlink(f);
    unlink(corva::crash_dump_name().c_str());
    unlink(corva::log_file_name().c_str());
    unsetenv(Pax::CrashHandler::kAnswersVariable);
  }
  void TearDown() override {
    unsetenv(Pax::CrashHandler::kAnswersVariable);
    ASSERT_EQ(chdir(".."), 0);
    AppFixture::TearDown();
  }
  // Runs the body in a child; gives its wait status.
  template <class F>
  int in_child(F body) {
    const pid_t pid = fork();
    if (pid == 0) {
      body();
      _exit(0);
    }
    return wait_bounded(pid);
  }
  // The child's wait status once it ended; a child that has not ended after
  // a generous time is ended here and fails the test.
  int wait_bounded(pid_t pid) {
    int status = 0;
    for (int i = 0; i < 6000; ++i) {
      if (waitpid(pid, &status, WNOHANG) == pid) return status;
      usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "the crashed process did not end";
    return status;
  }
  // with_app: the application's crash information was had.
  void check_crash_files(bool with_app = true) {
    const std::string log = read_file(corva::log_file_name());
    EXPECT_NE(log.find("CallStack:"), std::string::npos) << log;
    check_report_file(with_app);
  }
  void check_report_file(bool with_app = true) {
    const std::string report = read_file("crash.txt");
    const std::string first = report.substr(0, report.find('\n'));
    EXPECT_TRUE(std::regex_match(first, std::regex(
                                            "^Exception: Access Violation \\(code 0xc0000005\\) at address "
                                            "[0-9A-F]+ in thread [0-9A-F]+\r$")))
        << first;
    for (const char* part : {"\r\nModule: ", "\r\nLogical Address: ", "\r\nLinux Ver: "})
      EXPECT_NE(report.find(part), std::string::npos) << part << "\n" << report;
    EXPECT_EQ(report.find("\r\nTime Loaded: ") != std::string::npos, with_app) << report;
    // Every line ends with one carriage return.
    EXPECT_EQ(report.find("\r\r"), std::string::npos);
    for (size_t at = report.find('\n'); at != std::string::npos; at = report.find('\n', at + 1))
      EXPECT_EQ(report[at - 1], '\r') << at;
  }
};

TEST_F(CrashHandler, CrashOptionEndsBySignalWithReport) {
  const int status = in_child([] {
    Pax::PaxAppBase::SetCommandLineText("app_test -crash");
    apptest::TestApp app;
    app.Init();
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);  // the shell's 139
  check_crash_files();
  // No report server: the window offered "Close Now" alone and was closed.
  EXPECT_NE(read_file(corva::log_file_name()).find("Crash report: [Fatal Error!] closed"), std::string::npos);
}

TEST_F(CrashHandler, CrashInsideTheAllocatorStillEnds) {
  const pid_t pid = fork();
  if (pid == 0) {
    apptest::TestApp app;
    app.mDemoFileName = "allocator-run.dmo";
    app.mRecordingDemo = true;
    arm_allocator_crash();
    void* volatile block = std::malloc(16);  // crashes inside the allocator
    std::free(block);
    _exit(0);
  }
  ASSERT_GT(pid, 0);
  const int status = wait_bounded(pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  // The dump, the call stack and the report are all there; the
  // application's part could not allocate, so its crash information and
  // the demo are missing, and the report says so by leaving them out.
  corva::CrashDump dump;
  std::string error;
  EXPECT_TRUE(corva::read_crash_dump(corva::crash_dump_name(), dump, error)) << error;
  check_crash_files(false);
  EXPECT_NE(read_file(corva::log_file_name()).find("Crash report: [Fatal Error!] closed"), std::string::npos);
}

TEST_F(CrashHandler, NullDereferenceRecordsDemoAndPostsIt) {
  OneRequestServer server;
  std::ofstream("answers.txt") << "Send Report\ntext: froze on level 3\nContinue\n";
  const std::string answers = "answers.txt";
  setenv(Pax::CrashHandler::kAnswersVariable, answers.c_str(), 1);
  const std::string url = server.url();
  const std::string demo_file = std::string("crash-run.dmo");
  unlink(demo_file.c_str());
  // A recording run: one record so far.
  const auto record = [&demo_file](apptest::TestApp& app) {
    app.mDemoFileName = demo_file;
    app.mRecordingDemo = true;
    app.WriteDemoCommand(5);
  };
  const int status = in_child([&url, &record] {
    apptest::TestApp app;
    record(app);
    Pax::CrashHandler::SetReportHost(url);
    corva_app_faulting_function();
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  // The report process logs the upload: the call stack written before it
  // stays in the log.
  check_crash_files();
  EXPECT_NE(read_file(corva::log_file_name()).find("Crash report: [Fatal Error!] [Error Details] [Submitting Report] sent"),
            std::string::npos);

  // The demo on disk ends with a no-op record after what was recorded: the
  // same run in this process, closed the same way, gives the same bytes.
  const std::string demo = read_file(demo_file);
  ASSERT_FALSE(demo.empty());
  std::string expected;
  {
    apptest::TestApp twin;
    record(twin);
    twin.WriteDemoCommand(31);
    expected.assign(reinterpret_cast<const char*>(twin.mDemoBuffer.GetDataPtr()),
                    static_cast<size_t>(twin.mDemoBuffer.GetDataLen()));
    twin.mRecordingDemo = false;
  }
  ASSERT_GE(demo.size(), expected.size());
  EXPECT_EQ(demo.substr(demo.size() - expected.size()), expected);

  // The posted form carries the user's text, the demo as "error.dmo" and the
  // dump by its file name.
  const std::string request = server.request();
  EXPECT_EQ(request.rfind("POST /dumps/dump.php HTTP/1.1\r\n", 0), 0u);
  EXPECT_NE(request.find("name=\"usertext\"\r\n\r\nfroze on level 3\r\n"), std::string::npos);
  EXPECT_NE(request.find("filename=\"error.dmo\"\r\nContent-Type: application/octet-stream\r\n\r\n" + demo + "\r\n"),
            std::string::npos);
  const std::string dump = read_file(corva::crash_dump_name());
  ASSERT_FALSE(dump.empty());
  EXPECT_NE(request.find("name=\"dumpfile\"; filename=\"" + corva::crash_dump_name() +
                         "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + dump + "\r\n"),
            std::string::npos);
  EXPECT_NE(request.find("name=\"errortext\"\r\n\r\n" + read_file("crash.txt").substr(0, 40)), std::string::npos);
}

}  // namespace

}  // namespace crash_handler_test_cases

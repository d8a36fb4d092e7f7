// The crash report's windows as data, the multipart form and its submission
// to a server the test runs on 127.0.0.1.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/diag/CrashSubmit.h"
#include "framework/net/HTTPTransfer.h"

namespace crash_submit_test_cases {

namespace {

namespace ch = Pax::CrashHandler;

// Answers each connection in turn with the next scripted answer, after the
// whole request (head and Content-Length bytes of body) has arrived.
class FormServer {
 public:
  // The port stays 0 in the address, so the system picks a free one and getsockname reads it back.
  // Listening starts before the thread and before the constructor returns, so a client that
  // connects at once waits in the queue and is not refused.
  explicit FormServer(std::vector<std::string> answers) : mAnswers(std::move(answers)) {
    mListen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(mListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(mListen, reinterpret_cast<sockaddr*>(&a), &len);
    mPort = ntohs(a.sin_port);
    listen(mListen, 4);
    mThread = std::thread([this] { Serve(); });
  }
  // The flag lets a waiting server thread stop within one 50 ms poll. The join comes before the
  // close, so the thread never polls a descriptor that is already closed.
  ~FormServer() {
    mStop = true;
    mThread.join();
    close(mListen);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(mPort); }
  // The requests received, once the server is done.
  std::vector<std::string> requests() {
    // Joining waits until the script is used up or a wait has run out, and makes the list readable
    // without a lock. The empty thread put in its place keeps the join in the destructor valid,
    // because joining a finished and already joined thread throws.
    mThread.join();
    mThread = std::thread([] {});
    return mRequests;
  }

 private:
  // Waits in steps of 50 ms, at most 100 of them (5 seconds), so a stop request is noticed quickly
  // and a missing client cannot hang the test.
  bool WaitFor(int fd) {
    for (int waited = 0; !mStop && waited < 5000; waited += 50) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) return true;
    }
    return false;
  }
  void Serve() {
    for (const std::string& answer : mAnswers) {
      if (!WaitFor(mListen)) return;
      const int c = accept(mListen, nullptr, nullptr);
      std::string got;
      char buf[4096];
      for (;;) {
        // A request may arrive in several pieces, so its end is worked out anew after each one.
        // With the head ending at 200 and a Content-Length of 500, reading goes on until 200 + 4 +
        // 500 = 704 bytes are there; without that header the head alone is enough.
        const size_t head = got.find("\r\n\r\n");
        if (head != std::string::npos) {
          const size_t cl = got.find("Content-Length: ");
          // 16 is the length of "Content-Length: ", so the number is read from just behind it, and
          // strtoul stops at the line end.
          const size_t want = cl == std::string::npos ? 0 : std::strtoul(got.c_str() + cl + 16, nullptr, 10);
          if (got.size() >= head + 4 + want) break;
        }
        // A timeout or a closed connection leaves the loop with what has arrived; that part is
        // still recorded and answered, so the test sees the incomplete request.
        if (!WaitFor(c)) break;
        const ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
      }
      mRequests.push_back(got);
      // Without MSG_NOSIGNAL, a client that has already closed its end would raise SIGPIPE and end
      // the whole test program.
      send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
      close(c);
    }
  }

  std::vector<std::string> mAnswers;
  std::vector<std::string> mRequests;
  int mListen = -1;
  int mPort = 0;
  // Written by the test's thread and read by the server's, hence atomic.
  std::atomic<bool> mStop{false};
  std::thread mThread;
};

const char kOk[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
const char kMissing[] = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// The keys are given out of order and with mixed case, so the body test can show the sorting. The
// host and both file paths are left for the tests to set.
ch::SubmitData sample() {
  ch::SubmitData d;
  d.params = {{"zeta", "26"}, {"Alpha", "1"}, {"beta", "2"}};
  d.product = "Game";
  d.version = "1.2.3.4";
  d.user_text = "it broke";
  d.error_title = "Exception at 0001:00000010";
  d.error_text = "Exception: Access Violation\r\n";
  return d;
}

std::string part(const std::string& b, const std::string& name, const std::string& value) {
  return "--" + b + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

TEST(CrashSubmit, BodyHoldsThePartsInOrder) {
  const std::string b = "---------------------------7d3e1f30eec";
  ASSERT_EQ(std::string(ch::kBoundary), b);
  std::string boundary;
  // No demo, no dump: the application's fields by byte order, the five texts,
  // the closing boundary.
  const std::string body = ch::BuildBody(sample(), nullptr, nullptr, boundary);
  EXPECT_EQ(boundary, b);
  // Byte order puts "Alpha" first because capitals sort before small letters; the params come
  // before the fixed fields.
  EXPECT_EQ(body, part(b, "Alpha", "1") + part(b, "beta", "2") + part(b, "zeta", "26") + part(b, "prod", "Game") +
                      part(b, "version", "1.2.3.4") + part(b, "usertext", "it broke") +
                      part(b, "errortitle", "Exception at 0001:00000010") +
                      part(b, "errortext", "Exception: Access Violation\r\n") + "--" + b + "--\r\n");

  // Files: the demo as "error.dmo", the dump by its file name only.
  ch::SubmitData d = sample();
  d.params.clear();
  d.dump_path = "/home/someone/games/game.dmp";
  // The length is given because the text holds a zero byte, at which the plain constructor would
  // stop; this shows that file content is copied by size.
  const std::string demo = std::string("DEMO\0\x01", 6), dump = "DUMPBYTES";
  const std::string with = ch::BuildBody(d, &demo, &dump, boundary);
  const std::string tail = "--" + b +
                           "\r\nContent-Disposition: form-data; name=\"demofile\"; filename=\"error.dmo\"\r\n"
                           "Content-Type: application/octet-stream\r\n\r\n" +
                           demo + "\r\n--" + b +
                           "\r\nContent-Disposition: form-data; name=\"dumpfile\"; filename=\"game.dmp\"\r\n"
                           "Content-Type: application/octet-stream\r\n\r\n" +
                           dump + "\r\n--" + b + "--\r\n";
  // Keeps the subtraction in the next line from wrapping around if the body is shorter than
  // expected.
  ASSERT_GE(with.size(), tail.size());
  EXPECT_EQ(with.substr(with.size() - tail.size()), tail);
  // Only the file name may be sent; the folders of the dump path would tell the server the user's
  // name.
  EXPECT_EQ(with.find("someone"), std::string::npos);
}

TEST(CrashSubmit, BoundaryInsideAPartGivesAFreshOne) {
  // The default boundary stands in the middle of the content, so the check has to search the whole
  // part and not just its start.
  const std::string inside = std::string("abc--") + ch::kBoundary + "--\r\nxyz";
  struct Case {
    const char* where;
  } cases[] = {{"demo"}, {"dump"}, {"usertext"}, {"param"}};
  for (const auto& c : cases) {
    ch::SubmitData d = sample();
    std::string demo = "d", dump = "m";
    // One part at a time holds the boundary, which proves that files, the user's text and the
    // parameters are each searched.
    const std::string w = c.where;
    if (w == "demo") demo = inside;
    if (w == "dump") dump = inside;
    if (w == "usertext") d.user_text = inside;
    if (w == "param") d.params["x"] = inside;
    std::string boundary;
    const std::string body = ch::BuildBody(d, &demo, &dump, boundary);
    EXPECT_NE(boundary, ch::kBoundary) << w;
    // A fresh boundary keeps the shape of the default: 27 dashes and 11 further characters make
    // 38.
    EXPECT_EQ(boundary.size(), 38u);
    EXPECT_EQ(boundary.find_first_not_of('-'), 27u);
    EXPECT_EQ(inside.find(boundary), std::string::npos);
    // Every separator line of the body uses the fresh boundary.
    EXPECT_EQ(body.rfind("--" + boundary + "\r\n", 0), 0u);
    // The closing line is the boundary plus six characters: two dashes before it, two after it and
    // the line end.
    EXPECT_EQ(body.substr(body.size() - boundary.size() - 6), "--" + boundary + "--\r\n");
  }
}

TEST(CrashSubmit, WindowsOfTheReport) {
  // The buttons share the row between x = 8 and x = 392 of a 400 wide window. Alone, "Close Now"
  // takes all 384; beside "Send Report" it starts at 204 and is 188 wide, ending at 392 again.
  struct Case {
    bool upload, has_app;
    std::vector<std::string> buttons;
    int close_x, close_width;
    bool send_enabled;
  } cases[] = {
      {false, true, {"Close Now"}, 8, 384, false},
      {true, true, {"Send Report", "Close Now"}, 204, 188, true},
      {true, false, {"Send Report", "Close Now"}, 204, 188, false},
  };
  for (const auto& c : cases) {
    const ch::WindowSpec w = ch::FatalErrorWindow("report", c.upload, c.has_app);
    EXPECT_EQ(w.title, "Fatal Error!");
    EXPECT_EQ(w.window_class, "SEHWindow");
    EXPECT_EQ(w.width, 400);
    EXPECT_EQ(w.height, 300);
    EXPECT_EQ(w.Buttons(), c.buttons);
    const ch::Control* close = w.Find("Close Now");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->x, c.close_x);
    EXPECT_EQ(close->y, 268);
    EXPECT_EQ(close->width, c.close_width);
    EXPECT_EQ(close->height, 24);
    // "Send Report" exists only with an upload, so it is looked up only then; without an
    // application it is shown but disabled.
    if (c.upload) {
      EXPECT_EQ(w.Find("Send Report")->enabled, c.send_enabled);
    }
    ASSERT_NE(w.Find("report"), nullptr);
    // The first "report" is the text passed in above, by which the control is found; the second is
    // the key of its font, as used with ReportFont below.
    EXPECT_EQ(w.Find("report")->font, "report");
    EXPECT_NE(w.Find("An unexpected error has occured!"), nullptr);
  }
  const ch::WindowSpec details = ch::SubmitInfoWindow(true);
  EXPECT_EQ(details.title, "Error Details");
  EXPECT_EQ(details.x, 80);
  EXPECT_EQ(details.Buttons(), (std::vector<std::string>{"Continue", "Abort"}));
  const ch::WindowSpec progress = ch::ProgressWindow(0);
  EXPECT_EQ(progress.title, "Submitting Report");
  EXPECT_EQ(progress.width, 240);
  EXPECT_EQ(progress.height, 64);
  EXPECT_EQ(progress.Find("Abort")->width, 96);

  struct Font {
    const char* which;
    const char* face;
    int height, weight;
  } fonts[] = {{"small", "Tahoma", -11, 400}, {"bold", "Tahoma", -13, 700}, {"message", "Arial", -12, 700},
               {"report", "Courier New", -11, 400}};
  for (const auto& f : fonts) {
    EXPECT_EQ(ch::ReportFont(f.which).face, f.face);
    EXPECT_EQ(ch::ReportFont(f.which).Height(), f.height) << f.which;
    EXPECT_EQ(ch::ReportFont(f.which).weight, f.weight);
  }
}

TEST(CrashSubmit, ProgressTextCycles) {
  // The number of dots is the counter modulo 10, so 9 gives nine dots, 10 none and 12 two.
  struct Case {
    int counter;
    const char* text;
  } cases[] = {{0, "Please Wait"}, {1, "Please Wait ."}, {3, "Please Wait . . ."},
               {9, "Please Wait . . . . . . . . ."}, {10, "Please Wait"}, {12, "Please Wait . ."}};
  for (const auto& c : cases) EXPECT_EQ(ch::ProgressText(c.counter), c.text) << c.counter;
}

TEST(CrashSubmit, ScriptedAnswersChooseOnlyButtonsThatAreThere) {
  // A script that runs out, or names a button that is missing or disabled, ends the flow as
  // closed. The windows shown tell how far it got: only an enabled "Send Report" leads on to
  // "Error Details".
  struct Case {
    const char* script;
    bool has_app;
    std::vector<std::string> shown;
  } cases[] = {
      {"", true, {"Fatal Error!"}},
      {"Close Now\n", true, {"Fatal Error!"}},
      {"Send Report\nAbort\n", true, {"Fatal Error!", "Error Details"}},
      {"Send Report\n", false, {"Fatal Error!"}},  // disabled without an application
      {"Continue\n", true, {"Fatal Error!"}},      // not a button of that window
  };
  for (const auto& c : cases) {
    ch::SubmitData d = sample();
    d.host = "http://127.0.0.1:9";
    Pax::HTTPTransfer transfer;
    ch::ScriptedAnswers answers(c.script);
    ch::ReportFlow flow(d, c.has_app, transfer, answers);
    EXPECT_EQ(flow.Run(), ch::ReportFlow::kClosed) << c.script;
    EXPECT_EQ(flow.Shown(), c.shown) << c.script;
    // A host is set, so an empty request list shows that nothing is sent before "Continue" has
    // been chosen in the details window.
    EXPECT_TRUE(flow.Requests().empty());
  }
  // Without a report server only "Close Now" is offered.
  ch::SubmitData d = sample();
  Pax::HTTPTransfer transfer;
  // The script asks for the whole submission, but the sample has no host, so its first answer
  // names a button that is not there.
  ch::ScriptedAnswers answers("Send Report\nContinue\n");
  ch::ReportFlow flow(d, true, transfer, answers);
  EXPECT_EQ(flow.Run(), ch::ReportFlow::kClosed);
}

TEST(CrashSubmit, ServerSeesTheForm) {
  FormServer server({kOk});
  ch::SubmitData d = sample();
  d.host = server.url();
  // The temporary stream closes here, so the demo is complete on disk before the flow reads it.
  std::ofstream("submit-demo.dmo", std::ios::binary) << "DEMO";
  d.demo_path = "submit-demo.dmo";
  d.dump_path = "missing-folder/missing.dmp";  // cannot be read: an empty part
  Pax::HTTPTransfer transfer;
  // The "text: " line stands for typing into the details window. It replaces the sample's "it
  // broke", as the usertext part below shows.
  ch::ScriptedAnswers answers("Send Report\ntext: the board froze\nContinue\n");
  ch::ReportFlow flow(d, true, transfer, answers);
  EXPECT_EQ(flow.Run(), ch::ReportFlow::kSent);
  EXPECT_EQ(flow.Shown(), (std::vector<std::string>{"Fatal Error!", "Error Details", "Submitting Report"}));
  // Read only after Run has returned, because the call waits for the server thread to finish.
  const auto got = server.requests();
  ASSERT_EQ(got.size(), 1u);
  const std::string& r = got[0];
  const std::string head =
      "POST /dumps/dump.php HTTP/1.1\r\n"
      "Content-Type: multipart/form-data; boundary=---------------------------7d3e1f30eec\r\n"
      "User-Agent: Mozilla/4.0 (compatible; fw)\r\n"
      "Host: 127.0.0.1:" +
      d.host.substr(d.host.rfind(':') + 1) + "\r\nContent-Length: ";
  // The head is compared up to the start of the length value, so head.size() is also the position
  // from which the number is read two lines further down.
  ASSERT_EQ(r.rfind(head, 0), 0u) << r;
  const size_t body_at = r.find("\r\n\r\n") + 4;
  EXPECT_EQ(std::strtoul(r.c_str() + head.size(), nullptr, 10), r.size() - body_at);
  EXPECT_NE(r.find("\r\nConnection: close\r\n\r\n"), std::string::npos);
  const std::string body = r.substr(body_at);
  const char* order[] = {"name=\"Alpha\"",      "name=\"beta\"",    "name=\"zeta\"",
                         "name=\"prod\"",       "name=\"version\"", "name=\"usertext\"\r\n\r\nthe board froze\r\n",
                         "name=\"errortitle\"", "name=\"errortext\"",
                         "name=\"demofile\"; filename=\"error.dmo\"\r\nContent-Type: application/octet-stream\r\n\r\nDEMO\r\n",
                         "name=\"dumpfile\"; filename=\"missing.dmp\"\r\nContent-Type: application/octet-stream\r\n\r\n\r\n",
                         "-----------------------------7d3e1f30eec--\r\n"};
  // Each search starts where the last part was found, so the parts must come in this order. A
  // missing part leaves the position alone, and the rest are still checked.
  size_t from = 0;
  for (const char* o : order) {
    const size_t at = body.find(o, from);
    EXPECT_NE(at, std::string::npos) << o;
    if (at != std::string::npos) from = at;
  }
  // 46 is the 38 of the boundary plus two line ends and four dashes, so nothing may follow the
  // closing line.
  EXPECT_EQ(body.substr(body.size() - 46), "\r\n-----------------------------7d3e1f30eec--\r\n");
  unlink("submit-demo.dmo");
}

TEST(CrashSubmit, RetryResendsWithANewTransferId) {
  // The first connection gets a 404 and the second a 200, so the flow succeeds only if "Retry"
  // really opens a new connection.
  FormServer server({kMissing, kOk});
  ch::SubmitData d = sample();
  d.host = server.url();
  Pax::HTTPTransfer transfer;
  ch::ScriptedAnswers answers("Send Report\nContinue\nRetry\n");
  ch::ReportFlow flow(d, true, transfer, answers);
  EXPECT_EQ(flow.Run(), ch::ReportFlow::kSent);
  EXPECT_EQ(flow.Shown(),
            (std::vector<std::string>{"Fatal Error!", "Error Details", "Submitting Report", "Connection Failed"}));
  // Stops the test here on a wrong count, since the next line indexes both entries.
  ASSERT_EQ(flow.TransferIds().size(), 2u);
  EXPECT_NE(flow.TransferIds()[0], flow.TransferIds()[1]);
  const auto got = server.requests();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], got[1]);  // the whole request again

  // Cancel after a failure gives up.
  FormServer refusing({kMissing});
  d.host = refusing.url();
  Pax::HTTPTransfer second;
  ch::ScriptedAnswers cancel("Send Report\nContinue\nCancel\n");
  ch::ReportFlow gave_up(d, true, second, cancel);
  EXPECT_EQ(gave_up.Run(), ch::ReportFlow::kGaveUp);
  EXPECT_EQ(gave_up.Requests().size(), 1u);
}

// The script's answers, and the progress window closed once it has been
// shown a number of times.
class AbortingAnswers : public ch::ScriptedAnswers {
 public:
  AbortingAnswers(const std::string& script, int polls) : ch::ScriptedAnswers(script), mPolls(polls) {}
  // False stands for a closed window. With 5 polls the first four calls return true and the fifth
  // false; each counter is kept so the test can check where the count begins.
  bool Progress(int counter) override {
    counters.push_back(counter);
    return static_cast<int>(counters.size()) < mPolls;
  }
  std::vector<int> counters;

 private:
  int mPolls;
};

TEST(CrashSubmit, ProgressWindowAbortEndsTheTransfer) {
  // A server that takes the connection and never answers.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  // No accept follows: the system completes the connection from the queue, so the client gets
  // through and then waits for an answer that never comes.
  ASSERT_EQ(listen(listener, 4), 0);
  ch::SubmitData d = sample();
  d.host = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  Pax::HTTPTransfer transfer;
  AbortingAnswers answers("Send Report\nContinue\n", 5);
  ch::ReportFlow flow(d, true, transfer, answers);
  EXPECT_EQ(flow.Run(), ch::ReportFlow::kAborted);
  // The abort has to reach the transfer as well as the flow, so both results are checked.
  EXPECT_EQ(transfer.GetResult(), Pax::HTTPTransfer::kAborted);
  // At least five, because the window may be polled again after it has reported its closing; the
  // check also protects the index below.
  ASSERT_GE(answers.counters.size(), 5u);
  EXPECT_EQ(answers.counters[0], 0);  // the first second
  close(listener);
}

}  // namespace

}  // namespace crash_submit_test_cases

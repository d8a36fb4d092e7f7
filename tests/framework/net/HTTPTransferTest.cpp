// The HTTP transfer against a server the test runs on 127.0.0.1, and the
// answer reader fed directly.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "framework/net/HTTPAnswer.h"
#include "framework/net/HTTPTransfer.h"

namespace {

// Accepts one connection, reads the request head and sends the scripted
// answer; then closes, or keeps the connection open until the client leaves.
class LoopbackServer {
 public:
  // at_once: answers as soon as any bytes arrive (a TLS greeting has no head).
  LoopbackServer(std::string answer, bool keep_open, bool at_once = false)
      : mAnswer(std::move(answer)), mKeepOpen(keep_open), mAtOnce(at_once) {
    // The port stays zero in the bind, so the system picks a free one and getsockname reads it
    // back. Listening starts before the thread does, so a client that connects at once waits in
    // the backlog until Serve accepts it.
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
  // The stop flag ends any wait within one 50 ms poll. The listening socket is closed only after
  // the join, because the thread may still be polling it.
  ~LoopbackServer() {
    mStop = true;
    mThread.join();
    close(mListen);
  }
  int port() const { return mPort; }
  std::string url(const char* scheme = "http://") const {
    return scheme + std::string("127.0.0.1:") + std::to_string(mPort) + "/dumps/dump.php";
  }
  // Joining first means Serve has finished, so the string can be read without a lock. The call
  // therefore blocks until the client has connected and the exchange is over, which for a
  // kept-open connection means that the client has closed its end. The empty thread put in place
  // keeps mThread joinable for the destructor and for another call.
  std::string received() {
    mThread.join();
    mThread = std::thread([] {});
    return mReceived;
  }

 private:
  // Polls in short slices so that the stop flag is noticed. A hang-up also counts as ready, and
  // the caller then learns of it from recv returning 0 or less.
  bool WaitFor(int fd, short events) {
    while (!mStop) {
      pollfd p{fd, events, 0};
      if (poll(&p, 1, 50) > 0) return true;
    }
    return false;
  }
  void Serve() {
    if (!WaitFor(mListen, POLLIN)) return;
    const int c = accept(mListen, nullptr, nullptr);
    char buf[4096];
    // The head may arrive in several pieces, so bytes are gathered until the blank line shows up
    // anywhere in them. With mAtOnce the first piece is enough.
    while ((mAtOnce ? mReceived.empty() : mReceived.find("\r\n\r\n") == std::string::npos) &&
           WaitFor(c, POLLIN)) {
      const ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      mReceived.append(buf, n);
    }
    // A client that left before finishing its head gets no answer. MSG_NOSIGNAL turns a send to a
    // closed connection into an error instead of a SIGPIPE that would end the test program.
    if (mAtOnce || mReceived.find("\r\n\r\n") != std::string::npos) send(c, mAnswer.data(), mAnswer.size(), MSG_NOSIGNAL);
    // Holding the connection open shows that the client finds the end of the answer from its
    // length or chunks, since no close comes to help it. Anything more it sends is discarded.
    if (mKeepOpen) {
      while (WaitFor(c, POLLIN)) {
        if (recv(c, buf, sizeof buf, 0) <= 0) break;
      }
    }
    close(c);
  }

  std::string mAnswer;
  bool mKeepOpen;
  bool mAtOnce;
  int mListen = -1;
  int mPort = 0;
  // Set by the test's thread and read by the server's, hence atomic. mReceived is a plain string
  // and relies on the join in received().
  std::atomic<bool> mStop{false};
  std::string mReceived;
  std::thread mThread;
};

// The cookie value doubles as a marker that the log test searches for.
const std::string kRequest = "GET /dumps/dump.php HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: secret\r\n\r\n";

// Runs one transfer and waits for its end (at most 5 s).
int32_t RunTransfer(Pax::HTTPTransfer& t, const std::string& url, const std::string& request = kRequest) {
  // A transfer that overruns the limit is reported as a failure and then aborted, so that the wait
  // below has an end and the remaining cases can still run.
  t.SendRequest(url, request);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (t.IsBusy() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(t.IsBusy()) << "transfer still running after 5 s";
  if (t.IsBusy()) t.Abort();
  t.WaitFor();
  return t.GetResult();
}

TEST(HTTPTransfer, AnswersFromTheLoopbackServer) {
  // The results expected here are 0 for a complete answer, 3 for a 404, 4 for other statuses that
  // are not 200 and for a malformed status line, and 6 for an answer that breaks off or announces
  // a size that is refused. Cases that end by the close need keep_open false, or the server would
  // hold the connection and the end would never come.
  struct Case {
    const char* name;
    std::string answer;
    bool keep_open;
    int32_t result;
    std::string content;
  } cases[] = {
      {"length, kept open", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", true, 0, "hello"},
      {"chunks 3 4 0", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n4\r\ndefg\r\n0\r\n\r\n",
       true, 0, "abcdefg"},
      {"chunk extension", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=1\r\nabc\r\n0\r\n\r\n", true, 0,
       "abc"},
      {"gzip is chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n2\r\nab\r\n0\r\n\r\n", true, 0, "ab"},
      {"identity runs to close", "HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\n\r\n2\r\nab", false, 0,
       "2\r\nab"},
      {"to the close", "HTTP/1.0 200 OK\r\n\r\nall of it", false, 0, "all of it"},
      {"lower-case length ignored", "HTTP/1.1 200 OK\r\ncontent-length: 2\r\n\r\nabcd", false, 0, "abcd"},
      {"404", "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!", true, 3, ""},
      {"302", "HTTP/1.1 302 Found\r\n\r\n", true, 4, ""},
      {"100", "HTTP/1.1 100 Continue\r\n\r\n", true, 4, ""},
      {"short status line", "HTTP/1.1 20\r\n\r\n", true, 4, ""},
      {"body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello", false, 6, "hello"},
      {"chunks cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", false, 6, "ab"},
      {"headers cut short", "HTTP/1.1 200 OK\r\nContent-Le", false, 6, ""},
      {"huge length", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\nx", true, 6, ""},
      {"huge chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFF\r\nx", true, 6, ""},
  };
  for (const auto& c : cases) {
    LoopbackServer server(c.answer, c.keep_open);
    Pax::HTTPTransfer t;
    EXPECT_EQ(RunTransfer(t, server.url()), c.result) << c.name;
    // A broken answer keeps the part of the body that did arrive: 5 of 10 announced bytes give
    // result 6 and "hello". For the other results the content is left unchecked.
    if (c.result == 0 || c.result == 6) EXPECT_EQ(t.GetContent(), c.content) << c.name;
    // The transfer object is still alive here, so this returns only once the transfer itself has
    // closed its connection.
    EXPECT_EQ(server.received(), kRequest) << c.name;
  }
}

TEST(HTTPTransfer, HttpsToAPlainServerFailsToConnectAndSendsNothing) {
  // Answering at once matters: a TLS greeting need not contain a blank line, so the server would
  // otherwise wait for one while the client waits for its reply.
  LoopbackServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false, true);
  Pax::HTTPTransfer t;
  EXPECT_EQ(RunTransfer(t, server.url("https://")), 8);
  // Some bytes of the greeting may arrive, but the request itself must not go out unencrypted.
  EXPECT_EQ(server.received().find("GET "), std::string::npos);
}

TEST(HTTPTransfer, ConnectionErrors) {
  // Binding a socket and closing it again without listening yields a port number that was free a
  // moment ago, so a connection to it is refused.
  int closed_port;
  {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    closed_port = ntohs(a.sin_port);
    close(s);
  }
  // A host that is not a plain name gives 7, before any connection. A refused port and the port
  // numbers 0 and 99999, which no connection can use, give 8.
  struct Case {
    std::string url;
    int32_t result;
  } cases[] = {
      {"http://127.0.0.1:" + std::to_string(closed_port) + "/", 8},
      {"http://user@127.0.0.1/", 7},  // only plain host names go to the connection
      {"http://127.0.0.1:0/", 8},
      {"http://127.0.0.1:99999/", 8},
  };
  for (const auto& c : cases) {
    Pax::HTTPTransfer t;
    EXPECT_EQ(RunTransfer(t, c.url), c.result) << c.url;
  }
}

TEST(HTTPTransfer, UrlParts) {
  struct Case {
    const char* url;
    const char* host;
    int32_t port;
  } cases[] = {
      {"reports.example:8080", "reports.example", 8080},
      {"http://reports.example/dumps/dump.php", "reports.example", 80},
      {"reports.example", "reports.example", 80},
      {"http://h:81/x:9", "h", 81},
  };
  for (const auto& c : cases) {
    Pax::HTTPTransfer t;
    t.ParseUrl(c.url);
    EXPECT_EQ(t.GetHost(), c.host) << c.url;
    EXPECT_EQ(t.GetPort(), c.port) << c.url;
    // Parsing alone already moves the result from 1 to 2, the value a running transfer also shows.
    EXPECT_EQ(t.GetResult(), 2);
  }
}

TEST(HTTPTransfer, IdsAndReset) {
  Pax::HTTPTransfer t;
  EXPECT_EQ(t.GetResult(), 1);
  const int32_t first = t.GetTransferId();
  t.ParseUrl("h");
  EXPECT_EQ(t.GetTransferId(), first + 2);  // Reset takes one, the new transfer another
  // Resetting goes back to result 1 but not to the old id; the id moves on by one more.
  t.Reset();
  EXPECT_EQ(t.GetResult(), 1);
  EXPECT_EQ(t.GetTransferId(), first + 3);
}

TEST(HTTPTransfer, UserAbortGivesFive) {
  // The server takes the request, sends zero bytes and holds the connection, so only the abort can
  // end this transfer.
  LoopbackServer server("", true);  // never answers
  Pax::HTTPTransfer t;
  t.SendRequest(server.url(), kRequest);
  // Gives the transfer time to connect and send, so that the abort meets it while it is waiting
  // for the answer.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(t.IsBusy());
  t.Abort();
  t.WaitFor();
  EXPECT_EQ(t.GetResult(), 5);
}

TEST(HTTPTransfer, LogKeepsRequestLineHostAndSizesOnly) {
  LoopbackServer server("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nprivat", true);
  Pax::HTTPTransfer t;
  ASSERT_EQ(RunTransfer(t, server.url()), 0);
  const std::string log = t.GetLog();
  EXPECT_NE(log.find("GET /dumps/dump.php HTTP/1.1"), std::string::npos) << log;
  EXPECT_NE(log.find("127.0.0.1:" + std::to_string(server.port())), std::string::npos) << log;
  EXPECT_NE(log.find(std::to_string(kRequest.size()) + " bytes"), std::string::npos) << log;
  // Neither the cookie from the request nor the body of the answer may show up in the log.
  EXPECT_EQ(log.find("secret"), std::string::npos) << log;
  EXPECT_EQ(log.find("privat"), std::string::npos) << log;
}

// A demo controlled by its fields: the tests set them, and the transfer sees them through the
// DemoLink calls. A record_id of -1 means that no record is waiting, and written collects the id
// and result of each record the transfer hands over.
struct FakeDemo : Pax::HTTPTransfer::DemoLink {
  bool playing = false, recording = false, ended = false;
  int32_t record_id = -1, record_result = 0;
  std::string record_content;
  std::vector<std::pair<int32_t, int32_t>> written;
  bool IsPlaying() override { return playing; }
  bool IsRecording() override { return recording; }
  bool TakeTransferRecord(int32_t id, int32_t& result, std::string& content) override {
    // An id that doesn't match leaves result and content untouched.
    if (id != record_id) return false;
    result = record_result;
    content = record_content;
    // A record is handed out once; the next call finds nothing until the test sets a new id.
    record_id = -1;
    return true;
  }
  bool PlaybackEnded() override { return ended; }
  void WriteTransferRecord(int32_t id, int32_t result, const std::string&) override {
    written.emplace_back(id, result);
  }
};

TEST(HTTPTransfer, DemoPlayback) {
  FakeDemo demo;
  demo.playing = true;
  Pax::HTTPTransfer t;
  t.SetDemoLink(&demo);
  // During playback the outcome comes from the demo's record, so nothing needs to listen on port
  // 1.
  t.SendRequest("http://127.0.0.1:1/", kRequest);
  demo.record_id = t.GetTransferId() + 100;  // another transfer's record
  // The waiting record carries a different id, so this update must leave the transfer busy with
  // result 2.
  t.UpdateStatus();
  EXPECT_TRUE(t.IsBusy());
  EXPECT_EQ(t.GetResult(), 2);
  demo.record_id = t.GetTransferId();
  demo.record_result = 0;
  demo.record_content = "from the demo";
  t.UpdateStatus();
  EXPECT_FALSE(t.IsBusy());
  EXPECT_EQ(t.GetResult(), 0);
  EXPECT_EQ(t.GetContent(), "from the demo");

  // A record that never comes fails the transfer once the demo has ended.
  t.SendRequest("http://127.0.0.1:1/", kRequest);
  // The first record was used up and record_id is -1 again, so the new transfer finds nothing and
  // stays busy.
  t.UpdateStatus();
  EXPECT_TRUE(t.IsBusy());
  demo.ended = true;
  // With the demo ended, the wait itself must notice that no record can come any more and finish
  // with 6.
  t.WaitFor();
  EXPECT_EQ(t.GetResult(), 6);
}

TEST(HTTPTransfer, DemoRecordingWritesEachChange) {
  LoopbackServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", true);
  FakeDemo demo;
  demo.recording = true;
  Pax::HTTPTransfer t;
  t.SetDemoLink(&demo);
  t.SendRequest(server.url(), kRequest);
  t.UpdateStatus();
  t.WaitFor();
  // This update after the wait gives the transfer the chance to record its final result. How many
  // records came before depends on timing, so only the last one is compared.
  t.UpdateStatus();
  ASSERT_FALSE(demo.written.empty());
  EXPECT_EQ(demo.written.back(), std::make_pair(t.GetTransferId(), int32_t{0}));
}

// Every answer cut at every offset: a cut inside a body with a length, a chunk
// or the headers is a broken answer; fed whole or byte by byte the result is
// the same.
TEST(HTTPAnswer, CutAtEveryOffset) {
  struct Case {
    std::string answer;
    int32_t failure_when_cut;  // what a cut gives (before the end)
    std::string content;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 6, "hello"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n4\r\ndefg\r\n0\r\n\r\n", 6, "abcdefg"},
  };
  for (const auto& c : cases) {
    // The cut stops short of the full size, so each round lacks at least one byte. A cut of 0
    // stands for a server that closes without a word, which also counts as broken.
    for (size_t cut = 0; cut < c.answer.size(); ++cut) {
      Pax::HTTPAnswer a;
      a.Feed(c.answer.data(), cut);
      if (a.state() == Pax::HTTPAnswer::State::done) continue;  // the final "0\r\n" already ends the body
      // Running out of bytes is no failure in itself; it becomes one when Closed reports that no
      // more will come.
      EXPECT_EQ(a.Closed(), Pax::HTTPAnswer::State::failed) << cut;
      EXPECT_EQ(a.failure(), c.failure_when_cut) << cut;
    }
    Pax::HTTPAnswer bytewise;
    // Single bytes force the reader to carry its state from call to call, for example when a
    // line's CR and LF arrive separately.
    for (char ch : c.answer) bytewise.Feed(&ch, 1);
    EXPECT_EQ(bytewise.state(), Pax::HTTPAnswer::State::done);
    EXPECT_EQ(bytewise.content(), c.content);
  }
}

TEST(HTTPAnswer, OverlongLinesAreRefused) {
  // The line has no end, so the reader has to refuse it for its length while still collecting it,
  // without waiting for a line break or the close.
  const std::string longer(Pax::HTTPAnswer::kMaxLine + 10, 'x');
  struct Case {
    std::string answer;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nX-Long: " + longer},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + longer},
  };
  for (const auto& c : cases) {
    Pax::HTTPAnswer a;
    EXPECT_EQ(a.Feed(c.answer.data(), c.answer.size()), Pax::HTTPAnswer::State::failed);
    EXPECT_EQ(a.failure(), 6);
  }
}

// Sizes up to 2^31 - 1 are accepted, in decimal for a length and in hex for a chunk (7FFFFFFF is
// 2147483647). Anything larger or negative fails during Feed, before a byte of the body is stored,
// which is why the content expected there is empty.
TEST(HTTPAnswer, HugeLengthsAndChunkSizes) {
  const std::string head = "HTTP/1.1 200 OK\r\n";
  const std::string chunked = head + "Transfer-Encoding: chunked\r\n\r\n";
  struct Case {
    const char* name;
    std::string answer;
    Pax::HTTPAnswer::State fed;  // after the bytes
    int32_t failure;             // after the close (0: none)
    std::string content;
  } cases[] = {
      {"length beyond 64 bits", head + "Content-Length: 99999999999999999999\r\n\r\nabc",
       Pax::HTTPAnswer::State::failed, 6, ""},
      {"length of 2^31", head + "Content-Length: 2147483648\r\n\r\nabc", Pax::HTTPAnswer::State::failed, 6, ""},
      {"negative length", head + "Content-Length: -5\r\n\r\nabc", Pax::HTTPAnswer::State::failed, 6, ""},
      // The largest length is taken, and the body it never gets is cut short.
      {"length of 2^31 - 1", head + "Content-Length: 2147483647\r\n\r\nabc", Pax::HTTPAnswer::State::more, 6,
       "abc"},
      {"chunk size beyond 8 digits", chunked + "100000000\r\nabc", Pax::HTTPAnswer::State::failed, 6, ""},
      {"chunk size of 2^32 - 1", chunked + "FFFFFFFF\r\nabc", Pax::HTTPAnswer::State::failed, 6, ""},
      {"chunk size of 2^31 - 1", chunked + "7FFFFFFF\r\nabc", Pax::HTTPAnswer::State::more, 6, "abc"},
      {"chunk size with an extension", chunked + "3;name=value\r\nabc\r\n0\r\n\r\n",
       Pax::HTTPAnswer::State::done, 0, "abc"},
  };
  for (const auto& c : cases) {
    Pax::HTTPAnswer a;
    EXPECT_EQ(a.Feed(c.answer.data(), c.answer.size()), c.fed) << c.name;
    // Closing turns a state of more into failed, but must leave an answer that is already done or
    // failed as it was.
    const Pax::HTTPAnswer::State closed = a.Closed();
    EXPECT_EQ(closed, c.failure ? Pax::HTTPAnswer::State::failed : Pax::HTTPAnswer::State::done) << c.name;
    if (c.failure) EXPECT_EQ(a.failure(), c.failure) << c.name;
    EXPECT_EQ(a.content(), c.content) << c.name;
  }
}

TEST(HTTPAnswer, ZeroLengthEndsAtOnce) {
  const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
  Pax::HTTPAnswer a;
  // The blank line already completes the answer, with no body byte and no close needed. On a
  // connection that is kept open, a reader that waited for either would hang.
  EXPECT_EQ(a.Feed(answer.data(), answer.size()), Pax::HTTPAnswer::State::done);
  EXPECT_EQ(a.content(), "");
}

}  // namespace

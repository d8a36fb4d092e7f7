/*
 * Runs one HTTP request on a worker thread while the caller polls atomics for the result.
 * SendRequest resets the object, splits the URL and starts WorkerThread, which connects through
 * libcurl, sends the request text and feeds the received bytes to an HTTPAnswer. The strings are
 * shared under mLock; mAbort stops the worker, both for a caller's abort and after its own first
 * failure. With a demo playing no thread starts, and DemoStep supplies result and content from the
 * records instead, so UpdateStatus or WaitFor must be called for the transfer to end.
 */
#include "framework/net/HTTPTransfer.h"

#include <curl/curl.h>
#include <poll.h>

#include <chrono>

#include "corva/Log.h"
#include "framework/net/HTTPAnswer.h"

namespace Pax {
namespace {

corva::LogChannel& HttpChannel() {
  static corva::LogChannel channel("http", 4, 1);
  return channel;
}

// A host name or dotted address: letters, digits, "." and "-" only, so the
// URL handed to the connection cannot carry anything else.
bool PlainHost(const std::string& host) {
  // 253 characters is the longest host name DNS allows in text form.
  if (host.empty() || host.size() > 253) return false;
  for (char c : host)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-')) return false;
  return true;
}

// Held as a function static in the constructor, so libcurl is set up once, before a transfer can
// start a worker.
struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

}  // namespace

std::atomic<int32_t> HTTPTransfer::sNextId{1};

HTTPTransfer::HTTPTransfer() : mTransferId(sNextId++) {
  static CurlGlobal global;
}

// The worker uses this object's members, so it has to be joined before they are destroyed.
HTTPTransfer::~HTTPTransfer() {
  mAbort = true;
  mAbortedByUser = true;
  JoinWorker();
}

void HTTPTransfer::JoinWorker() {
  if (mWorker.joinable()) mWorker.join();
}

// The user flag is set first, so a worker that stops on mAbort already finds it and reports
// kAborted.
void HTTPTransfer::Abort() {
  mAbortedByUser = true;
  mAbort = true;
}

void HTTPTransfer::Reset() {
  if (mThreadRunning.load()) {
    mAbort = true;
    mAbortedByUser = true;
  }
  // A worker that has finished by itself still needs its join. The abort flags are cleared further
  // down, after the join, or a running worker could miss the request to stop.
  JoinWorker();
  mBusy = false;
  mTransferId = sNextId++;
  mResult = kIdle;
  mLastRecordedResult = kIdle;
  {
    std::lock_guard<std::mutex> l(mLock);
    mContent.clear();
    mUrl.clear();
    mRequest.clear();
  }
  mAbort = false;
  mAbortedByUser = false;
}

void HTTPTransfer::ParseUrl(const std::string& url) {
  Reset();
  // Reset has already taken an id, so each call uses up two: an object built with id 1 has id 3
  // after its first URL if no other transfer took one. Demo records are matched by this id, so the
  // sequence matters for playback.
  mTransferId = sNextId++;
  mAbort = false;
  mAbortedByUser = false;
  mResult = kInProgress;
  mContentLength = 0;
  mPort = 80;
  std::lock_guard<std::mutex> l(mLock);
  mUrl = url;
  mContent.clear();
  mHttps = url.compare(0, 8, "https://") == 0;
  size_t start = url.find("//");
  // Without "//" the host starts at the beginning of the text.
  start = start == std::string::npos ? 0 : start + 2;
  const size_t slash = url.find('/', start);
  mHost = url.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
  const size_t colon = mHost.find(':');
  if (colon != std::string::npos) {
    // Digits stop being added once the value passes 65535, so it cannot overflow: "99999999" ends
    // as 99999. That value, or the 0 left by "host:", is refused later by the worker.
    int32_t port = 0;
    for (size_t i = colon + 1; i < mHost.size() && std::isdigit(static_cast<unsigned char>(mHost[i])) && port <= 65535;
         ++i)
      port = port * 10 + (mHost[i] - '0');
    mPort = port;
    mHost.erase(colon);
  } else if (mHttps) {
    mPort = 443;
  }
}

void HTTPTransfer::SendRequest(const std::string& url, const std::string& request) {
  // Its Reset joins the previous worker, which is needed because assigning to a std::thread that
  // is still joinable ends the program.
  ParseUrl(url);
  {
    std::lock_guard<std::mutex> l(mLock);
    mRequest = request;
    mLog.clear();
  }
  // Set before the thread starts, since the worker clears it when it finishes.
  mBusy = true;
  if (mDemo && mDemo->IsPlaying()) return;
  mThreadRunning = true;
  mWorker = std::thread(&HTTPTransfer::WorkerThread, this);
}

void HTTPTransfer::UpdateStatus() { DemoStep(); }

void HTTPTransfer::WaitFor() {
  while (mBusy.load()) {
    DemoStep();
    if (!mBusy.load()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  JoinWorker();
}

void HTTPTransfer::DemoStep() {
  if (!mDemo) return;
  if (mDemo->IsPlaying()) {
    // Records are taken only for a transfer that is waiting and has no real worker.
    if (!mBusy.load() || mThreadRunning.load()) return;
    int32_t result = 0;
    std::string content;
    if (mDemo->TakeTransferRecord(mTransferId.load(), result, content)) {
      {
        std::lock_guard<std::mutex> l(mLock);
        mContent = content;
      }
      mResult = result;
      mLastRecordedResult = result;
      if (result != kInProgress) mBusy = false;
    } else if (mDemo->PlaybackEnded()) {
      // The record never came: the transfer fails rather than waiting forever.
      mResult = kSocketError;
      mBusy = false;
    }
  } else if (mDemo->IsRecording()) {
    const int32_t result = mResult.load();
    // Writes a record when the result has changed since the last step, so repeated polling adds
    // nothing. Content goes along once the transfer is no longer in progress.
    if (result != mLastRecordedResult) {
      mDemo->WriteTransferRecord(mTransferId.load(), result, result == kInProgress ? std::string() : GetContent());
      mLastRecordedResult = result;
    }
  }
}

std::string HTTPTransfer::GetContent() const {
  std::lock_guard<std::mutex> l(mLock);
  return mContent;
}

std::string HTTPTransfer::GetHost() const {
  std::lock_guard<std::mutex> l(mLock);
  return mHost;
}

std::string HTTPTransfer::GetLog() const {
  std::lock_guard<std::mutex> l(mLock);
  return mLog;
}

void HTTPTransfer::Log(const std::string& line) {
  {
    std::lock_guard<std::mutex> l(mLock);
    mLog += line;
    mLog += '\n';
  }
  HttpChannel().line() << line << std::endl;
}

void HTTPTransfer::WorkerThread() {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(mTotalMs);
  std::string host, request;
  {
    std::lock_guard<std::mutex> l(mLock);
    host = mHost;
    request = mRequest;
  }
  const int32_t port = mPort.load();
  CURL* curl = curl_easy_init();
  curl_socket_t sock = CURL_SOCKET_BAD;

  // The exchange lets the first failure alone set the result; later ones, and failures after an
  // abort, leave it as it is. Setting mAbort also makes the remaining steps skip themselves.
  auto fail = [this](int32_t code) {
    if (!mAbort.exchange(true)) mResult = code;
  };
  // Waits until the connection is ready; true when ready or asked to stop.
  auto wait = [&](bool reading) {
    for (;;) {
      if (mAbort.load()) return true;
      if (Clock::now() >= deadline) {
        fail(kSocketError);
        return false;
      }
      pollfd p{sock, static_cast<short>(reading ? POLLIN : POLLOUT), 0};
      // Waits in slices of 100 ms, so an abort or the deadline is noticed even when the socket
      // stays silent.
      const int n = poll(&p, 1, 100);
      if (n < 0 && errno != EINTR) {
        fail(kSocketError);
        return false;
      }
      if (n > 0) {
        if (p.revents & (POLLERR | POLLNVAL)) {
          fail(kSocketError);
          return false;
        }
        return true;  // ready, or hung up (the next read sees the end)
      }
    }
  };

  // Each failure here sets mAbort, so the send and receive steps below do not run without a
  // connection.
  if (!curl) {
    fail(kConnectFailed);
  } else if (!PlainHost(host)) {
    fail(kNoHost);
  } else if (port <= 0 || port > 65535) {
    fail(kConnectFailed);
  } else if (!mAbort.load()) {
    const std::string target = (mHttps ? "https://" : "http://") + host + ":" + std::to_string(port) + "/";
    curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
    // libcurl only makes the connection, with the TLS handshake for https; the bytes then go
    // through curl_easy_send and curl_easy_recv.
    curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
    // Keeps libcurl from using signals for time-outs, which do not suit a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(mConnectMs));
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, mHttps ? "https" : "http");
    const CURLcode rc = curl_easy_perform(curl);
    if (rc == CURLE_COULDNT_RESOLVE_HOST) fail(kNoHost);
    else if (rc != CURLE_OK) fail(kConnectFailed);
    else if (curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &sock) != CURLE_OK || sock == CURL_SOCKET_BAD)
      fail(kConnectFailed);
  }

  if (!mAbort.load()) {
    Log(request.substr(0, request.find("\r\n")) + " (host " + host + ":" + std::to_string(port) + ", " +
        std::to_string(request.size()) + " bytes)");
  }
  size_t sent = 0;
  while (sent < request.size() && !mAbort.load()) {
    size_t n = 0;
    const CURLcode rc = curl_easy_send(curl, request.data() + sent, request.size() - sent, &n);
    if (rc == CURLE_AGAIN) {
      if (!wait(false)) break;
      continue;
    }
    // Success with no bytes sent counts as a failure, otherwise this loop could spin without
    // progress.
    if (rc != CURLE_OK || n < 1) {
      fail(kSendFailed);
      break;
    }
    sent += n;
  }

  size_t received = 0;
  if (!mAbort.load()) {
    HTTPAnswer answer;
    char buffer[2049];
    while (!mAbort.load() && answer.state() == HTTPAnswer::State::more) {
      size_t n = 0;
      const CURLcode rc = curl_easy_recv(curl, buffer, sizeof buffer, &n);
      if (rc == CURLE_AGAIN) {
        // The return value is not needed: a failed wait has set mAbort, which ends the loop.
        wait(true);
        continue;
      }
      if (rc != CURLE_OK) {
        fail(kSocketError);
        break;
      }
      if (n == 0) {
        // The answer decides whether the close completes the body or cuts it short; the state is
        // examined after the loop.
        answer.Closed();
        break;
      }
      received += n;
      answer.Feed(buffer, n);
      mContentLength = answer.content_length();
      std::lock_guard<std::mutex> l(mLock);
      mContent = answer.content();
    }
    if (answer.state() == HTTPAnswer::State::failed) fail(answer.failure());
    Log("received " + std::to_string(received) + " bytes, body " + std::to_string(answer.content().size()) +
        " bytes");
  }

  if (curl) curl_easy_cleanup(curl);
  if (mAbortedByUser.load()) {
    mResult = kAborted;
    mThreadRunning = false;
    mBusy = false;
    return;
  }
  // Becomes kDone only if no failure has replaced kInProgress. The result is stored before mBusy
  // is cleared, so a caller that sees the transfer idle reads the final code.
  int32_t expected = kInProgress;
  mResult.compare_exchange_strong(expected, kDone);
  mThreadRunning = false;
  mBusy = false;
}

}  // namespace Pax

#pragma once
// Reads an HTTP answer as its bytes arrive: the status line, the headers the
// transfer understands (length and chunking) and the body.

#include <cstdint>
#include <string>

namespace Pax {

class HTTPAnswer {
 public:
  enum class State { more, done, failed };

  // Adds received bytes and reads as far as they go.
  State Feed(const char* data, size_t size);
  // The connection was closed by the server.
  State Closed();

  State state() const { return mState; }
  // The result code when failed: 3 (404), 4 (other status) or 6 (broken answer).
  int32_t failure() const { return mFailure; }
  const std::string& content() const { return mContent; }
  int32_t content_length() const { return mContentLength; }
  bool chunked() const { return mChunked; }

  // Longest header or chunk-size line accepted.
  static constexpr size_t kMaxLine = 8192;

 private:
  State Parse();
  State Fail(int32_t code) {
    mFailure = code;
    return mState = State::failed;
  }

  std::string mReceived;
  size_t mPos = 0;
  bool mInHeaders = true;
  bool mChunked = false;
  bool mHasLength = false;
  int64_t mRemaining = 0;       // of a body with a length
  int64_t mChunkLeft = 0;       // of the current chunk
  bool mChunkEndPending = false;  // the CR LF after a chunk's data
  int32_t mContentLength = 0;
  std::string mContent;
  State mState = State::more;
  int32_t mFailure = 0;
};

}  // namespace Pax

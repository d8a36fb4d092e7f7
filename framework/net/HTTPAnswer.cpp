#include "framework/net/HTTPAnswer.h"

#include <limits>

#include "framework/util/StringUtil.h"

namespace Pax {
namespace {

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// A decimal length of at most 31 bits, nothing else.
bool ReadLength(const std::string& text, int64_t& out) {
  if (text.empty() || text.size() > 10) return false;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > std::numeric_limits<int32_t>::max()) return false;
  out = v;
  return true;
}

}  // namespace

HTTPAnswer::State HTTPAnswer::Feed(const char* data, size_t size) {
  if (mState != State::more) return mState;
  mReceived.append(data, size);
  return Parse();
}

HTTPAnswer::State HTTPAnswer::Closed() {
  if (mState != State::more) return mState;
  // Only a body that runs to the close may end this way; anything else was
  // cut short.
  if (!mInHeaders && !mChunked && !mHasLength) return mState = State::done;
  return Fail(6);
}

HTTPAnswer::State HTTPAnswer::Parse() {
  for (;;) {
    if (mInHeaders) {
      const size_t end = mReceived.find("\r\n", mPos);
      if (end == std::string::npos) {
        if (mReceived.size() - mPos > kMaxLine) return Fail(6);
        break;
      }
      const std::string line = mReceived.substr(mPos, end - mPos);
      mPos = end + 2;
      if (line.compare(0, 7, "HTTP/1.") == 0) {
        // "HTTP/1.x nnn" needs 12 characters at least.
        if (line.size() < 12) return Fail(4);
        const std::string status = line.substr(9, 3);
        if (status == "404") return Fail(3);
        if (status != "200") return Fail(4);
      } else if (line == "Transfer-Encoding: chunked") {
        mChunked = true;
      } else if (StartsWith(line, "Transfer-Encoding: ")) {
        if (line.substr(19) != "identity") mChunked = true;
      } else if (StartsWith(line, "Content-Length: ")) {
        if (!ReadLength(line.substr(16), mRemaining)) return Fail(6);
        mHasLength = true;
        mContentLength = static_cast<int32_t>(mRemaining);
      } else if (line.empty()) {
        mInHeaders = false;
        if (!mChunked && mHasLength && mRemaining == 0) return mState = State::done;
      }
      continue;
    }
    if (mChunked) {
      if (mChunkEndPending) {
        if (mReceived.size() - mPos < 2) break;  // wait for the chunk's CR LF
        mPos += 2;
        mChunkEndPending = false;
      }
      if (mChunkLeft == 0) {
        const size_t end = mReceived.find("\r\n", mPos);
        if (end == std::string::npos) {
          if (mReceived.size() - mPos > kMaxLine) return Fail(6);
          break;
        }
        std::string size = mReceived.substr(mPos, end - mPos);
        const size_t ext = size.find(';');
        if (ext != std::string::npos) size.erase(ext);
        size = Trim(size);
        int32_t value = 0;
        // A size that cannot be read ends the body like a last chunk; one
        // beyond 31 bits is refused as broken.
        if (size.size() > 8) return Fail(6);
        if (!StringToInt("0x" + size, value) || value == 0) return mState = State::done;
        if (value < 0) return Fail(6);
        mChunkLeft = value;
        mPos = end + 2;
      }
      const size_t n = static_cast<size_t>(std::min<int64_t>(mChunkLeft, mReceived.size() - mPos));
      if (n == 0) break;
      mContent.append(mReceived, mPos, n);
      mPos += n;
      mChunkLeft -= static_cast<int64_t>(n);
      if (mChunkLeft == 0) mChunkEndPending = true;
    } else if (mHasLength) {
      const size_t n = static_cast<size_t>(std::min<int64_t>(mRemaining, mReceived.size() - mPos));
      mContent.append(mReceived, mPos, n);
      mPos += n;
      mRemaining -= static_cast<int64_t>(n);
      if (mRemaining == 0) return mState = State::done;
      break;
    } else {
      mContent.append(mReceived, mPos, std::string::npos);
      mPos = mReceived.size();
      break;
    }
  }
  // Drop what has been read so the buffer does not grow with the body.
  if (mPos > 0) {
    mReceived.erase(0, mPos);
    mPos = 0;
  }
  return mState;
}

}  // namespace Pax

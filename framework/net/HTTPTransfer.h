#pragma once
// One HTTP exchange on a worker thread: connects to the URL's host and port
// (TLS for https://), sends the request text exactly as the caller composed
// it and collects the status, the length or chunking and the body. The caller
// polls the result.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace Pax {

class HTTPTransfer {
 public:
  // Result codes.
  enum : int32_t {
    kDone = 0,
    kIdle = 1,
    kInProgress = 2,
    kNotFound = 3,
    kBadStatus = 4,
    kAborted = 5,
    kSocketError = 6,
    kNoHost = 7,
    kConnectFailed = 8,
    kSendFailed = 9,
  };

  // What the transfer needs of the demo recorder and player. Without one
  // (no application) nothing is recorded or played.
  class DemoLink {
   public:
    virtual ~DemoLink() = default;
    virtual bool IsPlaying() = 0;
    virtual bool IsRecording() = 0;
    // Playback: when the next due record is a transfer record for this id,
    // consumes it and gives its result and content.
    virtual bool TakeTransferRecord(int32_t id, int32_t& result, std::string& content) = 0;
    // Playback: the demo holds no more records.
    virtual bool PlaybackEnded() = 0;
    // Recording: writes a transfer record.
    virtual void WriteTransferRecord(int32_t id, int32_t result, const std::string& content) = 0;
  };

  HTTPTransfer();
  virtual ~HTTPTransfer();
  HTTPTransfer(const HTTPTransfer&) = delete;
  HTTPTransfer& operator=(const HTTPTransfer&) = delete;

  void Reset();
  void ParseUrl(const std::string& url);
  void SendRequest(const std::string& url, const std::string& request);
  void UpdateStatus();
  void WaitFor();
  // Asks the worker to stop as the user's abort.
  void Abort();

  void SetDemoLink(DemoLink* link) { mDemo = link; }
  // Time-outs of the connection and of the whole exchange, in milliseconds.
  void SetTimeouts(int32_t connect_ms, int32_t total_ms) { mConnectMs = connect_ms, mTotalMs = total_ms; }

  int32_t GetResult() const { return mResult.load(); }
  bool IsBusy() const { return mBusy.load(); }
  int32_t GetTransferId() const { return mTransferId.load(); }
  int32_t GetContentLength() const { return mContentLength.load(); }
  // The body received so far (a copy: the worker may still be adding to it).
  std::string GetContent() const;
  std::string GetHost() const;
  int32_t GetPort() const { return mPort.load(); }

  // The log lines of the last transfer: request line, host and sizes.
  std::string GetLog() const;

 private:
  void WorkerThread();
  void DemoStep();
  void JoinWorker();
  void Log(const std::string& line);

  static std::atomic<int32_t> sNextId;

  std::atomic<int32_t> mTransferId;
  std::string mRequest;
  std::string mUrl;
  std::string mHost;
  std::atomic<int32_t> mPort{80};
  std::atomic<int32_t> mContentLength{0};
  std::string mContent;
  std::atomic<bool> mBusy{false};
  std::atomic<bool> mThreadRunning{false};
  std::atomic<bool> mAbort{false};
  std::atomic<bool> mAbortedByUser{false};
  std::atomic<int32_t> mResult{kIdle};
  int32_t mLastRecordedResult = kIdle;
  bool mHttps = false;
  int32_t mConnectMs = 10000, mTotalMs = 120000;
  DemoLink* mDemo = nullptr;
  std::thread mWorker;
  mutable std::mutex mLock;  // guards the strings shared with the worker
  std::string mLog;
};

}  // namespace Pax

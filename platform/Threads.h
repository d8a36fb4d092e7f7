#pragma once
// Threads that can be asked to stop: a stop request wakes a sleeping thread
// at once, and a working one sees it at its next check.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

// The stop request of one thread and its interruptible sleep.
class StopSignal {
 public:
  // Sets the request and wakes every sleeper.
  void request_stop();
  bool stop_requested() const;
  // Sleeps `ms` milliseconds or until a stop request; true when the full
  // time passed without one.
  bool sleep_for(std::uint32_t ms);

 private:
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
};

// One thread running a body that receives its stop signal.
class StoppableThread {
 public:
  using Body = std::function<void(StopSignal&)>;

  explicit StoppableThread(Body body);
  // Asks the thread to stop and joins it when it still runs.
  ~StoppableThread();
  StoppableThread(const StoppableThread&) = delete;
  StoppableThread& operator=(const StoppableThread&) = delete;

  void interrupt() { signal_.request_stop(); }
  void join();
  bool joinable() const { return thread_.joinable(); }

 private:
  StopSignal signal_;
  std::thread thread_;
};

}  // namespace platform

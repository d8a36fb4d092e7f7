/*
 * Runs a thread with a stop flag that is never cleared, set under the mutex so that a request
 * cannot slip between a sleeper's test and its wait.
 */
#include "platform/Threads.h"

#include <chrono>

namespace platform {

void StopSignal::request_stop() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
}

bool StopSignal::stop_requested() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return stop_;
}

bool StopSignal::sleep_for(std::uint32_t ms) {
  std::unique_lock<std::mutex> hold(mutex_);
  // The predicate covers spurious wakes and a request made before the sleep.
  return !wake_.wait_for(hold, std::chrono::milliseconds(ms), [this] { return stop_; });
}

StoppableThread::StoppableThread(Body body)
    : thread_([this, body = std::move(body)] { body(signal_); }) {}

StoppableThread::~StoppableThread() {
  interrupt();
  join();
}

void StoppableThread::join() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace platform

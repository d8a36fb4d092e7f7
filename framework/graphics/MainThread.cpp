/*
 * Keeps one process-wide record of the main thread's id and a queue of tasks: other threads append
 * under the lock, and the main thread takes the whole queue and runs it.
 */
#include "framework/graphics/MainThread.h"

#include <deque>
#include <mutex>
#include <thread>

namespace Pax {
namespace {

struct MainThreadState {
  std::mutex lock;
  bool set = false;
  std::thread::id id;
  std::deque<std::function<void()>> tasks;
};

MainThreadState& state() {
  static MainThreadState s;
  return s;
}

}  // namespace

void SetMainThread() {
  std::lock_guard<std::mutex> l(state().lock);
  state().set = true;
  state().id = std::this_thread::get_id();
}

void ClearMainThread() {
  std::lock_guard<std::mutex> l(state().lock);
  state().set = false;
}

bool IsMainThread() {
  std::lock_guard<std::mutex> l(state().lock);
  return !state().set || state().id == std::this_thread::get_id();
}

void RunOnMainThread(std::function<void()> task) {
  if (!task) return;
  if (IsMainThread()) {
    task();
    return;
  }
  std::lock_guard<std::mutex> l(state().lock);
  state().tasks.push_back(std::move(task));
}

int RunMainThreadTasks() {
  if (!IsMainThread()) return 0;
  std::deque<std::function<void()>> pending;
  {
    std::lock_guard<std::mutex> l(state().lock);
    // Taking the queue first lets the tasks run without the lock, which is not recursive: a task
    // that calls IsMainThread or RunOnMainThread would otherwise block on it.
    pending.swap(state().tasks);
  }
  int n = 0;
  for (auto& task : pending) {
    task();
    ++n;
  }
  return n;
}

}  // namespace Pax

#pragma once
// The process-wide reader-writer locks of the group resource manager. Order
// of nesting: foreground jobs before a group's lock, resources, requests,
// thread states and measured load times; loading-now before thread states;
// resources before dependencies. Every other use takes one lock at a time.

#include <mutex>
#include <shared_mutex>
#include <thread>

namespace corva {
namespace resources {
namespace locks {

// A reader-writer lock for sections of a few map steps. The workers take
// these locks several times per resource; blocking at once on a lock held
// for a fraction of a microsecond sends both the waiter and the holder
// through the kernel (a sleep, then a wake-up at the release), which costs
// far more than the section. So a taker first retries for a short while
// and only then waits on the lock. Each lock has a cache line of its own:
// the workers take several of them in turn, and locks sharing a line would
// slow each other down.
class alignas(64) SharedMutex {
 public:
  void lock() {
    for (int attempt = 0; attempt < spin_attempts; ++attempt) {
      if (mutex_.try_lock()) return;
      relax(attempt);
    }
    mutex_.lock();
  }
  bool try_lock() { return mutex_.try_lock(); }
  void unlock() { mutex_.unlock(); }

  void lock_shared() {
    for (int attempt = 0; attempt < spin_attempts; ++attempt) {
      if (mutex_.try_lock_shared()) return;
      relax(attempt);
    }
    mutex_.lock_shared();
  }
  bool try_lock_shared() { return mutex_.try_lock_shared(); }
  void unlock_shared() { mutex_.unlock_shared(); }

 private:
  // Pauses first, then yields, then the wait: a holder that was itself
  // descheduled is not waited for by spinning long.
  static constexpr int spin_attempts = 200;

  static void relax(int attempt) {
    if (attempt >= spin_attempts / 2) {
      std::this_thread::yield();
      return;
    }
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
  }

  std::shared_mutex mutex_;
};

extern SharedMutex requests;
extern SharedMutex thread_states;
extern SharedMutex background_jobs;
extern SharedMutex foreground_jobs;
extern SharedMutex resources;
extern SharedMutex loading_now;
extern SharedMutex dependencies;
extern SharedMutex measured_load_times;

using Shared = std::shared_lock<SharedMutex>;
using Exclusive = std::unique_lock<SharedMutex>;

}  // namespace locks
}  // namespace resources
}  // namespace corva

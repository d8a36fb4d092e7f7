#pragma once
// Work that must run on the main thread (rewriting the bits of images that
// the main thread draws), handed over from other threads and run at the
// main thread's next update.

#include <functional>

namespace Pax {

// The calling thread becomes the main thread.
void SetMainThread();
// Forgets the main thread (every thread then counts as the main one).
void ClearMainThread();
// True on the main thread, and on every thread while none is set.
bool IsMainThread();
// Runs the task now on the main thread; otherwise queues it for RunMainThreadTasks.
void RunOnMainThread(std::function<void()> task);
// Runs the queued tasks in the order they came (main thread only); the count run.
int RunMainThreadTasks();

}  // namespace Pax

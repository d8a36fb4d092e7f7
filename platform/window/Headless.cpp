/*
 * Plays the part of a display with plain memory: a map of windows, a message queue, a clock that
 * moves only when told to, and a buffer for the last picture. Messages enter through post_message,
 * due timers and the hover tracker, and leave through peek_message, which shows each one to the
 * hooks first. Pictures need create_frame_sink before upload_frame or present_frame will take
 * them. One non-recursive mutex guards the state, so a method lets it go before it calls a hook or
 * another locking method. The window system used by the whole program is also chosen here, with
 * the headless one as the fallback.
 */
#include "platform/window/Headless.h"
#include "platform/window/CursorState.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/Url.h"

namespace platform {

// Puts x in bits 0 to 15 and y in bits 16 to 31, each as a 16-bit two's complement value. Clamping
// comes first because the cast would wrap: 40000 is stored as 32767, not as a negative number. The
// point (-1, 2) becomes 0x2FFFF, so a reader must sign-extend each half.
int64_t pack_point(int x, int y) {
  const int cx = std::clamp(x, -32768, 32767);
  const int cy = std::clamp(y, -32768, 32767);
  return static_cast<int64_t>(static_cast<uint16_t>(cx)) | (static_cast<int64_t>(static_cast<uint16_t>(cy)) << 16);
}

namespace {
// Not owned. Null stands for the built-in headless system.
std::atomic<WindowSystem*> installed{nullptr};
}

// The fallback is built on first use and then kept, so its windows, clock and queue are still
// there when an installed system is taken away again.
WindowSystem& window_system() {
  if (WindowSystem* system = installed.load()) return *system;
  static HeadlessWindowSystem headless;
  return headless;
}

// The caller keeps ownership, and the object must outlive every use through window_system().
// Passing null goes back to the headless system.
void set_window_system(WindowSystem* system) { installed.store(system); }

// The check runs before the virtual launch_url, so an override receives from here only addresses
// that is_web_url accepted.
bool WindowSystem::open_url(const std::string& url) { return is_web_url(url) && launch_url(url); }

bool WindowSystem::launch_url(const std::string& url) { return launch_url_opener(url); }

HeadlessWindowSystem::HeadlessWindowSystem() = default;

// Time may also be set back, but ages are unsigned differences: with a timer last fired at 1000,
// setting 900 gives an age of nearly 2^32 and the timer is due at once.
void HeadlessWindowSystem::set_time(uint32_t ms) {
  std::lock_guard<std::mutex> l(mLock);
  mTime = ms;
}

// Unlike sleep_ms, this leaves the sleep count alone.
void HeadlessWindowSystem::advance(uint32_t ms) {
  std::lock_guard<std::mutex> l(mLock);
  mTime += ms;
}

void HeadlessWindowSystem::set_cursor_pos(Point p) {
  std::lock_guard<std::mutex> l(mLock);
  mCursor = p;
}

// Undoing a minimize gives show_normal whatever the state was before; an unknown window is
// ignored.
void HeadlessWindowSystem::set_minimized(WindowId window, bool minimized) {
  std::lock_guard<std::mutex> l(mLock);
  auto it = mWindows.find(window);
  if (it != mWindows.end()) it->second.state = minimized ? Show::minimize : Show::show_normal;
}

// Returns a copy. Destroyed windows stay in the map, so a test can still read them, while an
// unknown id gives a default Window.
HeadlessWindowSystem::Window HeadlessWindowSystem::window(WindowId id) {
  std::lock_guard<std::mutex> l(mLock);
  auto it = mWindows.find(id);
  return it == mWindows.end() ? Window{} : it->second;
}

uint32_t HeadlessWindowSystem::time_ms() {
  std::lock_guard<std::mutex> l(mLock);
  return mTime;
}

// Returns at once, so a loop that sleeps until some time ends without real waiting. mSleeps counts
// calls, not milliseconds.
void HeadlessWindowSystem::sleep_ms(uint32_t ms) {
  std::lock_guard<std::mutex> l(mLock);
  mTime += ms;
  ++mSleeps;
}

// Queues what has come due, then hands out the first message the hooks let pass. The content of
// out counts only when the result is true, since a swallowed message is written there too.
bool HeadlessWindowSystem::peek_message(Message& out) {
  std::lock_guard<std::mutex> l(mLock);
  // Due timers queue one message each, unless one of theirs is still waiting.
  for (auto& entry : mTimers) {
    const auto& key = entry.first;
    auto& timer = entry.second;
    // The unsigned difference survives a wrap of the clock: from 0xFFFFFFF0 to 0x10 is 32 ms. A
    // period of 0 never fires.
    if (timer.period == 0 || mTime - timer.last < timer.period) continue;
    // Counting restarts from now, so missed periods are not made up: a 10 ms timer polled after 35
    // ms queues one message and is next due 10 ms later.
    timer.last = mTime;
    const bool waiting = std::any_of(mQueue.begin(), mQueue.end(), [&](const Message& m) {
      return m.msg == Msg::timer && m.window == key.first && m.wparam == key.second;
    });
    if (!waiting) mQueue.push_back(Message{key.first, Msg::timer, key.second, 0});
  }
  // The hover is asked for only when nothing else waits, because a queued motion would still
  // restart its wait.
  if (mQueue.empty()) {
    Message hover;
    if (mHover.poll(mTime, hover)) mQueue.push_back(hover);
  }
  while (!mQueue.empty()) {
    out = mQueue.front();
    mQueue.pop_front();
    // The tracker learns of a motion when the message is taken, not when it is posted, so the rest
    // time counts from the taking.
    if (out.msg == Msg::mouse_move)
      mHover.motion(out.window, point_x(out.lparam), point_y(out.lparam), mTime);
    else if (out.msg == Msg::mouse_leave)
      mHover.leave(out.window);
    // The hooks may call back into the window system.
    mLock.unlock();
    const bool pass = pass_event(out);
    // Taken again before the queue is touched, and because the guard unlocks the mutex on return.
    mLock.lock();
    if (pass) return true;
  }
  return false;
}

// A new request replaces a pending one, as the tracker holds a single window.
void HeadlessWindowSystem::track_hover(WindowId window, int hover_ms) {
  std::lock_guard<std::mutex> l(mLock);
  mHover.arm(window, hover_ms, mTime);
}

void HeadlessWindowSystem::post_message(const Message& message) {
  std::lock_guard<std::mutex> l(mLock);
  // A key message keeps the modifiers of the scripted key messages before it
  // and those set held by the test, as they are when it is queued.
  Message m = message;
  mModifiers.stamp(m);
  // Held keys are added to the copy after the stamp, so they mark this message without entering
  // the tracker.
  if (is_key_message(m.msg)) {
    for (uint32_t k : {key::shift, key::control, key::alt})
      if (mKeys[k]) m.mods |= mod_of_key(k);
  }
  mQueue.push_back(m);
}

// Ids count up from 1 and are not reused, which leaves 0 free to mean no window.
WindowId HeadlessWindowSystem::create_window(const WindowDesc& desc) {
  std::lock_guard<std::mutex> l(mLock);
  const WindowId id = mNextId++;
  Window w;
  w.desc = desc;
  // A full-screen window takes the screen size of this moment; a later set_screen does not resize
  // it. A windowed one starts hidden.
  if (!desc.windowed) {
    w.desc.x = 0;
    w.desc.y = 0;
    w.desc.width = mScreen.width;
    w.desc.height = mScreen.height;
    w.state = Show::show;
  }
  mWindows[id] = w;
  return id;
}

// The entry is only marked, while its sink, timers, hover request, focus and capture go. Messages
// already queued for it stay.
void HeadlessWindowSystem::destroy_window(WindowId window) {
  std::lock_guard<std::mutex> l(mLock);
  auto it = mWindows.find(window);
  if (it != mWindows.end()) it->second.destroyed = true;
  mSinks.erase(window);
  mHover.leave(window);
  // erase returns the next iterator; stepping on from the erased one would be invalid.
  for (auto t = mTimers.begin(); t != mTimers.end();) t = t->first.first == window ? mTimers.erase(t) : std::next(t);
  if (mActive == window) mActive = 0;
  if (mCapture == window) mCapture = 0;
}

void HeadlessWindowSystem::show_window(WindowId window, Show show) {
  std::lock_guard<std::mutex> l(mLock);
  auto it = mWindows.find(window);
  if (it == mWindows.end()) return;
  // Restore is an action, not a state, so placement never reports it.
  it->second.state = show == Show::restore ? Show::show_normal : show;
}

void HeadlessWindowSystem::set_foreground(WindowId window) {
  std::lock_guard<std::mutex> l(mLock);
  if (mWindows.count(window)) mActive = window;
}

// The position is that of the client area; window_rect adds the borders outside it.
void HeadlessWindowSystem::move_window(WindowId window, int x, int y) {
  std::lock_guard<std::mutex> l(mLock);
  auto it = mWindows.find(window);
  if (it == mWindows.end()) return;
  it->second.desc.x = x;
  it->second.desc.y = y;
}

Size HeadlessWindowSystem::client_size(WindowId window) {
  std::lock_guard<std::mutex> l(mLock);
  auto it = mWindows.find(window);
  return it == mWindows.end() ? Size{} : Size{it->second.desc.width, it->second.desc.height};
}

Placement HeadlessWindowSystem::placement(WindowId window) {
  std::lock_guard<std::mutex> l(mLock);
  auto it = mWindows.find(window);
  if (it == mWindows.end()) return Placement{};
  return Placement{it->second.state, it->second.desc.x, it->second.desc.y};
}

Point HeadlessWindowSystem::client_origin(WindowId window) {
  std::lock_guard<std::mutex> l(mLock);
  auto it = mWindows.find(window);
  return it == mWindows.end() ? Point{} : Point{it->second.desc.x, it->second.desc.y};
}

WindowId HeadlessWindowSystem::window_at(Point p) {
  std::lock_guard<std::mutex> l(mLock);
  // Walking the ids backwards makes the newest window the topmost. set_foreground does not change
  // this order.
  for (auto it = mWindows.rbegin(); it != mWindows.rend(); ++it) {
    const WindowDesc& d = it->second.desc;
    if (it->second.destroyed || d.invisible || it->second.state == Show::hide ||
        it->second.state == Show::minimize)
      continue;
    // Right and bottom edges are outside: x 10 with width 100 covers 10 to 109.
    if (p.x >= d.x && p.y >= d.y && p.x < d.x + d.width && p.y < d.y + d.height) return it->first;
  }
  return 0;
}

WindowId HeadlessWindowSystem::active_window() {
  std::lock_guard<std::mutex> l(mLock);
  return mActive;
}

Point HeadlessWindowSystem::cursor_pos() {
  std::lock_guard<std::mutex> l(mLock);
  return mCursor;
}

// A cursor at (150, 90) over a client area at (100, 50) gives (50, 40). The result may be
// negative, and an unknown window gives the screen position.
Point HeadlessWindowSystem::cursor_in_client(WindowId window) {
  std::lock_guard<std::mutex> l(mLock);
  auto it = mWindows.find(window);
  if (it == mWindows.end()) return mCursor;
  return Point{mCursor.x - it->second.desc.x, mCursor.y - it->second.desc.y};
}

// Only recorded for the test; queued messages keep their own window.
void HeadlessWindowSystem::set_capture(WindowId window) {
  std::lock_guard<std::mutex> l(mLock);
  mCapture = window;
}

void HeadlessWindowSystem::release_capture() {
  std::lock_guard<std::mutex> l(mLock);
  mCapture = 0;
}

void HeadlessWindowSystem::set_cursor(Cursor cursor) {
  std::lock_guard<std::mutex> l(mLock);
  mCursorKind = cursor;
}

// The flag lives in CursorState, outside mLock, and the cursor kind stays as it was.
void HeadlessWindowSystem::show_cursor(bool show) { note_cursor_shown(show); }

void HeadlessWindowSystem::define_cursor(Cursor, const uint8_t*, const uint8_t*, int, int) {}

// Setting an existing id again replaces its period and starts the wait afresh.
void HeadlessWindowSystem::set_timer(WindowId window, uint32_t id, uint32_t period_ms) {
  std::lock_guard<std::mutex> l(mLock);
  mTimers[{window, id}] = Timer{period_ms, mTime};
}

// A timer message already in the queue is still delivered.
void HeadlessWindowSystem::kill_timer(WindowId window, uint32_t id) {
  std::lock_guard<std::mutex> l(mLock);
  mTimers.erase({window, id});
}

Size HeadlessWindowSystem::screen_size() {
  std::lock_guard<std::mutex> l(mLock);
  return mScreen;
}

int HeadlessWindowSystem::refresh_rate() {
  std::lock_guard<std::mutex> l(mLock);
  return mRefreshRate;
}

Rect HeadlessWindowSystem::window_rect(WindowId window) {
  std::lock_guard<std::mutex> l(mLock);
  auto it = mWindows.find(window);
  if (it == mWindows.end()) return Rect{};
  const WindowDesc& d = it->second.desc;
  // With borders 8, 30, 8, 8 a client area at (100, 100) of 200 by 150 gives the outer edges 92,
  // 70, 308, 258.
  return Rect{d.x - mFrame.left, d.y - mFrame.top, d.x + d.width + mFrame.right, d.y + d.height + mFrame.bottom};
}

// The inverse of window_rect, taking the outer size: 92, 70, 216, 188 with borders 8, 30, 8, 8
// puts the client area back at (100, 100) with 200 by 150. A size smaller than the borders gives
// 0.
void HeadlessWindowSystem::set_window_rect(WindowId window, int left, int top, int width, int height) {
  std::lock_guard<std::mutex> l(mLock);
  auto it = mWindows.find(window);
  if (it == mWindows.end()) return;
  WindowDesc& d = it->second.desc;
  d.x = left + mFrame.left;
  d.y = top + mFrame.top;
  d.width = std::max(0, width - mFrame.left - mFrame.right);
  d.height = std::max(0, height - mFrame.top - mFrame.bottom);
}

// Runs without mLock, so the drop hook can call back into the window system.
bool HeadlessWindowSystem::script_drop(const DropEvent& event) {
  if (!accepting_drops()) return false;
  deliver_drop(event);
  return true;
}

Rect HeadlessWindowSystem::work_area() {
  std::lock_guard<std::mutex> l(mLock);
  return mWorkArea;
}

bool HeadlessWindowSystem::key_held(uint32_t key) {
  std::lock_guard<std::mutex> l(mLock);
  // The mask keeps the index inside the 256 entries.
  return mKeys[key & 0xFF];
}

int HeadlessWindowSystem::message_box(const std::u16string& text, const std::u16string& caption, uint32_t flags) {
  std::lock_guard<std::mutex> l(mLock);
  mBoxes.push_back(BoxRecord{text, caption, flags});
  // Without a scripted answer, yes_no gets yes and every other button set gets ok.
  if (mAnswers.empty()) return (flags & 0xF) == box::yes_no ? box::answer_yes : box::answer_ok;
  const int answer = mAnswers.front();
  mAnswers.pop_front();
  return answer;
}

bool HeadlessWindowSystem::create_frame_sink(WindowId window, int width, int height) {
  std::lock_guard<std::mutex> l(mLock);
  // A scripted failure is used up before the arguments are looked at.
  if (mSinkFailures > 0) {
    --mSinkFailures;
    return false;
  }
  if (!mWindows.count(window) || width <= 0 || height <= 0) return false;
  mSinks[window] = Size{width, height};
  return true;
}

void HeadlessWindowSystem::destroy_frame_sink(WindowId window) {
  std::lock_guard<std::mutex> l(mLock);
  mSinks.erase(window);
}

bool HeadlessWindowSystem::upload_frame(WindowId window, const uint32_t* argb, int width, int height, int pitch) {
  std::lock_guard<std::mutex> l(mLock);
  auto it = mSinks.find(window);
  // The picture must have exactly the size the sink was made with.
  if (it == mSinks.end() || width != it->second.width || height != it->second.height) return false;
  mLastWidth = width;
  mLastHeight = height;
  const size_t row = size_t(width) * 4;
  // Held without copying only if the address, the tight rows and the total size all match the
  // offered frame; otherwise the pixels are copied below.
  if (mOffered && argb == mOffered->data() && size_t(pitch) == row &&
      mOffered->size() == size_t(width) * size_t(height)) {
    mLastPixels = mOffered;  // nobody changes it while it is held: no copy
    return true;
  }
  // One buffer is reused for all copied frames. last_frame hands out copies, so overwriting it
  // does not change what a test holds.
  if (!mCopy) mCopy = std::make_shared<std::vector<uint32_t>>();
  mCopy->resize(size_t(width) * size_t(height));
  if (size_t(pitch) == row) {
    std::memcpy(mCopy->data(), argb, row * size_t(height));  // one block: the copy at memory speed
  } else {
    // Rows are packed while copying: width 100 with a pitch of 512 takes 400 bytes a row and
    // leaves out 112.
    for (int y = 0; y < height; ++y)
      std::memcpy(mCopy->data() + size_t(y) * size_t(width),
                  reinterpret_cast<const uint8_t*>(argb) + size_t(y) * size_t(pitch), row);
  }
  mLastPixels = mCopy;
  return true;
}

bool HeadlessWindowSystem::present_frame(WindowId window, const uint32_t* argb, int width, int height, int pitch) {
  if (!upload_frame(window, argb, width, height, pitch)) return false;
  // Locked only now, since upload_frame takes the same mutex. A refused frame is not counted.
  std::lock_guard<std::mutex> l(mLock);
  ++mPresents;
  return true;
}

bool HeadlessWindowSystem::present_shared_frame(WindowId window, const SharedFrame& frame, int width, int height) {
  {
    // Released before the base call, which may come back into present_frame and upload_frame.
    std::lock_guard<std::mutex> l(mLock);
    mOffered = frame;
  }
  const bool shown = WindowSystem::present_shared_frame(window, frame, width, height);
  std::lock_guard<std::mutex> l(mLock);
  // Without this a later frame at the same address could be mistaken for the shared one.
  // mLastPixels has its own reference.
  mOffered.reset();
  return shown;
}

HeadlessWindowSystem::Frame HeadlessWindowSystem::last_frame() {
  std::lock_guard<std::mutex> l(mLock);
  Frame f;
  if (!mLastPixels) return f;
  f.pixels = *mLastPixels;
  f.width = mLastWidth;
  f.height = mLastHeight;
  return f;
}

}  // namespace platform

namespace platform {

void HeadlessWindowSystem::set_title(WindowId window, const std::string& utf8) {
  std::lock_guard<std::mutex> l(mLock);
  auto it = mWindows.find(window);
  if (it != mWindows.end()) it->second.title = utf8;
}

void HeadlessWindowSystem::set_icon(WindowId window, const uint32_t* argb, int width, int height, int pitch) {
  std::lock_guard<std::mutex> l(mLock);
  auto it = mWindows.find(window);
  // pitch is in bytes. Bad input leaves the earlier icon in place.
  if (it == mWindows.end() || !argb || width <= 0 || height <= 0 || pitch < width * 4) return;
  Window& w = it->second;
  w.icon.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    std::memcpy(&w.icon[static_cast<size_t>(y) * width],
                reinterpret_cast<const uint8_t*>(argb) + static_cast<size_t>(y) * pitch, static_cast<size_t>(width) * 4);
  w.icon_width = width;
  w.icon_height = height;
}

// Only records the address and reports success.
bool HeadlessWindowSystem::launch_url(const std::string& url) {
  std::lock_guard<std::mutex> l(mLock);
  mOpenedUrls.push_back(url);
  return true;
}

}  // namespace platform

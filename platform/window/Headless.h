#pragma once
// The headless window system: no display, a test clock that sleeping
// advances, messages scripted by the test, message boxes recorded with
// scripted answers, and the last presented frame kept in memory.

#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "platform/window/Hover.h"
#include "platform/window/Window.h"

namespace platform {

class HeadlessWindowSystem : public WindowSystem {
 public:
  struct Window {
    WindowDesc desc;
    Show state = Show::hide;
    bool destroyed = false;
    // The last title and icon set on the window (UTF-8; ARGB rows).
    std::string title;
    std::vector<uint32_t> icon;
    int icon_width = 0, icon_height = 0;
  };
  struct BoxRecord {
    std::u16string text, caption;
    uint32_t flags = 0;
  };
  struct Frame {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
  };

  HeadlessWindowSystem();

  // Script and inspection.
  void set_time(uint32_t ms);
  void advance(uint32_t ms);
  void set_refresh_rate(int hz) { std::lock_guard<std::mutex> l(mLock); mRefreshRate = hz; }
  void set_screen(Size size) { std::lock_guard<std::mutex> l(mLock); mScreen = size; }
  void set_work_area(Rect area) { std::lock_guard<std::mutex> l(mLock); mWorkArea = area; }
  void set_cursor_pos(Point p);
  void set_active(WindowId window) { std::lock_guard<std::mutex> l(mLock); mActive = window; }
  // A key held for key_held; a held Shift, Ctrl or Alt also counts with the
  // key messages posted while it is held.
  void set_key_held(uint32_t key, bool held) { std::lock_guard<std::mutex> l(mLock); mKeys[key & 0xFF] = held; }
  void push_answer(int answer) { std::lock_guard<std::mutex> l(mLock); mAnswers.push_back(answer); }
  // The next count frame sinks cannot be made.
  void fail_frame_sinks(int count) { std::lock_guard<std::mutex> l(mLock); mSinkFailures = count; }
  void set_minimized(WindowId window, bool minimized);
  std::vector<BoxRecord> boxes() { std::lock_guard<std::mutex> l(mLock); return mBoxes; }
  Frame last_frame();
  int present_count() { std::lock_guard<std::mutex> l(mLock); return mPresents; }
  int sleep_count() { std::lock_guard<std::mutex> l(mLock); return mSleeps; }
  Window window(WindowId id);
  WindowId last_window() { std::lock_guard<std::mutex> l(mLock); return mNextId - 1; }
  WindowId capture() { std::lock_guard<std::mutex> l(mLock); return mCapture; }
  Cursor cursor() { std::lock_guard<std::mutex> l(mLock); return mCursorKind; }
  // Border thicknesses around the client area of every window.
  void set_frame(Rect borders) { std::lock_guard<std::mutex> l(mLock); mFrame = borders; }
  // A scripted drag: handed to the drop hook when windows accept drops;
  // false when they do not.
  bool script_drop(const DropEvent& event);
  size_t pending() { std::lock_guard<std::mutex> l(mLock); return mQueue.size(); }
  // The web addresses handed to the opener, in order; nothing is started.
  std::vector<std::string> opened_urls() { std::lock_guard<std::mutex> l(mLock); return mOpenedUrls; }

  uint32_t time_ms() override;
  void sleep_ms(uint32_t ms) override;
  bool peek_message(Message& out) override;
  void post_message(const Message& message) override;
  WindowId create_window(const WindowDesc& desc) override;
  void destroy_window(WindowId window) override;
  void show_window(WindowId window, Show show) override;
  void set_foreground(WindowId window) override;
  void move_window(WindowId window, int x, int y) override;
  Size client_size(WindowId window) override;
  Placement placement(WindowId window) override;
  Point client_origin(WindowId window) override;
  WindowId window_at(Point screen) override;
  WindowId active_window() override;
  Point cursor_pos() override;
  Point cursor_in_client(WindowId window) override;
  void set_capture(WindowId window) override;
  void release_capture() override;
  void set_cursor(Cursor cursor) override;
  void show_cursor(bool show) override;
  void define_cursor(Cursor which, const uint8_t* image, const uint8_t* mask, int hot_x, int hot_y) override;
  void set_timer(WindowId window, uint32_t id, uint32_t period_ms) override;
  void kill_timer(WindowId window, uint32_t id) override;
  // Hovers follow the test clock and the scripted mouse_move and mouse_leave
  // messages as they are taken; a hover comes once no message waits.
  void track_hover(WindowId window, int hover_ms) override;
  bool hover_armed() { std::lock_guard<std::mutex> l(mLock); return mHover.armed(); }
  Size screen_size() override;
  int refresh_rate() override;
  Rect work_area() override;
  Rect window_rect(WindowId window) override;
  void set_window_rect(WindowId window, int left, int top, int width, int height) override;
  bool key_held(uint32_t key) override;
  int message_box(const std::u16string& text, const std::u16string& caption, uint32_t flags) override;
  bool create_frame_sink(WindowId window, int width, int height) override;
  void destroy_frame_sink(WindowId window) override;
  bool upload_frame(WindowId window, const uint32_t* argb, int width, int height, int pitch) override;
  bool present_frame(WindowId window, const uint32_t* argb, int width, int height, int pitch) override;
  // Keeps the frame itself, not a copy, when it reaches upload_frame as it
  // was given (present_frame of a subclass still sees it).
  bool present_shared_frame(WindowId window, const SharedFrame& frame, int width, int height) override;
  void set_title(WindowId window, const std::string& utf8) override;
  void set_icon(WindowId window, const uint32_t* argb, int width, int height, int pitch) override;

 protected:
  bool launch_url(const std::string& url) override;

 private:
  struct Timer {
    uint32_t period = 0;
    uint32_t last = 0;
  };
  std::mutex mLock;
  uint32_t mTime = 1000;
  Size mScreen{1024, 768};
  int mRefreshRate = 60;
  Rect mWorkArea{0, 0, 1024, 768};
  Rect mFrame{0, 0, 0, 0};
  Point mCursor{-1, -1};
  WindowId mActive = 0;
  WindowId mCapture = 0;
  WindowId mNextId = 1;
  Cursor mCursorKind = Cursor::arrow;
  bool mKeys[256] = {};
  ModifierTracker mModifiers;
  std::deque<Message> mQueue;
  std::deque<int> mAnswers;
  std::vector<BoxRecord> mBoxes;
  std::map<WindowId, Window> mWindows;
  std::map<std::pair<WindowId, uint32_t>, Timer> mTimers;
  std::map<WindowId, Size> mSinks;
  int mSinkFailures = 0;
  int mPresents = 0;
  int mSleeps = 0;
  // The last frame uploaded: a shared frame held as it was given, or the
  // copy of a frame given by address (mCopy, which nobody else holds).
  SharedFrame mLastPixels;
  int mLastWidth = 0, mLastHeight = 0;
  std::shared_ptr<std::vector<uint32_t>> mCopy;
  SharedFrame mOffered;  // the shared frame being presented now
  HoverTracker mHover;
  std::vector<std::string> mOpenedUrls;
};

}  // namespace platform

#pragma once
// The window layer: windows, their messages, the mouse cursor, timers, message
// boxes, the work area and a frame sink that shows 32-bit ARGB frames. Two
// backends implement it: a headless one for tests (scripted messages, a test
// clock, recorded boxes, the last frame kept) and one over SDL2.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

using WindowId = uint32_t;  // 0: no window

// Messages of a window, in the order the application handles them. The mouse
// messages from mouse_move to middle_up form one range.
enum class Msg : uint32_t {
  none = 0,
  create,
  destroy,
  size,
  move,
  enable,             // wparam: 0 disabled
  query_open,
  activate_app,       // wparam: 0 deactivated
  activate,
  nc_activate,
  paint,
  end_session,
  set_cursor,
  erase_background,
  close,
  sys_color_change,
  display_change,
  key_down,           // wparam: virtual key
  key_up,
  character,          // wparam: one UTF-16 unit
  sys_key_down,       // a key pressed with Alt held (or F10)
  sys_key_up,
  sys_char,
  timer,              // wparam: timer id
  sys_command,        // wparam: a sys_command value
  nc_left_button_down,
  mouse_move,         // lparam: pack_point(x, y) in client coordinates
  left_down,
  left_up,
  left_double,
  right_down,
  right_up,
  right_double,
  middle_down,
  middle_up,
  mouse_wheel,        // wparam: signed delta, 120 a notch
  mouse_hover,        // lparam: pack_point(x, y), the resting point in client coordinates
  mouse_leave,        // the cursor left the window's client area
  notify,             // the single-instance notice: wparam type, lparam parameter
  nc_mouse_move,      // the cursor moved over the window's frame; lparam: pack_point(x, y) in
                      // client coordinates. No backend here makes it: X11 reports no moves there.
};

inline bool is_mouse_range(Msg m) { return m >= Msg::mouse_move && m <= Msg::middle_up; }

namespace sys_command {
constexpr uint64_t close = 1, screen_save = 2, monitor_power = 3, next_window = 4, prev_window = 5;
}

// Virtual-key codes (the conventional numbering; letters and digits are their
// upper-case ASCII codes).
namespace key {
constexpr uint32_t back = 0x08, tab = 0x09, enter = 0x0D, shift = 0x10, control = 0x11, alt = 0x12,
                   pause = 0x13, caps_lock = 0x14, escape = 0x1B, space = 0x20, page_up = 0x21,
                   page_down = 0x22, end = 0x23, home = 0x24, left = 0x25, up = 0x26, right = 0x27,
                   down = 0x28, insert = 0x2D, del = 0x2E, f1 = 0x70, f4 = 0x73, f10 = 0x79,
                   f12 = 0x7B;
}

// Modifier bits kept with key messages.
namespace mod {
constexpr uint32_t shift = 1, control = 2, alt = 4;
}
// The modifier bit of a virtual key: key::shift, control or alt; 0 for any other key.
inline uint32_t mod_of_key(uint64_t vk) {
  return vk == key::shift ? mod::shift : vk == key::control ? mod::control : vk == key::alt ? mod::alt : 0;
}
// Key presses, releases and typed characters, with or without Alt.
inline bool is_key_message(Msg m) { return m >= Msg::key_down && m <= Msg::sys_char; }

struct Message {
  WindowId window = 0;
  Msg msg = Msg::none;
  uint64_t wparam = 0;
  int64_t lparam = 0;
  // Key messages: the modifiers (mod bits) held when the key came, which may
  // differ from those held when the message is handled a frame later.
  uint32_t mods = 0;
};

// Whether the modifier key (key::shift, control or alt) was held at the message.
inline bool held_at(const Message& message, uint32_t modifier_key) {
  return (message.mods & mod_of_key(modifier_key)) != 0;
}

// Follows the modifier keys of key messages in the order they enter a queue,
// and stamps each key message with the modifiers held at it: a chord whose
// presses and releases all wait in the queue together still reads as a chord.
class ModifierTracker {
 public:
  // Modifiers a backend reports with a key event of its own.
  void set(uint32_t mods) { held_ = mods; }
  uint32_t held() const { return held_; }
  // Takes a key message's own press or release of a modifier, then adds the
  // modifiers held to the message (a release no longer counts as held).
  void stamp(Message& message) {
    if (!is_key_message(message.msg)) return;
    const uint32_t bit = mod_of_key(message.wparam);
    if (message.msg == Msg::key_down || message.msg == Msg::sys_key_down) held_ |= bit;
    if (message.msg == Msg::key_up || message.msg == Msg::sys_key_up) held_ &= ~bit;
    message.mods |= held_;
  }

 private:
  uint32_t held_ = 0;
};

// Packs a point into two signed 16-bit halves (x low, y high); each value is
// clamped to -32768..32767 first so that a far position never wraps.
int64_t pack_point(int x, int y);
inline int point_x(int64_t lparam) { return static_cast<int16_t>(static_cast<uint16_t>(lparam & 0xFFFF)); }
inline int point_y(int64_t lparam) {
  return static_cast<int16_t>(static_cast<uint16_t>((lparam >> 16) & 0xFFFF));
}

struct Point {
  int x = 0, y = 0;
};
struct Size {
  int width = 0, height = 0;
};
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

enum class Show { hide, show, show_normal, show_no_activate, restore, minimize };

struct Placement {
  Show state = Show::show_normal;
  int left = 0, top = 0;  // the window's position when it is neither minimized nor maximized
};

enum class Cursor {
  none, arrow, ibeam, no, size_all, size_nesw, size_ns, size_nwse, size_we, wait, custom_1, custom_2
};

struct WindowDesc {
  std::u16string title;
  bool windowed = true;  // false: full screen, top-most, as large as the screen
  bool invisible = false;  // a hidden helper window, never shown
  bool maximize_box = false;
  int x = 0, y = 0, width = 0, height = 0;  // client area
};

// A close request or a key press, shown to the program's event hook before
// the message is handed out. `forced` is set for a close the program itself
// asked for (wparam not 0); `ctrl` tells whether Ctrl was held when the key
// came (kept with the message, not read when it is handled).
struct WindowEvent {
  enum class Kind { close, key_down };
  WindowId window = 0;
  Kind kind = Kind::close;
  uint32_t key = 0;
  bool ctrl = false;
  bool forced = false;
};
// Answers false to refuse a close request (the message is dropped); the
// answer to a key press is not used.
using WindowEventHook = std::function<bool(const WindowEvent&)>;
// Sees every message a backend hands out (after the event hook let it pass),
// before the program handles it.
using MessageHook = std::function<void(const Message&)>;

// Files dragged onto a window: an enter with the names, then moves, and a
// drop or a leave; the point is in client coordinates.
struct DropEvent {
  enum class Kind { enter, over, leave, drop };
  WindowId window = 0;
  Kind kind = Kind::enter;
  Point point;
  std::vector<std::string> names;
};
using DropHook = std::function<void(const DropEvent&)>;

// Message box flags and answers.
namespace box {
constexpr uint32_t ok = 0, ok_cancel = 1, abort_retry_ignore = 2, yes_no = 4, retry_cancel = 5,
                   icon_error = 0x10, icon_warning = 0x30, icon_info = 0x40, default_button2 = 0x100,
                   top_most = 0x40000;
constexpr int answer_ok = 1, answer_cancel = 2, answer_abort = 3, answer_retry = 4, answer_ignore = 5,
              answer_yes = 6, answer_no = 7;
}

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // Milliseconds of the platform clock, wrapping at 2^32.
  virtual uint32_t time_ms() = 0;
  virtual void sleep_ms(uint32_t ms) = 0;

  // Takes the next message of any window; false when none is waiting.
  virtual bool peek_message(Message& out) = 0;
  virtual void post_message(const Message& message) = 0;

  virtual WindowId create_window(const WindowDesc& desc) = 0;
  virtual void destroy_window(WindowId window) = 0;
  virtual void show_window(WindowId window, Show show) = 0;
  virtual void set_foreground(WindowId window) = 0;
  virtual void move_window(WindowId window, int x, int y) = 0;
  virtual Size client_size(WindowId window) = 0;
  virtual Placement placement(WindowId window) = 0;
  virtual Point client_origin(WindowId window) = 0;  // screen position of the client's (0, 0)
  virtual WindowId window_at(Point screen) = 0;
  virtual WindowId active_window() = 0;
  // The cursor's screen position; may be called from any thread.
  virtual Point cursor_pos() = 0;
  // The cursor's position in the window's client coordinates; may be called
  // from any thread.
  virtual Point cursor_in_client(WindowId window) = 0;
  virtual void set_capture(WindowId window) = 0;
  virtual void release_capture() = 0;
  virtual void set_cursor(Cursor cursor) = 0;
  virtual void show_cursor(bool show) = 0;
  // Installs a 32 by 32 two-plane cursor for Cursor::custom_1 or custom_2.
  virtual void define_cursor(Cursor which, const uint8_t* image, const uint8_t* mask, int hot_x,
                             int hot_y) = 0;
  // One timer per window and id; a timer message is queued only when none of
  // that timer is waiting already.
  virtual void set_timer(WindowId window, uint32_t id, uint32_t period_ms) = 0;
  virtual void kill_timer(WindowId window, uint32_t id) = 0;
  // Asks for one mouse_hover message once the cursor has rested over the
  // window's client area for hover_ms milliseconds (-1: 400). Motion restarts
  // the wait; the hover and the cursor leaving the window end the request.
  virtual void track_hover(WindowId window, int hover_ms) = 0;
  virtual Size screen_size() = 0;
  // The display's refresh rate in Hz (60 when it reports none).
  virtual int refresh_rate() = 0;
  virtual Rect work_area() = 0;
  // Whether the key (a virtual key) is held right now.
  virtual bool key_held(uint32_t key) = 0;
  // Shows a modal box; the answer is one of box::answer_*.
  virtual int message_box(const std::u16string& text, const std::u16string& caption, uint32_t flags) = 0;

  // Clipboard text, UTF-8. The base keeps it in memory (headless).
  virtual bool set_clipboard_text(const std::string& text) {
    clipboard_ = text;
    return true;
  }
  virtual bool get_clipboard_text(std::string& text) {
    text = clipboard_;
    return true;
  }

  // The outer rectangle of a window (frame included), in screen pixels;
  // empty for an unknown window. The client rectangle has left and top 0.
  virtual Rect window_rect(WindowId window) = 0;
  Rect client_rect(WindowId window) {
    const Size s = client_size(window);
    return Rect{0, 0, s.width, s.height};
  }
  // Moves and sizes the window by its outer rectangle.
  virtual void set_window_rect(WindowId window, int left, int top, int width, int height) = 0;

  // The window's title, UTF-8.
  virtual void set_title(WindowId window, const std::string& utf8) = 0;
  // The window's icon from a width by height ARGB8888 picture (pitch in
  // bytes); nothing for an empty picture.
  virtual void set_icon(WindowId window, const uint32_t* argb, int width, int height, int pitch) = 0;
  // Opens a web address in the desktop's browser. Only http and https
  // addresses are taken (is_web_url); false for any other text, which is
  // never handed on, or when no opener could be started.
  bool open_url(const std::string& url);

  // The hook that sees close requests and key presses (empty: none).
  void set_event_hook(WindowEventHook hook) { event_hook_ = std::move(hook); }
  // The hook that sees every message handed out (empty: none).
  void set_message_hook(MessageHook hook) { message_hook_ = std::move(hook); }
  // The hook that takes dropped files; windows accept drops only while one
  // is set.
  void set_drop_hook(DropHook hook) {
    drop_hook_ = std::move(hook);
    accept_drops(static_cast<bool>(drop_hook_));
  }
  bool accepting_drops() const { return static_cast<bool>(drop_hook_); }

  // The frame sink of a window: width by height ARGB8888 frames.
  virtual bool create_frame_sink(WindowId window, int width, int height) = 0;
  virtual void destroy_frame_sink(WindowId window) = 0;
  // Copies a frame (pitch in bytes) into the sink without showing it.
  virtual bool upload_frame(WindowId window, const uint32_t* argb, int width, int height, int pitch) = 0;
  // Uploads and shows the frame, stretched over the window's client area.
  virtual bool present_frame(WindowId window, const uint32_t* argb, int width, int height, int pitch) = 0;
  // A frame that nobody changes while anyone holds it: width by height
  // ARGB8888 pixels, rows without gaps.
  using SharedFrame = std::shared_ptr<const std::vector<uint32_t>>;
  // Shows a shared frame through present_frame; a system that keeps the
  // last frame may keep this one instead of a copy.
  virtual bool present_shared_frame(WindowId window, const SharedFrame& frame, int width, int height) {
    if (!frame || width <= 0 || height <= 0 || frame->size() != size_t(width) * size_t(height)) return false;
    return present_frame(window, frame->data(), width, height, width * 4);
  }

 protected:
  // Shows a message to the event hook, then to the message hook; false when
  // the event hook refuses it (the message hook then does not see it).
  bool pass_event(const Message& message) {
    if (!pass_to_event_hook(message)) return false;
    if (message_hook_) message_hook_(message);
    return true;
  }
  bool pass_to_event_hook(const Message& message) {
    if (!event_hook_) return true;
    if (message.msg == Msg::close) {
      WindowEvent e;
      e.window = message.window;
      e.kind = WindowEvent::Kind::close;
      e.forced = message.wparam != 0;
      return event_hook_(e) || e.forced;
    }
    if (message.msg == Msg::key_down) {
      WindowEvent e;
      e.window = message.window;
      e.kind = WindowEvent::Kind::key_down;
      e.key = static_cast<uint32_t>(message.wparam);
      e.ctrl = held_at(message, key::control);
      event_hook_(e);
    }
    return true;
  }
  void deliver_drop(const DropEvent& event) {
    if (drop_hook_) drop_hook_(event);
  }
  // Switches the backend's drop events on or off.
  virtual void accept_drops(bool) {}
  // Starts the opener for a checked web address: `xdg-open` with the
  // address as its argument (the headless backend records it instead).
  virtual bool launch_url(const std::string& url);

 private:
  std::string clipboard_;
  WindowEventHook event_hook_;
  MessageHook message_hook_;
  DropHook drop_hook_;
};

// The window system in use: the headless one unless a program installs
// another. The caller keeps ownership of what it installs.
WindowSystem& window_system();
void set_window_system(WindowSystem* system);

}  // namespace platform

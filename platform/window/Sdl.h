#pragma once
// The window system over SDL2. Every call except cursor_pos and time_ms must
// come from the thread that made the object (SDL stays on the main thread).

#include <cstddef>
#include <memory>
#include <string>

#include "platform/window/Window.h"

namespace platform {

class SdlWindowSystem : public WindowSystem {
 public:
  SdlWindowSystem();
  ~SdlWindowSystem() override;
  // Whether SDL's video started on a display, or on the driver that
  // SDL_VIDEODRIVER names (a headless run must ask for its driver).
  bool ok() const;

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
  void track_hover(WindowId window, int hover_ms) override;
  Size screen_size() override;
  int refresh_rate() override;
  Rect work_area() override;
  Rect window_rect(WindowId window) override;
  void set_window_rect(WindowId window, int left, int top, int width, int height) override;
  bool key_held(uint32_t key) override;
  int message_box(const std::u16string& text, const std::u16string& caption, uint32_t flags) override;
  bool set_clipboard_text(const std::string& text) override;
  bool get_clipboard_text(std::string& text) override;
  bool create_frame_sink(WindowId window, int width, int height) override;
  void destroy_frame_sink(WindowId window) override;
  bool upload_frame(WindowId window, const uint32_t* argb, int width, int height, int pitch) override;
  bool present_frame(WindowId window, const uint32_t* argb, int width, int height, int pitch) override;
  void set_title(WindowId window, const std::string& utf8) override;
  void set_icon(WindowId window, const uint32_t* argb, int width, int height, int pitch) override;

  struct Impl;

 protected:
  void accept_drops(bool on) override;

 private:
  std::unique_ptr<Impl> mImpl;
};

// Whether SDL's video driver of that name shows no window to anyone.
bool is_unseen_video_driver(const char* driver);
// The virtual key of an SDL scancode (0 when it has none); the table is fixed.
uint32_t virtual_key_of_scancode(int scancode);
// The characters a line of a message box holds at most.
constexpr size_t box_text_columns = 64;
// The text with every line longer than the columns broken at its last space
// within them (else after a path separator or punctuation, else at the
// width); the lines it already has are kept.
std::u16string wrap_box_text(const std::u16string& text, size_t columns);
// UTF-8 text to UTF-16 units.
std::u16string utf8_to_utf16(const char* text);
std::string utf16_to_utf8(const std::u16string& text);

}  // namespace platform

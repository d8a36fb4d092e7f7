/*
 * Keeps the main window's corner between runs and routes the window's events. The corner travels
 * through the registry as text, under one key for each aspect family, and both saving and loading
 * refuse a corner that would put the window off screen. The property window toggle joins the
 * pieces: hiding it can save the corner and refit the window, showing it can bring the corner
 * back. The event hook answers close requests and passes other events of that window to the
 * developer keys.
 */
#include "corva/fw/app/WindowShell.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

#include "corva/fw/gui/VisualHoldersManager.h"
#include "corva/fw/properties/DeveloperWindows.h"
#include "platform/registry/Registry.h"

namespace corva {
namespace fw {

std::string window_position_key(bool wide) {
  return std::string("Software\\Corvanta71\\CommonParam\\AppPos") + (wide ? "\\widescreen" : "\\3x4");
}

// Everything but 4:3 counts as wide: 1024 by 768 has divisor 256 and reduces to 4:3, while 1280 by
// 1024 reduces to 5:4 and is wide. The divisor is 0 only for 0 by 0, which must leave before the
// division.
bool is_wide_aspect(int width, int height) {
  const int g = std::gcd(width, height);
  if (g == 0) return false;
  return !(width / g == 4 && height / g == 3);
}

namespace {
bool on_screen(int left, int top, int width, int height) {
  return left < 5000 && top < 2500 && left + width > 0 && top + height > 0;
}

// Reads an integer after optional blanks; false when no digit comes.
bool read_int(const char*& at, long& value) {
  while (*at == ' ' || *at == '\t' || *at == '\r' || *at == '\n') ++at;
  char* end = nullptr;
  value = std::strtol(at, &end, 10);
  if (end == at) return false;
  at = end;
  return true;
}
}  // namespace

bool save_window_position(platform::WindowId window, bool wide) {
  const platform::Rect r = platform::window_system().window_rect(window);
  if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) return false;
  if (r.left > 4999 || r.top >= 2500 || r.right <= 0 || r.bottom <= 0) return false;
  char text[64];
  std::snprintf(text, sizeof text, "%d; %d", r.left, r.top);
  const std::string key = window_position_key(wide);
  if (!platform::registry::key_exists(key) && !platform::registry::create_key(key)) return false;
  // The terminating zero is not stored; load_window_position builds a string from the bytes and
  // gets its own.
  return platform::registry::set_value(key, "", platform::registry::type_text,
                                       reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(std::strlen(text)));
}

bool load_window_position(platform::WindowId window, bool wide) {
  uint32_t type = 0;
  std::vector<uint8_t> data;
  if (!platform::registry::get_value(window_position_key(wide), "", type, data)) return false;
  if (type != platform::registry::type_text || data.size() > 255) return false;
  platform::WindowSystem& ws = platform::window_system();
  const platform::Rect r = ws.window_rect(window);
  const int width = r.right - r.left, height = r.bottom - r.top;
  if (width <= 0 && height <= 0) return false;
  const std::string text(data.begin(), data.end());
  const char* at = text.c_str();
  long left = 0, top = 0;
  // In "120; 45" the first read stops at the semicolon. The end test keeps the step over the
  // separator from passing the terminator.
  if (!read_int(at, left) || *at == '\0') return false;
  ++at;  // one separator character
  if (!read_int(at, top)) return false;
  // Tested while still long, because strtol clamps huge numbers to the ends of that type; inside
  // this range the casts lose nothing.
  if (left < -100000 || left > 100000 || top < -100000 || top > 100000) return false;
  if (!on_screen(static_cast<int>(left), static_cast<int>(top), width, height)) return false;
  ws.set_window_rect(window, static_cast<int>(left), static_cast<int>(top), width, height);
  return true;
}

void fit_window(platform::WindowId window) {
  platform::WindowSystem& ws = platform::window_system();
  const platform::Rect area = ws.work_area();
  const platform::Rect wr = ws.window_rect(window);
  const platform::Rect cr = ws.client_rect(window);
  const int area_w = area.right - area.left, area_h = area.bottom - area.top;
  const int client_w = cr.right - cr.left, client_h = cr.bottom - cr.top;
  // Only the client scales; the frame keeps its size. With a work area of 1920 by 1040, a window
  // of 2016 by 1119 and a client of 2000 by 1080, the frame is 16 by 39. The width step gives 1920
  // by 1067, still too high, so the height step gives 1869 by 1040.
  const int frame_w = (wr.right - wr.left) - client_w, frame_h = (wr.bottom - wr.top) - client_h;
  int w = wr.right - wr.left, h = wr.bottom - wr.top;
  if (w > area_w && client_w > 0) {
    w = area_w;
    h = frame_h + static_cast<int>(int64_t(client_h) * (w - frame_w) / client_w);
  }
  if (h > area_h && client_h > 0) {
    h = area_h;
    w = frame_w + static_cast<int>(int64_t(client_w) * (h - frame_h) / client_h);
  }
  ws.set_window_rect(window, area.left + (area_w - w) / 2, area.top + (area_h - h) / 2, w, h);
}

void toggle_property_window(const PropertyWindowToggle& t) {
  PropertyWnd& property_window = PropertyWnd::instance();
  if (property_window.is_open()) {
    property_window.hide();
    if (t.save_window_pos && t.windowed) {
      // Saved before fit_window moves the window, so the stored corner is the one it was left at.
      save_window_position(t.window, t.wide);
      fit_window(t.window);
    }
    if (t.save_property_files) t.save_property_files();
  } else {
    // Full screen is left first, so that the stored corner is applied to the windowed form.
    if (!t.windowed && t.switch_to_windowed) t.switch_to_windowed();
    if (t.save_window_pos) load_window_position(t.window, t.wide);
    property_window.show();
  }
}

void toggle_visual_holders() {
  FwVisualHoldersManager* overlay = FwVisualHoldersManager::instance();
  if (!overlay) return;
  if (overlay->is_on()) overlay->hide();
  else overlay->show();
}

bool developer_key(const DeveloperKeys& keys, uint32_t key, bool ctrl, bool developer_tools) {
  if (!developer_tools) return false;
  const std::function<void()>* action = nullptr;
  if (key == vkey::f9) action = &keys.property_window;
  else if (!ctrl) return false;
  else if (key == 'P') action = &keys.profile;
  else if (key == 'H') action = &keys.visual_holders;
  else if (key == 'R') action = &keys.reload;
  else if (key == vkey::add) action = &keys.faster;
  else if (key == vkey::subtract) action = &keys.slower;
  else if (key == 'M') action = &keys.memory;
  else if (key == 'G') action = &keys.groups;
  // Calling an empty std::function would throw, so a key without an action ends here.
  if (!action || !*action) return false;
  (*action)();
  return true;
}

void install_window_hook(platform::WindowSystem& system, platform::WindowId main_window,
                         std::function<bool()> can_close, std::function<bool()> developer_tools,
                         DeveloperKeys keys) {
  // Captured by value: the hook outlives this call and needs its own copies of the callbacks and
  // keys.
  system.set_event_hook([=](const platform::WindowEvent& e) {
    if (e.window != main_window) return true;
    if (e.kind == platform::WindowEvent::Kind::close) return e.forced || !can_close || can_close();
    // The developer setting is asked again for each event, so a change takes effect without a new
    // hook. The result is dropped, and the key goes on even when an action ran.
    developer_key(keys, e.key, e.ctrl, developer_tools && developer_tools());
    return true;
  });
}

}  // namespace fw
}  // namespace corva

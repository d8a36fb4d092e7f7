// The screen-saver mode's message filter: a few mouse moves, a key, a click or
// losing the activation ends the screen saver. There is no system password
// check on this platform.

#include "framework/app/PaxAppBase.h"

namespace Pax {

namespace {
struct ScreenSaverState {
  bool closing = false;
  bool created = false;
  platform::Point last;
  int moves = 0;
};
ScreenSaverState saver;
uint32_t last_monitor_power = 0;
bool monitor_power_known = false;

// Ends the screen saver unless the message comes too soon after the monitor
// was powered down. Never handled: the message goes on to the window.
bool end_screen_saver(platform::WindowId window, platform::Msg msg) {
  PaxAppBase* app = GetApp();
  if (app && window != app->mMainWindow.load()) return false;
  const bool soft = msg == platform::Msg::activate || msg == platform::Msg::activate_app ||
                    msg == platform::Msg::nc_activate || msg == platform::Msg::close ||
                    msg == platform::Msg::mouse_move;
  if (soft && monitor_power_known && platform::window_system().time_ms() - last_monitor_power < 1000) return false;
  saver.closing = true;
  platform::window_system().post_message({window, platform::Msg::close, 0, 0});
  return false;
}
}  // namespace

bool ScreenSaverFilter(platform::WindowId window, platform::Msg msg, uint64_t wparam, int64_t lparam,
                       int64_t& result) {
  using platform::Msg;
  result = 0;
  if (saver.closing) return false;
  switch (msg) {
    case Msg::create:
      if (!saver.created) {
        saver.created = true;
        saver.last = platform::window_system().cursor_pos();
      }
      return false;
    case Msg::sys_command:
      if (wparam == platform::sys_command::monitor_power) {
        last_monitor_power = platform::window_system().time_ms();
        monitor_power_known = true;
        return false;
      }
      return wparam == platform::sys_command::close || wparam == platform::sys_command::next_window ||
             wparam == platform::sys_command::prev_window || wparam == platform::sys_command::screen_save;
    case Msg::mouse_move: {
      const platform::Point p{platform::point_x(lparam), platform::point_y(lparam)};
      if (p.x != saver.last.x || p.y != saver.last.y) {
        saver.last = p;
        if (++saver.moves > 3) return end_screen_saver(window, msg);
      }
      return true;
    }
    case Msg::activate:
    case Msg::activate_app:
    case Msg::nc_activate:
      if (wparam != 0) return false;
      return end_screen_saver(window, msg);
    case Msg::close:
    case Msg::key_down:
    case Msg::sys_key_down:
    case Msg::left_down:
    case Msg::right_down:
    case Msg::middle_down:
      return end_screen_saver(window, msg);
    default:
      return false;
  }
}

}  // namespace Pax

#pragma once
// The main window's position and the developer keys: the position kept per
// aspect family in the registry store, the window fitted and centred in the
// work area, close requests the program can refuse, and the keys a developer
// uses while the developer setting is on.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/window/Window.h"

namespace corva {
namespace fw {

// "Software\Corvanta71\CommonParam\AppPos" + "\widescreen" or "\3x4".
std::string window_position_key(bool wide);
// Whether a window size is not 4:3 once reduced by its greatest divisor.
bool is_wide_aspect(int width, int height);

// Writes the window's top-left corner as "left; top" when it is on screen.
bool save_window_position(platform::WindowId window, bool wide);
// Moves the window, keeping its size, to a stored corner that is on screen;
// nothing unless the stored text holds two integers.
bool load_window_position(platform::WindowId window, bool wide);
// Fits the window into the work area (the client keeps its aspect) and
// centres it.
void fit_window(platform::WindowId window);

// What the developer keys do; an empty action does nothing.
struct DeveloperKeys {
  std::function<void()> property_window;  // F9
  std::function<void()> profile;          // Ctrl+P
  std::function<void()> visual_holders;   // Ctrl+H
  std::function<void()> reload;           // Ctrl+R
  std::function<void()> faster;           // Ctrl + keypad +
  std::function<void()> slower;           // Ctrl + keypad -
  std::function<void()> memory;           // Ctrl+M
  std::function<void()> groups;           // Ctrl+G
};

namespace vkey {
constexpr uint32_t f9 = 0x78, add = 0x6B, subtract = 0x6D;
}

// F9: hides a shown property window (saving and refitting the window
// position when asked, then saving the property files), or shows it (after
// leaving full screen and restoring the stored position when asked).
struct PropertyWindowToggle {
  platform::WindowId window = 0;
  bool windowed = true;
  bool save_window_pos = false;  // "app/@save_window_pos"
  bool wide = false;
  std::function<void()> switch_to_windowed;
  std::function<void()> save_property_files;
};
void toggle_property_window(const PropertyWindowToggle& toggle);
// Ctrl+H: switches the property-holder overlay when one exists.
void toggle_visual_holders();

// Runs the action of a key pressed in the main window; false when the key
// has none or the developer setting is off.
bool developer_key(const DeveloperKeys& keys, uint32_t key, bool ctrl, bool developer_tools);

// Installs the main window's event hook: a close request the program did
// not force goes on only when can_close answers true; key presses go to the
// developer keys while developer_tools answers true. An empty can_close
// lets every close through.
void install_window_hook(platform::WindowSystem& system, platform::WindowId main_window,
                         std::function<bool()> can_close, std::function<bool()> developer_tools,
                         DeveloperKeys keys);

}  // namespace fw
}  // namespace corva

#pragma once
// The developer's property window as the application sees them. This build
// has no property-window library: the window never opens. The property-holder
// overlay is corva/fw/gui/VisualHoldersManager.h.

namespace corva {
namespace fw {

class PropertyWnd {
 public:
  static PropertyWnd& instance();
  static void destroy_instance();
  bool is_open() const { return false; }
  void show() {}
  void hide() {}
};

class PropertyWndInfoHolder {
 public:
  static PropertyWndInfoHolder* instance();
  static void destroy_instance();
};

// The process-wide cache of system fonts, emptied at shut-down.
class SysFontCache {
 public:
  void clear() { ++clears_; }
  int clears() const { return clears_; }

 private:
  int clears_ = 0;
};
SysFontCache& sys_font_cache();

}  // namespace fw
}  // namespace corva

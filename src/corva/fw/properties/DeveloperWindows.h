#pragma once
// The developer's property window and property-holder overlay as the
// application sees them. This build has no property-window library: the
// window never opens. The overlay only keeps its on/off state here.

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

class FwVisualHoldersManager {
 public:
  static FwVisualHoldersManager* instance();
  // Sets the process-wide overlay (null: none); the caller keeps ownership.
  static void set_instance(FwVisualHoldersManager* overlay);
  // True while an overlay exists and is switched on.
  static bool is_enabled();
  bool is_on() const { return on_; }
  void show() { on_ = true; }
  void hide() { on_ = false; }

 private:
  bool on_ = false;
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

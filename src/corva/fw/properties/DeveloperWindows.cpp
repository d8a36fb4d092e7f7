#include "corva/fw/properties/DeveloperWindows.h"

namespace corva {
namespace fw {

namespace {
PropertyWnd* property_window = nullptr;
PropertyWndInfoHolder* info_holder = nullptr;
FwVisualHoldersManager* overlay = nullptr;
}  // namespace

PropertyWnd& PropertyWnd::instance() {
  if (!property_window) property_window = new PropertyWnd;
  return *property_window;
}

void PropertyWnd::destroy_instance() {
  delete property_window;
  property_window = nullptr;
}

PropertyWndInfoHolder* PropertyWndInfoHolder::instance() {
  if (!info_holder) info_holder = new PropertyWndInfoHolder;
  return info_holder;
}

void PropertyWndInfoHolder::destroy_instance() {
  delete info_holder;
  info_holder = nullptr;
}

FwVisualHoldersManager* FwVisualHoldersManager::instance() { return overlay; }
void FwVisualHoldersManager::set_instance(FwVisualHoldersManager* o) { overlay = o; }
bool FwVisualHoldersManager::is_enabled() { return overlay && overlay->is_on(); }

SysFontCache& sys_font_cache() {
  static SysFontCache cache;
  return cache;
}

}  // namespace fw
}  // namespace corva

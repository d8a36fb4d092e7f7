#include "corva/fw/properties/DeveloperWindows.h"

namespace corva {
namespace fw {

namespace {
PropertyWnd* property_window = nullptr;
PropertyWndInfoHolder* info_holder = nullptr;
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

SysFontCache& sys_font_cache() {
  static SysFontCache cache;
  return cache;
}

}  // namespace fw
}  // namespace corva

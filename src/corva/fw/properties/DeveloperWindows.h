#pragma once
// The developer's windows as the application sees them: the property window
// bridge (PropertyWnd.h) and the cache of system fonts. The property-holder
// overlay is corva/fw/gui/VisualHoldersManager.h.

#include "corva/fw/properties/PropertyWnd.h"

namespace corva {
namespace fw {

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

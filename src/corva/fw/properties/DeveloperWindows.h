#pragma once
// The developer's windows as the application sees them: the property window
// bridge (PropertyWnd.h) and the cache of system fonts. The property-holder
// overlay is corva/fw/gui/VisualHoldersManager.h.

#include "corva/fw/properties/PropertyWnd.h"

#include <boost/shared_ptr.hpp>

#include <map>
#include <string>

namespace Pax {
class SysFont;
}

namespace corva {
namespace fw {

// The process-wide cache of system fonts, emptied at shut-down.
class SysFontCache {
 public:
  // The cached font of that face and size, made on first use for the
  // application (not bold, italic or underlined).
  boost::shared_ptr<Pax::SysFont> find(const std::string& face, int point_size);
  void clear();
  int clears() const { return clears_; }

 private:
  std::map<std::string, std::map<int, boost::shared_ptr<Pax::SysFont>>> fonts_;
  int clears_ = 0;
};
SysFontCache& sys_font_cache();

}  // namespace fw
}  // namespace corva

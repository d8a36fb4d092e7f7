#include "corva/fw/properties/DeveloperWindows.h"

namespace corva {
namespace fw {

SysFontCache& sys_font_cache() {
  static SysFontCache cache;
  return cache;
}

}  // namespace fw
}  // namespace corva

#include "corva/fw/properties/DeveloperWindows.h"

#include "framework/fonts/SysFont.h"
#include "framework/graphics/AppHost.h"

namespace corva {
namespace fw {

namespace {
// The character-set code of the application's own narrow text.
constexpr int kAnsiCharset = 0;
}  // namespace

boost::shared_ptr<Pax::SysFont> SysFontCache::find(const std::string& face, int point_size) {
  boost::shared_ptr<Pax::SysFont>& font = fonts_[face][point_size];
  if (!font)
    font.reset(new Pax::SysFont(Pax::GetAppHost(), face, point_size, kAnsiCharset, false, false, false));
  return font;
}

void SysFontCache::clear() {
  fonts_.clear();
  ++clears_;
}

}  // namespace fw
}  // namespace corva

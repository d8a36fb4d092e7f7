#include "game/effects/FloatPointsImage.h"

#include <stdexcept>
#include <string>

#include "corva/fw/gui/Skin.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"

namespace corva {
namespace lumbrel {

boost::shared_ptr<Pax::Font> float_points_font() {
  fw::Skin* skin = fw::skin();
  if (!skin) throw std::runtime_error("The float points need the skin");
  return skin->font("root/float_points/font");
}

boost::shared_ptr<Pax::MemoryImage> make_float_points_image(
    const boost::shared_ptr<Pax::Font>& font, int points) {
  const std::wstring text = L"+" + std::to_wstring(points);
  boost::shared_ptr<Pax::MemoryImage> image(new Pax::MemoryImage);
  image->Create(font->StringWidth(text), font->GetHeight());
  image->Clear();
  Pax::Graphics g(image.get());
  font->DrawString(&g, 0, font->GetAscent(), text, Pax::Color(255, 255, 255), Pax::Rect());
  return image;
}

}  // namespace lumbrel
}  // namespace corva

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

namespace {

// As wide as the text, as high as the font, transparent but for the text
// drawn on the font's baseline.
boost::shared_ptr<Pax::MemoryImage> text_image(Pax::Font& font, const std::wstring& text,
                                               const Pax::Color& colour) {
  boost::shared_ptr<Pax::MemoryImage> image(new Pax::MemoryImage);
  image->Create(font.StringWidth(text), font.GetHeight());
  image->Clear();
  Pax::Graphics g(image.get());
  font.DrawString(&g, 0, font.GetAscent(), text, colour, Pax::Rect());
  return image;
}

}  // namespace

boost::shared_ptr<Pax::MemoryImage> make_float_points_image(
    const boost::shared_ptr<Pax::Font>& font, int points) {
  // Without a font there is nothing to draw the number with: an empty image.
  if (!font) {
    boost::shared_ptr<Pax::MemoryImage> image(new Pax::MemoryImage);
    image->Create(0, 0);
    return image;
  }
  return text_image(*font, L"+" + std::to_wstring(points), Pax::Color(255, 255, 255));
}

boost::shared_ptr<Pax::MemoryImage> make_x2_float_image() {
  fw::Skin* skin = fw::skin();
  if (!skin) return boost::shared_ptr<Pax::MemoryImage>();
  const boost::shared_ptr<Pax::Font> font = skin->find_font("root/x2_float_string/font");
  if (!font) return boost::shared_ptr<Pax::MemoryImage>();
  return text_image(*font, skin->text("root/bonus_float_string/@x2"), Pax::Color(100, 100, 255));
}

}  // namespace lumbrel
}  // namespace corva

#pragma once
// Points floating over the board: a plus sign and the number, in white, in
// the skin's float-points font; and the x2 text of the doubling local bonus.

#include <boost/shared_ptr.hpp>

namespace Pax {
class Font;
class MemoryImage;
}  // namespace Pax

namespace corva {
namespace lumbrel {

// The font "root/float_points/font" of the skin.
boost::shared_ptr<Pax::Font> float_points_font();

// A new image as wide as the text and as high as the font, transparent but
// for the text; without a font, an empty image of no size.
boost::shared_ptr<Pax::MemoryImage> make_float_points_image(
    const boost::shared_ptr<Pax::Font>& font, int points);

// The text "root/bonus_float_string/@x2" in the font "root/x2_float_string/font"
// and the colour (100, 100, 255), sized as the points are; null without the
// skin or the font.
boost::shared_ptr<Pax::MemoryImage> make_x2_float_image();

}  // namespace lumbrel
}  // namespace corva

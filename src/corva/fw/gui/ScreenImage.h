#pragma once
// A picture of a screen: its root control with every child drawn into a new memory image of the
// control's size.

#include <boost/shared_ptr.hpp>

namespace Pax {
class MemoryImage;
}

namespace corva {
namespace fw {

class BasicScreen;

// Draws the screen's control (shown for the time of the drawing, whatever its visibility) into a
// cleared image of the control's size. Throws std::logic_error when the screen has no control.
boost::shared_ptr<Pax::MemoryImage> create_screen_image(BasicScreen* screen);

} // namespace fw
} // namespace corva

#pragma once
// The grey picture of a covered screen, drawn while another screen lies over it.

#include <boost/shared_ptr.hpp>

namespace corva {
namespace fw {

class BasicScreen;
class Control;

// The drawer control of the screen; empty when none is made.
boost::shared_ptr<Control> create_inactive_screen_drawer(BasicScreen* screen);

} // namespace fw
} // namespace corva

#include "corva/fw/gui/InactiveScreenDrawer.h"

#include "corva/fw/gui/Control.h"

namespace corva {
namespace fw {

// No drawer is made yet: the screen control then stops asking for one.
boost::shared_ptr<Control> create_inactive_screen_drawer(BasicScreen*)
{
    return boost::shared_ptr<Control>();
}

} // namespace fw
} // namespace corva

// The basic screen's side of the loading screens: making one and handing it what to wait for.

#include "corva/fw/gui/BasicScreen.h"

namespace corva {
namespace fw {

// No loading screen is made here: a screen with groups to load activates its control at once.
boost::shared_ptr<GrmLoadingScreen> BasicScreen::create_loading_screen()
{
    return boost::shared_ptr<GrmLoadingScreen>();
}

bool BasicScreen::queue_loading_screen(const boost::shared_ptr<GrmLoadingScreen>&,
                                       const std::set<std::string>&)
{
    return false;
}

} // namespace fw
} // namespace corva

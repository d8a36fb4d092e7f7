// The basic screen's side of the loading screens: making one and handing it what to wait for.

#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/LoadingScreen.h"
#include "corva/fw/gui/ScreenSystem.h"

#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>

namespace corva {
namespace fw {

boost::shared_ptr<GrmLoadingScreen> BasicScreen::create_loading_screen()
{
    return boost::make_shared<GrmLoadingScreen>();
}

bool BasicScreen::queue_loading_screen(const boost::shared_ptr<GrmLoadingScreen>& loading,
                                       const std::set<std::string>& groups)
{
    ScreenSystem* s = system();
    if (!s)
        return false;
    loading->set_groups(groups);
    loading->set_on_loaded(boost::bind(&BasicScreen::on_resources_loaded, this));
    // A full push: the loading screen hides this one until the groups are in.
    s->push_screen(loading);
    return true;
}

} // namespace fw
} // namespace corva

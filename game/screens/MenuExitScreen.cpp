#include "game/screens/MenuExitScreen.h"

// Stand-in until the screen is written.
namespace corva {
namespace lumbrel {

struct MenuExitScreen::Impl {};

MenuExitScreen::MenuExitScreen(App&, const boost::function<void()>&) : fw::BasicScreen(nullptr, "root/menu_exit"), impl_(new Impl) {}
MenuExitScreen::~MenuExitScreen() { delete impl_; }

}  // namespace lumbrel
}  // namespace corva

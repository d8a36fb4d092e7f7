#include "game/screens/MainMenuScreen.h"

// Stand-in until the menu is written.
namespace corva {
namespace lumbrel {

struct MainMenuScreen::Impl {};
MainMenuScreen::MainMenuScreen(GameSession&) : fw::BasicScreen(nullptr, "root/main_menu"), impl_(new Impl) {}
MainMenuScreen::~MainMenuScreen() { delete impl_; }

void show_main_menu(GameSession&) {}
void release_main_menu_holder() {}

}  // namespace lumbrel
}  // namespace corva

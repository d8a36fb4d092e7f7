#pragma once
// The start-up's logo and loading screens: the logos, then the "Common"
// group loaded with a progress strip, then the main menu.

#include <boost/function.hpp>

namespace corva {
namespace lumbrel {

class GameSession;

// Pushes the logo screen; when the logos end the loading screen follows.
void show_loading_screen(GameSession& session);
// Pops the logo screen and pushes the loading screen.
void on_logos_finished(GameSession* session);
void push_loading_screen(GameSession* session);
// Empty the process-wide holders of the two screens.
void release_logo_screen_holder();
void release_loading_screen_holder();

// What the loading screen calls once "Common" is loaded: show_main_menu
// unless another opener is set (tests put their own here); an empty one
// restores show_main_menu.
typedef boost::function<void(GameSession&)> MainMenuOpener;
void set_main_menu_opener(const MainMenuOpener& opener);

}  // namespace lumbrel
}  // namespace corva

#include "game/screens/LoadingScreens.h"

// Stand-in until the screens are written.
namespace corva {
namespace lumbrel {

void show_loading_screen(GameSession&) {}
void on_logos_finished(GameSession*) {}
void push_loading_screen(GameSession*) {}
void release_logo_screen_holder() {}
void release_loading_screen_holder() {}

}  // namespace lumbrel
}  // namespace corva

#include "game/screens/OptionsScreen.h"

// Stand-in until the screen is written.
namespace corva {
namespace lumbrel {

struct OptionsScreen::Impl {};

OptionsScreen::OptionsScreen(GameSession&) : fw::BasicScreen(nullptr, "root/options"), impl_(new Impl) {}
OptionsScreen::~OptionsScreen() { delete impl_; }

}  // namespace lumbrel
}  // namespace corva

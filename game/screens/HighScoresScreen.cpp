#include "game/screens/HighScoresScreen.h"

// Stand-in until the screen is written.
namespace corva {
namespace lumbrel {

struct HighScoresScreen::Impl {};

HighScoresScreen::HighScoresScreen(App&, const std::string&, int, int) : fw::BasicScreen(nullptr, "root/high_scores"), impl_(new Impl) {}
HighScoresScreen::~HighScoresScreen() { delete impl_; }

}  // namespace lumbrel
}  // namespace corva

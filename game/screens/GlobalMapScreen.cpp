#include "game/screens/GlobalMapScreen.h"

// Stand-in until the map is written.
namespace corva {
namespace lumbrel {

struct GlobalMapScreen::Impl {
  math::Point2<int> camera;
};
GlobalMapScreen::GlobalMapScreen(GameSession&) : fw::BasicScreen(nullptr, "root/global_map"), impl_(new Impl) {}
GlobalMapScreen::~GlobalMapScreen() { delete impl_; }
void GlobalMapScreen::set_camera(const math::Point2<int>& camera) { impl_->camera = camera; }
math::Point2<int> GlobalMapScreen::camera() const { return impl_->camera; }
void GlobalMapScreen::set_start_location(const std::string&) {}
void GlobalMapScreen::set_enabled_mode(const std::string&) {}

}  // namespace lumbrel
}  // namespace corva

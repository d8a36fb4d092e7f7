#include "game/screens/GlobalMapScreen.h"

#include "corva/fw/gui/ScreenSystem.h"
#include "game/session/GameSession.h"

namespace corva {
namespace lumbrel {

struct GlobalMapScreen::Impl {
  explicit Impl(GameSession& s) : session(s) {}
  GameSession& session;
  math::Point2<int> camera;
  std::string start_location;
  std::string enabled_mode;
};

GlobalMapScreen::GlobalMapScreen(GameSession& session)
    : fw::BasicScreen(nullptr, "root/global_map"), impl_(new Impl(session)) {}

GlobalMapScreen::~GlobalMapScreen() { delete impl_; }

void GlobalMapScreen::set_camera(const math::Point2<int>& camera) { impl_->camera = camera; }
math::Point2<int> GlobalMapScreen::camera() const { return impl_->camera; }

void GlobalMapScreen::set_start_location(const std::string& location) { impl_->start_location = location; }
const std::string& GlobalMapScreen::start_location() const { return impl_->start_location; }

void GlobalMapScreen::set_enabled_mode(const std::string& mode) { impl_->enabled_mode = mode; }
const std::string& GlobalMapScreen::enabled_mode() const { return impl_->enabled_mode; }

void GlobalMapScreen::on_escape() {
  impl_->session.set_exit_game(true);
  if (fw::ScreenSystem* screens = system()) screens->pop_current_screen();
}

}  // namespace lumbrel
}  // namespace corva

#include "game/app/App.h"

#include "corva/fw/app/MusicPlayer.h"
#include "corva/fw/gui/ScreenSystem.h"

// Stand-in until the application class is written.
namespace corva {
namespace lumbrel {

struct App::Impl {
  fw::MusicPlayer music;
  boost::function<void()> lost_focus;
};

App::App() : impl_(new Impl) {}
App::~App() { delete impl_; }
void App::Init() { fw::App::Init(); }
bool App::UpdateApp() { return fw::App::UpdateApp(); }
void App::OnLostFocus() {
  fw::App::OnLostFocus();
  if (impl_->lost_focus) impl_->lost_focus();
}
void App::start_web_statistics() {}
bool App::quit_requested() {
  screens::ScreenSystem* system = screen_system();
  return system && system->empty() && system->no_pending_commands();
}
screens::ScreenSystem* App::create_screen_system() {
  return new fw::ScreenSystem(mWidgetManager, fw_resource_manager());
}
fw::MusicPlayer& App::music_player() { return impl_->music; }
void App::set_lost_focus_handler(const boost::function<void()>& handler) { impl_->lost_focus = handler; }
float App::play_time() { return 0.0f; }
void App::apply_cursor_option() {}

}  // namespace lumbrel
}  // namespace corva

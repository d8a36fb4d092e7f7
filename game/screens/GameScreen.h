#pragma once
// The screen on which one level is played: it builds the level's view, steps
// the game every frame, watches for the level's end, runs the win and loss
// sequences with their screens, shows warning balloons and answers the
// keyboard. The map pushes it whenever the game has a current level.

#include <boost/shared_ptr.hpp>

#include <string>

#include "corva/fw/gui/BasicScreen.h"
#include "game/levels/LevelSession.h"
#include "game/screens/PushEffects.h"

namespace Pax {
class MemoryImage;
}  // namespace Pax

namespace corva {
namespace lumbrel {

class GameSession;

class GameScreen : public fw::BasicScreen, public WarningBalloon {
 public:
  explicit GameScreen(GameSession& session);
  ~GameScreen() override;

  // Warnings: shown at once, or queued behind the balloon that is up.
  void show_warning(const std::string& text) override;
  bool has_warning() const override;
  void set_menu_button_enabled(bool enabled) override;

  // The zoom from the map; the map configures it before the push.
  AdventureStartLevelPushScreenEffect& adventure_start_effect();
  // A copy of the picture taken when the screen closed after a level.
  boost::shared_ptr<Pax::MemoryImage> last_frame_image() const;

  void on_activate() override;
  void on_calculate() override;
  void on_attached() override;
  void on_detached() override;
  void on_escape() override;
  void on_draw(Pax::Graphics* g) override;
  fw::ScreenEffect* create_push_effect() override;

  // Takes the keys: the debug keys when cheats are on, Space for the pause.
  class InputHandler;
  struct Impl;
  Impl* impl() const { return impl_; }

 private:
  Impl* impl_;
};

}  // namespace lumbrel
}  // namespace corva

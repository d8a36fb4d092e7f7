#pragma once
// The inside of the level screen: what it holds while a level is played and
// the steps of its win, loss, warning and popup handling. Tests read it to
// see the screen's state.

#include <boost/shared_ptr.hpp>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "corva/fw/gui/Control.h"
#include "corva/fw/gui/Events.h"
#include "game/board/Cell.h"
#include "game/board/LocalBonusTutorial.h"
#include "game/screens/GameScreen.h"
#include "game/screens/MessageScreen.h"
#include "game/screens/PushEffects.h"
#include "game/state/LevelStartScreen.h"

namespace Pax {
class Image;
class MemoryImage;
}  // namespace Pax

namespace corva {
namespace screens {
class ScreenSystem;
}  // namespace screens

namespace lumbrel {

class App;
class BoardManager;
class FlyFlowersEffectLayer;
class FloatStringsControl;
class GameMenuScreen;
class GameOverScreen;
class GameSession;
class Level;
class MenuButton;
class PauseScreen;
class PressAnyKeyToContinueControl;
class TooltipWithDagger;

class GameScreen::InputHandler : public fw::Control {
 public:
  InputHandler(fw::Control* parent, GameScreen::Impl* screen);
  fw::EventWanted test_event(const fw::events::Event& e) override;
  fw::EventHandled process_event(const fw::events::Event& e) override;

 private:
  GameScreen::Impl* screen_;
};

struct GameScreen::Impl {
  Impl(GameScreen* owner, GameSession& session);
  ~Impl();

  // The queue of the screen's own system (or the application's while the
  // screen is not stacked).
  screens::ScreenSystem* screens() const;
  Level* level() const;
  float step_seconds() const;

  void build_level();
  void calculate();
  void check_level_complete();
  void check_level_failed();
  // Nothing arrives, falls, is removed or floats over the board.
  bool board_settled(Level& level) const;
  void start_leaving_effects();
  void on_finish_shown() { finish_shown = true; }
  void on_failure_shown() { failure_shown = true; }
  void show_press_any_key();
  void complete_level();
  void on_level_failed();
  void on_failed_answer(MessageScreen::ButtonType answer);
  void restart_level();
  bool show_rotate_ill_warning(BoardManager* manager, const std::vector<CellIndex>& cells);
  void on_rotate_ill_answer(BoardManager* manager, const std::vector<CellIndex>& cells,
                            MessageScreen::ButtonType answer);
  void open_game_menu();
  // The level is being played: running, neither completing nor failing, and
  // not over.
  bool playing() const;
  void open_pause();
  void activate();
  void on_key(const fw::KeyPressEvent& key, bool taken);

  void show_warning(const std::string& text);
  void show_warning_balloon(const std::string& text);
  void update_warning(float dt);
  void clear_warnings();
  // The float-strings control and the fly-flowers layer go; the board's
  // strings no longer draw through the control.
  void drop_effect_controls();
  void hide_level_controls();
  void draw(Pax::Graphics* g);

  GameScreen* owner;
  GameSession& session;
  App& app;
  boost::shared_ptr<Pax::Image> background;
  boost::shared_ptr<Pax::Image> decor;
  float frame_time = 0.0f;
  bool forced_win = false;
  bool forced_loss = false;
  InputHandler* input_handler = nullptr;
  boost::shared_ptr<GameOverScreen> game_over;
  boost::shared_ptr<GameMenuScreen> game_menu;
  boost::shared_ptr<MessageScreen> rotate_ill_message;
  boost::shared_ptr<fw::BasicScreen> tutorial;
  std::unique_ptr<LocalBonusTutorial> local_bonus_tutorial;
  LevelStartScreen start_screen;
  boost::shared_ptr<PauseScreen> pause;
  boost::shared_ptr<MessageScreen> failed_message;
  bool running = true;
  bool board_arrival_started = false;
  bool level_finished = false;
  bool completing = false;
  bool failing = false;
  bool finish_shown = false;
  bool failure_shown = false;
  bool leaving = false;
  bool paused = false;
  AdventureStartLevelPushScreenEffect start_effect;
  NonModalFaderPushScreenEffect fader;
  boost::shared_ptr<TooltipWithDagger> warning_balloon;
  float warning_speed = 0.0f;
  float warning_remainder = 0.0f;
  float warning_time = 0.0f;
  std::list<std::string> warning_queue;
  boost::shared_ptr<MenuButton> menu_button;
  boost::shared_ptr<FlyFlowersEffectLayer> fly_layer;
  boost::shared_ptr<FloatStringsControl> float_strings;
  boost::shared_ptr<PressAnyKeyToContinueControl> press_any_key;
  bool menu_button_sliding = false;
  bool decor_fading = false;
  float decor_alpha = 1.0f;
  boost::shared_ptr<Pax::MemoryImage> last_frame;
};

}  // namespace lumbrel
}  // namespace corva

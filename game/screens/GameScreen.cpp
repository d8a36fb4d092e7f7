/*
 * Runs a level as a screen: calculate() advances the game frame by frame and looks for a win or a
 * loss, and draw() paints the background, the shoot controller and the decor. An ending moves
 * through flags: completing or failing while the board settles and the finish effect plays, then
 * level_finished, after which a key press, a question or the game-over popup decides what follows.
 * Popups are held in pointers, which activate() reads and clears when the screen is active again.
 * The effect controls must be unhooked while the level still exists.
 */
#include "game/screens/GameScreen.h"

#include <boost/bind/bind.hpp>

#include "corva/Strings.h"
#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenImage.h"
#include "corva/fw/gui/ScreenStack.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/StaticText.h"
#include "corva/fw/gui/StringButton.h"
#include "corva/fw/gui/TextSpot.h"
#include "corva/fw/gui/Tooltip.h"
#include "corva/fw/properties/FwPropertyHolder.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/app/App.h"
#include "game/board/BoardManager.h"
#include "game/board/CellSelection.h"
#include "game/controls/BoardControl.h"
#include "game/controls/FloatStringsControl.h"
#include "game/controls/MenuButton.h"
#include "game/controls/PressAnyKeyToContinueControl.h"
#include "game/controls/TooltipWithDagger.h"
#include "game/effects/ArriveCellForShootController.h"
#include "game/effects/FloatStringForSubmitController.h"
#include "game/effects/FlyFlowersEffectLayer.h"
#include "game/levels/Level.h"
#include "game/levels/Levels.h"
#include "game/screens/GameMenuScreen.h"
#include "game/screens/GameOverScreen.h"
#include "game/screens/GameScreenImpl.h"
#include "game/screens/PauseScreen.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/state/GamePaths.h"
#include "game/stat/GameStat.h"

namespace corva {
namespace lumbrel {

namespace {

const char* const game_path = "root/game";
const char* const survival_mode = "survival";
// Windows virtual-key codes, as the input layer reports them.
const int32_t key_control = 17;
const int32_t key_space = 0x20;
const int32_t key_g = 0x47;
const int32_t key_f11 = 0x7A;
// After the goal or the failure, 49 more cells may still arrive.
const int finish_arrival_limit = 50;
// A warning stays this long once in place; a second one cuts it to the cap.
const float warning_show_time = 45.0f;
const float warning_cap_time = 15.0f;
const float warning_slide_speed = 100.0f;
// The menu button leaves by this many pixels each frame.
const int menu_slide_step = 10;

}  // namespace

// ---------------------------------------------------------------------------
// Keys

GameScreen::InputHandler::InputHandler(fw::Control* parent, GameScreen::Impl* screen)
    : fw::Control(parent, std::string(), fw::names::lang_property_manager_id), screen_(screen) {}

// Accepts all keyboard events; process_event() then picks out the key presses.
fw::EventWanted GameScreen::InputHandler::test_event(const fw::events::Event& e) {
  return dynamic_cast<const fw::events::KeyboardEvent*>(&e) != nullptr;
}

fw::EventHandled GameScreen::InputHandler::process_event(const fw::events::Event& e) {
  const fw::KeyPressEvent* key = dynamic_cast<const fw::KeyPressEvent*>(&e);
  // An event that already has a receiver is passed on as taken, which keeps Space from pausing the
  // game. The return value below stays false even when the key did something here.
  if (key && key->is_down()) screen_->on_key(*key, e.receiver() != nullptr);
  return false;
}

void GameScreen::Impl::on_key(const fw::KeyPressEvent& key, bool taken) {
  if (cheats_enabled()) {
    const bool control_down = key.is_key_down(key_control);
    // The two flags only record the wish; check_level_complete() and check_level_failed() act on
    // them when they next run.
    if (key.key() == key_f11) {
      if (control_down)
        forced_loss = true;
      else
        forced_win = true;
    } else if (key.key() == key_g && session.has_game()) {
      session.game()->stat().add_bonus_points(control_down ? -100 : 100);
    }
  }
  if (key.key() == key_space && !taken) open_pause();
}

// ---------------------------------------------------------------------------
// Construction

GameScreen::Impl::Impl(GameScreen* o, GameSession& s)
    : owner(o), session(s), app(s.app()), start_effect(o, s.app()), fader(o, s.app(), 0.75f) {}

GameScreen::Impl::~Impl() = default;

GameScreen::GameScreen(GameSession& session)
    : fw::BasicScreen(nullptr, game_path), impl_(new Impl(this, session)) {
  Impl& d = *impl_;
  fw::Skin* skin = &fw::required_skin("The game screen");
  d.decor = skin->image(std::string(game_path) + "/decor");
  d.frame_time = d.step_seconds();
  d.input_handler = new InputHandler(control(), impl_);
  d.local_bonus_tutorial.reset(new LocalBonusTutorial(control(), &session));
  // The game gets a raw pointer, so the destructor has to remove the listener before impl_ is
  // deleted.
  if (session.has_game()) session.game()->listeners().add(d.local_bonus_tutorial.get());
  d.build_level();
}

GameScreen::~GameScreen() {
  Impl& d = *impl_;
  if (d.session.has_game()) {
    // The order matters: the listener comes off first, then the effect controls are unhooked
    // through the level, and only then does the level release its own controls.
    d.session.game()->listeners().remove(d.local_bonus_tutorial.get());
    if (Level* level = d.level()) {
      d.drop_effect_controls();
      level->release_controls();
    }
  }
  // The handler was bound to the raw Impl pointer. It must be emptied before impl_ is deleted, or
  // a later loss of focus would call into freed memory.
  d.app.set_lost_focus_handler(boost::function<void()>());
  delete d.input_handler;
  d.input_handler = nullptr;
  delete impl_;
}

screens::ScreenSystem* GameScreen::Impl::screens() const {
  // The screen's own system comes first and the app's is the fallback. The result can still be
  // null, so callers test it.
  if (screens::ScreenSystem* system = owner->screens::Screen::system()) return system;
  return app.screen_system();
}

// Looked up afresh on each call, because drop_level() and start_level() change the answer. It is
// null without a game and also when the game holds no level.
Level* GameScreen::Impl::level() const { return session.has_game() ? session.game()->level() : nullptr; }

// Converts milliseconds to seconds: a step of 20 gives 0.02.
float GameScreen::Impl::step_seconds() const { return static_cast<float>(app.step_ms()) / 1000.0f; }

// Called by the constructor and again by restart_level() once the new level exists. Without a
// level no controls are made, but the focus handler is still set.
void GameScreen::Impl::build_level() {
  if (Level* lvl = level()) {
    fw::Skin* skin = fw::skin();
    background = skin->find_image(std::string(game_path) + "/background/" + lvl->record().background);
    fw::Control* parent = owner->control();
    lvl->create_controls(*parent);
    if (const boost::shared_ptr<BoardControl>& board = lvl->board_control())
      board->set_rotation_filter(boost::bind(&Impl::show_rotate_ill_warning, this, boost::placeholders::_1,
                                             boost::placeholders::_2));
    menu_button.reset(new MenuButton(parent, std::string(game_path) + "/menu_button"));
    menu_button->set_pressed_handler(boost::bind(&Impl::open_game_menu, this));
    fly_layer.reset(new FlyFlowersEffectLayer(parent));
    lvl->attach_effect_layer(fly_layer.get());
    // The level has had its chance to fill the layer by now; an empty one is not kept.
    if (fly_layer->is_empty()) fly_layer.reset();
    const boost::shared_ptr<BoardManager>& manager = lvl->board_manager();
    FloatStringForSubmitController* strings = manager ? manager->float_strings().get() : nullptr;
    float_strings.reset(new FloatStringsControl(parent, strings));
    // From here the controller holds a raw pointer to the control, which drop_effect_controls()
    // must clear before the control is destroyed.
    if (strings) strings->set_strings_control(float_strings.get());
  }
  // Bound whatever the state of the game, since open_pause() itself decides whether there is
  // something to pause.
  app.set_lost_focus_handler(boost::bind(&Impl::open_pause, this));
}

// ---------------------------------------------------------------------------
// The frame

void GameScreen::Impl::calculate() {
  frame_time = step_seconds();
  // Updated ahead of the return below, because a showing tutorial stops everything after that line
  // and still needs its own time to run.
  local_bonus_tutorial->update(frame_time);
  if (!running || paused || !owner->control()->is_visible() || local_bonus_tutorial->is_showing()) return;

  if (decor_fading) {
    // Alpha falls by the elapsed seconds, so a full decor takes one second to vanish: 50 frames at
    // a step of 0.02.
    decor_alpha -= frame_time;
    if (decor_alpha <= 0.0f) {
      decor_alpha = 0.0f;
      decor_fading = false;
    }
  }
  // Moves the button right until it is past the app's width. With no button the flag drops at
  // once, because check_level_failed() waits for it.
  if (menu_button_sliding) {
    if (menu_button) {
      math::Point2<int> at = menu_button->position();
      at.x += menu_slide_step;
      menu_button->set_position(at);
      if (at.x >= app.GetWidth()) menu_button_sliding = false;
    } else {
      menu_button_sliding = false;
    }
  }
  // The fade and the slide above may still run, but the game stands still while the question about
  // the lost level is held.
  if (failed_message) return;

  if (session.has_game()) session.game()->update(frame_time);

  if (press_any_key) {
    press_any_key->update(frame_time);
    if (press_any_key->is_pressed()) {
      // Taken before complete_level() hides the controls and drops the level, so the picture still
      // shows them. last_frame_image() hands it out later.
      last_frame = fw::create_screen_image(owner);
      press_any_key.reset();
      complete_level();
      if (screens::ScreenSystem* system = screens()) system->pop_current_screen();
    }
  }
  // The ending is already decided; going on would run the end checks on it again.
  if (level_finished) return;

  // The win is tested first and sets completing, which makes the failure check return. A level won
  // and lost in the same frame therefore counts as won.
  check_level_complete();
  check_level_failed();

  if (Level* lvl = level()) {
    if (!board_arrival_started) {
      lvl->start_board_arrival();
      board_arrival_started = true;
    }
    // Asked for on each frame that gets this far. One that is not empty halts the game through
    // running, until activate() finishes it.
    start_screen = lvl->make_start_screen(&session);
    if (!start_screen.empty()) {
      if (screens::ScreenSystem* system = screens()) start_screen.show(*system);
      running = false;
    }
    // While a tutorial is held no other is made; activate() clears the pointer, so the next one
    // can follow.
    if (!tutorial && !completing) {
      tutorial = lvl->make_tutorial(&session);
      if (tutorial)
        if (screens::ScreenSystem* system = screens()) system->push_popup(tutorial);
    }
  }
  update_warning(frame_time);
}

bool GameScreen::Impl::board_settled(Level& lvl) const {
  const boost::shared_ptr<BoardManager>& manager = lvl.board_manager();
  // Without a manager nothing can be pending, and answering false would keep the ending waiting
  // forever.
  if (!manager) return true;
  return manager->arrivals_pending() == 0 && manager->falls_pending() == 0 &&
         manager->removals_pending() == 0 && !manager->has_running_effects();
}

// Common to a win and a loss. Only the loss waits for the slide and the fade to end before it goes
// on.
void GameScreen::Impl::start_leaving_effects() {
  clear_warnings();
  menu_button_sliding = true;
  decor_fading = true;
}

void GameScreen::Impl::check_level_complete() {
  Level* lvl = level();
  if (failing || leaving || !lvl) return;
  if (!completing) {
    // The first pass starts the ending and later frames wait in the other branch. A forced win
    // skips both the goal and the bouquets.
    if ((lvl->is_level_complete() && lvl->bouquets_finished()) || forced_win) {
      start_leaving_effects();
      completing = true;
      if (lvl->board_manager()) lvl->board_manager()->set_arrival_limit(finish_arrival_limit);
      if (lvl->board_control() && lvl->board_control()->selection()) lvl->board_control()->selection()->clear();
      // The last argument is false for a win; check_level_failed() passes true for a loss.
      lvl->finish(*owner->control(), boost::bind(&Impl::on_finish_shown, this), false);
    }
  } else if (board_settled(*lvl) && finish_shown) {
    // Set before leave(), so that the following frames return early and leave() is called just
    // once.
    leaving = true;
    lvl->leave(boost::bind(&Impl::show_press_any_key, this));
  }
}

void GameScreen::Impl::check_level_failed() {
  Level* lvl = level();
  if (completing || !lvl) return;
  if (!failing) {
    if (lvl->is_level_failed() || forced_loss) {
      start_leaving_effects();
      failing = true;
      // Used up here, so the forced loss does not carry over into a restarted level.
      forced_loss = false;
      if (lvl->board_manager()) lvl->board_manager()->set_arrival_limit(finish_arrival_limit);
      if (lvl->board_control() && lvl->board_control()->selection()) lvl->board_control()->selection()->clear();
      lvl->finish(*owner->control(), boost::bind(&Impl::on_failure_shown, this), true);
    }
  } else if (board_settled(*lvl) && failure_shown && !menu_button_sliding && !decor_fading) {
    // Cleared so that the check can begin anew after a restart. Until then level_finished keeps
    // calculate() from reaching it.
    failing = false;
    level_finished = true;
    on_level_failed();
  }
}

void GameScreen::Impl::show_press_any_key() {
  // Stops the end checks, while calculate() goes on updating the new control until it reports a
  // key press.
  level_finished = true;
  press_any_key.reset(new PressAnyKeyToContinueControl(owner->control()));
}

void GameScreen::Impl::complete_level() {
  Level* lvl = level();
  hide_level_controls();
  if (lvl) lvl->release_controls();
  forced_win = false;
  running = false;
  if (!lvl) return;
  Game& game = *session.game();
  // Location, index and statistics are copied out first, because drop_level() below makes the game
  // let go of the level.
  const std::string location = lvl->location_name();
  const int index = lvl->index();
  const LevelStat stat = lvl->level_stat();
  game.advance_location_level(location);
  game.drop_level();
  // Counted before the location's completion, which saves the game and the
  // running score: both then hold this level.
  game.stat().add_level(stat);
  // Indexes count from zero: with 5 levels the last has index 4, and 4 + 1 = 5 completes the
  // location.
  if (game.levels().level_count(location) == index + 1) game.complete_location(location);
}

void GameScreen::Impl::on_level_failed() {
  Level* lvl = level();
  hide_level_controls();
  if (lvl) lvl->release_controls();
  forced_loss = false;
  if (!lvl) return;
  Game& game = *session.game();
  // Added before the mode is looked at, because the game-over popup fills its table from these
  // statistics when it is constructed.
  game.stat().add_level(lvl->level_stat());
  screens::ScreenSystem* system = screens();
  // Survival ends here, so its level is dropped at once. In other modes the level stays until the
  // answer, because restart_level() reads its location and index.
  if (game.mode() == survival_mode) {
    game_over.reset(new GameOverScreen(app, game.stat()));
    if (system) system->push_popup(game_over);
    game.drop_level();
  } else {
    failed_message.reset(new MessageScreen(app, 1, narrow(fw::skin()->text("root/level_fin/@level_failed")),
                                           boost::bind(&Impl::on_failed_answer, this, boost::placeholders::_1)));
    if (system) system->push_popup(failed_message);
  }
}

void GameScreen::Impl::on_failed_answer(MessageScreen::ButtonType answer) {
  if (answer == MessageScreen::yes) {
    // The failure faded the decor out, so it is put back in full for the new attempt.
    decor_alpha = 1.0f;
    restart_level();
  } else if (answer == MessageScreen::no) {
    if (session.has_game()) session.game()->drop_level();
    last_frame = fw::create_screen_image(owner);
    if (screens::ScreenSystem* system = screens()) system->pop_current_screen();
  }
}

void GameScreen::Impl::restart_level() {
  level_finished = false;
  // Every failure waits for its own finish effect.
  failure_shown = false;
  warning_balloon.reset();
  if (Level* lvl = level()) {
    // Copied out because start_level() replaces the level that lvl points to.
    const std::string location = lvl->location_name();
    const int index = lvl->index();
    // Must come before the level changes: the controller to unhook is reached through the current
    // level.
    drop_effect_controls();
    lvl->release_controls();
    session.game()->start_level(location, index);
  }
  build_level();
  // Lets calculate() start the arrival of the new board.
  board_arrival_started = false;
  if (session.has_game() && session.game()->mode() == survival_mode) {
    session.game()->stat().reset_points();
    session.game()->stat().reset_time();
  }
}

// Works as a filter that says no at first: it asks the player and returns false, and a yes makes
// on_rotate_ill_answer() do the rotation itself.
bool GameScreen::Impl::show_rotate_ill_warning(BoardManager* manager, const std::vector<CellIndex>& cells) {
  std::string key = "root/rotate_ill_warning/@text";
  if (Level* lvl = level()) {
    int ill = 0;
    for (const CellIndex& at : cells)
      if (lvl->board().cell(at).state() == state_ill) ++ill;
    // Picks the stronger text when losing these ill cells would use up the limit. With a limit of
    // 5 and 3 dead, 2 ill cells give 0 and the last warning; 1 ill cell leaves 1 and the usual
    // text.
    if (lvl->dead_limit() - ill - lvl->dead_count() <= 0) key = "root/rotate_ill_warning/@text_last";
  }
  // The bind stores its own copy of the cells, since the answer comes after this call has returned
  // and the caller's vector may be gone.
  rotate_ill_message.reset(new MessageScreen(
      app, 1, narrow(fw::skin()->text(key)),
      boost::bind(&Impl::on_rotate_ill_answer, this, manager, cells, boost::placeholders::_1)));
  if (screens::ScreenSystem* system = screens()) system->push_popup(rotate_ill_message);
  running = false;
  return false;
}

void GameScreen::Impl::on_rotate_ill_answer(BoardManager* manager, const std::vector<CellIndex>& cells,
                                            MessageScreen::ButtonType answer) {
  if (answer == MessageScreen::yes && manager) manager->rotate(cells);
}

void GameScreen::Impl::open_game_menu() {
  game_menu.reset(new GameMenuScreen(session));
  // The constructor has already built the buttons with restart, so an ending level has them
  // rebuilt without it.
  if (completing || failing) game_menu->create_buttons(false);
  if (screens::ScreenSystem* system = screens()) system->push_popup(game_menu);
  // Holds the game until activate() finds the menu pointer and sets running again.
  running = false;
}

bool GameScreen::Impl::playing() const {
  return running && !completing && !failing && !level_finished && level() != nullptr;
}

void GameScreen::Impl::open_pause() {
  // A level that is won or lost, or held under a popup, has nothing to pause:
  // on its end screen Space goes on like any other key.
  if (!owner->is_top() || paused || !playing()) return;
  // Needs no null check, because playing() is true only with a level.
  Level* lvl = level();
  if (!lvl->has_time_limit()) return;
  screens::ScreenSystem* system = screens();
  // Tested before paused is set; otherwise the game would stand still with no popup whose closing
  // could release it.
  if (!system) return;
  pause.reset(new PauseScreen(*system));
  system->push_popup(pause);
  paused = true;
}

// A held pointer tells which popup was opened from here, and clearing it makes sure its result is
// handled once.
void GameScreen::Impl::activate() {
  tutorial.reset();
  failed_message.reset();
  if (pause) {
    pause.reset();
    paused = false;
  }
  if (rotate_ill_message) {
    running = true;
    rotate_ill_message.reset();
  }
  if (game_menu) {
    running = true;
    // The local copy keeps the menu alive for its flags to be read after the member has been
    // emptied.
    const boost::shared_ptr<GameMenuScreen> menu = game_menu;
    game_menu.reset();
    if (menu->exit_chosen()) {
      session.set_exit_game(true);
      if (screens::ScreenSystem* system = screens()) {
        // Two pops, for this screen and the one beneath it. The return then skips the steps meant
        // for a game that goes on.
        system->pop_current_screen();
        system->pop_current_screen();
      }
      return;
    }
    if (menu->restart_chosen()) restart_level();
  }
  if (game_over) {
    // Let go of before finish_game(), because the popup refers to the game's own statistics.
    game_over.reset();
    if (screens::ScreenSystem* system = screens()) {
      system->pop_current_screen();
      system->pop_current_screen();
    }
    session.finish_game();
  }
  if (!start_screen.empty()) {
    // The shown start screen is finished and then replaced by an empty one, so this branch runs
    // once for it.
    start_screen.finish();
    start_screen = LevelStartScreen();
    running = true;
  }
}

// ---------------------------------------------------------------------------
// Warnings

void GameScreen::Impl::show_warning(const std::string& text) {
  if (!warning_balloon) {
    show_warning_balloon(text);
    return;
  }
  warning_queue.push_back(text);
  // Shortens but never lengthens the wait: 40 seconds left become 15, while 10 stay 10.
  if (warning_time > warning_cap_time) warning_time = warning_cap_time;
}

void GameScreen::Impl::show_warning_balloon(const std::string& text) {
  fw::FwPropertyHolder holder("root/warning_baloon", false);
  const int center_x = holder.get_int("center_x", 400);
  fw::Skin* skin = fw::skin();
  boost::shared_ptr<fw::StaticText> content(new fw::StaticText);
  content->text_spot().set_alignment(1);
  content->set_font(skin->font("root/tooltips/tooltip/font"));
  content->set_color(Pax::Color(0, 0, 0));
  content->set_text(widen(text));
  content->set_dimensions(math::Dimensions2<int>(800, 0));
  content->fit_to_text();
  warning_balloon.reset(new TooltipWithDagger("root/tooltips/warning_baloon", content, std::string(),
                                              TooltipWithDagger::Action(), TooltipWithDagger::Action()));
  fw::Tooltip& tooltip = *warning_balloon->tooltip();
  owner->control()->add_control(&tooltip);
  const math::Dimensions2<int> size = tooltip.dimensions();
  // Centred on center_x and hidden just above the top edge: a 200 by 60 tooltip with centre 400
  // starts at (300, -60), and update_warning() slides it down.
  tooltip.set_position(math::Point2<int>(center_x - size.width / 2, -size.height));
  warning_speed = warning_slide_speed;
  warning_remainder = 0.0f;
  warning_time = warning_show_time;
}

void GameScreen::Impl::update_warning(float dt) {
  if (!warning_balloon) return;
  fw::Tooltip& tooltip = *warning_balloon->tooltip();
  math::Point2<int> at = tooltip.position();
  // A top of exactly 0 means the balloon is in place, and only then does its time run down.
  if (at.y == 0) {
    warning_time -= dt;
    if (warning_time <= 0.0f) {
      warning_balloon.reset();
      if (!warning_queue.empty()) {
        // Copied before pop_front() destroys the front entry. The new balloon starts its own slide
        // and full time.
        const std::string next = warning_queue.front();
        warning_queue.pop_front();
        show_warning_balloon(next);
      }
    }
    return;
  }
  // Positions are whole pixels, so the fraction is carried over: at 100 a second a step of 0.016
  // gives 1.6, which moves 1 and keeps 0.6; the next frame has 2.2, moves 2 and keeps 0.2.
  warning_remainder += warning_speed * dt;
  const int whole = static_cast<int>(warning_remainder);
  warning_remainder -= static_cast<float>(whole);
  at.y += whole;
  // The last step may overshoot, and the test for 0 above would then never succeed.
  if (at.y > 0) at.y = 0;
  tooltip.set_position(at);
}

void GameScreen::Impl::clear_warnings() {
  warning_balloon.reset();
  // The queue goes too, so no waiting text turns up during the ending.
  warning_queue.clear();
}

// Can be repeated without harm, which matters because the level's end and the destructor may both
// call it.
void GameScreen::Impl::drop_effect_controls() {
  if (Level* lvl = level())
    if (lvl->board_manager() && lvl->board_manager()->float_strings())
      lvl->board_manager()->float_strings()->set_strings_control(nullptr);
  float_strings.reset();
  fly_layer.reset();
}

void GameScreen::Impl::hide_level_controls() {
  drop_effect_controls();
  if (menu_button) menu_button->hide();
}

// ---------------------------------------------------------------------------
// Drawing

void GameScreen::Impl::draw(Pax::Graphics* g) {
  if (!g) return;
  if (background) g->DrawImage(background.get(), 0, 0);
  // The level's controls are already released while the failure question is held, so the
  // controller is left out.
  if (!failed_message)
    if (Level* lvl = level())
      if (lvl->board_control() && lvl->board_control()->shoot_controller())
        lvl->board_control()->shoot_controller()->draw(g);
  if (!decor) return;
  // The exact comparison works because restart_level() assigns 1.0f outright and the fade only
  // lowers it. A fading decor is blitted with a tint instead, where 0.5 rounds to an alpha of 128.
  if (decor_alpha == 1.0f) {
    g->DrawImage(decor.get(), 0, 0);
  } else if (decor_alpha > 0.0f) {
    Pax::Image* target = g->GetDestImage();
    if (!target) return;
    target->SetGraphics(g);
    target->Blt(decor.get(), 0, 0, Pax::Rect(0, 0, decor->GetWidth(), decor->GetHeight()),
                Pax::Color(255, 255, 255, static_cast<int>(decor_alpha * 255.0f + 0.5f)), 0);
  }
}

// ---------------------------------------------------------------------------
// The screen's operations

void GameScreen::show_warning(const std::string& text) { impl_->show_warning(text); }
bool GameScreen::has_warning() const { return static_cast<bool>(impl_->warning_balloon); }
void GameScreen::set_menu_button_enabled(bool enabled) {
  // The button exists only if there was a level to build it for.
  if (impl_->menu_button) impl_->menu_button->button().set_enabled(enabled);
}

AdventureStartLevelPushScreenEffect& GameScreen::adventure_start_effect() { return impl_->start_effect; }

// Null until a level has been won or the player has declined another try.
boost::shared_ptr<Pax::MemoryImage> GameScreen::last_frame_image() const { return impl_->last_frame; }

void GameScreen::on_activate() {
  fw::BasicScreen::on_activate();
  impl_->activate();
}

void GameScreen::on_calculate() {
  fw::BasicScreen::on_calculate();
  impl_->calculate();
}

void GameScreen::on_attached() {
  fw::BasicScreen::on_attached();
  // The session holds this raw pointer only while the screen is attached; on_detached() clears it.
  impl_->session.set_game_screen(this);
}

void GameScreen::on_detached() { impl_->session.set_game_screen(nullptr); }

void GameScreen::on_escape() { impl_->open_game_menu(); }

void GameScreen::on_draw(Pax::Graphics* g) { impl_->draw(g); }

fw::ScreenEffect* GameScreen::create_push_effect() {
  // The start effect is chosen only if it holds a map image, otherwise the fader is used. Both
  // belong to impl_ and must not outlive the screen.
  if (impl_->start_effect.map_image()) return &impl_->start_effect;
  return &impl_->fader;
}

}  // namespace lumbrel
}  // namespace corva

/*
 * Runs a player's game from the menu to the high-score table. A play button goes through play,
 * which either starts a new game at once or asks through a popup whose answer leads to
 * start_adventure or start_survival; both need the loader that set_user makes for the logged-in
 * user. Progress is stored on request and once more on destruction, while finish_game turns the
 * game into a result that open_high_scores hands out once. The methods share one Impl, and a
 * session made without it answers most calls with null, false or nothing. Failed saves and
 * repaired files are told through callbacks registered while the session lives.
 */
#include "game/session/GameSession.h"

#include <boost/bind/bind.hpp>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <vector>

#include "corva/Strings.h"
#include "corva/Substitutions.h"
#include "corva/fw/gui/LoadingScreen.h"
#include "corva/fw/gui/LogoScreen.h"
#include "corva/fw/gui/ScreenStack.h"
#include "corva/fw/gui/Skin.h"
#include "game/app/App.h"
#include "game/levels/Level.h"
#include "game/levels/LevelSession.h"
#include "game/screens/GlobalMapScreen.h"
#include "game/screens/HighScoresScreen.h"
#include "game/session/Game.h"
#include "game/session/GameSessionImpl.h"
#include "game/state/GameLoader.h"
#include "game/state/HighScores.h"
#include "game/state/StateFiles.h"
#include "game/stat/LevelStat.h"
#include "platform/Debugger.h"

namespace corva {
namespace lumbrel {

// A const at namespace scope is private to its source file unless declared extern first; the
// declarations in GameSessionImpl.h give these two names external linkage. The start steps close
// old scores under these names, while storing and finishing pick the table by the game's mode, so
// both must agree.
const char* const adventure_game = "adventure";
const char* const survival_game = "survival";

namespace {

// A new adventure starts here; a new survival game plays this location's
// first level.
const char* const first_adventure_location = "prehistory";
// Same text as survival_game but another role: this one is passed to start_level as a location,
// the other names the game for the loader and the score table.
const char* const survival_location = "survival";
const char* const save_damaged_text = "root/messages/@save_damaged";
const char* const save_unreadable_text = "root/messages/@save_unreadable";
const char* const users_damaged_text = "root/messages/@users_damaged";
const char* const users_damaged_unkept_text = "root/messages/@users_damaged_unkept";
const char* const users_missing_text = "root/messages/@users_missing";
const char* const users_unlisted_text = "root/messages/@users_unlisted";
const char* const profile_damaged_text = "root/messages/@profile_damaged";
const char* const profile_unreadable_text = "root/messages/@profile_unreadable";
const char* const profile_missing_text = "root/messages/@profile_missing";

// Does nothing without an application or a screen system, so callers push without checking. The
// caller's own pointer is set either way.
void push_screen(App* app, const screens::ScreenPtr& screen, bool popup) {
  screens::ScreenSystem* screens = app ? app->screen_system() : nullptr;
  if (!screens) return;
  if (popup)
    screens->push_popup(screen);
  else
    screens->push_screen(screen);
}

}  // namespace

// The progress text is the starting choice, and the other kinds of data replace it.
std::string save_failure_text(SavedData what, const std::string& reason) {
  fw::Skin* skin = fw::skin();
  if (!skin) return std::string();
  const char* key = "root/messages/@save_failed_progress";
  switch (what) {
    case SavedData::progress:
      break;
    case SavedData::settings:
      key = "root/messages/@save_failed_settings";
      break;
    case SavedData::scores:
      key = "root/messages/@save_failed_scores";
      break;
    case SavedData::players:
      key = "root/messages/@save_failed_players";
      break;
  }
  // The skin works with wide strings, so the reason is widened before it replaces %reason% and the
  // finished text is narrowed again.
  Substitutions reasons;
  reasons.set(L"%reason%", widen(reason));
  return narrow(skin->text_replaced(key, reasons));
}

// ---------------------------------------------------------------------------
// GameSession::Impl

GameSession::Impl::Impl(App* app_, GameSession* session_) : app(app_), session(session_) {}

GameSession::Impl::~Impl() = default;

// Takes the start step as a member pointer, so both games share the same question about a saved
// game. Without a loader, which means without a user, nothing happens.
void GameSession::Impl::play(const std::string& name, void (Impl::*start)(bool)) {
  if (!loader) return;
  if (!loader->exists(name)) {
    (this->*start)(true);
    return;
  }
  // Binds the object now and leaves only the new-or-continue flag open, so the popup's answer can
  // start either game without knowing which one. The binding holds a bare pointer, so this Impl
  // must outlive any use of the callback.
  const boost::function<void(bool)> start_game = boost::bind(start, this, boost::placeholders::_1);
  choice_screen.reset(new NewOrContinueGameScreen(
      *app, boost::bind(&Impl::on_new_or_continue, this, boost::placeholders::_1, start_game)));
  push_screen(app, choice_screen, true);
}

// start is the step that play bound: true makes it begin a new game, false makes it load the saved
// one. Returning to the menu leaves the saved game untouched.
void GameSession::Impl::on_new_or_continue(NewOrContinueGameScreen::Result answer,
                                           const boost::function<void(bool)>& start) {
  switch (answer) {
    case NewOrContinueGameScreen::new_game:
      start(true);
      break;
    case NewOrContinueGameScreen::continue_game:
      start(false);
      break;
    case NewOrContinueGameScreen::return_to_menu:
      break;
    default:
      throw std::runtime_error("Unknown new or continue game result");
  }
}

bool GameSession::Impl::load_saved(const std::string& name) {
  if (loader->load(name)) return true;
  // The player stays in the menu and learns why nothing started; that the
  // file is kept aside is said only when the loader could keep it.
  fw::Skin* skin = fw::skin();
  // An empty kept_aside means no copy was kept, so the text must not promise one.
  const char* key = loader->kept_aside().empty() ? save_unreadable_text : save_damaged_text;
  const std::string text = skin ? narrow(skin->text(key)) : std::string();
  show_notice(message_screen, text);
  return false;
}

bool GameSession::Impl::can_show_notice() const {
  screens::ScreenSystem* screens = app ? app->screen_system() : nullptr;
  // Before the first screen a notice would lie under it: it waits. So it
  // does while changes of screens wait to be applied (a pop queued before
  // the notice would close it, a screen pushed after it would cover it), and
  // while the logos and the loading screen run: they give way to the menu by
  // closing the top screen.
  if (!screens || !fw::skin() || !screens->no_pending_commands()) return false;
  // The stack is checked only once no commands are pending, so it shows what is really up and not
  // what is about to change.
  const std::vector<screens::ScreenPtr>& stack = screens->stack();
  if (stack.empty()) return false;
  // Looks through the whole stack and not just its top, since a logo or loading screen lying under
  // another screen still has its closing step to come.
  for (const screens::ScreenPtr& screen : stack) {
    const screens::Screen* shown = screen.get();
    if (dynamic_cast<const fw::LogoFaderScreen*>(shown) || dynamic_cast<const fw::LoadingScreen*>(shown) ||
        dynamic_cast<const fw::GrmLoadingScreen*>(shown))
      return false;
  }
  return true;
}

// The holder keeps the popup reachable after it is pushed; tell_save_failure uses that to find out
// whether its last notice is still up. A new notice replaces the holder's old pointer.
void GameSession::Impl::show_notice(boost::shared_ptr<MessageScreen>& holder, const std::string& text) {
  holder.reset(new MessageScreen(*app, 0, text, boost::function<void(MessageScreen::ButtonType)>()));
  push_screen(app, holder, true);
}

// The result says whether the notice was pushed; after false nothing has been shown and the holder
// is unchanged.
bool GameSession::Impl::tell_save_failure(SavedData what, const std::string& reason) {
  if (!can_show_notice()) return false;
  // One notice at a time, in the order the saves failed: while the last one
  // is up, the next waits until the player has closed it.
  if (save_failure_screen) {
    // can_show_notice has already found the application, the screen system and the skin, so they
    // are used here without another check. The holder alone doesn't tell whether the notice is
    // open, because it keeps its pointer after the player closes the popup.
    const std::vector<screens::ScreenPtr> pending = app->screen_system()->pending_stack();
    if (std::find(pending.begin(), pending.end(), save_failure_screen) != pending.end()) return false;
  }
  show_notice(save_failure_screen, save_failure_text(what, reason));
  // It stays readable until the player closes it: a screen pushed meanwhile
  // (the map's opening talk) waits until then.
  save_failure_screen->set_stays_on_top(true);
  return true;
}

bool GameSession::Impl::tell_users_repaired() {
  if (!can_show_notice()) return false;
  // "Kept aside" is said only when a copy of the damaged file was kept.
  const bool kept = repaired_damage_kept_aside();
  // Starts from the text for a damaged player list; the checks below replace it for other kinds of
  // damage. The two missing cases and the unlisted one ignore kept, as their texts do not depend
  // on a copy.
  const char* key = kept ? users_damaged_text : users_damaged_unkept_text;
  if (repaired_damage() == RepairedData::players_missing) key = users_missing_text;
  if (repaired_damage() == RepairedData::players_unlisted) key = users_unlisted_text;
  if (repaired_damage() == RepairedData::profile) key = kept ? profile_damaged_text : profile_unreadable_text;
  if (repaired_damage() == RepairedData::profile_missing) key = profile_missing_text;
  show_notice(users_repaired_screen, narrow(fw::skin()->text(key)));
  return true;
}

// Replaces the session's map screen before pushing it, so map_screen already returns the new one.
// A null camera leaves the screen at its own starting position.
void GameSession::Impl::push_map_screen(const math::Point2<int>* camera) {
  map_screen.reset(new GlobalMapScreen(*session));
  if (camera) map_screen->set_camera(*camera);
  push_screen(app, map_screen, false);
}

// Both branches need the loader to hold a game before the map screen is used: a new one from
// new_game or the saved one from load_saved.
void GameSession::Impl::start_adventure(bool new_game) {
  if (!loader) return;
  if (new_game) {
    // The abandoned game's running score stays as a final one.
    high_score_table(adventure_game).finish_entries(user ? user->name : std::string());
    loader->new_game(adventure_game);
    push_map_screen(nullptr);
    loader->game()->open_location(first_adventure_location);
    map_screen->set_start_location(first_adventure_location);
  } else {
    // Leaves before a map screen is made, so after a failed load the menu stays on top with only
    // the notice over it.
    if (!load_saved(adventure_game)) return;
    // The position was put into the game by store_progress just before its save, so the map
    // reopens where the player left it.
    const math::Point2<int> camera = loader->game()->camera_position();
    push_map_screen(&camera);
  }
  if (map_screen) map_screen->set_control_visible(true);
}

// Follows the same path as start_adventure but goes straight into a level, and has no camera to
// restore because the map stays hidden.
void GameSession::Impl::start_survival(bool new_game) {
  if (!loader) return;
  if (new_game) {
    high_score_table(survival_game).finish_entries(user ? user->name : std::string());
    loader->new_game(survival_game);
    push_map_screen(nullptr);
    loader->game()->start_level(survival_location, 0);
  } else {
    if (!load_saved(survival_game)) return;
    push_map_screen(nullptr);
  }
  // The survival map is never seen: it only carries the game screens.
  if (map_screen) map_screen->hide_control();
}

// Needs a loader with a game, which the callers check first. The sum is made in 64 bits and then
// held: with a factor of 5, 2,000,000,000 points and 100,000,000 bonus points give 2,500,000,000,
// which comes back as 2,147,483,647.
int32_t GameSession::Impl::score() const {
  const GameStat& stat = loader->game()->stat();
  const int64_t points =
      static_cast<int64_t>(stat.level_points()) + int64_t(GameStat::bonus_points_factor) * stat.level_bonus_points();
  if (points > INT32_MAX) return INT32_MAX;
  if (points < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(points);
}

// ---------------------------------------------------------------------------
// GameSession

GameSession::GameSession(App& app) : impl_(new Impl(&app, this)) {
  // The callbacks hold the bare impl_ pointer, so the destructor must take them back before it
  // deletes impl_.
  set_save_failure_teller(
      boost::bind(&Impl::tell_save_failure, impl_, boost::placeholders::_1, boost::placeholders::_2));
  set_repair_teller(boost::bind(&Impl::tell_users_repaired, impl_));
}

GameSession::GameSession() : impl_(nullptr) {}

GameSession::~GameSession() {
  // The last saves come when no screen is left to tell of a failure.
  if (impl_) {
    set_save_failure_teller(SaveFailureTeller());
    set_repair_teller(RepairTeller());
  }
  // Nothing may leave a destructor; what went wrong is said on the debug
  // output.
  try {
    // A virtual call from a destructor runs this class's own version, even when a derived class
    // overrides it. It must come before the delete, since it works on impl_.
    store_progress();
  } catch (const std::exception& e) {
    const std::string line = std::string("Store progress: ") + e.what() + "\n";
    platform::debug_output(line.data(), line.size());
  } catch (const char* text) {
    // A thrown string literal is no std::exception, so it needs its own handler to keep its text.
    const std::string line = std::string("Store progress: ") + text + "\n";
    platform::debug_output(line.data(), line.size());
  } catch (...) {
    const std::string line = "Store progress: unknown error\n";
    platform::debug_output(line.data(), line.size());
  }
  delete impl_;
}

// Throws instead of returning null because it returns a reference; a session from the protected
// constructor has nothing to refer to.
App& GameSession::app() const {
  if (!impl_) throw std::logic_error("The session has no application");
  return *impl_->app;
}

Users& GameSession::users() const {
  if (!impl_) throw std::logic_error("The session has no users");
  return impl_->users;
}

boost::shared_ptr<User> GameSession::user() const {
  return impl_ ? impl_->user : boost::shared_ptr<User>();
}

// Stores nothing itself, so the old user's progress has to be stored before the change. Each login
// gets a fresh loader, even for the same user.
void GameSession::set_user(const boost::shared_ptr<User>& user) {
  if (!impl_) return;
  impl_->user = user;
  if (user)
    impl_->loader.reset(new GameLoader(user->folder, this));
  else
    impl_->loader.reset();
}

bool GameSession::has_game() const { return impl_ && impl_->loader && impl_->loader->has_game(); }

Game* GameSession::game() const { return impl_ && impl_->loader ? impl_->loader->game() : nullptr; }

Level* GameSession::level() const {
  Game* current = game();
  return current ? current->level() : nullptr;
}

bool GameSession::tutorial_shown(const std::string& key) const {
  // The qualified name reaches the free function; unqualified, the lookup would stop at this
  // member.
  return impl_ && impl_->user && lumbrel::tutorial_shown(key, *impl_->user);
}

void GameSession::insert_tutorial_shown(const std::string& key) {
  if (impl_ && impl_->user) impl_->user->shown_tutorials.insert(key);
}

WarningBalloon* GameSession::game_screen() const { return impl_ ? impl_->game_screen : nullptr; }

// The session keeps a bare pointer and never deletes it, so whoever attaches a screen must set
// null before that screen goes.
void GameSession::set_game_screen(WarningBalloon* screen) {
  if (impl_) impl_->game_screen = screen;
}

TutorialScreens* GameSession::tutorial_screens() const { return impl_ ? impl_->tutorial_screens : nullptr; }

void GameSession::set_tutorial_screens(TutorialScreens* screens) {
  if (impl_) impl_->tutorial_screens = screens;
}

bool GameSession::exit_game() const { return impl_ && impl_->exit_game; }

void GameSession::set_exit_game(bool exit) {
  if (impl_) impl_->exit_game = exit;
}

void GameSession::play_adventure() {
  if (impl_) impl_->play(adventure_game, &Impl::start_adventure);
}

void GameSession::play_survival() {
  if (impl_) impl_->play(survival_game, &Impl::start_survival);
}

// Saves the user even when no game is loaded. The camera goes into the game before the loader
// saves, or the file would hold the old position.
void GameSession::store_progress() {
  if (!impl_ || !impl_->user) return;
  Impl& d = *impl_;
  d.users.save_user(d.user);
  Game* current = game();
  if (d.map_screen && current) current->set_camera_position(d.map_screen->camera());
  if (d.loader) d.loader->save();
  if (!current) return;
  // After the save: the running level counts only in the running score.
  if (Level* running = current->level()) current->stat().add_level(running->level_stat());
  // The true flag marks the score as a running one; finish_game passes false for the final one,
  // and finish_entries closes running ones when a new game begins.
  high_score_table(current->mode()).insert(HighScoreEntry(d.user->name, d.score(), true));
}

// Mode and score are copied into the result before the loader removes the game, since both are
// read from it. Without a loaded game an earlier result stays as it is.
void GameSession::finish_game() {
  if (!impl_) return;
  Impl& d = *impl_;
  Game* current = game();
  if (!current) return;
  boost::shared_ptr<HighScoresData> result(new HighScoresData);
  result->mode = current->mode();
  result->points = d.score();
  d.finished_game = result;
  const std::string name = d.user ? d.user->name : std::string();
  result->place = high_score_table(result->mode).insert(HighScoreEntry(name, result->points, false));
  if (d.loader) d.loader->remove();
}

boost::shared_ptr<HighScoresScreen> GameSession::open_high_scores() {
  if (!impl_ || !impl_->finished_game) return boost::shared_ptr<HighScoresScreen>();
  const boost::shared_ptr<HighScoresData> result = impl_->finished_game;
  boost::shared_ptr<HighScoresScreen> screen(
      new HighScoresScreen(*impl_->app, result->mode, result->place, result->points));
  // Let go only after the screen is built, so if the constructor throws the result is still there
  // for another try.
  impl_->finished_game.reset();
  return screen;
}

// Leaves finished_game alone, so the high-score screen can still be opened after the game is
// closed.
void GameSession::close_game() {
  if (!impl_) return;
  impl_->map_screen.reset();
  if (impl_->loader) impl_->loader->clear();
}

void GameSession::enable_mode(const std::string& mode) {
  if (!impl_ || !impl_->user) return;
  // insert reports whether the mode was new; for one the user already has, the map screen isn't
  // told again.
  if (!impl_->user->enabled_modes.insert(mode).second) return;
  if (impl_->map_screen) impl_->map_screen->set_enabled_mode(mode);
}

boost::shared_ptr<GlobalMapScreen> GameSession::map_screen() const {
  return impl_ ? impl_->map_screen : boost::shared_ptr<GlobalMapScreen>();
}

}  // namespace lumbrel
}  // namespace corva

/*
 * Keeps one game's progress and applies the effects of playing it. Levels are made by start_level
 * and stepped by update, while complete_location turns a record of the levels file into changes of
 * the open locations, bonuses, prizes and modes, and then has the session store them. The mode and
 * root form the path that selects the registry. The holder is a shared back pointer to the game,
 * cleared when the game goes.
 */
#include "game/session/Game.h"

#include "corva/io/Stream.h"
#include "game/board/ButterflyManager.h"
#include "game/levels/Bonus.h"
#include "game/levels/Level.h"
#include "game/levels/LevelFactory.h"
#include "game/levels/LevelSession.h"
#include "game/levels/Levels.h"

namespace corva {
namespace lumbrel {

const std::string& levels_file_path() {
  static const std::string path = std::string("xml") + "/levels.xml";
  return path;
}

Game::Game(const std::string& root, const std::string& mode, GameSession* session)
    : holder_(new GameHolder),
      session_(session),
      game_stat_(this),
      local_bonus_generator_(this),
      root_(root),
      mode_(mode),
      path_(root + "/" + mode) {
  read_bouquet_prizes(this);
  holder_->set_game(this);
}

Game::Game(const std::string& mode) : Game("root", mode, nullptr) {}

Game::~Game() {
  // The level leaves the listener list while everything it reaches is alive.
  level_.reset();
  holder_->set_game(nullptr);
}

void Game::set_mode(const std::string& mode) {
  mode_ = mode;
  path_ = root_ + "/" + mode_;
}

void Game::set_names(const std::string& root, const std::string& mode, const std::string& path) {
  root_ = root;
  mode_ = mode;
  path_ = path;
}

void Game::set_holder(const boost::shared_ptr<GameHolder>& holder) {
  if (!holder) return;
  // The old holder is detached first, so objects still sharing it find no game instead of one they
  // no longer belong to.
  if (holder_ != holder) holder_->set_game(nullptr);
  holder_ = holder;
  holder_->set_game(this);
}

Levels& Game::levels() {
  // A changed path replaces the registry on the next call, so a reference returned earlier must
  // not be kept across set_mode or set_names.
  if (!levels_ || levels_->path() != path_) levels_.reset(new Levels(path_, levels_file_path()));
  return *levels_;
}

bool Game::start_level(const std::string& location, int index) {
  boost::shared_ptr<Level> made(create_level(this, location, index));
  // The level is stored before init, so code that init reaches can already find it through
  // level(). A null result also drops the previous level.
  level_ = made;
  if (level_) level_->init();
  return static_cast<bool>(level_);
}

bool Game::is_enabled(const std::string& name) const {
  if (bonuses_.has(name)) return bonuses_.is_enabled(name);
  if (mode_ == "survival") return true;
  if (!level_) return false;
  return enabled_local_bonuses_.count(name) != 0 &&
         level_->record().deny_local_bonus.count(name) == 0;
}

void Game::update(float dt) {
  if (paused_) return;
  if (level_) level_->update(dt);
  game_stat_.add_time(dt);
}

void Game::close_location(const std::string& name) {
  if (name == "all")
    open_locations_.clear();
  else
    open_locations_.erase(name);
}

bool Game::open_pending_locations() {
  if (pending_locations_.empty()) return false;
  // The queue may hold a name twice; the set merges them.
  open_locations_.insert(pending_locations_.begin(), pending_locations_.end());
  pending_locations_.clear();
  return true;
}

int Game::location_level(const std::string& name) const {
  const auto found = location_levels_.find(name);
  return found == location_levels_.end() ? 0 : found->second;
}

int& Game::advance_location_level(const std::string& name) {
  // A location not seen before starts at 0, so its first call returns 1.
  int& completed = location_levels_[name];
  ++completed;
  return completed;
}

void Game::complete_location(const std::string& name) {
  // A copy: the registry may be read again while the steps run.
  const LocationRecord location = levels().location(name);
  // Closing precedes opening: a name in both lists ends up open, and "all" in the disable list can
  // clear everything before the enabled ones are added.
  close_location(name);
  for (const std::string& other : location.disable) close_location(other);
  for (const std::string& other : location.enable) open_location(other);
  pending_locations_.insert(pending_locations_.end(), location.on_all_complete.begin(),
                            location.on_all_complete.end());
  for (const std::string& bonus : location.enable_bonuses) {
    bonuses_.enable(bonus);
    // A newly enabled bonus starts with empty progress; names without a prototype are skipped.
    if (const Bonus* prototype = bonuses_.get(bonus)) bonus_counts_.set_progress(*prototype, 0.0f);
  }
  if (!location.enable_bonuses.empty()) bonuses_enabled_ = true;
  if (location.money_prize != 0) game_stat_.add_prize(location.money_prize);
  for (const std::string& bonus : location.bonus_prize)
    if (const Bonus* prototype = bonuses_.get(bonus)) bonus_counts_.add_count(*prototype, 1);
  if (!location.enable_mode.empty() && session_) session_->enable_mode(location.enable_mode);
  enabled_local_bonuses_.insert(location.enable_local_bonus.begin(), location.enable_local_bonus.end());
  // Stored last, so that the saved state includes every change above.
  if (session_) session_->store_progress();
}

}  // namespace lumbrel
}  // namespace corva

namespace corva {
namespace lumbrel {

// Writes one zero word, which load reads and discards; both must change together or the following
// data would be read from the wrong place.
void GameHolder::save(io::OStream& stream) const { stream.write_4(static_cast<uint32_t>(0)); }

void GameHolder::load(io::IStream& stream) {
  uint32_t ignored = 0;
  stream.read_4(ignored);
}

const CellSkin* GameHolder::cell_skin() const {
  // A skin set on the holder takes precedence over the running level's.
  if (cell_skin_) return cell_skin_;
  Level* level = game_ ? game_->level() : nullptr;
  return level ? level->cell_skin() : nullptr;
}

}  // namespace lumbrel
}  // namespace corva

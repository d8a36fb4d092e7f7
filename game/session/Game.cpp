#include "game/session/Game.h"

#include "game/board/ButterflyManager.h"
#include "game/levels/Level.h"
#include "game/levels/Levels.h"

namespace corva {
namespace lumbrel {

const std::string& levels_file_path() {
  static const std::string path = std::string("xml") + "/levels.xml";
  return path;
}

Game::Game(const std::string& mode)
    : mode_(mode),
      holder_(new GameHolder(this)),
      game_stat_(&listeners_),
      local_bonus_generator_(this) {
  read_bouquet_prizes(this);
}

Game::~Game() {
  // The level leaves the listener list while everything it reaches is alive.
  level_.reset();
  holder_->set_game(nullptr);
}

Levels& Game::levels() {
  const std::string path = "root/" + mode_;
  if (!levels_ || levels_->path() != path) levels_.reset(new Levels(path, levels_file_path()));
  return *levels_;
}

bool Game::is_enabled(const std::string& name) const {
  if (bonuses_.has(name)) return bonuses_.is_enabled(name);
  if (mode_ == "survival") return true;
  if (!level_) return false;
  return enabled_local_bonuses_.count(name) != 0 &&
         level_->record().deny_local_bonus.count(name) == 0;
}

void Game::update(float dt) {
  if (level_ && !held_) level_->update(dt);
}

}  // namespace lumbrel
}  // namespace corva

namespace corva {
namespace lumbrel {

const CellSkin* GameHolder::cell_skin() const {
  if (cell_skin_) return cell_skin_;
  Level* level = game_ ? game_->level() : nullptr;
  return level ? level->cell_skin() : nullptr;
}

}  // namespace lumbrel
}  // namespace corva

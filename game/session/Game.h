#pragma once
// The running adventure or survival game: the listener list that outlives
// every level, the current level, the levels registry of its mode, the bonus
// set and counts, the statistics and the local-bonus names the player has
// unlocked.

#include <boost/shared_ptr.hpp>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/board/GameEventsListener.h"
#include "game/board/LocalBonusGenerator.h"
#include "game/levels/BonusCounts.h"
#include "game/levels/Bonuses.h"
#include "game/session/GameHolder.h"
#include "game/stat/GameStat.h"

namespace corva {
namespace lumbrel {

class GameSession;
class Level;
class Levels;

// The levels file, "xml/levels.xml".
const std::string& levels_file_path();

// One prize of "root/bouquet_prizes" in the levels file.
struct BouquetPrize {
  std::string name;
  float value = 0.0f;
};

class Game {
 public:
  // The mode names the levels root: "adventure" or "survival".
  explicit Game(const std::string& mode = "adventure");
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  GameEventsListenerList& listeners() { return listeners_; }
  const std::string& mode() const { return mode_; }
  void set_mode(const std::string& mode) { mode_ = mode; }

  // The running level, or null.
  Level* level() const { return level_.get(); }
  const boost::shared_ptr<Level>& level_ptr() const { return level_; }
  void set_level(const boost::shared_ptr<Level>& level) { level_ = level; }

  // The registry of "root/" followed by the mode; made on first use and made
  // again when the mode changed.
  Levels& levels();

  Bonuses& bonuses() { return bonuses_; }
  BonusCounts& bonus_counts() { return bonus_counts_; }
  GameStat& game_stat() { return game_stat_; }
  LocalBonusGenerator& local_bonus_generator() { return local_bonus_generator_; }
  std::set<std::string>& enabled_local_bonuses() { return enabled_local_bonuses_; }
  const boost::shared_ptr<GameHolder>& holder() const { return holder_; }

  // A known bonus answers whether it is enabled; otherwise any name is
  // allowed in survival; otherwise a local bonus needs a running level, must
  // be unlocked and not denied by the level's record.
  bool is_enabled(const std::string& name) const;

  // Read from the levels file when the game is made.
  std::vector<BouquetPrize>& bouquet_prizes() { return bouquet_prizes_; }
  const std::vector<BouquetPrize>& bouquet_prizes() const { return bouquet_prizes_; }

  // The session that shows the game; null until one is given.
  GameSession* session() const { return session_; }
  void set_session(GameSession* session) { session_ = session; }

  // Steps the current level once, unless the game holds it.
  void update(float dt);
  void set_held(bool held) { held_ = held; }
  bool is_held() const { return held_; }

 private:
  GameEventsListenerList listeners_;
  std::string mode_;
  boost::shared_ptr<GameHolder> holder_;
  Bonuses bonuses_;
  BonusCounts bonus_counts_;
  GameStat game_stat_;
  LocalBonusGenerator local_bonus_generator_;
  std::vector<BouquetPrize> bouquet_prizes_;
  std::set<std::string> enabled_local_bonuses_;
  std::unique_ptr<Levels> levels_;
  bool held_ = false;
  GameSession* session_ = nullptr;
  // Last, so the level goes before everything it reaches through the game.
  boost::shared_ptr<Level> level_;
};

}  // namespace lumbrel
}  // namespace corva

#pragma once
// One adventure or survival game of one user: the progress through the
// locations of the levels file, the level being played, the statistics, the
// player's bonuses and the saved map camera. The listener list outlives every
// level; the holder lets objects made elsewhere (combs) find the game, also
// after a save and load.

#include <boost/shared_ptr.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "corva/fw/properties/GuiTypes.h"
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
  // The levels-file root ("root"), the mode ("adventure" or "survival") and
  // the session, not owned (may be null).
  Game(const std::string& root, const std::string& mode, GameSession* session);
  // A game of the mode under "root" without a session.
  explicit Game(const std::string& mode = "adventure");
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  GameEventsListenerList& listeners() { return listeners_; }
  const std::string& root() const { return root_; }
  const std::string& mode() const { return mode_; }
  // root + "/" + mode: the element of the levels file with the locations.
  const std::string& path() const { return path_; }
  // Sets the mode and the path with it.
  void set_mode(const std::string& mode);
  // A saved game's own names, as read back.
  void set_names(const std::string& root, const std::string& mode, const std::string& path);

  // The running level, or null.
  Level* level() const { return level_.get(); }
  const boost::shared_ptr<Level>& level_ptr() const { return level_; }
  void set_level(const boost::shared_ptr<Level>& level) { level_ = level; }
  // Makes the location's level and starts it; false (no level held) for an
  // index past the location's levels.
  bool start_level(const std::string& location, int index);
  void drop_level() { level_.reset(); }

  // The registry of the game's path; made on first use and made again when
  // the path changed.
  Levels& levels();

  Bonuses& bonuses() { return bonuses_; }
  const Bonuses& bonuses() const { return bonuses_; }
  BonusCounts& bonus_counts() { return bonus_counts_; }
  const BonusCounts& bonus_counts() const { return bonus_counts_; }
  GameStat& stat() { return game_stat_; }
  const GameStat& stat() const { return game_stat_; }
  GameStat& game_stat() { return game_stat_; }
  LocalBonusGenerator& local_bonus_generator() { return local_bonus_generator_; }
  const boost::shared_ptr<GameHolder>& holder() const { return holder_; }
  // Replaces the holder (a saved game's) and points it at this game.
  void set_holder(const boost::shared_ptr<GameHolder>& holder);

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

  // Steps the current level and counts the play time, unless paused.
  void update(float dt);
  void set_paused(bool paused) { paused_ = paused; }
  void resume() { paused_ = false; }
  bool is_paused() const { return paused_; }
  // While off the loader does not save this game.
  bool saving_enabled() const { return saving_enabled_; }
  void set_saving_enabled(bool enabled) { saving_enabled_ = enabled; }
  // Set once a completed location enabled bonuses.
  bool bonuses_enabled() const { return bonuses_enabled_; }
  void set_bonuses_enabled(bool enabled) { bonuses_enabled_ = enabled; }

  math::Point2<int> camera_position() const { return camera_; }
  void set_camera_position(const math::Point2<int>& point) { camera_ = point; }

  bool is_location_open(const std::string& name) const { return open_locations_.count(name) != 0; }
  void open_location(const std::string& name) { open_locations_.insert(name); }
  // "all" empties the open set; any other name leaves it.
  void close_location(const std::string& name);
  // Opens every pending location; false when none was pending.
  bool open_pending_locations();
  // The levels of the location completed so far: the index of its next one.
  int location_level(const std::string& name) const;
  int& advance_location_level(const std::string& name);
  // Applies the location record's consequences: closes it and what it
  // disables, opens what it enables, queues what opens on completion, enables
  // and awards bonuses, adds the money prize, enables a mode and local
  // bonuses, and stores the progress through the session. A name the levels
  // file lacks throws "Location not exist".
  void complete_location(const std::string& name);

  std::set<std::string>& open_locations() { return open_locations_; }
  const std::set<std::string>& open_locations() const { return open_locations_; }
  std::vector<std::string>& pending_locations() { return pending_locations_; }
  const std::vector<std::string>& pending_locations() const { return pending_locations_; }
  std::map<std::string, int>& location_levels() { return location_levels_; }
  const std::map<std::string, int>& location_levels() const { return location_levels_; }
  std::set<std::string>& enabled_local_bonuses() { return enabled_local_bonuses_; }
  const std::set<std::string>& enabled_local_bonuses() const { return enabled_local_bonuses_; }

 private:
  boost::shared_ptr<GameHolder> holder_;
  GameSession* session_ = nullptr;
  GameEventsListenerList listeners_;
  GameStat game_stat_;
  BonusCounts bonus_counts_;
  Bonuses bonuses_;
  LocalBonusGenerator local_bonus_generator_;
  std::vector<BouquetPrize> bouquet_prizes_;
  boost::shared_ptr<Levels> levels_;
  // After everything it reaches through the game, so it goes first.
  boost::shared_ptr<Level> level_;
  std::string root_;
  std::string mode_;
  std::string path_;
  math::Point2<int> camera_;
  bool paused_ = false;
  bool saving_enabled_ = true;
  bool bonuses_enabled_ = false;
  std::vector<std::string> pending_locations_;
  std::set<std::string> open_locations_;
  std::map<std::string, int> location_levels_;
  std::set<std::string> enabled_local_bonuses_;
};

}  // namespace lumbrel
}  // namespace corva

#pragma once
// The statistics of one game: its running point total and play time, the
// bonus points of the game, and the sums of every finished level's counters.
// As a game-event listener it scores the chains gathered and the combs
// matched on the board.

#include <boost/shared_ptr.hpp>

#include <cstdint>

#include "game/board/GameEventsListener.h"

namespace Pax {
class MemoryImage;
}  // namespace Pax

namespace corva {
namespace io {
class IStream;
class OStream;
}  // namespace io

namespace lumbrel {

class Game;
class LevelStat;

class GameStat : public GameEventsListener {
 public:
  // The weight of the level bonus points in a game's final score.
  static constexpr int32_t bonus_points_factor = 5;

  // Without a game: scores nothing into a level and is registered nowhere.
  GameStat();
  // Registered in the game's listener list until destroyed.
  explicit GameStat(Game* game);
  ~GameStat() override;
  GameStat(const GameStat&) = delete;
  GameStat& operator=(const GameStat&) = delete;

  void add_points(int32_t n);
  // Also counted in the running level's statistics when the game has one.
  void add_bonus_points(int32_t n);
  // A completed location's money prize: the game's bonus points only.
  void add_prize(int32_t n);
  void reset_points() { points_ = 0; }
  void reset_time() { time_ = 0.0f; }
  void add_time(float seconds) { time_ += seconds; }
  // Adds a finished level's counters into the sums; the largest avalanche
  // is kept.
  void add_level(const LevelStat& level);

  int32_t points() const { return points_; }
  int32_t bonus_points() const { return bonus_points_; }
  float time() const { return time_; }
  int32_t level_points() const { return level_points_; }
  int32_t level_bonus_points() const { return level_bonus_points_; }
  int32_t turns() const { return turns_; }
  int32_t max_avalanche() const { return max_avalanche_; }
  int32_t combs() const { return combs_; }
  int32_t butterflies() const { return butterflies_; }

  // Scores each cell of a chain of 3 or more; x2 cells double the chain.
  void on_chain_submitted(BoardManager& manager, const std::set<CellIndex>& chain) override;
  // Every cell of a comb of n cells scores 10 x n.
  void on_comb_submitted(BoardManager& manager, const boost::shared_ptr<Comb>& comb,
                         const std::list<CellIndex>& cells) override;

 private:
  friend void write_game_stat(io::OStream& stream, const GameStat& stat);
  friend void read_game_stat(io::IStream& stream, GameStat& stat);

  // Adds the value to the points, floats it over the cell and counts it in
  // the running level.
  void score_cell(BoardManager& manager, const CellIndex& at, int32_t value);

  Game* game_ = nullptr;
  int32_t points_ = 0;
  int32_t bonus_points_ = 0;
  float time_ = 0.0f;
  int32_t level_points_ = 0;
  int32_t level_bonus_points_ = 0;
  int32_t turns_ = 0;
  int32_t max_avalanche_ = 0;
  int32_t combs_ = 0;
  int32_t butterflies_ = 0;
  boost::shared_ptr<Pax::MemoryImage> x2_image_;
};

// Version 0, then points, bonus points, level points, level bonus points,
// turns, max avalanche, combs, butterflies and the time (40 bytes). The reader
// does not look at the version; a counter it could not read keeps its value.
void write_game_stat(io::OStream& stream, const GameStat& stat);
void read_game_stat(io::IStream& stream, GameStat& stat);

}  // namespace lumbrel
}  // namespace corva

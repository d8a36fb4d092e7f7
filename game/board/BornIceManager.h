#pragma once
// Born ice of one level: every place flagged as a source of born ice counts
// the player's rotations and, when its count runs out, freezes one free
// neighbouring flower, either as plain ice or as a new source. Each birth
// makes the source wait one rotation longer (by default), so growth slows.

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "game/board/GameEventsListener.h"

namespace corva {
namespace io {
class IStream;
class OStream;
}  // namespace io
namespace fw {
class FwPropertyHolder;
}  // namespace fw

namespace lumbrel {

class CellViewGrid;
class Level;

class BornIceManager : public GameEventsListener {
 public:
  struct Source {
    CellIndex place;
    int32_t countdown = 0;
    int32_t births = 0;
  };

  // The settings are the properties "swaps_to_born", "inc_swaps_per_born"
  // and "born_ice_prc" of "root/born_ice" (defaults 5, 1 and 0.1).
  explicit BornIceManager(Level* level);
  ~BornIceManager() override;
  BornIceManager(const BornIceManager&) = delete;
  BornIceManager& operator=(const BornIceManager&) = delete;

  // Every place of the level's board flagged as a source, row by row from
  // the top, each waiting swaps_to_born rotations.
  void collect_sources();

  // Each source counts the rotation down; one whose count ran out freezes a
  // free neighbour (a new source with the chance born_ice_prc, else plain
  // ice). Sources born here start counting at the next rotation.
  void on_rotation_finished(BoardManager& manager, const std::vector<CellIndex>& cells) override;
  // The source at the removed place, if any, goes.
  void on_cell_removed(BoardManager& manager, const CellIndex& at) override;

  // A random neighbour of the source that is a plain idle flower without
  // cover or bonus, or (-1, -1) when there is none.
  CellIndex find_birth_place(const Board& board, const CellViewGrid& views, const CellIndex& source) const;

  const std::list<Source>& sources() const { return sources_; }
  int32_t swaps_to_born() const { return swaps_to_born_; }
  int32_t inc_swaps_per_born() const { return inc_swaps_per_born_; }
  float born_ice_prc() const { return born_ice_prc_; }

 private:
  friend void write_born_ice(io::OStream& stream, const BornIceManager& manager);
  friend void read_born_ice(io::IStream& stream, BornIceManager& manager);

  Level* level_;
  int32_t swaps_to_born_ = 5;
  int32_t inc_swaps_per_born_ = 1;
  float born_ice_prc_ = 0.1f;
  std::list<Source> sources_;
  std::unique_ptr<fw::FwPropertyHolder> holder_;
};

// Version 0, the count, then per source version 0, x, y, countdown, births.
// The reader keeps the sources read before a failure. A source that play
// cannot leave (a place off every board, a countdown beyond max_play_count
// either way, births below 0 or above it) fails the stream as damaged.
void write_born_ice(io::OStream& stream, const BornIceManager& manager);
void read_born_ice(io::IStream& stream, BornIceManager& manager);

}  // namespace lumbrel
}  // namespace corva

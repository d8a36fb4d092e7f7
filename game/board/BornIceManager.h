#pragma once
// Born ice of one level: the places flagged as sources of born ice, each with
// the rotations left until its next birth. For now it keeps its sources and
// their save block; births come later.

#include <cstdint>
#include <list>

#include "game/board/GameEventsListener.h"

namespace corva {
namespace io {
class IStream;
class OStream;
}  // namespace io

namespace lumbrel {

class Level;

class BornIceManager : public GameEventsListener {
 public:
  struct Source {
    CellIndex place;
    int32_t countdown = 0;
    int32_t births = 0;
  };

  explicit BornIceManager(Level* level);
  ~BornIceManager() override;
  BornIceManager(const BornIceManager&) = delete;
  BornIceManager& operator=(const BornIceManager&) = delete;

  // Every place of the level's board flagged as a source, row by row from
  // the top, each waiting swaps_to_born rotations.
  void collect_sources();
  const std::list<Source>& sources() const { return sources_; }
  int32_t swaps_to_born() const { return swaps_to_born_; }

 private:
  friend void write_born_ice(io::OStream& stream, const BornIceManager& manager);
  friend void read_born_ice(io::IStream& stream, BornIceManager& manager);

  Level* level_;
  int32_t swaps_to_born_ = 5;
  int32_t inc_swaps_per_born_ = 1;
  float born_ice_prc_ = 0.1f;
  std::list<Source> sources_;
};

// Version 0, the count, then per source version 0, x, y, countdown, births.
// The reader keeps the sources read before a failure.
void write_born_ice(io::OStream& stream, const BornIceManager& manager);
void read_born_ice(io::IStream& stream, BornIceManager& manager);

}  // namespace lumbrel
}  // namespace corva

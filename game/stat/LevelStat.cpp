/*
 * Counts one level's results and moves them to and from a stream. write and read go through the
 * six counters in the same order, and nothing in the data names them, so a change to one list
 * needs the same change in the other. read fills a copy first, so refused counts never reach the
 * object.
 */
#include "game/stat/LevelStat.h"

#include "corva/io/Channels.h"
#include "corva/io/Stream.h"
#include "game/board/Cell.h"

namespace corva {
namespace lumbrel {

void LevelStat::reset() {
  points = points_2 = turns = max_avalanche = combs = butterflies = 0;
  time = 0.0f;
}

void LevelStat::inc_turns() { turns = raise_play_count(turns); }
void LevelStat::inc_combs() { combs = raise_play_count(combs); }
void LevelStat::inc_butterflies() { butterflies = raise_play_count(butterflies); }

void LevelStat::write(io::OStream& stream) const {
  stream.write_4(static_cast<uint32_t>(0));
  for (int32_t v : {points, points_2, turns, max_avalanche, combs, butterflies}) stream.write_4(v);
}

void LevelStat::read(io::IStream& stream) {
  uint32_t version = 0;
  stream.read_4(version);
  // Starts from the present values, so a counter that read_4 leaves alone keeps its old one.
  LevelStat read = *this;
  for (int32_t* v : {&read.points, &read.points_2, &read.turns, &read.max_avalanche, &read.combs,
                     &read.butterflies})
    stream.read_4(*v);
  if (!stream.good()) {
    *this = read;
    return;
  }
  // Turns, combs and butterflies count up from 0 one at a time.
  for (int32_t count : {read.turns, read.combs, read.butterflies})
    if (count < 0 || count > max_play_count) {
      io::io_error_channel().line() << "Saved level statistics refused (turns " << read.turns << ", combs "
                                    << read.combs << ", butterflies " << read.butterflies << ")." << std::endl;
      // read returns nothing, so the failed state is what tells the caller of the refusal.
      stream.setstate(io::Stream::fail);
      return;
    }
  *this = read;
}

}  // namespace lumbrel
}  // namespace corva

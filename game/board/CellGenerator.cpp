/*
 * Picks flowers for new cells from a list of allowed types, fixed at random on construction or
 * replaced by a load. Each generated cell is an even draw from that list.
 */
#include "game/board/CellGenerator.h"

#include "corva/Rand.h"
#include "corva/io/Stream.h"
#include "game/levels/LevelRecord.h"

namespace corva {
namespace lumbrel {

SimpleCellGenerator::SimpleCellGenerator(const LevelRecord& record) {
  types_.reserve(cell_type_count);
  for (int32_t t = 0; t < cell_type_count; ++t) types_.push_back(CellType(t));
  const int32_t keep = record.flowers_count < 0 ? 0 : record.flowers_count;
  // Keeping 5 takes three draws, from 8, 7 and then 6 types; the survivors stay in ascending
  // order. A count of 8 or more drops nothing.
  while (types_.size() > static_cast<std::size_t>(keep))
    types_.erase(types_.begin() + corva::rand() % static_cast<int>(types_.size()));
}

void SimpleCellGenerator::cell_types(std::vector<CellType>& out) const { out = types_; }

Cell SimpleCellGenerator::generate() {
  // Also keeps the modulo below from dividing by zero.
  if (types_.empty()) return Cell();
  return Cell(types_[corva::rand() % static_cast<int>(types_.size())]);
}

void SimpleCellGenerator::save(io::OStream& stream) const {
  stream.write_4(uint32_t(0));
  io::write_count(stream, types_.size());
  for (CellType type : types_) stream.write_4(int32_t(type));
}

void SimpleCellGenerator::load(io::IStream& stream) {
  uint32_t version = 0;
  stream.read_4(version);
  uint32_t count = 0;
  if (!io::read_count(stream, count)) return;
  if (count > uint32_t(cell_type_count)) {
    stream.setstate(io::Stream::fail);
    return;
  }
  std::vector<CellType> types;
  for (uint32_t i = 0; i < count; ++i) {
    int32_t type = 0;
    if (!stream.read_4(type)) return;
    if (!is_flower(type)) {
      stream.setstate(io::Stream::fail);
      return;
    }
    types.push_back(CellType(type));
  }
  // Swapped in only once every type has passed, so an early return leaves the old list whole.
  types_.swap(types);
}

}  // namespace lumbrel
}  // namespace corva

#include "game/board/BornIceManager.h"

#include "corva/io/Stream.h"
#include "game/levels/Level.h"

namespace corva {
namespace lumbrel {

BornIceManager::BornIceManager(Level* level) : level_(level) {}

BornIceManager::~BornIceManager() = default;

void BornIceManager::collect_sources() {
  sources_.clear();
  const Board& board = level_->board();
  for (int32_t y = 0; y < board.height(); ++y)
    for (int32_t x = 0; x < board.width(); ++x)
      if (board.cell(x, y).flags() & place_born_ice) {
        Source source;
        source.place = CellIndex(x, y);
        source.countdown = swaps_to_born_;
        sources_.push_back(source);
      }
}

void write_born_ice(io::OStream& stream, const BornIceManager& manager) {
  stream.write_4(static_cast<uint32_t>(0));
  io::write_count(stream, manager.sources_.size());
  for (const BornIceManager::Source& source : manager.sources_) {
    if (stream.failed()) return;
    stream.write_4(static_cast<uint32_t>(0));
    stream.write_4(source.place.x);
    stream.write_4(source.place.y);
    stream.write_4(source.countdown);
    stream.write_4(source.births);
  }
}

void read_born_ice(io::IStream& stream, BornIceManager& manager) {
  uint32_t version = 0;
  stream.read_4(version);
  manager.sources_.clear();
  uint32_t count = 0;
  if (!io::read_count(stream, count)) return;
  for (uint32_t i = 0; i < count; ++i) {
    BornIceManager::Source source;
    uint32_t element_version = 0;
    stream.read_4(element_version);
    stream.read_4(source.place.x);
    stream.read_4(source.place.y);
    stream.read_4(source.countdown);
    if (!stream.read_4(source.births) || !stream.good()) return;
    manager.sources_.push_back(source);
  }
}

}  // namespace lumbrel
}  // namespace corva

#include "game/board/CellGenerator.h"

#include "corva/Rand.h"
#include "game/levels/LevelRecord.h"

namespace corva {
namespace lumbrel {

SimpleCellGenerator::SimpleCellGenerator(const LevelRecord& record) {
    types_.reserve(cell_type_count);
    for (int32_t t = 0; t < cell_type_count; ++t)
        types_.push_back(CellType(t));
    const int32_t keep = record.flowers_count < 0 ? 0 : record.flowers_count;
    while (types_.size() > static_cast<std::size_t>(keep))
        types_.erase(types_.begin() + corva::rand() % static_cast<int>(types_.size()));
}

void SimpleCellGenerator::cell_types(std::vector<CellType>& out) const { out = types_; }

Cell SimpleCellGenerator::generate() {
    if (types_.empty())
        return Cell();
    return Cell(types_[corva::rand() % static_cast<int>(types_.size())]);
}

}  // namespace lumbrel
}  // namespace corva

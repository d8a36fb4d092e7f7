#include "game/board/Cell.h"

#include <stdexcept>

namespace corva {
namespace lumbrel {

const char* const invalid_subscript_text = "invalid vector<T> subscript";

namespace {

// Process-wide serial of constructed cells; main thread only.
uint32_t next_serial = 0;

int32_t take_serial() { return static_cast<int32_t>(next_serial++); }

}  // namespace

Cell::Cell() : Cell(CellType(cell_empty), state_normal) {}

Cell::Cell(CellType type) : Cell(type, state_normal) {}

Cell::Cell(CellType type, CellState state) : type_(type), state_(state), serial_(take_serial()) {}

void Board::resize(int32_t width, int32_t height) {
    cells_.clear();
    std::size_t count = (width > 0 && height > 0) ? std::size_t(width) * std::size_t(height) : 0;
    cells_.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        cells_.emplace_back();
    width_ = width;
    height_ = height;
}

std::size_t Board::flat_index(int32_t x, int32_t y) const {
    uint32_t index = static_cast<uint32_t>(x) + static_cast<uint32_t>(y) * static_cast<uint32_t>(width_);
    if (index >= cells_.size())
        throw std::out_of_range(invalid_subscript_text);
    return index;
}

Cell& Board::cell(int32_t x, int32_t y) { return cells_[flat_index(x, y)]; }

const Cell& Board::cell(int32_t x, int32_t y) const { return cells_[flat_index(x, y)]; }

void Board::set_cell(int32_t x, int32_t y, const Cell& cell) { cells_[flat_index(x, y)] = cell; }

void Board::neighbours(const CellIndex& at, std::list<CellIndex>& out) const {
    out.clear();
    const int32_t x = at.x;
    const int32_t y = at.y;
    const bool odd = (y & 1) != 0;
    const CellIndex candidates[6] = {
        odd ? CellIndex(x, y - 1) : CellIndex(x - 1, y - 1),
        odd ? CellIndex(x + 1, y - 1) : CellIndex(x, y - 1),
        CellIndex(x + 1, y),
        odd ? CellIndex(x + 1, y + 1) : CellIndex(x, y + 1),
        odd ? CellIndex(x, y + 1) : CellIndex(x - 1, y + 1),
        CellIndex(x - 1, y),
    };
    for (const CellIndex& c : candidates)
        if (contains(c))
            out.push_back(c);
}

}  // namespace lumbrel
}  // namespace corva

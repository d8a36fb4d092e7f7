#include "game/board/Cell.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>

#include "corva/io/Channels.h"
#include "corva/io/Stream.h"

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
  for (std::size_t i = 0; i < count; ++i) cells_.emplace_back();
  width_ = width;
  height_ = height;
}

std::size_t Board::flat_index(int32_t x, int32_t y) const {
  uint32_t index =
      static_cast<uint32_t>(x) + static_cast<uint32_t>(y) * static_cast<uint32_t>(width_);
  if (index >= cells_.size()) throw std::out_of_range(invalid_subscript_text);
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
    if (contains(c)) out.push_back(c);
}

namespace {

const char* const local_bonus_names[] = {"bomb", "sota", "lightning_bolt", "x2"};
const char* const bonus_piece_names[] = {"cut", "whirl", "heal_all", "heal_all_ill"};

}  // namespace

bool is_local_bonus_name(const std::string& name) {
  for (const char* local : local_bonus_names)
    if (name == local) return true;
  return false;
}

const std::vector<std::string>& cell_bonus_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all(std::begin(local_bonus_names), std::end(local_bonus_names));
    all.insert(all.end(), std::begin(bonus_piece_names), std::end(bonus_piece_names));
    return all;
  }();
  return names;
}

void Cell::write(io::OStream& stream) const {
  stream.write_4(uint32_t(1));
  stream.write_4(int32_t(type_));
  stream.write_4(int32_t(state_));
  stream.write_4(moves_);
  stream.write_4(cover_);
  stream.write_4(flags_);
  io::write_string(stream, local_bonus_);
}

namespace {

// Types 0..10 serve every level kind; above them only puzzle pieces, one per
// place of the largest board.
constexpr int32_t type_limit = Board::max_side * Board::max_side;

// A cell may carry a piece of a player bonus instead of a local bonus.
bool is_bonus_piece_name(const std::string& name) {
  for (const char* piece : bonus_piece_names)
    if (name == piece) return true;
  return false;
}

void refuse_cell(io::IStream& stream, const std::string& why) {
  io::io_error_channel().line() << "Cell record refused: " << why << "." << std::endl;
  stream.setstate(io::Stream::fail);
}

}  // namespace

void Cell::read(io::IStream& stream) {
  uint32_t version = 0;
  int32_t type = type_;
  int32_t state = state_;
  int32_t moves = moves_;
  int32_t cover = cover_;
  int32_t flags = flags_;
  stream.read_4(version);
  stream.read_4(type);
  stream.read_4(state);
  stream.read_4(moves);
  stream.read_4(cover);
  stream.read_4(flags);
  // Pictures are looked up by type, state and cover: values outside their
  // sets fail the load and leave the cell as it was.
  if (type < 0 || type >= type_limit) return refuse_cell(stream, "type " + std::to_string(type));
  if (state < state_normal || state > state_dead)
    return refuse_cell(stream, "state " + std::to_string(state));
  if (cover < cover_none || cover > cover_butterfly)
    return refuse_cell(stream, "cover " + std::to_string(cover));
  // Each rotation adds one move.
  if (moves < 0 || moves > max_play_count) return refuse_cell(stream, "moves " + std::to_string(moves));
  type_ = CellType(type);
  state_ = CellState(state);
  moves_ = moves;
  cover_ = cover;
  flags_ = flags;
  if (version >= 1) {
    std::string bonus;
    if (io::read_string(stream, bonus)) {
      // The name becomes skin and text paths: only the known ones pass.
      if (!bonus.empty() && !is_local_bonus_name(bonus) && !is_bonus_piece_name(bonus))
        return refuse_cell(stream, "an unknown bonus name");
      local_bonus_ = bonus;
    }
  }
}

void CellIndex::write(io::OStream& stream) const {
  stream.write_4(x);
  stream.write_4(y);
}

void CellIndex::read(io::IStream& stream) {
  stream.read_4(x);
  stream.read_4(y);
}

void Board::write(io::OStream& stream) const {
  stream.write_4(uint32_t(0));
  io::write_count(stream, cells_.size());
  for (const Cell& cell : cells_) cell.write(stream);
  stream.write_4(width_);
  stream.write_4(height_);
}

void Board::read(io::IStream& stream) {
  // Until the block has been read whole and checked, the board is empty.
  cells_.clear();
  width_ = 0;
  height_ = 0;
  uint32_t version = 0;
  stream.read_4(version);
  uint32_t count = 0;
  std::vector<Cell> cells;
  if (io::read_count(stream, count)) {
    if (count > uint32_t(max_side) * uint32_t(max_side)) {
      stream.setstate(io::Stream::fail);
      return;
    }
    // No more room than the bytes left can fill: a cell record takes 24
    // bytes at least.
    const int64_t left = stream.remaining();
    cells.reserve(left < 0 ? count : std::min<uint64_t>(count, uint64_t(left) / 24));
    for (uint32_t i = 0; i < count && stream.good(); ++i) {
      cells.emplace_back();
      cells.back().read(stream);
    }
  }
  int32_t width = 0;
  int32_t height = 0;
  stream.read_4(width);
  stream.read_4(height);
  if (!stream.good()) return;
  if (width < 0 || width > max_side || height < 0 || height > max_side ||
      cells.size() != std::size_t(width) * std::size_t(height)) {
    stream.setstate(io::Stream::fail);
    return;
  }
  // A puzzle has at most one piece per place; other kinds use types 0..10.
  const int32_t types = std::max<int32_t>(cell_grass + 1, width * height);
  for (const Cell& cell : cells)
    if (cell.type() >= types)
      return refuse_cell(stream, "type " + std::to_string(cell.type()) + " on a board of " +
                                     std::to_string(width) + " x " + std::to_string(height));
  cells_.swap(cells);
  width_ = width;
  height_ = height;
}

}  // namespace lumbrel
}  // namespace corva

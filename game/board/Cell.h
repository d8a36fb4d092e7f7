#pragma once
// The cell record, the place coordinate and the grid of cells of a level's
// board. Odd rows are shifted right by half a cell, so a place has up to six
// neighbours.

#include <cstdint>
#include <list>
#include <ostream>
#include <string>
#include <vector>

namespace corva {
namespace io {
class IStream;
class OStream;
}  // namespace io

namespace lumbrel {

// Types 0..7 are the eight flowers; 8 is unused.
enum CellType : int32_t {
  cell_type_count = 8,  // flowers are the types below this value
  cell_empty = 9,       // no flower
  cell_grass = 10,      // fills a place and ends every chain line
};

enum CellState : int32_t {
  state_normal = 0,
  state_ill = 1,
  state_dead = 2,
};

// Values of Cell::cover.
enum CellCover : int32_t {
  cover_none = 0,
  cover_weed = 1,  // also the binding of a fairy-bound flower
  cover_web = 2,
  cover_ice = 3,
  cover_born_ice = 4,
  cover_butterfly = 5,
};

// Bits of Cell::flags; the value 0 means the position is not a place.
enum PlaceFlags : int32_t {
  place_none = 0,
  place_field = 0x1,
  place_fairy = 0x2,
  place_arrival = 0x4,
  place_ice = 0x8,
  place_starts_empty = 0x10,
  place_born_ice = 0x20,
};

inline bool is_flower(int32_t type) { return type >= 0 && type < cell_type_count; }

// The most that a count play raises once a turn (a cell's moves, a level's
// turn counters) may hold when read from a file: far beyond any game, and far
// enough from the int limit that play never reaches it.
constexpr int32_t max_play_count = 1 << 30;

// n + 1, held at max_play_count: a count loaded at the limit and raised by
// play is saved as a value its load accepts again.
inline int32_t raise_play_count(int32_t n) { return n < max_play_count ? n + 1 : n; }

class Cell {
 public:
  Cell();
  explicit Cell(CellType type);
  Cell(CellType type, CellState state);

  CellType type() const { return type_; }
  void set_type(CellType type) { type_ = type; }
  CellState state() const { return state_; }
  void set_state(CellState state) { state_ = state; }
  int32_t cover() const { return cover_; }
  void set_cover(int32_t cover) { cover_ = cover; }
  int32_t flags() const { return flags_; }
  void set_flags(int32_t flags) { flags_ = flags; }
  int32_t moves() const { return moves_; }
  void set_moves(int32_t moves) { moves_ = moves; }
  void inc_moves() { moves_ = raise_play_count(moves_); }
  int32_t serial() const { return serial_; }
  bool selected() const { return selected_; }
  void set_selected(bool selected) { selected_ = selected; }
  const std::string& local_bonus() const { return local_bonus_; }
  void set_local_bonus(const std::string& name) { local_bonus_ = name; }

  // The cell block (version 1): type, state, moves, cover, flags and the
  // local bonus; the serial and the selected flag are not stored. A version-0
  // block has no local bonus and leaves the field as it was. A name that is
  // neither one of the four local bonuses nor a piece of one of the four
  // player bonuses ("cut", "whirl", "heal_all", "heal_all_ill") fails the
  // stream; so do a type below 0 or not below max_side x max_side (puzzle
  // pieces), a state outside 0..2 and a cover outside 0..5, which are logged
  // and leave the cell as it was.
  void write(io::OStream& stream) const;
  void read(io::IStream& stream);

 private:
  CellType type_;
  CellState state_;
  int32_t cover_ = cover_none;
  int32_t flags_ = place_field;
  int32_t moves_ = 0;
  int32_t serial_;
  bool selected_ = false;
  std::string local_bonus_;
};

struct CellIndex {
  int32_t x = -1;
  int32_t y = -1;

  CellIndex() = default;
  CellIndex(int32_t x_, int32_t y_) : x(x_), y(y_) {}

  // x, then y.
  void write(io::OStream& stream) const;
  void read(io::IStream& stream);
};

// Readable in test failure messages.
inline std::ostream& operator<<(std::ostream& out, const CellIndex& at) {
  out << '(' << at.x << ", " << at.y << ')';
  return out;
}

inline bool operator==(const CellIndex& a, const CellIndex& b) { return a.x == b.x && a.y == b.y; }
inline bool operator!=(const CellIndex& a, const CellIndex& b) { return !(a == b); }
// Row by row from the top, left to right within a row.
inline bool operator<(const CellIndex& a, const CellIndex& b) {
  return a.y != b.y ? a.y < b.y : a.x < b.x;
}

class Board {
 public:
  Board() = default;

  void resize(int32_t width, int32_t height);

  // Index x + y * width; only the flat index is checked.
  Cell& cell(int32_t x, int32_t y);
  const Cell& cell(int32_t x, int32_t y) const;
  Cell& cell(const CellIndex& at) { return cell(at.x, at.y); }
  const Cell& cell(const CellIndex& at) const { return cell(at.x, at.y); }
  void set_cell(int32_t x, int32_t y, const Cell& cell);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  bool contains(const CellIndex& at) const {
    return static_cast<uint32_t>(at.x) < static_cast<uint32_t>(width_) &&
           static_cast<uint32_t>(at.y) < static_cast<uint32_t>(height_);
  }
  const std::vector<Cell>& cells() const { return cells_; }

  // Clears the list, then appends the neighbours on the board, clockwise
  // from the upper-left one.
  void neighbours(const CellIndex& at, std::list<CellIndex>& out) const;

  // The board block: version 0, the cell count and the cells, width, height.
  // Reading gives every cell a new serial. A board whose sides leave
  // 0..max_side, whose cell count is not width x height, or with a type that
  // is neither 0..10 nor a puzzle piece of its size (below width x height)
  // fails the stream and is left empty, as is a board whose read failed.
  void write(io::OStream& stream) const;
  void read(io::IStream& stream);

  // The largest side of a board; the card grid and the levels file keep to it too.
  static constexpr int32_t max_side = 64;

 private:
  std::size_t flat_index(int32_t x, int32_t y) const;

  std::vector<Cell> cells_;
  int32_t width_ = 0;
  int32_t height_ = 0;
};

// "bomb", "sota", "lightning_bolt" and "x2".
bool is_local_bonus_name(const std::string& name);
// Every name a cell's local bonus may hold: the four local bonuses above,
// then the pieces of the player bonuses "cut", "whirl", "heal_all" and
// "heal_all_ill". A cell block naming anything else is refused.
const std::vector<std::string>& cell_bonus_names();

// The error text of a bad grid index.
extern const char* const invalid_subscript_text;

}  // namespace lumbrel
}  // namespace corva

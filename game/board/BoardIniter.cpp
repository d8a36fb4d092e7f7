/*
 * Fills a level's board at its start. A filler checks the record, sizes the board and walks it row
 * by row: make_cell() builds a cell from a generator draw and the place's value, then place_cell()
 * stores it and re-rolls a type that completes a chain. Ill cells and grass are scattered
 * afterwards, since their shares are counted over the finished board. The weed, web and puzzle
 * fillers start from the simple fill and change it; the fairy filler runs its own loop.
 */
#include "game/board/BoardIniter.h"

#include <stdexcept>
#include <string>

#include "corva/Rand.h"
#include "corva/Throw.h"
#include "game/board/CellGenerator.h"
#include "game/board/ChainSearch.h"
#include "game/levels/LevelRecord.h"

namespace corva {
namespace lumbrel {

namespace {

// Bounds the re-rolls, so place_cell() ends even where every draw completes a chain.
const int max_rerolls = 20;

// Every place of the board needs its place value.
void check_description(const BoardRecord& description) {
  // A width or height of zero or less counts as no places. A board of 9 by 8 needs 72 values; a
  // longer list is accepted.
  const std::size_t places = (description.width > 0 && description.height > 0)
                                 ? std::size_t(description.width) * std::size_t(description.height)
                                 : 0;
  if (description.cells.size() < places)
    corva::throw_runtime_error(CORVA_LOCATION("corva::lumbrel::BoardIniter::init"),
                               "Board description has " + std::to_string(description.cells.size()) +
                                   " place values for " + std::to_string(places) + " places");
}

// Picks n of the candidates at random (fewer when they run out) and applies
// the action to each; the rest keep their order.
template <class Action>
void choose(std::vector<CellIndex> candidates, int n, Action action) {
  // The pick leaves the list, so no place is taken twice; an n of zero or less picks nothing.
  for (int i = 0; i < n && !candidates.empty(); ++i) {
    const std::size_t k = static_cast<std::size_t>(corva::rand()) % candidates.size();
    action(candidates[k]);
    candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(k));
  }
}

template <class Test>
std::vector<CellIndex> candidates_of(const Board& board, Test test) {
  std::vector<CellIndex> out;
  for (int32_t y = 0; y < board.height(); ++y)
    for (int32_t x = 0; x < board.width(); ++x)
      if (test(board.cell(x, y))) out.emplace_back(x, y);
  return out;
}

void fill_simple(Board& board, const LevelRecord& record, CellGenerator& generator) {
  const BoardRecord& description = record.board;
  // Checked before resize(), so a record with too few values stops the fill while the board is
  // still untouched.
  check_description(description);
  board.resize(description.width, description.height);
  // k follows the row order of the values: on a board 9 wide, place (2, 1) reads value 11.
  std::size_t k = 0;
  for (int32_t y = 0; y < board.height(); ++y)
    for (int32_t x = 0; x < board.width(); ++x, ++k) {
      const CellIndex at(x, y);
      BoardIniter::place_cell(
          x, y, board, BoardIniter::make_cell(generator, description.cells[k], description, at),
          generator);
    }
  // Ill cells come first, because scatter_grass() takes only cells in the normal state.
  BoardIniter::scatter_ill(board, record);
  BoardIniter::scatter_grass(board, record);
}

void cover_share(Board& board, const LevelRecord& record, CellGenerator& generator, int32_t cover) {
  fill_simple(board, record, generator);
  const std::vector<CellIndex> candidates = candidates_of(
      board, [](const Cell& c) { return (c.flags() & place_field) && c.type() != cell_grass; });
  choose(candidates, BoardIniter::share_count(record.percent, candidates.size()),
         [&](const CellIndex& at) { board.cell(at).set_cover(cover); });
  // The cover may have landed on cells that were already ill. This second pass makes them normal
  // again and draws anew among the places left uncovered, so the share is taken of that smaller
  // count.
  BoardIniter::scatter_ill(board, record);
}

}  // namespace

int BoardIniter::share_count(float share, std::size_t candidates) {
  // Rounds to the nearest whole number for shares that are not negative: 0.25 of 10 places gives
  // 2.5 + 0.5 = 3, while 0.1 of 4 gives 0.9, which is cut to 0.
  const float product = share * static_cast<float>(candidates);
  return static_cast<int>(product + 0.5f);
}

Cell BoardIniter::make_cell(CellGenerator& generator, int32_t value, const BoardRecord& description,
                            const CellIndex& at) {
  Cell cell = generator.generate();
  cell.set_flags(value);
  // place_none is compared whole, the other values are tested as bits because one value may
  // combine several. Plain ice wins when both ice bits are set.
  if (value == place_none) cell.set_type(CellType(cell_empty));
  if (value & place_ice)
    cell.set_cover(cover_ice);
  else if (value & place_born_ice)
    cell.set_cover(cover_born_ice);
  if (value & place_starts_empty) cell.set_type(CellType(cell_empty));
  const auto bonus = description.local_bonuses.find(at);
  if (bonus != description.local_bonuses.end()) cell.set_local_bonus(bonus->second);
  return cell;
}

void BoardIniter::place_cell(int32_t x, int32_t y, Board& board, const Cell& cell,
                             CellGenerator& generator) {
  board.set_cell(x, y, cell);
  // Holes and places that start empty must not reach the re-roll, which would give them a type.
  if (cell.flags() == place_none || (cell.flags() & place_starts_empty)) return;
  for (int i = 0; i < max_rerolls; ++i) {
    // A new search from this place alone. Only the type is replaced, so flags, cover and local
    // bonus survive; after the last re-roll the type stays without another search.
    ChainSearch search(board);
    search.add_start(CellIndex(x, y));
    ChainLines lines;
    if (!search.find(lines)) return;
    board.cell(x, y).set_type(generator.generate().type());
  }
}

void BoardIniter::scatter_ill(Board& board, const LevelRecord& record) {
  // Earlier ill cells are cleared first, so the method can run again on the same board, as
  // cover_share() needs.
  for (int32_t y = 0; y < board.height(); ++y)
    for (int32_t x = 0; x < board.width(); ++x) {
      Cell& cell = board.cell(x, y);
      if (cell.state() == state_ill) {
        cell.set_state(state_normal);
        cell.set_moves(0);
      }
    }
  const std::vector<CellIndex> candidates = candidates_of(board, [](const Cell& c) {
    return (c.flags() & place_field) && c.cover() == cover_none && c.type() != cell_grass;
  });
  choose(candidates, share_count(record.ill, candidates.size()), [&](const CellIndex& at) {
    Cell& cell = board.cell(at);
    cell.set_state(state_ill);
    cell.set_moves(record.turns_to_ill);
  });
}

void BoardIniter::scatter_grass(Board& board, const LevelRecord& record) {
  if (record.grass == 0.0f) return;
  const std::vector<CellIndex> candidates = candidates_of(board, [](const Cell& c) {
    return (c.flags() & place_field) && c.cover() == cover_none && c.state() == state_normal &&
           c.local_bonus().empty();
  });
  choose(candidates, share_count(record.grass, candidates.size()),
         [&](const CellIndex& at) { board.cell(at).set_type(CellType(cell_grass)); });
}

void SimpleBoardIniter::init(Board& board) { fill_simple(board, record_, generator_); }

void WeedBoardIniter::init(Board& board) { cover_share(board, record_, generator_, cover_weed); }

void WebBoardIniter::init(Board& board) { cover_share(board, record_, generator_, cover_web); }

void FairyBoardIniter::init(Board& board) {
  const BoardRecord& description = record_.board;
  check_description(description);
  // The fairy type must differ from some other type the generator draws, or
  // an ordinary place could never get its cell.
  std::vector<CellType> types;
  generator_.cell_types(types);
  if (types.size() < 2)
    corva::throw_runtime_error(CORVA_LOCATION("corva::lumbrel::FairyBoardIniter::init"),
                               "Fairy board needs at least two flower types, the generator has " +
                                   std::to_string(types.size()));
  board.resize(description.width, description.height);
  // One draw settles the type for the fairy places before any cell is made.
  const CellType fairy_type = generator_.generate().type();
  std::size_t k = 0;
  for (int32_t y = 0; y < board.height(); ++y)
    for (int32_t x = 0; x < board.width(); ++x, ++k) {
      const CellIndex at(x, y);
      const int32_t value = description.cells[k];
      Cell cell = make_cell(generator_, value, description, at);
      if (value & place_fairy) {
        cell.set_type(fairy_type);
        // The weed replaces any ice set by make_cell() and, being a cover, keeps the place out of
        // both scatter passes below.
        cell.set_cover(cover_weed);
      } else {
        while (cell.type() == fairy_type) cell = make_cell(generator_, value, description, at);
      }
      place_cell(x, y, board, cell, generator_);
    }
  scatter_ill(board, record_);
  scatter_grass(board, record_);
}

void PuzzleBoardIniter::init(Board& board) {
  fill_simple(board, record_, generator_);
  const std::vector<int>& map = record_.puzzle.cells;
  // When the map and the board record differ in size, the simple fill stands as the result.
  if (record_.board.cells.size() != map.size()) return;
  // Drawn values leave the pool, so a type is dealt out no more often than the map names it.
  std::vector<int> pool(map);
  for (int32_t y = 0; y < board.height(); ++y)
    for (int32_t x = 0; x < board.width(); ++x) {
      const std::size_t i = std::size_t(y) * std::size_t(board.width()) + std::size_t(x);
      Cell& cell = board.cell(x, y);
      if (i >= map.size() || map[i] == 0) {
        cell.set_flags(place_none);
        cell.set_type(CellType(cell_empty));
        continue;
      }
      int32_t type = cell_empty;
      // Values of zero or less are drawn and dropped until a positive one turns up; a 3 gives type
      // 2. When the pool runs dry, the place stays empty.
      while (type == cell_empty && !pool.empty()) {
        const std::size_t k = static_cast<std::size_t>(corva::rand()) % pool.size();
        const int v = pool[k];
        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(k));
        type = v > 0 ? v - 1 : cell_empty;
      }
      cell.set_type(CellType(type));
    }
}

}  // namespace lumbrel
}  // namespace corva

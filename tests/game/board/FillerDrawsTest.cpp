// Pins the exact cells that each board filler and the cell generator make
// for a fixed seed, and the draw that follows, against a small model of the
// same rules written here: the classic step x = x * 214013 + 2531011 with the
// result (x >> 16) & 0x7FFF, candidates in row order taken by rand() % count,
// and the filling order of make_cell, place_cell and the scatter steps. A
// change in the number or order of draws breaks demo playback, and fails
// here.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "corva/Rand.h"
#include "game/board/BoardIniter.h"
#include "game/board/CellGenerator.h"
#include "game/levels/LevelRecord.h"

namespace corva {
namespace lumbrel {
namespace {

// The model's own copy of the generator, with its own state, so model and game can run side by
// side from one seed. Unsigned arithmetic wraps at 32 bits as the rule needs. From seed 1, x
// becomes 214013 + 2531011 = 2745024, and shifting by 16 gives 41.
struct Lcg {
  uint32_t x;
  int next() {
    x = x * 214013u + 2531011u;
    return int((x >> 16) & 0x7FFF);
  }
};

// A cell in plain numbers. Type 9 is an empty place and 10 is grass; state 1 is ill, and state 2
// ends a run. The defaults describe a place that has not been filled yet.
struct MCell {
  int type = 9;
  int state = 0;
  int cover = 0;
  int flags = 1;
  int moves = 0;
  std::string bonus;
};

struct Model {
  Lcg rng;
  std::vector<int> types;
  int w = 0, h = 0;
  std::vector<MCell> cells;
  // Counts the types drawn again by place_cell, so a test can tell that this path was really
  // taken.
  int rerolls = 0;

  explicit Model(uint32_t seed) : rng{seed} {}

  MCell& at(int x, int y) { return cells[std::size_t(y * w + x)]; }

  // Each dropped type costs one draw, so keeping 3 of the 8 uses five draws before the first cell
  // and keeping 8 uses none. Negative counts are treated as 0. The types left stay in ascending
  // order, which matters because later draws index this list.
  void generator_from_count(int keep) {
    types = {0, 1, 2, 3, 4, 5, 6, 7};
    if (keep < 0) keep = 0;
    while (int(types.size()) > keep) types.erase(types.begin() + rng.next() % int(types.size()));
  }

  MCell generate() {
    MCell c;
    // With no types left the cell stays empty and no number is drawn.
    if (!types.empty()) c.type = types[std::size_t(rng.next() % int(types.size()))];
    return c;
  }

  // Length of the run of equal types through (x, y) along one line; `back`
  // and `fwd` step one place.
  template <class Step>
  int run(int x, int y, Step back, Step fwd) {
    // The place itself counts as one, then both directions add to it. While a board is being
    // filled, places further on still have type 9, so a flower can match just the places filled
    // before it.
    const int t = at(x, y).type;
    int n = 1;
    for (Step* step : {&back, &fwd}) {
      int cx = x, cy = y;
      for (;;) {
        (*step)(cx, cy);
        if (cx < 0 || cy < 0 || cx >= w || cy >= h) break;
        const MCell& c = at(cx, cy);
        // A different type, state 2 or grass stops the count in this direction.
        if (c.type != t || c.state == 2 || c.type == 10) break;
        ++n;
      }
    }
    return n;
  }

  bool chain_through(int x, int y) {
    if (at(x, y).state == 2) return false;
    using Step = void (*)(int&, int&);
    // Lambdas without captures convert to one function pointer type, which lets run take both
    // steps as the same template parameter.
    Step left = [](int& cx, int&) { --cx; };
    Step right = [](int& cx, int&) { ++cx; };
    // Odd rows are shifted right by half a cell.
    Step up_left = [](int& cx, int& cy) { cx -= (cy % 2 == 0) ? 1 : 0; --cy; };
    // The column shift depends on the row being left, so it is worked out before cy changes: (1,0)
    // leads to (1,1), and (1,1) leads to (2,2).
    Step down_right = [](int& cx, int& cy) { cx += (cy % 2 == 1) ? 1 : 0; ++cy; };
    Step up_right = [](int& cx, int& cy) { cx += (cy % 2 == 1) ? 1 : 0; --cy; };
    Step down_left = [](int& cx, int& cy) { cx -= (cy % 2 == 0) ? 1 : 0; ++cy; };
    return run(x, y, left, right) >= 3 || run(x, y, up_left, down_right) >= 3 ||
           run(x, y, up_right, down_left) >= 3;
  }

  MCell make_cell(int v, const std::map<CellIndex, std::string>& bonuses, int x, int y) {
    // The draw comes first, even for holes and places whose type is then thrown away. Skipping it
    // for those would shift the numbers for the rest of the board.
    MCell c = generate();
    c.flags = v;
    if (v == 0) c.type = 9;
    // Bit 0x8 wins when 0x20 is set as well.
    if (v & 0x8) c.cover = 3;
    else if (v & 0x20) c.cover = 4;
    if (v & 0x10) c.type = 9;
    auto b = bonuses.find(CellIndex(x, y));
    if (b != bonuses.end()) c.bonus = b->second;
    return c;
  }

  // The cell is stored before the check because chain_through reads the board. Holes and places
  // with bit 0x10 are left as they are. Otherwise up to 20 new types are drawn, one draw each, and
  // the last one stays even if it still forms a line. Cover, flags and bonus are not touched by a
  // redraw.
  void place_cell(int x, int y, const MCell& c) {
    at(x, y) = c;
    if (c.flags == 0 || (c.flags & 0x10)) return;
    for (int i = 0; i < 20; ++i) {
      if (!chain_through(x, y)) return;
      at(x, y).type = generate().type;
      ++rerolls;
    }
  }

  // Rounds to the nearest count: a share of 0.2 of 13 candidates is 2.6, plus 0.5 is 3.1, so 3 are
  // taken.
  static int share(float s, std::size_t n) { return int(s * float(n) + 0.5f); }

  // words
  template <class Test, class Act>
  void choose(Test test, float s, Act act) {
    // Candidates are gathered once in row order, and the number to take is fixed from that first
    // count. Each pick costs one draw, and erasing keeps the remaining order, so the next index
    // means the same place in the game and in the model.
    std::vector<std::pair<int, int>> cand;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (test(at(x, y))) cand.emplace_back(x, y);
    const int n = share(s, cand.size());
    for (int i = 0; i < n && !cand.empty(); ++i) {
      const std::size_t k = std::size_t(rng.next()) % cand.size();
      act(at(cand[k].first, cand[k].second));
      cand.erase(cand.begin() + std::ptrdiff_t(k));
    }
  }

  void scatter_ill(const LevelRecord& r) {
    // Earlier ill cells are made well first, so a second call spreads the illness anew instead of
    // adding to it.
    for (MCell& c : cells)
      if (c.state == 1) {
        c.state = 0;
        c.moves = 0;
      }
    choose([](const MCell& c) { return (c.flags & 1) && c.cover == 0 && c.type != 10; }, r.ill,
           [&](MCell& c) {
             c.state = 1;
             c.moves = r.turns_to_ill;
           });
  }

  void scatter_grass(const LevelRecord& r) {
    if (r.grass == 0.0f) return;
    // Ill cells and cells with a bonus are passed over, so the illness has to be scattered before
    // the grass; the other order would give different candidates and different draws.
    choose([](const MCell& c) { return (c.flags & 1) && c.cover == 0 && c.state == 0 && c.bonus.empty(); },
           r.grass, [](MCell& c) { c.type = 10; });
  }

  void resize(const LevelRecord& r) {
    w = r.board.width;
    h = r.board.height;
    cells.assign(std::size_t(w * h), MCell());
  }

  void simple(const LevelRecord& r) {
    resize(r);
    // Each place is made and settled before the next one is drawn, so the redraws of one cell fall
    // between the draws of its neighbours.
    for (int y = 0, k = 0; y < h; ++y)
      for (int x = 0; x < w; ++x, ++k) place_cell(x, y, make_cell(r.board.cells[std::size_t(k)], r.board.local_bonuses, x, y));
    scatter_ill(r);
    scatter_grass(r);
  }

  void covered(const LevelRecord& r, int cover) {
    simple(r);
    // The candidates include places that already have a cover from their flags, and a pick
    // replaces that cover.
    choose([](const MCell& c) { return (c.flags & 1) && c.type != 10; }, r.percent,
           [&](MCell& c) { c.cover = cover; });
    // Covered places cannot be ill, so the illness is spread again once the covers are known. The
    // draws of the first pass inside simple still count.
    scatter_ill(r);
  }

  void fairy(const LevelRecord& r) {
    resize(r);
    // One draw ahead of the whole board picks the shared type.
    const int fairy_type = generate().type;
    for (int y = 0, k = 0; y < h; ++y)
      for (int x = 0; x < w; ++x, ++k) {
        // Bit 0x2 marks the places that get the shared type and cover 1. The others are made again
        // as whole cells until their type differs, which needs a generator with at least two
        // types. The redraws in place_cell choose among the full list in both cases.
        const int v = r.board.cells[std::size_t(k)];
        MCell c = make_cell(v, r.board.local_bonuses, x, y);
        if (v & 0x2) {
          c.type = fairy_type;
          c.cover = 1;
        } else {
          while (c.type == fairy_type) c = make_cell(v, r.board.local_bonuses, x, y);
        }
        place_cell(x, y, c);
      }
    scatter_ill(r);
    scatter_grass(r);
  }

  void puzzle(const LevelRecord& r) {
    // The complete simple fill runs first, with its draws. The puzzle then replaces types and, for
    // holes, flags; states, covers and bonuses remain.
    simple(r);
    const std::vector<int>& map = r.puzzle.cells;
    // A map that does not have one number per place leaves the simple board unchanged.
    if (map.size() != r.board.cells.size()) return;
    std::vector<int> pool(map);
    for (int i = 0; i < w * h; ++i) {
      MCell& c = cells[std::size_t(i)];
      // A zero makes a hole and uses no draw, although the zero itself is still in the pool.
      if (map[std::size_t(i)] == 0) {
        c.flags = 0;
        c.type = 9;
        continue;
      }
      int type = 9;
      // Numbers leave the pool as they are drawn. A 3 gives type 2, while 0 and 10 both give type
      // 9 and cost another draw. If the pool runs out, the place stays empty.
      while (type == 9 && !pool.empty()) {
        const std::size_t k = std::size_t(rng.next()) % pool.size();
        const int v = pool[k];
        pool.erase(pool.begin() + std::ptrdiff_t(k));
        type = v > 0 ? v - 1 : 9;
      }
      c.type = type;
    }
  }
};

std::string describe(const MCell& c) {
  return "type " + std::to_string(c.type) + " state " + std::to_string(c.state) + " cover " +
         std::to_string(c.cover) + " flags " + std::to_string(c.flags) + " moves " +
         std::to_string(c.moves) + " bonus '" + c.bonus + "'";
}

// Goes through MCell so that both sides are printed by the same code and a mismatch shows the
// complete cell.
std::string describe(const Cell& c) {
  MCell m;
  m.type = c.type();
  m.state = c.state();
  m.cover = c.cover();
  m.flags = c.flags();
  m.moves = c.moves();
  m.bonus = c.local_bonus();
  return describe(m);
}

void expect_same_board(Model& model, const Board& board, const char* what) {
  // The sizes must agree before the loop, which reads both boards by the model's width and height.
  ASSERT_EQ(model.w, board.width()) << what;
  ASSERT_EQ(model.h, board.height()) << what;
  for (int y = 0; y < model.h; ++y)
    for (int x = 0; x < model.w; ++x)
      EXPECT_EQ(describe(model.at(x, y)), describe(board.cell(x, y))) << what << " at " << CellIndex(x, y);
  // Equal boards could still hide an extra draw at the end; the next number from both streams
  // shows that the same count was used.
  EXPECT_EQ(model.rng.next(), corva::rand()) << what << ": the next draw";
}

// A 7 x 6 board with every kind of place value and a few local bonuses.
LevelRecord sample_record(int flowers) {
  LevelRecord r;
  r.flowers_count = flowers;
  r.board.width = 7;
  r.board.height = 6;
  // Bit 0x2 matters to the fairy filler alone, 0x9 and 0x21 bring covers, 0x11 is an empty place
  // and 0 a hole. In the simple fill 38 places can turn ill, and 0.3 * 38 + 0.5 = 11.9 makes 11 of
  // them ill.
  r.board.cells = {
      1, 1,    1, 1, 1,    1, 0,     //
      1, 0x5,  1, 1, 0x9,  1, 1,     //
      1, 1,    1, 0x11, 1, 1, 1,     //
      0x3, 1,  1, 1, 1,    0x21, 1,  //
      1, 1,    0x3, 1, 1,  1, 1,     //
      0, 1,    1, 1, 1,    1, 1,     //
  };
  r.board.local_bonuses[CellIndex(2, 0)] = "bomb";
  r.board.local_bonuses[CellIndex(4, 4)] = "x2";
  r.ill = 0.3f;
  r.grass = 0.2f;
  r.turns_to_ill = 4;
  r.percent = 0.4f;
  return r;
}

TEST(BoardDraws, TheGeneratorAnchorsOnTheClassicSequence) {
  // The first values of the classic generator from seed 1.
  corva::srand(1);
  const int known[] = {41, 18467, 6334, 26500, 19169};
  for (int v : known) EXPECT_EQ(v, corva::rand());
}

TEST(BoardDraws, SimpleCellGeneratorDropsAndDraws) {
  for (uint32_t seed : {1u, 2024u}) {
    // Keeping 0 tests the generator without types, and keeping 8 the one that drops nothing.
    for (int keep : {0, 3, 5, 8}) {
      corva::srand(seed);
      Model model(seed);
      model.generator_from_count(keep);
      LevelRecord record;
      record.flowers_count = keep;
      // The constructor already draws, to drop types, so the seed has to be set before this line.
      SimpleCellGenerator generator(record);
      std::vector<CellType> types;
      generator.cell_types(types);
      EXPECT_EQ(model.types, std::vector<int>(types.begin(), types.end())) << seed << " " << keep;
      for (int i = 0; i < 12; ++i) EXPECT_EQ(model.generate().type, generator.generate().type());
      EXPECT_EQ(model.rng.next(), corva::rand()) << seed << " " << keep;
    }
  }
}

TEST(BoardDraws, EachFillerMakesTheModelBoard) {
  struct Case {
    const char* what;
    uint32_t seed;
    int flowers;
  };
  const Case cases[] = {
      {"simple", 99, 3},  {"simple", 7, 4},   {"weed", 5, 3},   {"web", 11, 3},
      {"fairy", 3, 3},    {"fairy", 31, 5},   {"puzzle", 17, 3},
  };
  for (const Case& c : cases) {
    const std::string kind = c.what;
    LevelRecord record = sample_record(c.flowers);
    if (kind == "puzzle") {
      // One number per place; zeros are holes, 10 draws again.
      record.puzzle.cells.clear();
      // 42 is 7 * 6, the size of the sample board; another count would make the puzzle step do
      // nothing. Holes fall at 4, 13, 22, 31 and 40.
      for (int i = 0; i < 42; ++i) record.puzzle.cells.push_back(i % 9 == 4 ? 0 : (i % 13) + 1);
    }
    // Both streams start here, right before the generators drop their types; a draw between this
    // line and the filler would put them out of step.
    corva::srand(c.seed);
    Model model(c.seed);
    model.generator_from_count(c.flowers);
    SimpleCellGenerator generator(record);
    Board board;
    if (kind == "simple") {
      SimpleBoardIniter(record, generator).init(board);
      model.simple(record);
    } else if (kind == "weed") {
      WeedBoardIniter(record, generator).init(board);
      model.covered(record, 1);
    } else if (kind == "web") {
      WebBoardIniter(record, generator).init(board);
      model.covered(record, 2);
    } else if (kind == "fairy") {
      FairyBoardIniter(record, generator).init(board);
      model.fairy(record);
    } else {
      PuzzleBoardIniter(record, generator).init(board);
      model.puzzle(record);
    }
    const std::string what = kind + " seed " + std::to_string(c.seed);
    // With three or four flowers on this board some places must be drawn again.
    if (c.flowers <= 4) {
      // Without a redraw the boards could match while the redrawing rule went untested.
      EXPECT_GT(model.rerolls, 0) << what;
    }
    expect_same_board(model, board, what.c_str());
  }
}

}  // namespace
}  // namespace lumbrel
}  // namespace corva

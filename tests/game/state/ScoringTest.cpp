// Scoring of gathered chains and matched combs by the game's statistics:
// the points of each cell by chain length, chain counter, ill and plain
// cells, the doubling of x2 cells with their sound and floating text, and
// the running level's share.

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/board/BoardManager.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/MemoryImage.h"
#include "game/effects/FloatPointsImage.h"
#include "game/effects/FloatStringForSubmitController.h"
#include "game/levels/Comb.h"
#include "game/session/Game.h"
#include "tests/game/boardplay/TestLevel.h"
#include "tests/game/gather/ManagersFixture.h"

using namespace corva::lumbrel;

namespace {

const char* const x2_sound = "data/sounds/board/local_bonus/x2";

// A level that names its plain cells.
struct PlainCellsLevel : TestLevel {
  using TestLevel::TestLevel;
  std::set<CellIndex> plain;
  bool is_plain_cell(const CellIndex& at) override { return plain.count(at) != 0; }
};

struct Scoring : managers_test::Managers {
  void SetUp() override {
    managers_test::Managers::SetUp();
    loaders->fonts["root/x2_float_string/font"] = font;
  }
  void TearDown() override {
    manager.reset();
    if (game) game->drop_level();
    managers_test::Managers::TearDown();
  }
  // A 6 x 2 board of flowers of type 1 under a new game whose level it is.
  PlainCellsLevel& begin() {
    manager.reset();
    game.reset(new Game);
    record = test_level_record(6, 2);
    level = new PlainCellsLevel(game.get(), record, skin.get());
    game->set_level(boost::shared_ptr<Level>(level));
    level->generator.types.assign(12, CellType(1));
    level->init();
    manager.reset(new BoardManager(level, level->board(), skin.get()));
    sounds.clear();
    return *level;
  }
  PlainCellsLevel* level = nullptr;
};

TEST_F(Scoring, ChainCellsScoreByLengthCounterIllPlainAndX2) {
  const CellIndex a(0, 0), b(1, 0), c(2, 0), d(3, 0), e(4, 0), f(0, 1);
  struct Case {
    const char* what;
    int counter;
    std::set<CellIndex> chain;
    std::set<CellIndex> ill, plain, x2;
    int32_t points;  // the chain's whole score
  } cases[] = {
      {"first chain of 3 healthy", 1, {a, b, c}, {}, {}, {}, 15},
      {"first chain of 4 healthy", 1, {a, b, c, d}, {}, {}, {}, 40},
      {"second chain of 3", 2, {a, b, c}, {}, {}, {}, 21},
      {"first chain of 5, one ill: 4 x 15 + 12", 1, {a, b, c, d, e}, {c}, {}, {}, 72},
      {"counter 0, 3 cells, one ill: 4 + 1 + 4", 0, {a, b, c}, {b}, {}, {}, 9},
      {"counter 0, 4 cells: 10 each", 0, {a, b, c, d}, {}, {}, {}, 40},
      {"a plain cell scores 1: 10 + 1 + 10 + 10", 1, {a, b, c, d}, {}, {b}, {}, 31},
      {"a plain ill cell scores 1 too", 1, {a, b, c}, {a}, {a}, {}, 11},
      {"two x2 cells quadruple: 4 x 40", 1, {a, b, c, d}, {}, {}, {a, d}, 160},
      {"one x2 doubles a plain cell to 2: 3 x 10 + 2", 1, {a, b, c, d}, {}, {c}, {b}, 62},
      {"two cells score nothing", 1, {a, b}, {}, {}, {a}, 0},
      {"one cell scores nothing", 3, {f}, {}, {}, {}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    PlainCellsLevel& level = begin();
    level.plain = k.plain;
    for (const CellIndex& at : k.ill) level.board().cell(at).set_state(state_ill);
    for (const CellIndex& at : k.x2) level.board().cell(at).set_local_bonus("x2");
    level.board().cell(e).set_local_bonus("bomb");
    manager->set_avalanche(k.counter);
    game->stat().add_points(1000);

    game->listeners().chain_submitted(*manager, k.chain);

    EXPECT_EQ(1000 + k.points, game->stat().points());
    EXPECT_EQ(k.points, level.level_stat().points) << "the level counts the same points";
    const bool doubled = k.chain.size() >= 3 && !k.x2.empty();
    EXPECT_EQ(doubled ? 1 : 0, std::count(sounds.begin(), sounds.end(), std::string(x2_sound)));
    EXPECT_EQ(doubled ? k.x2.size() : 0u, manager->float_strings()->controllers().size())
        << "one floating x2 text per x2 cell";
    for (const CellIndex& at : k.x2) EXPECT_EQ(doubled ? "" : "x2", level.board().cell(at).local_bonus());
    EXPECT_EQ("bomb", level.board().cell(e).local_bonus()) << "other tags stay";
  }
}

// A comb of n cells: 10 x n on every cell, in the game and in the level.
TEST_F(Scoring, CombCellsScoreTenTimesTheirCount) {
  struct Case {
    std::list<CellIndex> cells;
    int32_t points;
  } cases[] = {{{CellIndex(0, 0), CellIndex(1, 0), CellIndex(0, 1)}, 90},
               {{CellIndex(0, 0), CellIndex(1, 0), CellIndex(2, 0), CellIndex(3, 0)}, 160},
               {{}, 0}};
  for (const Case& k : cases) {
    PlainCellsLevel& level = begin();
    level.plain = {CellIndex(0, 0)};  // plainness does not matter for combs
    game->listeners().comb_submitted(*manager, boost::shared_ptr<Comb>(), k.cells);
    EXPECT_EQ(k.points, game->stat().points());
    EXPECT_EQ(k.points, level.level_stat().points);
  }
}

// Without a running level the statistics still score the game's total.
TEST_F(Scoring, WithoutALevelOnlyTheGameCounts) {
  begin();
  game->drop_level();
  Board board;
  board.resize(3, 1);
  for (int x = 0; x < 3; ++x) board.set_cell(x, 0, Cell(CellType(2)));
  BoardManager bare(nullptr, board, nullptr);
  bare.set_avalanche(1);
  game->listeners().chain_submitted(bare, {CellIndex(0, 0), CellIndex(1, 0), CellIndex(2, 0)});
  EXPECT_EQ(15, game->stat().points());
}

// The floating texts: "+" and the number in white, the x2 text in
// (100, 100, 255); each as wide as its text and as high as its font, with
// text pixels only of its colour and transparent elsewhere.
TEST_F(Scoring, FloatTextImagesTakeTheirTextsSizeAndColour) {
  struct Case {
    const char* what;
    boost::shared_ptr<Pax::MemoryImage> image;
    std::wstring text;
    int red, green, blue;
  } cases[] = {
      {"+25", make_float_points_image(font, 25), L"+25", 255, 255, 255},
      {"+7", make_float_points_image(font, 7), L"+7", 255, 255, 255},
      {"x2", make_x2_float_image(), corva::fw::skin()->text("root/bonus_float_string/@x2"), 100, 100, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.image);
    EXPECT_EQ(font->StringWidth(c.text), c.image->GetWidth());
    EXPECT_EQ(font->GetHeight(), c.image->GetHeight());
    const uint32_t* bits = c.image->GetBits();
    int drawn = 0;
    for (int i = 0; i < c.image->GetWidth() * c.image->GetHeight(); ++i) {
      const uint32_t p = bits[i];
      if ((p >> 24) == 0) continue;
      ++drawn;
      // The test font's glyphs are white: the text takes the colour itself.
      EXPECT_NEAR(c.red, int((p >> 16) & 0xFF), 2);
      EXPECT_NEAR(c.green, int((p >> 8) & 0xFF), 2);
      EXPECT_NEAR(c.blue, int(p & 0xFF), 2);
      if (HasFailure()) break;
    }
    EXPECT_GT(drawn, 0) << "the text is drawn";
  }
  loaders->fonts.erase("root/x2_float_string/font");
  EXPECT_FALSE(make_x2_float_image()) << "no font, no image";
}

}  // namespace

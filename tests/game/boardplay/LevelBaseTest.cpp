// The level base on a test kind: the ill and dead rules, the dead limit, the
// board's slide in and out, the end of a level with its buyers and bonus
// buttons, releasing and rebuilding the controls, the flight of a submitted
// comb and the level's saved block, whole and damaged.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "corva/fw/gui/Skin.h"
#include "corva/io/Stream.h"
#include "game/board/BoardManager.h"
#include "game/board/CellView.h"
#include "game/controls/BoardControl.h"
#include "game/controls/DeadLimitControl.h"
#include "game/controls/LevelCompleteEffectControl.h"
#include "game/controls/SelectBonusControl.h"
#include "game/effects/FlyControllers.h"
#include "game/effects/FlyFlowersEffectLayer.h"
#include "game/levels/Comb.h"
#include "game/session/Game.h"
#include "tests/game/board/StreamBytes.h"
#include "tests/game/boardplay/TestLevel.h"
#include "tests/game/controls/LevelControlsFixture.h"
#include "tests/support/AllocationWatch.h"

namespace level_base_test_cases {

using namespace corva::lumbrel;
using corva::math::Dimensions2;
using corva::math::Point2;

namespace {

const float dt = 0.125f;  // exact in float
const int origin_x = 100, origin_y = 50;

// Counts what the listener list announces besides the level.
struct Events : GameEventsListener {
  int shown = 0, stable = 0, died = 0;
  void on_board_shown(BoardManager&) override { ++shown; }
  void on_board_stable(BoardManager&) override { ++stable; }
  void on_cell_died(BoardManager&, const CellIndex&) override { ++died; }
};

struct LevelBase : level_controls_test::ControlsSkin {
  void SetUp() override {
    level_controls_test::ControlsSkin::SetUp();
    add_level_pictures();
    for (int i = 0; i < 3; ++i)
      loaders->images["root/buyers/buyer_" + std::to_string(i)] =
          board_test::make_picture(40, 50, 0xFF2080E0u, board_test::flat_pixel);
    corva::fw::Skin::set_design_size(800, 600);
    make_cell_skin();
    parent.set_dimensions(Dimensions2<int>(800, 600));
    record = test_level_record(5, 5, origin_x, origin_y);
  }
  void TearDown() override {
    if (level) level->release_controls();
    level.reset();
    game.reset();
    skin.reset();
    level_controls_test::ControlsSkin::TearDown();
  }
  // The skin file again, with more inside its root element.
  void remake_skin(const std::string& extra) {
    std::string xml = board_test::cell_skin_xml();
    xml.insert(xml.rfind("</root>"), extra);
    make_skin(xml);
    make_cell_skin();
  }
  void make_cell_skin() {
    skin.reset(new CellSkin(board_test::flowers_set, board_test::size_set, Point2<int>(origin_x, origin_y),
                            Dimensions2<int>(400, 300)));
  }
  // A level of the record, filled with grass.
  TestLevel& make() {
    level.reset();
    game.reset(new Game);
    level.reset(new TestLevel(game.get(), record, skin.get()));
    level->init();
    game->listeners().add(&events);
    return *level;
  }
  void put(int x, int y, int type, CellState state = state_normal, int moves = 0) {
    Cell cell(static_cast<CellType>(type), state);
    cell.set_moves(moves);
    level->board().set_cell(x, y, cell);
  }
  BoardManager& show() {
    level->create_controls(parent);
    level->start_board_arrival();
    for (int i = 0; i < 20 && level->board_arriving(); ++i) level->update(dt);
    return *level->board_manager();
  }
  void run(int frames = 40) {
    for (int i = 0; i < frames; ++i) level->update(dt);
  }
  void rotate(const std::vector<CellIndex>& cells) {
    ASSERT_TRUE(level->board_manager()->rotate(cells));
    run();
  }
  std::vector<std::string> rule_sounds() const {
    std::vector<std::string> out;
    for (const std::string& s : sounds)
      if (s == "data/sounds/board/ill" || s == "data/sounds/board/dead") out.push_back(s);
    return out;
  }

  corva::fw::Control parent;
  std::unique_ptr<CellSkin> skin;
  LevelRecord record;
  std::unique_ptr<Game> game;
  std::unique_ptr<TestLevel> level;
  Events events;
};

// turns_to_ill drops by one every dec_turns moved cells and never below 1;
// dec_turns 0 leaves it alone. Grass counts without ageing. A record's value
// below 1, down to the lowest int, becomes 1 at its first drop.
TEST_F(LevelBase, TurnsToIllDropsEveryDecTurnsMovedCellsDownToOne) {
  struct Case {
    int dec_turns, turns_to_ill, moved, want;
  } cases[] = {
      {0, 2, 1, 2},  {0, 2, 30, 2},       {3, 2, 2, 2},       {3, 2, 3, 1},       {3, 2, 4, 1},
      {3, 2, 12, 1}, {2, 5, 4, 3},        {2, 5, 5, 3},       {1, 3, 2, 1},       {1, 3, 9, 1},
      {1, 1, 1, 1},  {1, 0, 1, 1},        {1, INT_MIN, 1, 1}, {1, INT_MIN, 5, 1}, {2, INT_MIN, 1, INT_MIN},
      {0, 0, 3, 0},  {0, INT_MIN, 3, INT_MIN},
  };
  for (const Case& c : cases) {
    record.dec_turns = c.dec_turns;
    record.turns_to_ill = c.turns_to_ill;
    make();
    BoardManager& manager = show();
    for (int i = 0; i < c.moved; ++i) level->on_cell_rotated(manager, CellIndex(2, 2));
    EXPECT_EQ(c.want, level->turns_to_ill()) << c.dec_turns << " " << c.turns_to_ill << " " << c.moved;
    EXPECT_EQ(0, level->board().cell(2, 2).moves());
    level->release_controls();
  }
}

// One rotation of six places: six moves towards dec_turns, one year more for
// each living flower, none for grass or a dead flower.
TEST_F(LevelBase, SixMovedCellsCountSixAndAgeOnlyLivingFlowers) {
  record.dec_turns = 4;
  record.turns_to_ill = 10;
  make();
  const std::vector<CellIndex> ring = {CellIndex(1, 1), CellIndex(2, 1), CellIndex(2, 2),
                                       CellIndex(2, 3), CellIndex(1, 3), CellIndex(1, 2)};
  put(1, 1, 0);
  put(2, 1, 1);
  put(2, 2, cell_grass);
  put(2, 3, 2, state_dead, 7);
  put(1, 3, 3);
  put(1, 2, 4);
  show();
  rotate(ring);
  EXPECT_EQ(9, level->turns_to_ill());
  EXPECT_EQ(2, level->dec_turns_counter());
  int flowers = 0;
  for (const CellIndex& at : ring) {
    const Cell& cell = level->board().cell(at);
    if (cell.type() == cell_grass) {
      EXPECT_EQ(0, cell.moves());
    } else if (cell.state() == state_dead) {
      EXPECT_EQ(7, cell.moves());
    } else {
      EXPECT_EQ(1, cell.moves()) << at;
      EXPECT_EQ(state_normal, cell.state());
      ++flowers;
    }
  }
  EXPECT_EQ(4, flowers);
}

// A flower moved three times with turns_to_ill 1: ill, then dead, then it
// stays dead and stops ageing.
TEST_F(LevelBase, NormalThenIllThenDeadOnConsecutiveMoves) {
  record.turns_to_ill = 1;
  record.dead_limit = 5;
  make();
  const CellIndex p(1, 1), q(2, 1), r(1, 2);
  put(p.x, p.y, 3);
  put(q.x, q.y, cell_grass);
  put(r.x, r.y, cell_grass);
  show();

  rotate({p, q, r});  // the flower goes to q
  EXPECT_EQ(state_ill, level->board().cell(q).state());
  EXPECT_TRUE(level->ill_appeared());
  EXPECT_EQ(q, level->ill_cell());
  EXPECT_EQ(0, level->dead_count());
  EXPECT_EQ(std::vector<std::string>{"data/sounds/board/ill"}, rule_sounds());

  rotate({p, q, r});  // to r
  EXPECT_EQ(state_dead, level->board().cell(r).state());
  EXPECT_TRUE(level->cell_died());
  EXPECT_EQ(1, level->dead_count());
  EXPECT_EQ(1, events.died);
  EXPECT_EQ(2, level->board().cell(r).moves());

  rotate({p, q, r});  // back to p
  EXPECT_EQ(state_dead, level->board().cell(p).state());
  EXPECT_EQ(2, level->board().cell(p).moves());
  EXPECT_EQ(1, level->dead_count());
  EXPECT_EQ((std::vector<std::string>{"data/sounds/board/ill", "data/sounds/board/dead"}), rule_sounds());
}

// Only a removed dead cell leaves the count.
TEST_F(LevelBase, RemovingADeadCellLowersDeadCount) {
  struct Case {
    CellState state;
    int want;
  } cases[] = {{state_normal, 1}, {state_ill, 1}, {state_dead, 0}};
  for (const Case& c : cases) {
    record.dead_limit = 5;
    record.turns_to_ill = 3;
    make();
    BoardManager& manager = show();
    // One cell dies: one counted.
    put(3, 3, 5, state_ill, 100);
    level->on_cell_rotated(manager, CellIndex(3, 3));
    ASSERT_EQ(1, level->dead_count());
    put(2, 2, 4, c.state);
    ASSERT_TRUE(manager.remove_cells(2, 2, 2));
    run(10);
    EXPECT_EQ(c.want, level->dead_count()) << c.state;
    level->release_controls();
  }
}

// The limit is the level's one count: three cells die in one rotation past a
// limit of 2, one is removed, and the two left still fail the level.
TEST_F(LevelBase, DeadCellsAtTheLimitFailAlsoAfterOneOfSeveralWasRemoved) {
  record.turns_to_ill = 1;
  record.dead_limit = 2;
  make();
  const CellIndex p(1, 1), q(2, 1), r(1, 2);
  put(p.x, p.y, 0, state_ill, 1);
  put(q.x, q.y, 1, state_ill, 1);
  put(r.x, r.y, 2, state_ill, 1);
  show();
  ASSERT_TRUE(level->dead_limit_control());
  EXPECT_FALSE(level->is_level_failed());
  rotate({p, q, r});
  EXPECT_EQ(3, level->dead_count());
  EXPECT_TRUE(level->is_level_failed());

  ASSERT_TRUE(level->board_manager()->remove_cells(p.x, p.y, 2));
  run(10);
  EXPECT_EQ(2, level->dead_count());
  EXPECT_EQ(0, level->dead_limit_control()->left());
  EXPECT_TRUE(level->is_level_failed());

  level->remove_dead_cell();  // healed
  EXPECT_EQ(1, level->dead_count());
  EXPECT_EQ(1, level->dead_limit_control()->left());
  EXPECT_FALSE(level->is_level_failed());
}

// The board comes in from the right edge, 100 pixels a frame, unless sliding
// in is off; on arrival it stands at the skin's origin and the listeners hear
// on_board_shown once.
TEST_F(LevelBase, BoardSlidesInOrIsInPlaceAtTheFirstUpdate) {
  struct Case {
    bool slide;
    int frames;
  } cases[] = {{true, 8}, {false, 1}};
  for (const Case& c : cases) {
    make();
    events.shown = 0;
    if (!c.slide) level->disable_board_slide_in();
    level->create_controls(parent);
    BoardControl& board = *level->board_control();
    EXPECT_EQ(800, board.position().x);
    EXPECT_EQ(origin_y, board.position().y);
    EXPECT_FALSE(board.is_visible());
    sounds.clear();
    level->start_board_arrival();
    EXPECT_EQ(std::vector<std::string>{"data/sounds/board/board_arrive"}, sounds);
    EXPECT_TRUE(board.is_visible());
    for (int i = 1; i < c.frames; ++i) {
      level->update(dt);
      EXPECT_EQ(800 - 100 * i, board.position().x);
      EXPECT_EQ(0, events.shown);
    }
    level->update(dt);
    EXPECT_FALSE(level->board_arriving());
    EXPECT_EQ(Point2<int>(origin_x, origin_y), board.position());
    EXPECT_EQ(1, events.shown);
    EXPECT_EQ(static_cast<std::size_t>(c.frames), level->board_moves.size());
    level->update(dt);
    EXPECT_EQ(1, events.shown);
    level->release_controls();
  }
}

// A dismissed buyers' control slides right 10 pixels a frame and goes in the
// first frame it stands at 800 or beyond, or once its fade is over.
TEST_F(LevelBase, DismissedBuyersGoAtXEightHundredOrWhenFaded) {
  struct Case {
    int x;
    int frames;
  } cases[] = {{770, 3}, {0, 8}};
  for (const Case& c : cases) {
    record.combs = 1;
    make();
    show();
    ASSERT_TRUE(level->bouquets_control());
    level->bouquets_control()->set_position(Point2<int>(c.x, 0));
    EXPECT_FALSE(level->bouquets_finished());
    level->finish(parent, [] {}, false);
    EXPECT_EQ(10, level->bouquets_slide_speed());
    for (int i = 1; i < c.frames; ++i) {
      level->update(dt);
      ASSERT_TRUE(level->bouquets_control()) << c.x << " frame " << i;
    }
    level->update(dt);
    EXPECT_FALSE(level->bouquets_control()) << c.x;
    EXPECT_TRUE(level->bouquets_finished());
    EXPECT_EQ(0, level->bouquets_slide_speed());
    level->release_controls();
  }
}

// A failed level drops the bonus buttons at once; a won one lets them slide
// away and drops them when they have closed. Both drop the dead-limit and
// game-stat controls and call the finish callback once the kind's finishing
// effect is over.
TEST_F(LevelBase, FinishDismissesBonusButtonsAndCallsBackOnce) {
  start_app();
  for (bool failed : {true, false}) {
    make();
    game->bonuses().enable("cut");
    show();
    ASSERT_TRUE(level->select_bonus_control());
    Point2<int> where;
    EXPECT_TRUE(level->bonus_button_position("cut", where));
    int called = 0;
    level->finishing_frames = 2;
    level->finish(parent, [&called] { ++called; }, failed);
    EXPECT_EQ(failed ? "on_finish failed" : "on_finish", level->log.back());
    EXPECT_FALSE(level->dead_limit_control());
    EXPECT_FALSE(level->game_stat_control());
    EXPECT_EQ(failed, !level->select_bonus_control());
    EXPECT_EQ(!failed, level->bonus_button_position("cut", where));
    run(2);
    EXPECT_EQ(0, called);
    level->update(dt);
    EXPECT_EQ(1, called);
    EXPECT_FALSE(level->has_finish_callback());
    // The panel closes at 100 pixels a second from x 20: gone within 8 s.
    run(70);
    EXPECT_FALSE(level->select_bonus_control());
    EXPECT_FALSE(level->bonus_button_position("cut", where));
    EXPECT_EQ(1, called);
    level->release_controls();
  }
}

// leave before the finish callback ran: each callback waits for its own
// condition. The board does not slide out here, so only the salute's two
// seconds hold the leave callback.
TEST_F(LevelBase, LeaveBeforeFinishCallbackKeepsBoth) {
  make();
  level->disable_board_slide_out();
  show();
  std::vector<std::string> calls;
  level->finishing_frames = 30;
  level->finish(parent, [&calls] { calls.push_back("finish"); }, false);
  level->leave([&calls] { calls.push_back("leave"); });
  EXPECT_TRUE(level->has_finish_callback());
  EXPECT_TRUE(level->has_leave_callback());
  EXPECT_TRUE(level->board_gone());
  EXPECT_TRUE(level->complete_effect()->is_running());
  run(15);  // 1.875 s of the salute's 2
  EXPECT_TRUE(calls.empty());
  level->update(dt);
  EXPECT_EQ(std::vector<std::string>{"leave"}, calls);
  EXPECT_FALSE(level->has_leave_callback());
  run(20);
  EXPECT_EQ((std::vector<std::string>{"leave", "finish"}), calls);
  run(5);
  EXPECT_EQ(2u, calls.size());
}

// With sliding out, the board moves right 50 pixels a frame until it is past
// the window's right edge.
TEST_F(LevelBase, LeavingBoardSlidesOutToTheWindowEdge) {
  start_app();
  make();
  show();
  int called = 0;
  level->leave([&called] { ++called; });
  EXPECT_FALSE(level->board_gone());
  // From x 100: 14 frames reach 800.
  run(13);
  EXPECT_EQ(750, level->board_control()->position().x);
  EXPECT_FALSE(level->board_gone());
  level->update(dt);
  EXPECT_EQ(800, level->board_control()->position().x);
  run(10);  // the salute's two seconds end at frame 16
  EXPECT_EQ(1, called);
}

TEST_F(LevelBase, CreateControlsTwiceBuildsThemOnce) {
  make();
  level->create_controls(parent);
  const boost::shared_ptr<BoardManager> manager = level->board_manager();
  const boost::shared_ptr<BoardControl> board = level->board_control();
  level->create_controls(parent);
  EXPECT_EQ(manager, level->board_manager());
  EXPECT_EQ(board, level->board_control());
  EXPECT_EQ(std::vector<std::string>{"create_level_controls"}, level->log);
  level->release_controls();
  level->release_controls();
  EXPECT_EQ((std::vector<std::string>{"create_level_controls", "release_level_controls"}), level->log);
  EXPECT_FALSE(level->board_manager());
  EXPECT_FALSE(level->board_control());
  EXPECT_FALSE(level->complete_effect());
  EXPECT_FALSE(level->dead_limit_control());
}

// Released in the middle of a rotation: no animation is left to call the
// gone manager, and controls made again play a whole rotation and cascade.
TEST_F(LevelBase, ReleasedControlsLeaveNoAnimationAndCanBeMadeAgain) {
  make();
  put(0, 4, 7);
  put(1, 4, 7);
  put(2, 3, 7);
  show();
  ASSERT_TRUE(level->board_manager()->rotate({CellIndex(2, 3), CellIndex(2, 4), CellIndex(3, 4)}));
  level->update(dt);
  ASSERT_FALSE(level->controllers().empty());
  level->release_controls();
  EXPECT_TRUE(level->controllers().empty());
  run(20);  // nothing left to step

  events.stable = 0;
  BoardManager& manager = show();
  ASSERT_TRUE(manager.rotate({CellIndex(2, 3), CellIndex(2, 4), CellIndex(3, 4)}));
  run(60);
  for (int x = 0; x < 3; ++x) EXPECT_EQ(cell_grass, level->board().cell(x, 4).type()) << x;
  EXPECT_EQ(1, manager.avalanche());
  EXPECT_EQ(1, events.stable);
  EXPECT_EQ(2, level->level_stat().turns);  // both rotations started
}

// The flying picture of a submitted comb is its cells at their board places;
// a missing, zero or negative scale counts as 1.
struct CombScale {
  const char* xml;
  float scale;
};
struct CombFlight : LevelBase, ::testing::WithParamInterface<CombScale> {};

TEST_P(CombFlight, CarriesItsCellsToItsBuyerWhateverTheScale) {
  // Small comb apex up at (1, 0), (0, 1), (1, 1): cells at x 42, 20, 62 and
  // y 0, 26, 26, each 40 x 30: the picture spans 20..102 by 0..56.
  {
    remake_skin(GetParam().xml);
    EXPECT_EQ(GetParam().scale, comb_scale());
    record.combs = 3;
    make();
    put(1, 0, 3);
    put(0, 1, 3);
    put(1, 1, 3);
    BoardManager& manager = show();
    corva::fw::Control screen;
    screen.set_dimensions(Dimensions2<int>(800, 600));
    FlyFlowersEffectLayer layer(&screen);
    level->attach_effect_layer(&layer);
    EXPECT_EQ(3u, layer.visualizers().size());
    const boost::shared_ptr<Comb> comb(new SmallComb(CellType(3), game->holder()));
    level->combs_manager().add(comb);
    BouquetsControl::BuyerData buyer;
    buyer.picture = "root/buyers/buyer_1";
    buyer.comb = comb;
    level->bouquets_control()->restore_buyers({buyer});
    const std::list<CellIndex> cells = {CellIndex(1, 0), CellIndex(0, 1), CellIndex(1, 1)};
    level->on_comb_submitted(manager, comb, cells);

    ASSERT_EQ(1u, level->fly_comb_controller()->flights().size());
    const FlyCombController::Flight& flight = level->fly_comb_controller()->flights().front();
    ASSERT_EQ(82, flight.image->GetWidth()) << GetParam().xml;
    ASSERT_EQ(56, flight.image->GetHeight());
    EXPECT_EQ(20 + origin_x, flight.start_x);
    EXPECT_EQ(0 + origin_y, flight.start_y);
    EXPECT_EQ(33, flight.end_width);   // 82 x 0.4 + 0.5
    EXPECT_EQ(22, flight.end_height);  // 56 x 0.4 + 0.5
    // The middle of each cell's picture, and nothing outside them.
    Pax::MemoryImage& picture = static_cast<Pax::MemoryImage&>(*flight.image);
    const uint32_t* bits = picture.GetBits();
    const uint32_t colour = board_test::cell_colour(3, 0);
    EXPECT_TRUE(level_controls_test::near_argb(colour, bits[15 * 82 + (42 - 20 + 20)]));
    EXPECT_TRUE(level_controls_test::near_argb(colour, bits[41 * 82 + (20 - 20 + 20)]));
    EXPECT_TRUE(level_controls_test::near_argb(colour, bits[41 * 82 + (62 - 20 + 20)]));
    EXPECT_EQ(0u, bits[10 * 82 + 2] >> 24);
    EXPECT_EQ(cells, level->last_comb_cells());
    EXPECT_EQ(comb, level->last_comb());
    EXPECT_TRUE(level->combs_manager().empty());

    // Landing gives the buyer the comb.
    level->fly_comb_controller()->complete_all();
    std::list<BouquetsControl::BuyerData> saved;
    level->bouquets_control()->save_buyers(saved);
    EXPECT_FALSE(saved.front().comb);
    level->release_controls();
  }
}

std::string scale_name(const ::testing::TestParamInfo<CombScale>& info) {
  static const char* const names[] = {"Missing", "Zero", "Negative", "Half", "One"};
  return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Scales, CombFlight,
                         ::testing::Values(CombScale{"", 1.0f}, CombScale{"<combs scale=\"0\"/>", 1.0f},
                                           CombScale{"<combs scale=\"-2\"/>", 1.0f},
                                           CombScale{"<combs scale=\"0.5\"/>", 0.5f},
                                           CombScale{"<combs scale=\"1\"/>", 1.0f}),
                         scale_name);

// The base block: written, read into a new level of the same record, and
// written again byte for byte.
struct LevelBlock : LevelBase {
  void fill() {
    record.combs = 4;
    record.turns_to_ill = 6;
    record.comb_set = {{"small", 2}, {"large", 1}};
    record.board.cells[7] = place_field | place_born_ice;
    make();
    put(0, 0, 1, state_ill, 3);
    put(4, 4, 2, state_dead, 9);
    level->board().cell(3, 3).set_local_bonus("bomb");
    level->born_ice_manager().collect_sources();
    LevelStat& stat = level->level_stat();
    stat.points = 120;
    stat.points_2 = 7;
    stat.turns = 33;
    stat.max_avalanche = 4;
    stat.combs = 2;
    stat.butterflies = 1;
    // Without a holder: a level block alone carries no game.
    level->combs_manager().add(boost::shared_ptr<Comb>(new QuadroComb(CellType(1), CellType(2), {})));
  }
  std::string saved() {
    return written([this](corva::io::OStream& s) { level->save(s); });
  }
};

TEST_F(LevelBlock, ReadsBackWhatItWrote) {
  fill();
  BoardManager& manager = show();
  // Three dead cells counted, one move towards the next decrease.
  put(2, 2, 5, state_ill, 100);
  for (int i = 0; i < 3; ++i) {
    level->on_cell_rotated(manager, CellIndex(2, 2));
    put(2, 2, 5, state_ill, 100);
  }
  BouquetsControl::BuyerData buyer;
  buyer.picture = "root/buyers/buyer_2";
  buyer.comb = level->combs_manager().combs().front();
  buyer.reward_kind = "points";
  buyer.reward_value = 30;
  buyer.order_timer = 1.5f;
  buyer.wait_timer = 0.25f;
  level->bouquets_control()->restore_buyers({BouquetsControl::BuyerData(), buyer});
  const std::string bytes = saved();

  const Board board = level->board();
  level->release_controls();
  level.reset();
  make();
  ASSERT_EQ(0, read_back(bytes, [this](corva::io::IStream& s) { level->load(s); }));
  EXPECT_EQ(3, level->dead_count());
  EXPECT_EQ(6, level->turns_to_ill());
  EXPECT_EQ(0, level->dec_turns_counter());
  EXPECT_EQ((CombSet{{"small", 2}, {"large", 1}}), level->comb_set());
  EXPECT_EQ(33, level->level_stat().turns);
  EXPECT_EQ(120, level->level_stat().points);
  ASSERT_EQ(1u, level->born_ice_manager().sources().size());
  EXPECT_EQ(CellIndex(2, 1), level->born_ice_manager().sources().front().place);
  ASSERT_EQ(5, level->board().width());
  EXPECT_EQ(state_ill, level->board().cell(0, 0).state());
  EXPECT_EQ(9, level->board().cell(4, 4).moves());
  EXPECT_EQ("bomb", level->board().cell(3, 3).local_bonus());
  ASSERT_EQ(1u, level->combs_manager().combs().size());
  ASSERT_TRUE(level->saved_buyers());
  ASSERT_EQ(3u, level->saved_buyers()->size());
  const BouquetsControl::BuyerData& back = *std::next(level->saved_buyers()->begin());
  EXPECT_EQ("root/buyers/buyer_2", back.picture);
  EXPECT_EQ(level->combs_manager().combs().front(), back.comb);  // one object in one stream
  EXPECT_EQ("points", back.reward_kind);
  EXPECT_EQ(30, back.reward_value);
  EXPECT_EQ(1.5f, back.order_timer);
  EXPECT_EQ(0.25f, back.wait_timer);

  // The buyers come back once the board has arrived.
  show();
  EXPECT_FALSE(level->saved_buyers());
  std::list<BouquetsControl::BuyerData> restored;
  level->bouquets_control()->save_buyers(restored);
  EXPECT_EQ("root/buyers/buyer_2", std::next(restored.begin())->picture);
  EXPECT_EQ(bytes, saved());
}

// Without buyers the block ends with the comb set in name order, the whirl
// word and a 0 byte.
TEST_F(LevelBlock, EndsWithCombSetWhirlWordAndNoBuyers) {
  fill();
  const std::string bytes = saved();
  Bytes tail;
  tail.u32(2).text("large").i32(1).text("small").i32(2).u32(0);
  const std::string want = tail.data + std::string(1, '\0');
  ASSERT_GT(bytes.size(), want.size());
  EXPECT_EQ(want, bytes.substr(bytes.size() - want.size()));
  // Just before them: dead count, turns to ill, the counter, the born ice.
  Bytes middle;
  middle.i32s({0, 6, 0}).u32(0).u32(1).u32(0).i32s({2, 1, 5, 0});
  EXPECT_EQ(middle.data, bytes.substr(bytes.size() - want.size() - middle.data.size(), middle.data.size()));
}

// Every cut of the block fails the read, as do huge counts; nothing is
// allocated beyond what the bytes could hold.
TEST_F(LevelBlock, DamagedBlocksFailWithoutHugeAllocations) {
  fill();
  show();
  BouquetsControl::BuyerData buyer;
  buyer.picture = "root/buyers/buyer_1";
  level->bouquets_control()->restore_buyers({buyer});
  const std::string bytes = saved();
  level->release_controls();

  std::vector<std::pair<std::string, std::string>> cases;
  for (std::size_t n = 0; n < bytes.size(); ++n) cases.push_back({"cut at " + std::to_string(n), bytes.substr(0, n)});
  // The comb set count, and the buyer count with and without the marker.
  fill();
  const std::string plain = saved();  // no buyers: ends in the byte 0
  const std::size_t set_at = plain.size() - (4 + 9 + 4 + 9 + 4 + 4 + 1);
  for (uint32_t count : {0x7FFFFFFFu, 0xFFFFFFFFu}) {
    std::string damaged = plain;
    Bytes b;
    b.u32(count);
    damaged.replace(set_at, 4, b.data);
    cases.push_back({"comb set count " + std::to_string(count), damaged});
  }
  for (bool marker : {false, true}) {
    std::string damaged = plain;
    damaged.back() = '\1';
    Bytes b;
    if (marker) b.u32(0xFFFFFFFEu);
    b.u32(0x10000000u);
    damaged += b.data;
    cases.push_back({marker ? "buyers after the marker" : "buyers count", damaged});
  }

  for (const auto& c : cases) {
    level.reset();
    make();
    corva_test::largest_allocation = 0;
    corva_test::allocation_tracking = true;
    const int state = read_back(c.second, [this](corva::io::IStream& s) { level->load(s); });
    corva_test::allocation_tracking = false;
    EXPECT_NE(0, state & corva::io::Stream::fail) << c.first;
    EXPECT_LT(corva_test::largest_allocation.load(), std::size_t(64 * 1024)) << c.first;
  }
  // A thrown failure when the stream asks for one.
  level.reset();
  make();
  EXPECT_THROW(read_back(bytes.substr(0, bytes.size() / 2), [this](corva::io::IStream& s) { level->load(s); },
                         corva::io::Stream::fail),
               std::exception);
}

TEST(LevelStatBlock, SixCountersAfterAZeroVersionAndReset) {
  LevelStat stat;
  stat.add_points(10);
  stat.add_points(5);
  stat.points_2 = -3;
  stat.inc_turns();
  stat.inc_turns();
  stat.update_max_avalanche(4);
  stat.update_max_avalanche(2);
  stat.inc_combs();
  stat.inc_butterflies();
  stat.time = 12.5f;
  Bytes want;
  want.u32(0).i32s({15, -3, 2, 4, 1, 1});
  const std::string bytes = written([&](corva::io::OStream& s) { stat.write(s); });
  EXPECT_EQ(want.data, bytes);
  LevelStat back;
  EXPECT_EQ(0, read_back(bytes, [&](corva::io::IStream& s) { back.read(s); }));
  EXPECT_EQ(4, back.max_avalanche);
  EXPECT_EQ(-3, back.points_2);
  EXPECT_EQ(0.0f, back.time);
  stat.reset();
  EXPECT_EQ(Bytes().u32(0).i32s({0, 0, 0, 0, 0, 0}).data,
            written([&](corva::io::OStream& s) { stat.write(s); }));
  EXPECT_EQ(0.0f, stat.time);
}

// The game's statistics listen from the game's start and score gathered cells.
TEST(GameState, StatisticsListenAndBonusesAreEnabledByTheRules) {
  Game game;
  ASSERT_EQ(1u, game.listeners().listeners().size());
  Board board;
  BoardManager manager(nullptr, board, nullptr);
  game.listeners().chain_submitted(manager, {CellIndex(0, 0), CellIndex(1, 0), CellIndex(2, 0)});
  // Chain counter 0: 5 - 1 per cell.
  EXPECT_EQ(12, game.game_stat().points());
  game.game_stat().add_points(40);
  EXPECT_EQ(52, game.game_stat().points());

  // No level: no local bonus; survival allows any.
  game.enabled_local_bonuses().insert("bomb");
  EXPECT_FALSE(game.is_enabled("bomb"));
  game.set_mode("survival");
  EXPECT_TRUE(game.is_enabled("sota"));
  game.set_mode("adventure");
  LevelRecord record = test_level_record(2, 2);
  record.deny_local_bonus = {"x2"};
  game.set_level(boost::shared_ptr<Level>(new TestLevel(&game, record)));
  EXPECT_TRUE(game.is_enabled("bomb"));
  game.enabled_local_bonuses().insert("x2");
  EXPECT_FALSE(game.is_enabled("x2"));
  EXPECT_FALSE(game.is_enabled("sota"));
  // The level and its born ice joined the list after the statistics.
  EXPECT_EQ(5u, game.listeners().listeners().size());
  game.set_level(boost::shared_ptr<Level>());
  EXPECT_EQ(1u, game.listeners().listeners().size());
}

TEST(LevelBoard, CountWebCellsCountsCoverTwoEverywhere) {
  Board board;
  board.resize(3, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 3; ++x) board.set_cell(x, y, Cell(CellType(1)));
  board.cell(0, 0).set_cover(cover_web);
  board.cell(2, 3).set_cover(cover_web);
  board.cell(1, 2).set_cover(cover_weed);
  board.cell(2, 0).set_cover(cover_web);
  EXPECT_EQ(3, count_web_cells(board));
}

}  // namespace

}  // namespace level_base_test_cases

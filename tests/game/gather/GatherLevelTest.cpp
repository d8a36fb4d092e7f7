// The gather-flowers level in play: the goal panel built from the wanted
// map, flowers of submitted chains flying to their slots, arrivals counted,
// the edge cases of chains larger than needed, places emptied after their
// type completed and removals outside chains, and the finish.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/board/BoardManager.h"
#include "game/controls/GatheredFlowersControl.h"
#include "game/controls/StarExplosionControl.h"
#include "game/effects/FlyControllers.h"
#include "game/effects/FlyFlowersEffectLayer.h"
#include "game/levels/GatherFlowersLevel.h"
#include "tests/game/gather/GatherFixture.h"

namespace gather_level_test_cases {

using namespace corva::lumbrel;
using corva::math::Dimensions2;
using corva::math::Point2;

namespace {

const std::string gather_sound = "data/sounds/board/gather_flowers";
const std::string arrive_sound = "data/sounds/board/gather_flowers_detonate";
const std::string complete_sound = "data/sounds/board/gather_flowers_level_complete";

// Cell places of the generated skin: 42 pixels a column, 26 a row, odd rows
// 20 pixels to the right.
Point2<int> place_on_screen(int x, int y) {
  return Point2<int>(gather_test::board_x + 42 * x + (y % 2 ? 20 : 0), gather_test::board_y + 26 * y);
}

struct GatherPlay : gather_test::GatherScopes {
  void SetUp() override {
    gather_test::GatherScopes::SetUp();
    screen.set_dimensions(Dimensions2<int>(800, 600));
    layer.reset(new FlyFlowersEffectLayer(&screen));
  }
  void TearDown() override {
    gather_test::GatherScopes::TearDown();
    layer.reset();
  }
  // "fairy_wood" 0: five wanted types of eight, ten of each.
  BoardManager& start() {
    make("fairy_wood", 0).init();
    BoardManager& manager = show();
    level->attach_effect_layer(layer.get());
    sounds.clear();
    return manager;
  }
  CellType wanted_type(int n = 0) const { return std::next(level->wanted().begin(), n)->first; }
  CellType unwanted_type() const {
    for (int t = 0; t < 8; ++t)
      if (!level->wanted().count(CellType(t))) return CellType(t);
    return cell_grass;
  }
  void put(int x, int y, CellType type) { level->board().set_cell(x, y, Cell(type)); }
  // The places hold the type, form a submitted chain and are emptied in order.
  void gather(BoardManager& manager, CellType type, const std::vector<CellIndex>& places) {
    for (const CellIndex& at : places) put(at.x, at.y, type);
    level->on_chain_submitted(manager, std::set<CellIndex>(places.begin(), places.end()));
    for (const CellIndex& at : places) level->on_cell_removed(manager, at);
  }
  // Every flight lands.
  void land() {
    for (int i = 0; i < 3; ++i) level->gather_effect()->update(10.0f);
  }
  int count(const std::string& sound) const { return int(std::count(sounds.begin(), sounds.end(), sound)); }
  GatheredFlowersControl& panel() { return *level->gathered_flowers_control(); }

  corva::fw::Control screen;
  std::unique_ptr<FlyFlowersEffectLayer> layer;
};

TEST_F(GatherPlay, PanelShowsEveryFlowerWantedOnesFirst) {
  start();
  ASSERT_EQ(5u, level->wanted().size());
  for (const auto& entry : level->wanted()) {
    EXPECT_LT(entry.first, 8);
    EXPECT_EQ(0, entry.second);
  }
  std::vector<CellType> types;
  level->generator().cell_types(types);
  EXPECT_EQ(types.size(), level->wanted().size());
  for (int t = 0; t < 8; ++t) EXPECT_EQ(level->wanted().count(CellType(t)) == 0, panel().is_complete(t)) << t;
  EXPECT_EQ(10, panel().max_count());
  EXPECT_FALSE(level->is_level_complete());
  ASSERT_TRUE(level->arrival_bursts());
  EXPECT_FALSE(level->finishing_burst());
  // The gather effect steps with the level's animations and draws on the layer.
  const std::vector<FlyFlowersVisualizer*>& drawn = layer->visualizers();
  EXPECT_NE(drawn.end(), std::find(drawn.begin(), drawn.end(), level->gather_effect().get()));
  const ControllerList& running = level->controllers();
  EXPECT_NE(running.end(), std::find(running.begin(), running.end(), level->gather_effect()));
}

// Only flowers of a wanted, unfinished type are worth the higher score.
TEST_F(GatherPlay, PlainCellsAreThoseOfDoneOrUnwantedTypes) {
  make("fairy_wood", 0).init();
  put(0, 0, CellType(0));
  EXPECT_TRUE(level->is_plain_cell(CellIndex(0, 0)));  // no panel yet
  show();
  const CellType wanted = wanted_type(), unwanted = unwanted_type();
  struct Case {
    CellType type;
    bool plain;
  };
  for (const Case& c : {Case{wanted, false}, Case{unwanted, true}, Case{cell_grass, true}}) {
    put(1, 1, c.type);
    EXPECT_EQ(c.plain, level->is_plain_cell(CellIndex(1, 1))) << c.type;
  }
  put(1, 1, wanted);
  panel().add_gathered(wanted, 10);
  EXPECT_TRUE(level->is_plain_cell(CellIndex(1, 1)));
}

// A chained flower flies from its place to the middle of its slot, shrinking
// to the panel's flower size, and counts when it lands.
TEST_F(GatherPlay, ChainedFlowerFliesToItsSlotAndCounts) {
  BoardManager& manager = start();
  // The panel where a player's skin edit would move it.
  panel().set_position(Point2<int>(gather_test::panel_x + 7, gather_test::panel_y + 3));
  const CellType type = wanted_type(1);
  put(1, 1, type);
  level->on_chain_submitted(manager, {CellIndex(1, 1)});
  EXPECT_TRUE(level->is_cell_collecting(manager, CellIndex(1, 1)));
  EXPECT_FALSE(level->is_cell_collecting(manager, CellIndex(2, 1)));
  level->on_cell_removed(manager, CellIndex(1, 1));
  EXPECT_FALSE(level->is_cell_collecting(manager, CellIndex(1, 1)));
  EXPECT_EQ(1, count(gather_sound));
  ASSERT_EQ(1u, level->gather_effect()->flights().size());
  const GatherEffectController::Flight& flight = level->gather_effect()->flights().front();
  EXPECT_EQ(place_on_screen(1, 1), Point2<int>(flight.start_x, flight.start_y));
  Point2<int> centre;
  ASSERT_TRUE(panel().slot_center(type, centre));
  const Dimensions2<int> size = panel().flowers_dim();
  const Point2<int> corner = panel().absolute_position();
  EXPECT_EQ(Point2<int>(gather_test::panel_x + 7, gather_test::panel_y + 3), corner);
  EXPECT_EQ(centre.x + corner.x - size.width / 2, flight.start_x + int(flight.delta_x));
  EXPECT_EQ(centre.y + corner.y - size.height / 2, flight.start_y + int(flight.delta_y));
  EXPECT_EQ(size.width, flight.end_width);
  EXPECT_EQ(size.height, flight.end_height);
  EXPECT_EQ(level->cell_skin()->image(type, state_normal), flight.image);

  land();
  EXPECT_TRUE(level->gather_effect()->flights().empty());
  EXPECT_EQ(1, count(arrive_sound));
  EXPECT_EQ(1, level->wanted().at(type));
  EXPECT_EQ(1, panel().gathered(type));
  EXPECT_EQ(centre, level->last_slot_center());
  EXPECT_EQ(10, level->arrival_bursts()->star_count());
}

// Three flowers of a type that needs two more all fly: the count passes the
// target, and the type is complete.
TEST_F(GatherPlay, ChainWithMoreFlowersThanNeededSendsThemAll) {
  BoardManager& manager = start();
  const CellType type = wanted_type();
  for (int i = 0; i < 8; ++i) gather(manager, type, {CellIndex(0, 0)});
  land();
  ASSERT_EQ(8, level->wanted().at(type));
  sounds.clear();
  gather(manager, type, {CellIndex(2, 2), CellIndex(3, 2), CellIndex(4, 2)});
  EXPECT_EQ(3u, level->gather_effect()->flights().size());
  EXPECT_EQ(3, count(gather_sound));
  land();
  EXPECT_EQ(11, level->wanted().at(type));
  EXPECT_TRUE(panel().is_complete(type));
  EXPECT_EQ(3, count(arrive_sound));
}

// A place noted while its type still needed flowers, emptied once the type is
// complete, starts nothing.
TEST_F(GatherPlay, PendingPlaceEmptiedAfterCompletionFliesNothing) {
  BoardManager& manager = start();
  const CellType type = wanted_type();
  for (int i = 0; i < 9; ++i) gather(manager, type, {CellIndex(0, 0)});
  land();
  put(2, 2, type);
  put(3, 2, type);
  level->on_chain_submitted(manager, {CellIndex(2, 2), CellIndex(3, 2)});
  level->on_cell_removed(manager, CellIndex(2, 2));
  land();
  ASSERT_TRUE(panel().is_complete(type));
  sounds.clear();
  level->on_cell_removed(manager, CellIndex(3, 2));
  EXPECT_TRUE(level->gather_effect()->flights().empty());
  EXPECT_TRUE(sounds.empty());
  EXPECT_FALSE(level->is_cell_collecting(manager, CellIndex(3, 2)));
  EXPECT_EQ(10, level->wanted().at(type));
}

// Removed without a chain (a bonus, a fall), a wanted flower is not gathered;
// a chain's flowers of done or unwanted types are never pending.
TEST_F(GatherPlay, OnlyChainedFlowersOfNeededTypesAreCollected) {
  BoardManager& manager = start();
  put(1, 1, wanted_type());
  level->on_cell_removed(manager, CellIndex(1, 1));
  put(2, 1, unwanted_type());
  put(3, 1, cell_grass);
  level->on_chain_submitted(manager, {CellIndex(2, 1), CellIndex(3, 1)});
  EXPECT_TRUE(level->pending().empty());
  level->on_cell_removed(manager, CellIndex(2, 1));
  EXPECT_TRUE(level->gather_effect()->flights().empty());
  EXPECT_TRUE(sounds.empty());
  for (const auto& entry : level->wanted()) EXPECT_EQ(0, entry.second);
}

// Complete while the panel exists; the finish plays the sound, bursts and
// drops the panel, after which the level no longer answers complete.
TEST_F(GatherPlay, FinishDropsThePanelAndBurstsUntilDone) {
  BoardManager& manager = start();
  gather(manager, wanted_type(), {CellIndex(0, 0)});  // a flight in the air
  for (const auto& entry : level->wanted()) panel().add_gathered(entry.first, 10);
  EXPECT_TRUE(level->is_level_complete());
  bool called = false;
  level->finish(parent, [&] { called = true; }, false);
  EXPECT_EQ(1, count(complete_sound));
  EXPECT_FALSE(level->is_level_complete());
  EXPECT_FALSE(level->gathered_flowers_control());
  EXPECT_FALSE(level->arrival_bursts());
  EXPECT_TRUE(level->gather_effect()->flights().empty());
  ASSERT_TRUE(level->finishing_burst());
  EXPECT_EQ(100, level->finishing_burst()->star_count());
  int frames = 0;
  while (!called && frames < 100) {
    level->update(0.125f);
    ++frames;
  }
  EXPECT_TRUE(called);
  EXPECT_GT(frames, 1);
  EXPECT_FALSE(level->finishing_burst());
  EXPECT_FALSE(level->update_finish(0.125f));
}

// A failed level drops the panel without sound or burst; a flower landing
// afterwards is not counted.
TEST_F(GatherPlay, FailedFinishDropsThePanelAndLateFlowersAreLost) {
  BoardManager& manager = start();
  const CellType type = wanted_type();
  gather(manager, type, {CellIndex(0, 0)});
  level->finish(parent, [] {}, true);
  EXPECT_FALSE(level->gathered_flowers_control());
  EXPECT_FALSE(level->finishing_burst());
  EXPECT_EQ(0, count(complete_sound));
  land();
  EXPECT_EQ(0, count(arrive_sound));
  EXPECT_EQ(0, level->wanted().at(type));
  EXPECT_FALSE(level->update_finish(0.125f));
}

// The panel over a wanted map: wanted types first in type order, a count at
// the target complete, every other flower complete.
TEST_F(GatherPlay, MakeGatheredFlowersControlFromAWantedMap) {
  make("fairy_wood", 0);
  const WantedFlowers wanted = {{CellType(6), 2}, {CellType(1), 12}, {CellType(3), 0}};
  std::unique_ptr<GatheredFlowersControl> control(make_gathered_flowers_control(12, wanted, *level->cell_skin()));
  EXPECT_EQ(12, control->max_count());
  EXPECT_EQ(2, control->gathered(6));
  EXPECT_FALSE(control->is_complete(6));
  EXPECT_TRUE(control->is_complete(1));
  EXPECT_FALSE(control->is_complete(3));
  for (int t : {0, 2, 4, 5, 7}) EXPECT_TRUE(control->is_complete(t)) << t;
  EXPECT_FALSE(control->is_all_complete());
}

}  // namespace

}  // namespace gather_level_test_cases

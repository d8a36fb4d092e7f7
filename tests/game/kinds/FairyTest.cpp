// The fairy level: bound cells counted out as they leave, the clock that
// stops with the last one, weeds flying to the progress bar (and not after
// the finish), the fairy riding with the board, the tutorial, and the level
// block written, read back and refused when damaged.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "corva/io/Stream.h"
#include "game/board/GameSound.h"
#include "game/controls/BoardControl.h"
#include "game/controls/RemovedSpecialCellsProgressControl.h"
#include "game/controls/StarExplosionControl.h"
#include "game/effects/FlyControllers.h"
#include "tests/game/gather/ReadLevelFailures.h"
#include "tests/game/gather/TutorialFixture.h"
#include "tests/game/kinds/FairyFixture.h"

namespace fairy_test_cases {

using namespace fairy_test;

namespace {

// The fairy block after bonds 0 and 4 were freed: version, the six places in
// row order with their bonds, the six bond bytes.
const char* const freed_0_and_4 =
    "00000000 06000000 02000000 03000000 00000000 05000000 03000000 01000000 02000000 05000000 "
    "05000000 05000000 05000000 02000000 03000000 07000000 04000000 04000000 07000000 03000000 "
    "06000000 00 01 01 01 00 01";

// Counts exact name matches over the whole recording, so a test that wants a count for one action
// clears `sounds` just before it.
int plays(const std::vector<std::string>& sounds, const std::string& name) {
  return static_cast<int>(std::count(sounds.begin(), sounds.end(), name));
}

// Gives the scene fixture the suite name used by the TEST_F cases below. The plain TEST sits in a
// suite of its own, FairyCount, because GoogleTest refuses TEST and TEST_F mixed under one suite
// name.
struct Fairy : FairyScene {};

TEST(FairyCount, BoundCellsAreThoseWithTheFairyBit) {
  // Flags of the places of a 3 x 2 board and the number bound.
  struct Case {
    std::vector<int32_t> flags;
    int bound;
  };
  // Bit 0x2 alone decides. The third row sets it in all six values with other bits around it (0xB
  // is 1011, 0x12 is 10010), giving 6. The last row sets nearly everything else (0x3D is 111101)
  // and still gives 0.
  const Case cases[] = {
      {{1, 1, 1, 1, 1, 1}, 0},
      {{0x3, 1, 1, 1, 1, 0x3}, 2},
      {{0x2, 0x3, 0x7, 0xB, 0x23, 0x12}, 6},
      {{0, 0x4, 0x8, 0x10, 0x20, 0x3D}, 0},
  };
  for (const Case& c : cases) {
    Board board;
    board.resize(3, 2);
    // The flags are listed in row order for a board three wide: index 4 goes to column 1, row 1.
    for (int i = 0; i < 6; ++i) board.cell(i % 3, i / 3).set_flags(c.flags[static_cast<std::size_t>(i)]);
    EXPECT_EQ(c.bound, count_bound_cells(board)) << c.bound;
  }
  // A board that was never resized has no cells to visit and must give 0.
  EXPECT_EQ(0, count_bound_cells(Board()));
}

TEST_F(Fairy, MadeFromItsModeAndFilledWithWeededBoundCells) {
  FairyLevel& level = make_fairy();
  EXPECT_FLOAT_EQ(fairy_time, level.time_left());
  EXPECT_TRUE(level.has_time_limit());
  // Before init() the count is -1, which keeps "not counted yet" apart from 0, the value that
  // means every bound cell has gone.
  EXPECT_EQ(-1, level.bound_left());
  EXPECT_FALSE(level.fairy().is_visible());
  level.init();
  EXPECT_EQ(6, level.bound_left());
  EXPECT_EQ(6, level.weeds_left());
  EXPECT_EQ(6, level.total());
  EXPECT_FALSE(level.is_level_complete());
  // Pairs of a board place and the bond it holds; just the place matters here. A weed makes the
  // cell not plain, while the uncovered corner (0, 0) is plain.
  for (const auto& p : bound_places) {
    EXPECT_EQ(cover_weed, level.board().cell(p.first).cover()) << p.first;
    EXPECT_FALSE(level.is_plain_cell(p.first)) << p.first;
  }
  EXPECT_TRUE(level.is_plain_cell(CellIndex(0, 0)));
}

TEST_F(Fairy, ControlsShowTheBarTheClockAndTheFairy) {
  FairyLevel& level = play();
  ASSERT_TRUE(level.progress_control());
  EXPECT_EQ(6, level.progress_control()->total());
  EXPECT_EQ(0, level.progress_control()->removed());
  EXPECT_EQ(&parent, level.progress_control()->parent());
  EXPECT_EQ(&parent, level.clock().parent());
  EXPECT_EQ(&parent, level.fairy().parent());
  EXPECT_TRUE(level.progress_control()->tooltip());
  const auto& listeners = game->listeners().listeners();
  // The fairy hears of removed cells as a listener of the game, so it has to be registered while
  // the controls are shown.
  EXPECT_NE(listeners.end(), std::find(listeners.begin(), listeners.end(), &level.fairy()));
  // The fairy and the clock belong to the level and outlive this call, merely losing their parent,
  // while the progress control is gone. The fairy must also leave the listener list, or a released
  // control would go on receiving board events.
  level.release_controls();
  EXPECT_EQ(nullptr, level.fairy().parent());
  EXPECT_EQ(nullptr, level.clock().parent());
  EXPECT_FALSE(level.progress_control());
  EXPECT_EQ(listeners.end(), std::find(listeners.begin(), listeners.end(), &level.fairy()));
}

TEST_F(Fairy, FairyRidesWithTheSlidingBoard) {
  FairyLevel& level = make_fairy();
  level.init();
  level.create_controls(parent);
  const int origin_x = level.cell_skin()->origin().x;
  EXPECT_FALSE(level.fairy().is_visible());
  EXPECT_EQ(Point2<int>(fairy_x, fairy_y), level.fairy().base_position());
  // Starting the arrival does not show the fairy yet; the first update does, once the board has
  // its sliding position.
  level.start_board_arrival();
  EXPECT_FALSE(level.fairy().is_visible());
  level.update(dt);
  ASSERT_TRUE(level.board_arriving());
  EXPECT_TRUE(level.fairy().is_visible());
  const int board_x = level.board_control()->position().x;
  EXPECT_GT(board_x, origin_x);
  // The fairy is shifted by the board's distance from its resting place, and in x alone. With the
  // board 100 pixels right of its origin the fairy stands at fairy_x + 100, fairy_y.
  EXPECT_EQ(Point2<int>(fairy_x + board_x - origin_x, fairy_y), level.fairy().position());
  // The limit of 40 steps turns a board that never arrives into a failed check below instead of an
  // endless loop.
  for (int i = 0; i < 40 && level.board_arriving(); ++i) level.update(dt);
  EXPECT_EQ(Point2<int>(fairy_x, fairy_y), level.fairy().position());
}

TEST_F(Fairy, RemovingTheCellAt55FreesBond2AndStartsTheFlight) {
  FairyLevel& level = play();
  BoardManager& manager = *level.board_manager();
  const float time = level.time_left();
  sounds.clear();
  ASSERT_TRUE(manager.remove_cells(5, 5, 2));
  // A removal completes over updates of the level, so the test steps until nothing is pending. The
  // limit of three keeps a stuck removal from hanging it.
  for (int i = 0; i < 3 && manager.removals_pending() > 0; ++i) level.update(dt);
  ASSERT_EQ(0, manager.removals_pending());
  const FairyControl& control = level.fairy();
  // The place (5, 5) is mapped to bond 2, so that one is freed and the other five stay.
  for (int bond = 0; bond < 6; ++bond) EXPECT_EQ(bond != 2, control.is_bond_in_place(bond)) << bond;
  EXPECT_TRUE(control.is_flying());
  EXPECT_FALSE(control.stand_animation().is_playing());
  // The two counters move at different times: the bound count drops when the cell leaves, the weed
  // count when its flight reaches the bar. Between the two moments they read 5 and 6.
  EXPECT_EQ(5, level.bound_left());
  // The weed flies to the bar: counted when it lands.
  EXPECT_EQ(1, plays(sounds, "data/sounds/board/weed_submit"));
  ASSERT_TRUE(level.gather_effect());
  EXPECT_EQ(1u, level.gather_effect()->flights().size());
  EXPECT_EQ(6, level.weeds_left());
  // Updates the effect by itself, so the weed lands without the level's clock or board moving on.
  for (int i = 0; i < 40 && !level.gather_effect()->flights().empty(); ++i) level.gather_effect()->update(dt);
  EXPECT_EQ(5, level.weeds_left());
  EXPECT_EQ(1, level.progress_control()->removed());
  EXPECT_EQ(1, plays(sounds, "data/sounds/board/gather_flowers_detonate"));
  EXPECT_LT(level.time_left(), time);
}

TEST_F(Fairy, FairyFliesOncePerRemovalOnABoundPlace) {
  FairyLevel& level = play();
  BoardManager& manager = *level.board_manager();
  FairyControl& control = level.fairy();
  Board& board = manager.board();
  // Each step: the place removed (none for a plain frame step), whether it is
  // bound, then whether the fairy flies and which bonds are in place.
  struct Step {
    // A default index has a negative x, which is how the loop below tells a frame step from a
    // removal.
    CellIndex at;
    bool bound;
    float seconds;
    bool flying;
    // Character i stands for bond i, 1 while it is in place. 110111 has bond 2 freed, 110101 bonds
    // 2 and 4.
    const char* bonds;
  };
  const Step steps[] = {
      {CellIndex(5, 5), false, 0.0f, false, "111111"},  // a mapped place without the flag
      {CellIndex(0, 0), true, 0.0f, true, "111111"},   // bound, but no bond there
      {CellIndex(), false, fly_time + 0.25f, false, "111111"},
      {CellIndex(5, 5), true, 0.0f, true, "110111"},
      {CellIndex(), false, 0.25f, true, "110111"},
      {CellIndex(3, 7), true, 0.0f, true, "110101"},  // still flying: no new flight
      {CellIndex(), false, 0.5f, false, "110101"},
      {CellIndex(5, 5), true, 0.0f, true, "110101"},  // bond already free: flies again
  };
  for (const Step& s : steps) {
    if (s.at.x >= 0) {
      // The flags are set immediately before the call because the fairy judges the place by its
      // flags at that moment: the same (5, 5) does nothing without the fairy bit and frees bond 2
      // with it.
      board.cell(s.at).set_flags(s.bound ? place_field | place_fairy : place_field);
      // Calls the listener directly, without a real removal, so the board keeps its cells and the
      // same place can be used again in a later step.
      control.on_cell_removed(manager, s.at);
    } else {
      // Time passes in frames of dt, as in play, not in one long update.
      for (float t = 0.0f; t < s.seconds; t += dt) control.update(dt);
    }
    EXPECT_EQ(s.flying, control.is_flying()) << s.at << " " << s.seconds;
    // Standing and flying exclude each other: the standing animation has to stop for a flight and
    // start again after it.
    EXPECT_EQ(!s.flying, control.stand_animation().is_playing()) << s.at << " " << s.seconds;
    std::string bonds;
    for (int i = 0; i < 6; ++i) bonds += control.is_bond_in_place(i) ? '1' : '0';
    EXPECT_EQ(s.bonds, bonds) << s.at << " " << s.seconds;
  }
}

TEST_F(Fairy, ClockStopsWhenTheLastBoundCellLeaves) {
  FairyLevel& level = play();
  for (std::size_t i = 0; i < 6; ++i) {
    // Read afresh in each round, so whatever time remove_at takes does not disturb the comparison:
    // the one update must cost exactly dt.
    const float before = level.time_left();
    level.update(dt);
    EXPECT_FLOAT_EQ(before - dt, level.time_left()) << i;
    EXPECT_FLOAT_EQ(level.time_left(), level.clock().time()) << i;
    EXPECT_FALSE(level.is_level_complete()) << i;
    remove_at(bound_places[i].first);
    // The count after the removal: 5 for i = 0, down to 0 for i = 5.
    EXPECT_EQ(int(5 - i), level.bound_left()) << i;
  }
  // Stopped before anyone asks whether the level is complete.
  const float stopped = level.time_left();
  // Eight further frames would take 8 * dt off a running clock. Neither the level's time nor the
  // one the clock shows may change.
  for (int i = 0; i < 8; ++i) level.update(dt);
  EXPECT_FLOAT_EQ(stopped, level.time_left());
  EXPECT_FLOAT_EQ(stopped, level.clock().time());
  EXPECT_TRUE(level.is_level_complete());
  EXPECT_FALSE(level.is_level_failed());
  // A cell that arrives at an emptied bound place is an ordinary one: it is
  // not bound, and its leaving counts nothing.
  const CellIndex place = bound_places[0].first;
  // Refills the emptied place. The new cell must have the field flag alone, since a fairy flag
  // left behind would make it count as bound again.
  level.board_manager()->arrive_cell(place.x, place.y);
  ASSERT_NE(cell_empty, level.board().cell(place).type());
  EXPECT_EQ(int32_t(place_field), level.board().cell(place).flags());
  EXPECT_EQ(int32_t(cover_none), level.board().cell(place).cover());
  // The count stays at 0 and must not slip to -1, which would undo the completed level.
  remove_at(place);
  EXPECT_EQ(0, level.bound_left());
  EXPECT_TRUE(level.is_level_complete());
}

TEST_F(Fairy, WeedsAndBoundCellsAreCountedApart) {
  FairyLevel& level = play();
  BoardManager& manager = *level.board_manager();
  const CellIndex at = bound_places[0].first;
  sounds.clear();
  // The chain clears the weed at once; the cell counts when it leaves.
  level.on_chain_submitted(manager, {at, CellIndex(0, 0)});
  EXPECT_EQ(cover_none, level.board().cell(at).cover());
  EXPECT_EQ(1, plays(sounds, "data/sounds/board/weed_submit"));
  EXPECT_EQ(6, level.bound_left());
  // The level remembers the place whose weed the chain took. When the cell leaves later, that
  // entry is used up, and the weed is not cleared a second time: still one sound and one flight in
  // all.
  EXPECT_EQ(1u, level.cleared_places().count(at));
  remove_at(at);
  EXPECT_EQ(5, level.bound_left());
  EXPECT_EQ(0u, level.cleared_places().count(at));
  EXPECT_EQ(1, plays(sounds, "data/sounds/board/weed_submit"));
  EXPECT_EQ(1u, level.gather_effect()->flights().size());
  // A dying bound cell keeps its weed.
  const CellIndex dying = bound_places[1].first;
  Cell& cell = level.board().cell(dying);
  // An ill cell with 100 moves behind it dies at the next move event. The event goes through the
  // game's listeners, as in play, and the death must not clear the cover as a removal does.
  cell.set_state(state_ill);
  cell.set_moves(100);
  game->listeners().cell_moved(manager, dying);
  EXPECT_EQ(state_dead, level.board().cell(dying).state());
  EXPECT_EQ(cover_weed, level.board().cell(dying).cover());
}

TEST_F(Fairy, TimeUpFailsTheLevel) {
  FairyLevel& level = play();
  EXPECT_FALSE(level.is_level_failed());
  // Leaves half a second on the clock, so the level still runs. The next step of 1.0 overshoots by
  // 0.5, and the time must stop at 0 instead of going to -0.5.
  level.on_update(level.time_left() - 0.5f);
  EXPECT_FALSE(level.is_level_failed());
  level.on_update(1.0f);
  EXPECT_FLOAT_EQ(0.0f, level.time_left());
  EXPECT_TRUE(level.is_level_failed());
}

TEST_F(Fairy, WeedClearedAfterTheFinishStartsNoFlightAndCountsNothing) {
  // Both endings run the same steps; they differ in the burst, which belongs to a win, and in the
  // weed in the air, which a loss leaves flying.
  for (const bool failed : {false, true}) {
    FairyLevel& level = play();
    BoardManager& manager = *level.board_manager();
    // One weed in the air when the level ends.
    remove_at(bound_places[0].first);
    ASSERT_EQ(1u, level.gather_effect()->flights().size());
    // The progress control goes here but the gather effect stays, so a flight can end with no bar
    // to count it.
    level.on_finish(parent, failed);
    EXPECT_FALSE(level.progress_control()) << failed;
    EXPECT_TRUE(level.clock().is_stopped()) << failed;
    EXPECT_FALSE(level.clock().is_visible()) << failed;
    EXPECT_EQ(!failed, bool(level.finishing_burst())) << failed;
    // Taken after the finish as the base for the later check: 0 for a win, 1 for a loss. Clearing
    // two more weeds must leave it unchanged.
    const std::size_t flights = level.gather_effect()->flights().size();
    EXPECT_EQ(failed ? 1u : 0u, flights) << failed;
    sounds.clear();
    // A removal and a chain that complete after the finish.
    remove_at(bound_places[1].first);
    level.on_chain_submitted(manager, {bound_places[2].first});
    // The covers are still taken off the board after the finish; just the flight and the count are
    // dropped.
    for (const int i : {1, 2}) EXPECT_EQ(cover_none, level.board().cell(bound_places[i].first).cover()) << failed;
    EXPECT_EQ(flights, level.gather_effect()->flights().size()) << failed;
    // The flight still in the air lands on nothing.
    for (int i = 0; i < 40 && !level.gather_effect()->flights().empty(); ++i) level.gather_effect()->update(dt);
    EXPECT_TRUE(level.gather_effect()->flights().empty()) << failed;
    // Three weeds have left the board, yet the count is still 6, because none landed while there
    // was a bar.
    EXPECT_EQ(6, level.weeds_left()) << failed;
    EXPECT_EQ(0, plays(sounds, "data/sounds/board/gather_flowers_detonate")) << failed;
  }
}

TEST_F(Fairy, TutorialShowsTheWeedsAndTheFairyOnce) {
  FairyLevel& level = play();
  // The picture and the text have to be in place before make_tutorial draws the shade and asks for
  // the screen.
  loaders->images["root/tutorial/remove_spec_cell_ctrl_fader"] =
      board_test::make_picture(30, 20, 0xFF000000u, board_test::flat_pixel);
  corva::fw::skin()->set_text("root/tutorial/@clear_weed_fairy", L"Free the fairy");
  tutorial_test::RecordingSession session;
  session.shown_level = &level;
  // Not decided while the board stands elsewhere.
  level.board_control()->set_position(Point2<int>(700, 50));
  EXPECT_FALSE(level.make_tutorial(&session));
  EXPECT_TRUE(session.screens.asked.empty());
  level.board_control()->set_position(Point2<int>(level.cell_skin()->origin().x, level.cell_skin()->origin().y));
  level.make_tutorial(&session);
  ASSERT_EQ(1u, session.screens.asked.size());
  const tutorial_test::Asked& asked = session.screens.asked[0];
  EXPECT_EQ("simple", asked.kind);
  EXPECT_EQ("clear_weed_fairy", asked.key);
  EXPECT_EQ("Free the fairy", asked.text);
  EXPECT_EQ(Point2<int>(30, 170), asked.point);
  EXPECT_TRUE(asked.flip_horizontal);
  EXPECT_TRUE(asked.flip_vertical);
  ASSERT_TRUE(asked.picture);
  Pax::MemoryImage& picture = *asked.picture;
  // Pixels are stored row after row with alpha in the top byte. 125 is the shade and 0 a window
  // cut through it.
  const auto alpha = [&picture](int x, int y) { return picture.GetBits()[y * picture.GetWidth() + x] >> 24; };
  EXPECT_EQ(125u, alpha(5, 5));     // shaded
  EXPECT_EQ(0u, alpha(10, 140));    // the bar's window
  // The centre of a weed cell, and bond 2 of the fairy.
  const Point2<int> weed = tutorial_test::cell_centre(2, 3, level.cell_skin()->origin().x, level.cell_skin()->origin().y);
  EXPECT_EQ(0u, alpha(weed.x, weed.y));
  EXPECT_EQ(0u, alpha(fairy_x + 25, fairy_y + 145));
  EXPECT_EQ(0u, alpha(fairy_x + 15, fairy_y + 25));    // the standing fairy
  // This point lies near the fairy but outside her picture, so the window follows the drawn pixels
  // and is not a plain rectangle.
  EXPECT_EQ(125u, alpha(fairy_x + 100, fairy_y + 100));  // no picture of the fairy there
  // Decided once.
  level.make_tutorial(&session);
  EXPECT_EQ(1u, session.screens.asked.size());
}

TEST_F(Fairy, TutorialSeenBeforeIsNotShown) {
  FairyLevel& level = play();
  tutorial_test::RecordingSession session;
  session.shown_level = &level;
  session.shown.insert("clear_weed_fairy");
  EXPECT_FALSE(level.make_tutorial(&session));
  // Forgetting that the screen was seen changes nothing now: the level made its decision at the
  // first call and does not ask the session again.
  session.shown.clear();
  EXPECT_FALSE(level.make_tutorial(&session));
  EXPECT_TRUE(session.screens.asked.empty());
}

TEST_F(Fairy, SavedBlockEndsWithTheFreedBonds) {
  FairyLevel& level = play();
  // Place (2, 3) holds bond 0 and (3, 7) bond 4, the two zero bytes at the end of the expected
  // block.
  remove_at(CellIndex(2, 3));
  remove_at(CellIndex(3, 7));
  // Runs the clock down to 12.5 s, whose float bits are 0x41480000, the value looked for in the
  // counters below.
  level.on_update(level.time_left() - 12.5f);
  const std::string bytes = block(&level);
  const std::string fairy_block = hex_bytes(freed_0_and_4);
  // 4 bytes of version, 4 of place count, 6 * 12 of places, 4 of bond count and 6 bond bytes make
  // 90. The fairy block closes the level block, so it is compared with the tail.
  ASSERT_EQ(90u, fairy_block.size());
  ASSERT_GT(bytes.size(), fairy_block.size());
  EXPECT_EQ(fairy_block, bytes.substr(bytes.size() - fairy_block.size()));
  // Before the generator: bound left 4, weeds left 6 (both weeds still in
  // the air), total 6, 12.5 s.
  const std::string counters = Bytes().i32s({4, 6, 6}).u32(0x41480000u).data;
  EXPECT_NE(std::string::npos, bytes.find(counters));

  // A fresh fairy loading the block frees exactly bonds 0 and 4.
  FairyControl fresh("root/fairy", "red");
  const int state = read_back(fairy_block, [&](corva::io::IStream& s) { fresh.load(s); });
  EXPECT_EQ(0, state);
  for (int bond = 0; bond < 6; ++bond) EXPECT_EQ(bond != 0 && bond != 4, fresh.is_bond_in_place(bond)) << bond;
  ASSERT_EQ(6u, fresh.bound_places().size());
  for (const auto& p : bound_places) EXPECT_EQ(p.second, fresh.bound_places().at(p.first)) << p.first;
}

TEST_F(Fairy, RoundTripWritesTheSameBytes) {
  FairyLevel& level = play();
  remove_at(CellIndex(2, 3));
  remove_at(CellIndex(3, 7));
  level.on_update(3.0f);
  const std::string bytes = block(&level);
  Level* read = nullptr;
  read_back(bytes, [&](corva::io::IStream& s) { read = read_level(s, game.get()); });
  // Takes ownership of the level that was read. A failed read or a level of another kind gives
  // null and stops the test at the next check.
  std::unique_ptr<FairyLevel> loaded(dynamic_cast<FairyLevel*>(read));
  ASSERT_TRUE(loaded);
  // Writing the loaded level again compares everything the block stores at once; the checks after
  // it name the values that matter most.
  EXPECT_EQ(bytes, block(loaded.get()));
  EXPECT_EQ(4, loaded->bound_left());
  EXPECT_EQ(6, loaded->total());
  EXPECT_FLOAT_EQ(level.time_left(), loaded->time_left());
  for (int bond = 0; bond < 6; ++bond)
    EXPECT_EQ(bond != 0 && bond != 4, loaded->fairy().is_bond_in_place(bond)) << bond;
  // The controls count the weeds again from the board's bound places.
  corva::fw::Control other;
  loaded->create_controls(other);
  EXPECT_FLOAT_EQ(level.time_left(), loaded->clock().time());
  EXPECT_EQ(6, loaded->weeds_left());
  EXPECT_EQ(0, loaded->progress_control()->removed());
  // `other` is declared after `loaded` and so is destroyed first. The controls must leave it while
  // it still exists.
  loaded->release_controls();
}

// The fairy block on its own: what each stored form gives a fresh fairy.
TEST_F(Fairy, FairyBlockLoadRules) {
  // Six triples of column, row and bond: (2, 3) holds bond 0, (5, 3) bond 1, (2, 5) bond 5, and so
  // on.
  const Bytes places = Bytes().i32s({2, 3, 0, 5, 3, 1, 2, 5, 5, 5, 5, 2, 3, 7, 4, 4, 7, 3});
  const std::string bond_bytes = hex_bytes("00 01 01 01 00 01");
  struct Case {
    const char* name;
    std::string block;
    bool loads;
    const char* bonds;  // after the load: 1 in place
    std::size_t places;
  };
  // A count may be written directly or after the marker 0xFFFFFFFE. Fewer than six bond bytes set
  // the first bonds and leave the rest in place: 00 01 00 gives 010111. More than six bytes, or a
  // bond outside 0 to 5, is refused. A refused block must leave the fairy as she was made: the
  // one-place blocks still end with six places and all bonds in place.
  const Case cases[] = {
      {"as written", Bytes().u32(0).u32(6).data + places.data + Bytes().u32(6).data + bond_bytes, true, "011101", 6},
      {"place count marker", Bytes().u32(0).u32(0xFFFFFFFEu).u32(6).data + places.data + Bytes().u32(6).data + bond_bytes,
       true, "011101", 6},
      {"bond count marker", Bytes().u32(0).u32(6).data + places.data + Bytes().u32(0xFFFFFFFEu).u32(6).data + bond_bytes,
       true, "011101", 6},
      {"three bond bytes", Bytes().u32(0).u32(6).data + places.data + Bytes().u32(3).data + hex_bytes("00 01 00"), true,
       "010111", 6},
      {"no places, no bonds", Bytes().u32(0).u32(0).u32(0).data, true, "111111", 0},
      {"seven bond bytes", Bytes().u32(0).u32(6).data + places.data + Bytes().u32(7).data + bond_bytes + hex_bytes("00"),
       false, "111111", 6},
      {"bond count marker then seven",
       Bytes().u32(0).u32(6).data + places.data + Bytes().u32(0xFFFFFFFEu).u32(7).data + bond_bytes + hex_bytes("00"),
       false, "111111", 6},
      {"bond count 0xFFFFFFFF", Bytes().u32(0).u32(6).data + places.data + Bytes().u32(0xFFFFFFFFu).data + bond_bytes,
       false, "111111", 6},
      {"place count 0xFFFFFFFF", Bytes().u32(0).u32(0xFFFFFFFFu).data + places.data + Bytes().u32(6).data + bond_bytes,
       false, "111111", 6},
      {"bond 9", Bytes().u32(0).u32(1).i32s({2, 3, 9}).u32(6).data + bond_bytes, false, "111111", 6},
      {"bond -1", Bytes().u32(0).u32(1).i32s({2, 3, -1}).u32(6).data + bond_bytes, false, "111111", 6},
      {"bond 6", Bytes().u32(0).u32(1).i32s({2, 3, 6}).u32(6).data + bond_bytes, false, "111111", 6},
  };
  for (const Case& c : cases) {
    FairyControl fresh("root/fairy", "red");
    // A state of 0 means the block was read; anything else is a refusal.
    const int state = read_back(c.block, [&](corva::io::IStream& s) { fresh.load(s); });
    EXPECT_EQ(c.loads, state == 0) << c.name;
    std::string bonds;
    for (int i = 0; i < 6; ++i) bonds += fresh.is_bond_in_place(i) ? '1' : '0';
    EXPECT_EQ(c.bonds, bonds) << c.name;
    EXPECT_EQ(c.places, fresh.bound_places().size()) << c.name;
  }
}

TEST_F(Fairy, DamagedBlocksFailTheLoad) {
  FairyLevel& level = play();
  remove_at(CellIndex(2, 3));
  remove_at(CellIndex(3, 7));
  level.on_update(level.time_left() - 12.5f);
  const std::string bytes = block(&level);
  const std::size_t fairy_at = bytes.size() - hex_bytes(freed_0_and_4).size();
  const std::string counters = Bytes().i32s({4, 6, 6}).u32(0x41480000u).data;
  const std::size_t counters_at = bytes.find(counters);
  ASSERT_NE(std::string::npos, counters_at);
  // Offsets into the saved block: the time follows three 4-byte counters, the place count follows
  // the 4-byte version, the first bond follows the count and its column and row, and the bond
  // count follows six places of 12 bytes.
  const std::size_t time_at = counters_at + 12;
  const std::size_t places_at = fairy_at + 4;
  const std::size_t first_bond_at = places_at + 4 + 8;
  const std::size_t bonds_at = places_at + 4 + 6 * 12;

  std::vector<std::pair<std::string, std::string>> cases;
  // Each proper prefix of the block, the empty one included, must fail: no cut may pass for a
  // shorter valid level.
  for (std::size_t n = 0; n < bytes.size(); ++n) cases.push_back({"cut at " + std::to_string(n), bytes.substr(0, n)});
  // Works on a copy, so each case has one damage. The replacement may be longer than what it
  // replaces, which the marker cases need to insert a second number.
  const auto replaced = [&bytes](std::size_t at, std::size_t length, const std::string& with) {
    std::string damaged = bytes;
    damaged.replace(at, length, with);
    return damaged;
  };
  cases.push_back({"place count 0xFFFFFFFF", replaced(places_at, 4, Bytes().u32(0xFFFFFFFFu).data)});
  cases.push_back({"place count marker then 0xFFFFFFFF",
                   replaced(places_at, 4, Bytes().u32(0xFFFFFFFEu).u32(0xFFFFFFFFu).data)});
  cases.push_back({"bond count 0xFFFFFFFF", replaced(bonds_at, 4, Bytes().u32(0xFFFFFFFFu).data)});
  // The extra byte supplies the seventh bond, so the load has to fail on the count and not on
  // running out of data.
  cases.push_back({"bond count 7", replaced(bonds_at, 4, Bytes().u32(7).data) + hex_bytes("01")});
  cases.push_back({"bond count marker then 7",
                   replaced(bonds_at, 4, Bytes().u32(0xFFFFFFFEu).u32(7).data) + hex_bytes("01")});
  // With no count after the marker, the first four bond bytes 00 01 01 01 are taken for it:
  // 0x01010100, far above six.
  cases.push_back({"bond count marker alone", replaced(bonds_at, 4, Bytes().u32(0xFFFFFFFEu).data)});
  cases.push_back({"bond index 9", replaced(first_bond_at, 4, Bytes().i32(9).data)});
  // Floats near 360000 are 1/32 apart, so 360000.03 is stored as 360000.03125, the first value
  // past the limit.
  const std::pair<const char*, float> times[] = {
      {"NaN", std::numeric_limits<float>::quiet_NaN()},
      {"inf", std::numeric_limits<float>::infinity()},
      {"-inf", -std::numeric_limits<float>::infinity()},
      {"-1", -1.0f},
      // Beyond the longest clock (100 hours): no clock shows it.
      {"1e30", 1.0e30f},
      {"360000.03", 360000.03f},
  };
  // Each time is written through the stream, so its bytes have the same order as in a saved level.
  for (const auto& t : times)
    cases.push_back({std::string("time left ") + t.first,
                     replaced(time_at, 4, written([&](corva::io::OStream& s) { s.write_4(t.second); }))});
  cases.push_back({"bound left -1", replaced(counters_at, 4, Bytes().i32(-1).data)});
  cases.push_back({"weeds left -1", replaced(counters_at + 4, 4, Bytes().i32(-1).data)});
  // 5 is still above the 4 bound cells left in this block, so comparing those two counters would
  // not be enough to refuse it.
  cases.push_back({"total below the board's bound cells", replaced(counters_at + 8, 4, Bytes().i32(5).data)});
  cases.push_back({"total -1", replaced(counters_at + 8, 4, Bytes().i32(-1).data)});

  Game reader;
  reader.levels();  // read once, outside the watch
  gather_test::expect_read_level_fails(cases, reader);

  // The counters at their edges still load: no time left (failed at once)
  // and every bound cell gone.
  std::string edge = replaced(time_at, 4, Bytes().u32(0).data);
  // Sets bound left and weeds left to 0 and keeps the total of 6. The earlier edit replaced four
  // bytes with four, so the offset still holds.
  edge.replace(counters_at, 8, Bytes().i32s({0, 0}).data);
  Level* read = nullptr;
  read_back(edge, [&](corva::io::IStream& s) { read = read_level(s, &reader); });
  std::unique_ptr<FairyLevel> loaded(dynamic_cast<FairyLevel*>(read));
  ASSERT_TRUE(loaded);
  // Complete depends on the bound cells and failed on the time, so a block with both at 0 gives a
  // level that is both.
  EXPECT_TRUE(loaded->is_level_complete());
  EXPECT_TRUE(loaded->is_level_failed());
}

}  // namespace

}  // namespace fairy_test_cases

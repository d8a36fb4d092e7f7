// The board manager on small boards without a skin: rotations, the chain they
// form, removals, falls and arrivals, the stable announcement and the
// arrival limit. Grass (which never forms a line) fills the places a test
// does not care about, so every cascade is known in advance.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "game/board/BoardLevel.h"
#include "game/board/BoardManager.h"
#include "game/board/CellGenerator.h"
#include "game/board/CellOperationRules.h"
#include "game/board/GameEventsListener.h"
#include "game/board/GameSound.h"
#include "game/effects/ControllerBoardAnimator.h"
#include "game/levels/GameIds.h"
#include "tests/game/boardplay/FakePlay.h"

namespace board_manager_test_cases {

using namespace corva::lumbrel;

namespace {

std::string str(const CellIndex& at) {
  std::ostringstream out;
  out << at;
  return out.str();
}

struct Play : FakePlay {
  SimpleCellOperationRules rules;
  int turns = 0;

  const CellOperationRules& cell_operation_rules() override { return rules; }
  void inc_turns() override { ++turns; }
};

// One log of announcements and sounds, in the order they happened.
struct Log : GameEventsListener {
  std::vector<std::string>* lines;
  BoardManager* manager = nullptr;
  int stable = 0;
  int stable_while_busy = 0;
  // What the removed place held when its removal was announced.
  int32_t removed_cover = -1, removed_state = -1;
  std::string removed_bonus;

  explicit Log(std::vector<std::string>* out) : lines(out) {}
  void on_cell_rotated(BoardManager&, const CellIndex& at) override {
    lines->push_back("rotated " + str(at));
  }
  void on_rotation_finished(BoardManager&, const std::vector<CellIndex>& cells) override {
    std::string s = "rotation_finished[";
    for (std::size_t i = 0; i < cells.size(); ++i) s += (i ? "," : "") + str(cells[i]);
    lines->push_back(s + "]");
  }
  void on_chain_submitted(BoardManager&, const std::set<CellIndex>& chain) override {
    std::string s = "chain[";
    bool first = true;
    for (const CellIndex& at : chain) {
      s += (first ? "" : ",") + str(at);
      first = false;
    }
    lines->push_back(s + "]");
  }
  void on_cell_removed(BoardManager& m, const CellIndex& at) override {
    lines->push_back("removed " + str(at));
    const Cell& cell = m.board().cell(at);
    removed_cover = cell.cover();
    removed_state = cell.state();
    removed_bonus = cell.local_bonus();
  }
  void on_board_stable(BoardManager& m) override {
    lines->push_back("board_stable");
    ++stable;
    if (m.falls_pending() || m.removals_pending() || m.arrivals_pending() || m.rotating_cells())
      ++stable_while_busy;
  }
};

struct BoardManagerPlay : ::testing::Test {
  std::vector<std::string> lines;
  Board board;
  Play play;
  Log log{&lines};
  std::unique_ptr<BoardManager> manager;

  BoardManagerPlay() {
    set_game_sound_player([this](const std::string& path) { lines.push_back("sound " + path.substr(std::string(sounds_folder).size())); });
  }
  ~BoardManagerPlay() override { set_game_sound_player(GameSoundPlayer()); }

  // Grass everywhere unless a test sets other cells before start().
  void make_board(int w, int h, CellType fill = cell_grass) {
    board.resize(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) board.set_cell(x, y, Cell(fill));
  }
  void start(bool attach = true) {
    manager.reset(new BoardManager(nullptr, board, nullptr, &play));
    play.list.add(&log);
    if (attach) manager->attach_control(nullptr);
  }
  void step() {
    update_controllers(play.controllers, 0.05f);
    manager->update();
  }
  void run(int frames = 400) {
    for (int i = 0; i < frames; ++i) step();
  }
  int count(const std::string& line) const {
    int n = 0;
    for (const std::string& l : lines) n += l == line;
    return n;
  }
  int count_prefix(const std::string& prefix) const {
    int n = 0;
    for (const std::string& l : lines) n += l.compare(0, prefix.size(), prefix) == 0;
    return n;
  }
  int first(const std::string& prefix) const {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].compare(0, prefix.size(), prefix) == 0) return int(i);
    return -1;
  }
};

TEST_F(BoardManagerPlay, RotationMovesRecordsForwardAndAnnouncesEachCellThenTheGroup) {
  make_board(5, 5);
  const CellIndex P(2, 1), Q(3, 1), R(2, 2);
  board.set_cell(P.x, P.y, Cell(CellType(0)));
  board.set_cell(Q.x, Q.y, Cell(CellType(1)));
  board.set_cell(R.x, R.y, Cell(CellType(2), state_ill));
  board.cell(Q).set_local_bonus("bomb");
  const Cell p = board.cell(P), q = board.cell(Q), r = board.cell(R);
  start();
  run(2);
  lines.clear();

  ASSERT_TRUE(manager->rotate({P, Q, R}));
  EXPECT_EQ(std::vector<std::string>{"sound /board/rotate"}, lines);
  EXPECT_EQ(1, play.turns);
  EXPECT_EQ(3, manager->rotating_cells());
  EXPECT_EQ(1, manager->views().view(P)->busy());
  lines.clear();
  run();

  struct Case {
    CellIndex at;
    const Cell* was;
  } cases[] = {{Q, &p}, {R, &q}, {P, &r}};
  for (const Case& c : cases) {
    const Cell& now = board.cell(c.at);
    EXPECT_EQ(c.was->serial(), now.serial()) << c.at;
    EXPECT_EQ(c.was->type(), now.type()) << c.at;
    EXPECT_EQ(c.was->state(), now.state()) << c.at;
    EXPECT_EQ(c.was->local_bonus(), now.local_bonus()) << c.at;
    EXPECT_EQ(0, manager->views().view(c.at)->busy()) << c.at;
  }
  const std::vector<std::string> want = {"rotated (2, 1)", "rotated (3, 1)", "rotated (2, 2)",
                                         "rotation_finished[(2, 1),(3, 1),(2, 2)]",
                                         "board_stable"};
  EXPECT_EQ(want, lines);
  EXPECT_EQ(0, manager->rotating_cells());
  EXPECT_EQ(0, manager->avalanche());
}

TEST_F(BoardManagerPlay, LineFormedIsRemovedThenRefilledAndTheBoardSettlesOnce) {
  make_board(5, 5);
  const CellType seven = CellType(7);
  board.set_cell(0, 4, Cell(seven));
  board.set_cell(1, 4, Cell(seven));
  board.set_cell(2, 3, Cell(seven));
  start();
  run(2);
  ASSERT_EQ(0, count("board_stable"));  // quiet from the start: nothing to announce
  lines.clear();

  // (2, 3)'s seven moves to (2, 4) and completes the row (0..2, 4).
  ASSERT_TRUE(manager->rotate({CellIndex(2, 3), CellIndex(2, 4), CellIndex(3, 4)}));
  run();

  const std::vector<std::string> rotation = {
      "sound /board/rotate", "rotated (2, 3)", "rotated (2, 4)", "rotated (3, 4)",
      "rotation_finished[(2, 3),(2, 4),(3, 4)]", "sound /board/chain_submit"};
  ASSERT_LE(rotation.size(), lines.size());
  EXPECT_EQ(rotation, std::vector<std::string>(lines.begin(), lines.begin() + rotation.size()));

  const int chain = first("chain[");
  ASSERT_GE(chain, 0);
  EXPECT_EQ("chain[(0, 4),(1, 4),(2, 4)]", lines[chain]);
  EXPECT_EQ(1, count("sound /board/chain_submit"));
  EXPECT_EQ(1, count_prefix("chain["));
  EXPECT_GT(chain, first("rotation_finished"));
  const int removed = first("removed ");
  ASSERT_GT(removed, chain);
  EXPECT_GT(first("sound /board/fall_cell"), removed);
  EXPECT_GT(first("sound /board/arrive_cell"), removed);
  EXPECT_EQ(3, count("removed (0, 4)") + count("removed (1, 4)") + count("removed (2, 4)"));
  // Each of the three columns slides four cells down and gets one new cell.
  EXPECT_EQ(12, count("sound /board/fall_cell"));
  EXPECT_EQ(3, count("sound /board/arrive_cell"));

  EXPECT_EQ(1, log.stable);
  EXPECT_EQ(0, log.stable_while_busy);
  EXPECT_EQ("board_stable", lines.back());
  EXPECT_EQ(1, manager->avalanche());
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(cell_grass, board.cell(x, y).type()) << x << "," << y;
      EXPECT_EQ(0, manager->views().view(x, y)->busy()) << x << "," << y;
    }
}

TEST_F(BoardManagerPlay, NoStableAnnouncementWhileAFallRuns) {
  make_board(5, 5);
  start();
  board.cell(2, 4).set_type(cell_empty);
  manager->refill();
  for (int i = 0; i < 200 && (manager->falls_pending() || manager->arrivals_pending()); ++i) {
    step();
    if (manager->falls_pending() || manager->arrivals_pending()) EXPECT_EQ(0, log.stable);
  }
  step();
  EXPECT_EQ(1, log.stable);
  EXPECT_EQ(0, log.stable_while_busy);
}

TEST_F(BoardManagerPlay, RefillTakesTheOtherUpperNeighbourWhenTheOneAboveIsEmpty) {
  // The empty place and the empty place above it; the cell that fills it.
  struct Case {
    CellIndex at, above, source;
  } cases[] = {
      {CellIndex(2, 2), CellIndex(2, 1), CellIndex(1, 1)},  // even row: (x - 1, y - 1)
      {CellIndex(2, 3), CellIndex(2, 2), CellIndex(3, 2)},  // odd row: (x + 1, y - 1)
  };
  for (const Case& c : cases) {
    lines.clear();
    make_board(5, 5);
    start(false);
    board.cell(c.at).set_type(cell_empty);
    board.cell(c.above).set_type(cell_empty);
    const int32_t serial = board.cell(c.source).serial();
    manager->refill();
    EXPECT_TRUE(manager->views().view(c.source)->leaving()) << c.at;
    run();
    EXPECT_EQ(serial, board.cell(c.at).serial()) << c.at;
    EXPECT_EQ(0, manager->falls_pending());
    play.list.remove(&log);
    play.controllers.clear();
    manager.reset();
  }
}

TEST_F(BoardManagerPlay, OnlyTheStraightChoiceAtTheBoardEdge) {
  // First column of an even row, last column of an odd row: no other upper
  // neighbour, so the place waits until the one above is filled.
  struct Case {
    CellIndex at, above;
  } cases[] = {{CellIndex(0, 2), CellIndex(0, 1)}, {CellIndex(4, 3), CellIndex(4, 2)}};
  for (const Case& c : cases) {
    make_board(5, 5);
    start(false);
    board.cell(c.at).set_type(cell_empty);
    board.cell(c.above).set_type(cell_empty);
    manager->refill();
    EXPECT_FALSE(manager->views().view(c.at)->is_busy()) << c.at;  // nothing falls in yet
    EXPECT_TRUE(manager->views().view(c.above)->is_busy()) << c.at;
    run();
    EXPECT_EQ(cell_grass, board.cell(c.at).type()) << c.at;
    play.list.remove(&log);
    play.controllers.clear();
    manager.reset();
  }
}

TEST_F(BoardManagerPlay, ArrivalLimitOf50On60EmptyPlacesLets49CellsArrive) {
  make_board(10, 6, CellType(cell_empty));
  start(false);
  manager->set_arrival_limit(50);
  manager->attach_control(nullptr);
  run(2000);
  EXPECT_EQ(49, count("sound /board/arrive_cell"));
  int empty = 0;
  for (const Cell& cell : board.cells()) empty += cell.type() == cell_empty;
  EXPECT_EQ(11, empty);
  EXPECT_EQ(-1, manager->arrival_limit());
  EXPECT_EQ(1, log.stable);
  EXPECT_EQ(0, manager->falls_pending() + manager->arrivals_pending());
}

TEST_F(BoardManagerPlay, RemovedCellServesListenersThenTheEmptyPlaceKeepsNoCoverOrBonus) {
  struct Case {
    int32_t cover;
    const char* sound;  // played when the removal starts
  } cases[] = {{cover_ice, "sound /board/dead_snowflake"},
               {cover_born_ice, "sound /board/dead_ice"},
               {cover_web, nullptr}};
  for (const Case& c : cases) {
    lines.clear();
    make_board(5, 5);
    Cell cell(CellType(3), state_ill);
    cell.set_cover(c.cover);
    cell.set_local_bonus("bomb");
    board.set_cell(2, 2, cell);
    start(false);
    ASSERT_TRUE(manager->remove_cells(2, 2, 2));
    EXPECT_EQ(c.sound ? 1 : 0, c.sound ? count(c.sound) : 0);
    step();
    EXPECT_EQ(c.cover, log.removed_cover);
    EXPECT_EQ(state_ill, log.removed_state);
    EXPECT_EQ("bomb", log.removed_bonus);
    const Cell& now = board.cell(2, 2);  // the fall into it has only started
    EXPECT_EQ(cell_empty, now.type());
    EXPECT_EQ(cover_none, now.cover());
    EXPECT_EQ("", now.local_bonus());
    play.list.remove(&log);
    play.controllers.clear();
    manager.reset();
  }
}

TEST_F(BoardManagerPlay, RotationOfCellsThatBecameBusyEmptyOrUnselectableDoesNothing) {
  // A rotation confirmed late, after its cells changed meanwhile.
  enum Change { busy, emptied, iced };
  for (Change change : {busy, emptied, iced}) {
    lines.clear();
    make_board(5, 5);
    start(false);
    const CellIndex P(2, 1), Q(3, 1), R(2, 2);
    if (change == busy) manager->views().view(Q)->add_busy();
    if (change == emptied) board.cell(Q).set_type(cell_empty);
    if (change == iced) board.cell(Q).set_cover(cover_ice);
    const int turns = play.turns;
    EXPECT_FALSE(manager->rotate({P, Q, R})) << change;
    EXPECT_TRUE(lines.empty()) << change;
    EXPECT_EQ(turns, play.turns) << change;
    EXPECT_EQ(0, manager->rotating_cells()) << change;
    EXPECT_EQ(0, manager->views().view(P)->busy()) << change;
    EXPECT_EQ(change == busy ? 1 : 0, manager->views().view(Q)->busy()) << change;
    EXPECT_TRUE(play.controllers.empty()) << change;
    play.list.remove(&log);
    play.controllers.clear();
    manager.reset();
  }
}

TEST_F(BoardManagerPlay, NewCellCompletingALineIsDrawnAgainAtMostTwentyTimes) {
  make_board(5, 5);
  board.set_cell(0, 0, Cell(CellType(4)));
  board.set_cell(1, 0, Cell(CellType(4)));
  board.cell(2, 0).set_type(cell_empty);
  start(false);
  play.generator.type = CellType(4);
  manager->arrive_cell(2, 0);
  EXPECT_EQ(21, play.generator.calls);
  EXPECT_EQ(CellType(4), board.cell(2, 0).type());

  play.generator.calls = 0;
  play.generator.type = cell_grass;
  board.cell(3, 0).set_type(cell_empty);
  manager->arrive_cell(3, 0);
  EXPECT_EQ(1, play.generator.calls);
}

// A removed iced, born-iced or bound cell takes its place flags along: the
// emptied record rises through the falls to the top row, where a new cell
// comes with the generator's default flags (a place of the field and no
// more). So nothing new is held in place, and nothing new is bound.
TEST_F(BoardManagerPlay, NewCellComesWithDefaultFlagsWhateverTheRemovedCellHad) {
  struct Case {
    CellIndex at;
    int32_t flags, cover;
    CellIndex top;  // where the new cell arrives
  } cases[] = {
      {CellIndex(1, 0), place_field | place_ice, cover_ice, CellIndex(1, 0)},
      {CellIndex(0, 1), place_field | place_born_ice, cover_born_ice, CellIndex(0, 0)},
      {CellIndex(1, 2), place_field | place_fairy, cover_weed, CellIndex(1, 0)},
  };
  for (const Case& c : cases) {
    lines.clear();
    make_board(3, 3);
    board.cell(c.at).set_flags(c.flags);
    board.cell(c.at).set_cover(c.cover);
    start();
    ASSERT_TRUE(manager->remove_cells(c.at.x, c.at.y, 2)) << c.at;
    run();
    EXPECT_EQ(1, count("sound /board/arrive_cell")) << c.at;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(cell_grass, board.cell(x, y).type()) << c.at << " " << x << "," << y;
        EXPECT_EQ(int32_t(place_field), board.cell(x, y).flags()) << c.at << " " << x << "," << y;
        EXPECT_EQ(int32_t(cover_none), board.cell(x, y).cover()) << c.at << " " << x << "," << y;
      }
    EXPECT_EQ(0, manager->views().view(c.top)->busy()) << c.at;
    play.list.remove(&log);
    play.controllers.clear();
    manager.reset();
  }
}

// On a 3 x 3 board the iced top-row cell is removed and a new one arrives in
// its place; when the cell below goes, that new cell falls into it (the
// place straight above comes first), not the old neighbour at (2, 0).
TEST_F(BoardManagerPlay, NewCellAtAnIcedPlaceFallsLikeAnyOther) {
  make_board(3, 3);
  board.cell(1, 0).set_flags(place_field | place_ice);
  board.cell(1, 0).set_cover(cover_ice);
  start();
  ASSERT_TRUE(manager->remove_cells(1, 0, 2));
  run();
  const Cell arrived = board.cell(1, 0);
  EXPECT_EQ(int32_t(place_field), arrived.flags());
  EXPECT_EQ(int32_t(cover_none), arrived.cover());
  const int32_t neighbour = board.cell(2, 0).serial();

  ASSERT_TRUE(manager->remove_cells(1, 1, 2));
  run();
  EXPECT_EQ(arrived.serial(), board.cell(1, 1).serial());
  EXPECT_EQ(neighbour, board.cell(2, 0).serial());
  EXPECT_NE(arrived.serial(), board.cell(1, 0).serial());
  EXPECT_EQ(cell_grass, board.cell(1, 0).type());
}

}  // namespace

}  // namespace board_manager_test_cases

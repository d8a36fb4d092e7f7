// The puzzle level: the sample picture shuffled onto the board, the match
// checked once after every turn, points by the turns it took from the point
// groups of the levels file, the sample's flight at the finish, and its
// block saved, read back and refused when damaged.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "corva/fw/ConfigTree.h"
#include "corva/Log.h"
#include "corva/io/Stream.h"
#include "framework/graphics/MemoryImage.h"
#include "game/controls/BoardControl.h"
#include "game/controls/PuzzleSampleControl.h"
#include "game/controls/RemovedSpecialCellsProgressControl.h"
#include "game/levels/LevelFactory.h"
#include "game/levels/LevelSession.h"
#include "game/levels/PuzzleLevel.h"
#include "tests/game/gather/GatherFixture.h"
#include "tests/game/gather/ReadLevelFailures.h"
#include "tests/support/AllocationWatch.h"

namespace puzzle_test_cases {

using namespace corva::lumbrel;
using corva::math::Point2;

namespace {

// The 3 x 3 picture: flowers 1..8 round an empty middle (value 0).
const std::vector<int> picture = {1, 2, 3, 4, 0, 5, 6, 7, 8};
// The same nine values as the vector above, written as the levels file holds them. The two must
// change together, since the tests arrange boards from the vector while the level reads this
// string.
const char* const picture_cells = "1;2;3;4;0;5;6;7;8";
// Turns 0 to 19 fall in the first group and each costs (1000 - 500) / 20 = 25 points; the next
// thirty run from 500 down to 0, so 50 turns or more earn nothing.
const char* const groups_xml =
    "<puzzle_points><group_1 points=\"1000\" turns=\"20\"/><group_2 points=\"500\" turns=\"30\"/></puzzle_points>\n";

// Inserts the parts just before the last closing root tag, so they become children of the root.
// The text must contain that tag: inserting at npos throws std::out_of_range.
std::string with_root_parts(std::string xml, const std::string& parts) {
  xml.insert(xml.rfind("</root>"), parts);
  return xml;
}

// Records the tutorial screens asked for and answers none.
struct Screens : TutorialScreens {
  // The arguments of one simple() call. Holding the picture by shared pointer keeps its pixels
  // readable after the call has returned.
  struct Asked {
    boost::shared_ptr<Pax::MemoryImage> picture;
    std::string text;
    Point2<int> point;
    std::string key;
    bool flip_horizontal, flip_vertical;
  };
  std::vector<Asked> asked;
  // The empty pointer returned means the level gets no screen even when it asked for one, so tests
  // judge by the entries in asked and not by what make_tutorial gives back.
  boost::shared_ptr<corva::fw::BasicScreen> simple(GameSession*, const boost::shared_ptr<Pax::MemoryImage>& p,
                                                   const std::string& text, const Point2<int>& point,
                                                   const std::string& key, bool h, bool v) override {
    asked.push_back(Asked{p, text, point, key, h, v});
    return boost::shared_ptr<corva::fw::BasicScreen>();
  }
  boost::shared_ptr<corva::fw::BasicScreen> first_screen(GameSession*) override {
    return boost::shared_ptr<corva::fw::BasicScreen>();
  }
  boost::shared_ptr<corva::fw::BasicScreen> bouquets(GameSession*) override {
    return boost::shared_ptr<corva::fw::BasicScreen>();
  }
};

struct Session : GameSession {
  std::set<std::string> shown;
  // Mutable because tutorial_screens() is const yet hands out a pointer through which the level's
  // requests are recorded.
  mutable Screens screens;
  Level* level() const override { return nullptr; }
  bool tutorial_shown(const std::string& key) const override { return shown.count(key) != 0; }
  void insert_tutorial_shown(const std::string& key) override { shown.insert(key); }
  TutorialScreens* tutorial_screens() const override { return &screens; }
};

// The log text written since it was made.
class LogMark {
 public:
  // The size is taken after the mark line is written, so text() starts behind that line and leaves
  // out whatever earlier tests or cases logged.
  LogMark() {
    corva::log_text(corva::info_channel, "mark\n");
    size_ = all().size();
  }
  std::string text() const {
    // A log no longer than it was at the mark gives an empty string; the check also keeps substr
    // from being called past the end, which would throw.
    const std::string now = all();
    return now.size() > size_ ? now.substr(size_) : std::string();
  }

 private:
  static std::string all() {
    // The file is read through a stream of its own, so text still buffered in the log stream has
    // to be flushed first or it would be missed. A file that cannot be opened reads as empty.
    corva::log_stream().flush();
    std::ifstream in(corva::log_file_name(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::size_t size_ = 0;
};

struct Puzzle : gather_test::GatherScopes {
  // The sample's corner (500, 20) and size 20 x 15 set here are the numbers the control and
  // tutorial tests expect later. The levels file is written last, over the one for the gather
  // tests, and a test may write another before it makes its game.
  void SetUp() override {
    gather_test::GatherScopes::SetUp();
    add(lang(), "root/puzzle_sample_control", "position", "500,20");
    add(lang(), "root/puzzle_sample_control", "dimensions", "20,15");
    write_levels(levels(groups_xml));
  }
  // The level lets go of its controls and is destroyed before the base fixture takes down what
  // they were built on.
  void TearDown() override {
    if (puzzle) puzzle->release_controls();
    puzzle.reset();
    gather_test::GatherScopes::TearDown();
  }

  // The gather fixture's file with the puzzle location, its 3 x 3 board at
  // (100, 50), the picture and the given point groups.
  static std::string levels(const std::string& groups) {
    std::string xml = gather_test::levels_xml(
        "<puzzle_field>\n<level mode=\"puzzle\" board=\"three\" puzzle_map=\"picture\"/>\n</puzzle_field>\n");
    // The board has to sit inside the boards element for the location's board="three" to find it,
    // whereas the picture and the point groups go directly under the root.
    xml.insert(xml.find("</boards>"),
               "<three width=\"3\" height=\"3\" cells=\"" + gather_test::board_cells(3, 3) +
                   "\" position=\"100,50\" dimensions=\"200,120\"/>\n");
    return with_root_parts(xml, std::string("<puzzle_maps><picture width=\"3\" height=\"3\" cells=\"") +
                                    picture_cells + "\"/></puzzle_maps>\n" + groups);
  }

  // Destroys the previous level before its game is replaced, because a level is created from the
  // game's pointer. References returned by earlier calls are dangling afterwards, and init() is
  // left to the caller.
  PuzzleLevel& make_puzzle() {
    if (puzzle) puzzle->release_controls();
    puzzle.reset();
    game.reset(new Game);
    Level* made = create_level(game.get(), "puzzle_field", 0);
    puzzle.reset(dynamic_cast<PuzzleLevel*>(made));
    EXPECT_TRUE(puzzle);
    // The failed cast leaves the level without an owner, so it is deleted by hand.
    if (!puzzle) delete made;
    return *puzzle;
  }

  // Made, filled and on screen.
  PuzzleLevel& play() {
    PuzzleLevel& level = make_puzzle();
    level.init();
    level.create_controls(parent);
    level.start_board_arrival();
    // At most 40 steps of 0.125 s, that is 5 s, so a board that never settles fails a test instead
    // of hanging it.
    for (int i = 0; i < 40 && level.board_arriving(); ++i) level.update(0.125f);
    return level;
  }

  // Every flower where the picture wants it.
  static void arrange(Level& level) {
    // Writes the types straight into the cells without reporting a turn, so it does not by itself
    // make the level check again. A type is the picture's value less one: place (2, 1) is entry 5,
    // value 5, and gets type 4. The middle, value 0, is left as it was.
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) {
        const int v = picture[std::size_t(y * 3 + x)];
        if (v != 0) level.board().cell(x, y).set_type(CellType(v - 1));
      }
  }

  std::string block(Level* level) {
    return written([level](corva::io::OStream& s) { write_level(s, level); });
  }

  std::unique_ptr<PuzzleLevel> puzzle;
};

TEST_F(Puzzle, PointsFallWithTheTurnsThroughTheGroups) {
  struct Case {
    int32_t turns;
    int32_t points;
  };
  // Ten turns give 1000 - (10 / 20) x 500 = 750. With 35 turns the first group uses 20 and the
  // other 15 fall in the second: 500 - (15 / 30) x 500 = 250.
  const Case cases[] = {{0, 1000}, {10, 750}, {20, 500}, {35, 250}, {50, 0}, {51, 0}, {400, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.turns);
    PuzzleLevel& level = make_puzzle();
    level.init();
    arrange(level);
    // Both totals start above zero, which tells points added to them from points that overwrite
    // them.
    level.level_stat().turns = c.turns;
    level.level_stat().points = 100;
    game->game_stat().add_points(7);
    // The test for completion is also what awards the points, so it is called once per level here;
    // the fresh level from make_puzzle() has its check pending.
    ASSERT_TRUE(level.is_level_complete());
    EXPECT_EQ(100 + c.points, level.level_stat().points);
    EXPECT_EQ(7 + c.points, game->game_stat().points());
  }
}

TEST_F(Puzzle, PointGroupsAreReadUpToTheFirstGap) {
  using Groups = std::vector<std::vector<int32_t>>;  // points, lower points, turns
  struct Case {
    const char* name;
    const char* xml;
    Groups want;
    bool warned;
  };
  // A group's lower points are the points of the group after it, or 0 for the last one read. A
  // damaged group ends the list as a missing one does, so the whole group_3 after "12.5" is not
  // taken and group_1 gets lower points 0; the difference is that damage is warned about.
  const Case cases[] = {
      {"two groups", groups_xml, {{1000, 500, 20}, {500, 0, 30}}, false},
      {"turns missing count 0",
       "<puzzle_points><group_1 points=\"300\"/><group_2 points=\"100\" turns=\"5\"/></puzzle_points>",
       {{300, 100, 0}, {100, 0, 5}}, false},
      {"a missing group ends the list",
       "<puzzle_points><group_1 points=\"300\" turns=\"4\"/><group_3 points=\"100\" turns=\"5\"/></puzzle_points>",
       {{300, 0, 4}}, false},
      {"points not whole",
       "<puzzle_points><group_1 points=\"300\" turns=\"4\"/><group_2 points=\"12.5\" turns=\"5\"/>"
       "<group_3 points=\"10\" turns=\"5\"/></puzzle_points>",
       {{300, 0, 4}}, true},
      {"turns not a number",
       "<puzzle_points><group_1 points=\"300\" turns=\"4\"/><group_2 points=\"100\" turns=\"many\"/></puzzle_points>",
       {{300, 0, 4}}, true},
      {"first group out of range", "<puzzle_points><group_1 points=\"99999999999\" turns=\"4\"/></puzzle_points>",
       {}, true},
      {"no groups", "", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_levels(levels(c.xml));
    corva::fw::ConfigTree tree;
    ASSERT_TRUE(tree.load("xml/levels.xml"));
    PuzzlePointGroups groups;
    // Marked anew for each case, just before the read, so a warning from the case before is not
    // counted.
    const LogMark mark;
    EXPECT_NO_THROW(groups = read_puzzle_point_groups(tree));
    EXPECT_EQ(c.warned, mark.text().find("warning: Levels file: puzzle_points/group_") != std::string::npos)
        << mark.text();
    Groups got;
    for (const PuzzlePointGroup& g : groups) got.push_back({g.points, g.lower_points, g.turns});
    EXPECT_EQ(c.want, got);
  }
}

TEST_F(Puzzle, PointsForTurnsModel) {
  // A single group with a lower bound: 90 - (r / 9) x (90 - 30), rounded,
  // worked out here in double; no group gives 0.
  const PuzzlePointGroups one = {PuzzlePointGroup{90, 30, 9}};
  for (int32_t r = 0; r < 9; ++r) {
    // Adding 0.5 before the cast cuts off the fraction rounds to the nearest whole, as the values
    // stay positive. One turn gives 83.33 and so 83; two give 76.67 and so 77.
    const double want = 90.0 - (double(r) / 9.0) * 60.0 + 0.5;
    EXPECT_EQ(int32_t(want), puzzle_points_for_turns(one, r)) << r;
  }
  // The group covers turns 0 to 8. The ninth is past the last group and earns 0, not the group's
  // lower bound of 30.
  EXPECT_EQ(0, puzzle_points_for_turns(one, 9));
  EXPECT_EQ(0, puzzle_points_for_turns({}, 0));
  // A group of 0 turns is passed over.
  const PuzzlePointGroups skip = {PuzzlePointGroup{70, 40, 0}, PuzzlePointGroup{40, 0, 4}};
  // The empty group must be skipped before its turns are divided by. The next one starts at its
  // full 40, and three of its four turns leave 40 - (3 / 4) x 40 = 10.
  EXPECT_EQ(40, puzzle_points_for_turns(skip, 0));
  EXPECT_EQ(10, puzzle_points_for_turns(skip, 3));
  // A turns counter far below zero (a damaged save) is held at the limit.
  EXPECT_EQ(std::numeric_limits<int32_t>::max(),
            puzzle_points_for_turns({PuzzlePointGroup{1000000, 0, 1}}, std::numeric_limits<int32_t>::min()));
}

TEST_F(Puzzle, SampleMatchComparesOnlyPlacesOfTheBoard) {
  struct Case {
    const char* name;
    int width, height;
    std::vector<int> sample;
    // (x, y, type, flags) changes to a board holding the sample.
    std::vector<std::vector<int>> changes;
    bool match;
  };
  const std::vector<int> two_by_two = {3, 1, 8, 2};
  // A map's value less one is the type wanted, so value 0 on a place asks for -1 and a flower of
  // type 0 fails. Cells without a place are passed over only within the map: a board reaching past
  // its end fails even if the extra cells are no places. A board with no cells has nothing to
  // contradict and matches.
  const Case cases[] = {
      {"the picture", 2, 2, two_by_two, {}, true},
      {"one flower astray", 2, 2, two_by_two, {{1, 1, 4, 1}}, false},
      {"astray where no place is", 2, 2, two_by_two, {{1, 1, 4, 0}}, true},
      {"value 0 on a place wants type -1", 2, 2, {3, 1, 8, 0}, {{1, 1, 0, 1}}, false},
      {"a longer map: the rest is not read", 2, 2, {3, 1, 8, 2, 5, 5}, {}, true},
      {"a board past the map's end", 3, 2, two_by_two, {}, false},
      {"a board past the map, the rest without places", 2, 3, two_by_two, {{0, 2, 0, 0}, {1, 2, 0, 0}}, false},
      {"an empty map", 1, 1, {}, {}, false},
      {"an empty board", 0, 0, {}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    board.resize(c.width, c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        // Maps are stored row by row at the board's own width: on a board 2 wide, (1, 1) is entry
        // 3. Cells past the sample's end become places but are given no type.
        const std::size_t k = std::size_t(y * c.width + x);
        board.cell(x, y).set_flags(1);
        if (k < c.sample.size()) board.cell(x, y).set_type(CellType(c.sample[k] - 1));
      }
    // Applied after the fill, so a case states just its difference from a matching board. The
    // fourth number is the flags, where 0 makes the cell no place.
    for (const std::vector<int>& ch : c.changes) {
      board.cell(ch[0], ch[1]).set_type(CellType(ch[2]));
      board.cell(ch[0], ch[1]).set_flags(ch[3]);
    }
    EXPECT_EQ(c.match, PuzzleLevel::matches_sample(board, c.sample));
  }
}

TEST_F(Puzzle, FilledWithThePictureShuffled) {
  PuzzleLevel& level = make_puzzle();
  EXPECT_FALSE(level.has_time_limit());
  level.init();
  const Board& board = level.board();
  std::multiset<int> types;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      if (x == 1 && y == 1) {
        EXPECT_EQ(0, board.cell(x, y).flags()) << "the picture's empty middle is no place";
        continue;
      }
      types.insert(board.cell(x, y).type());
    }
  // A multiset ignores order, so this holds for any shuffle, yet fails if a flower is lost,
  // doubled or foreign to the picture.
  EXPECT_EQ((std::multiset<int>{0, 1, 2, 3, 4, 5, 6, 7}), types);
}

TEST_F(Puzzle, TheMatchRunsOncePerTurn) {
  PuzzleLevel& level = play();
  BoardManager& manager = *level.board_manager();
  arrange(level);
  // Made: the first test runs the match.
  EXPECT_TRUE(level.check_pending());
  EXPECT_TRUE(level.is_level_complete());
  EXPECT_EQ(1000, level.level_stat().points);
  // The picture is still right, but the call before used up the pending check. Without that the
  // same match would be paid again at each test.
  EXPECT_FALSE(level.is_level_complete()) << "nothing turned since";
  EXPECT_EQ(1000, level.level_stat().points);
  // A turn that leaves the picture wrong, then one that puts it right.
  std::swap(level.board().cell(0, 0), level.board().cell(1, 0));
  // The swap alone tells the level nothing; this report of a turn is what makes the check pending
  // again. The wrong picture then uses it up without earning points.
  level.on_cell_rotated(manager, CellIndex(0, 0));
  EXPECT_FALSE(level.is_level_complete());
  EXPECT_FALSE(level.check_pending());
  std::swap(level.board().cell(0, 0), level.board().cell(1, 0));
  level.on_cell_rotated(manager, CellIndex(0, 0));
  level.level_stat().turns = 10;
  EXPECT_TRUE(level.is_level_complete());
  // The 1000 from the first match plus 1000 - (10 / 20) x 500 = 750 for the second at ten turns.
  EXPECT_EQ(1750, level.level_stat().points);
  EXPECT_FALSE(level.is_level_complete());
}

TEST_F(Puzzle, TurnedCellsNeitherAgeNorFallIll) {
  PuzzleLevel& level = play();
  BoardManager& manager = *level.board_manager();
  Cell old(CellType(2), state_ill);
  // A cell already ill and with many moves behind it is the likeliest to change on a turn, so
  // unchanged state and moves show that the puzzle's turn handling leaves ageing out.
  old.set_moves(1000);
  level.board().set_cell(0, 0, old);
  level.on_cell_rotated(manager, CellIndex(0, 0));
  EXPECT_EQ(state_ill, level.board().cell(0, 0).state());
  EXPECT_EQ(1000, level.board().cell(0, 0).moves());
  EXPECT_EQ(0, level.dead_count());
  EXPECT_FALSE(level.is_level_failed());
}

TEST_F(Puzzle, ABoardLargerThanTheMapNeverMatches) {
  // A save made with a larger board than the map now has values: the match
  // stops at the map's end instead of reading past it.
  PuzzleLevel& level = play();
  // Sixteen cells now face a map of nine values.
  level.board().resize(4, 4);
  // The first nine places, in reading order, hold the picture's values.
  for (int k = 0; k < 16; ++k) {
    // Reading order on the wider board: k = 4, the picture's empty middle, lands on (0, 1) and is
    // made no place. The first nine cells therefore agree with the map, and just the seven beyond
    // its end can make the match fail.
    Cell& cell = level.board().cell(k % 4, k / 4);
    cell.set_flags(1);
    if (k < 9 && picture[std::size_t(k)] == 0) cell.set_flags(0);
    if (k < 9 && picture[std::size_t(k)] != 0) cell.set_type(CellType(picture[std::size_t(k)] - 1));
  }
  EXPECT_FALSE(level.is_level_complete());
  EXPECT_EQ(0, level.level_stat().points);
}

TEST_F(Puzzle, ControlsAreTheSampleAndAnEmptyBar) {
  PuzzleLevel& level = play();
  EXPECT_FALSE(level.dead_limit_control());
  EXPECT_FALSE(level.bouquets_control());
  EXPECT_FALSE(level.select_bonus_control());
  EXPECT_TRUE(level.game_stat_control());
  ASSERT_TRUE(level.sample_control());
  EXPECT_EQ(&parent, level.sample_control()->parent());
  EXPECT_EQ(Point2<int>(500, 20), level.sample_control()->position());
  ASSERT_TRUE(level.progress_control());
  EXPECT_EQ(&parent, level.progress_control()->parent());
  EXPECT_EQ(0, level.progress_control()->total());
  EXPECT_EQ(0, level.progress_control()->removed());
  // TearDown releases the controls once more, so a second release has to be harmless.
  level.release_controls();
  EXPECT_FALSE(level.sample_control());
  EXPECT_FALSE(level.progress_control());
}

TEST_F(Puzzle, AtTheFinishTheSampleFliesForASecond) {
  // A lost puzzle ends with the same flight and the same timing as a solved one.
  for (bool failed : {false, true}) {
    SCOPED_TRACE(failed);
    PuzzleLevel& level = play();
    bool called = false;
    // The callback refers to the local flag, which must outlive the flight because the call comes
    // from a later update().
    level.finish(parent, [&called] { called = true; }, failed);
    EXPECT_FALSE(level.progress_control());
    ASSERT_TRUE(level.sample_control());
    EXPECT_TRUE(level.sample_control()->is_flying());
    // One piece per flower of the picture; the empty middle has none.
    EXPECT_EQ(8u, level.sample_control()->pieces().size());
    // Steps of 0.25 s: the flight, and with it the finish, ends at the
    // fourth.
    for (int i = 0; i < 3; ++i) {
      level.update(0.25f);
      EXPECT_FALSE(called) << i;
      ASSERT_TRUE(level.sample_control()) << i;
      EXPECT_FLOAT_EQ(0.25f * float(i + 1), level.sample_control()->progress());
    }
    level.update(0.25f);
    EXPECT_TRUE(called);
    EXPECT_FALSE(level.sample_control());
    // The finish is already over, so there is nothing left to advance.
    EXPECT_FALSE(level.update_finish(0.25f));
    level.release_controls();
  }
}

TEST_F(Puzzle, TutorialOnceTheBoardIsInPlace) {
  Session session;
  PuzzleLevel& level = make_puzzle();
  level.init();
  level.create_controls(parent);
  level.start_board_arrival();
  // Still sliding in: not decided yet.
  level.update(0.125f);
  ASSERT_TRUE(level.board_arriving());
  EXPECT_FALSE(level.make_tutorial(&session));
  EXPECT_TRUE(session.screens.asked.empty());
  for (int i = 0; i < 40 && level.board_arriving(); ++i) level.update(0.125f);
  // Still false because Screens hands back no screen; the recorded request below is what shows
  // that the tutorial was decided.
  EXPECT_FALSE(level.make_tutorial(&session));
  ASSERT_EQ(1u, session.screens.asked.size());
  const Screens::Asked& asked = session.screens.asked[0];
  EXPECT_EQ("puzzle_tutorial", asked.key);
  // The sample's corner (500, 20), 20 x 15: the point 20 right, 7 down.
  EXPECT_EQ(Point2<int>(520, 27), asked.point);
  EXPECT_FALSE(asked.flip_horizontal);
  EXPECT_FALSE(asked.flip_vertical);
  ASSERT_TRUE(asked.picture);
  Pax::MemoryImage& shade = *asked.picture;
  ASSERT_EQ(800, shade.GetWidth());
  // Pixels are 32 bits with alpha in the top byte, stored row by row in a picture 800 wide.
  const auto alpha = [&shade](int x, int y) { return shade.GetBits()[y * 800 + x] >> 24; };
  EXPECT_EQ(125u, alpha(10, 10)) << "shaded away from the sample";
  // The flower of (0, 0) at the sample's corner lets the picture through.
  EXPECT_LT(alpha(505, 25), 125u);
  // Decided: no second screen.
  EXPECT_FALSE(level.make_tutorial(&session));
  EXPECT_EQ(1u, session.screens.asked.size());

  // A user who has seen it gets none, then or later.
  Session seen;
  seen.shown.insert("puzzle_tutorial");
  // This destroys the level used so far, so the earlier reference must not be touched from here
  // on.
  PuzzleLevel& again = play();
  EXPECT_FALSE(again.make_tutorial(&seen));
  // With the key forgotten, a level that asked the session again would now request the screen. It
  // does not, because the decision was kept in the level.
  seen.shown.clear();
  EXPECT_FALSE(again.make_tutorial(&seen));
  EXPECT_TRUE(seen.screens.asked.empty());
}

TEST_F(Puzzle, SavedAndReadBackTheSame) {
  PuzzleLevel& level = play();
  level.level_stat().turns = 12;
  arrange(level);
  const std::string bytes = block(&level);
  // The generator closes the block: version, count and its types.
  const std::vector<CellType>& types = level.generator().types();
  Bytes tail;
  // Version 0, then the number of types, then each type as 32 bits; the damage test relies on this
  // layout to find the count.
  tail.u32(0).u32(uint32_t(types.size()));
  for (CellType t : types) tail.i32s({int32_t(t)});
  EXPECT_EQ(tail.data, bytes.substr(bytes.size() - tail.data.size()));

  Level* read = nullptr;
  read_back(bytes, [&](corva::io::IStream& s) { read = read_level(s, game.get()); });
  // The cast yields null if the block came back as another kind of level.
  std::unique_ptr<PuzzleLevel> loaded(dynamic_cast<PuzzleLevel*>(read));
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->check_pending());
  EXPECT_EQ(12, loaded->level_stat().turns);
  // Compared before the completion test below, which adds points to the level's statistics and so
  // would alter what is written.
  EXPECT_EQ(bytes, block(loaded.get()));
  // The loaded board is the saved picture, checked at the first test:
  // 1000 - (12 / 20) x 500 points.
  EXPECT_TRUE(loaded->is_level_complete());
  EXPECT_EQ(700, loaded->level_stat().points);
}

TEST_F(Puzzle, DamagedBlocksFailTheLoad) {
  PuzzleLevel& level = play();
  const std::string bytes = block(&level);
  const std::size_t types = level.generator().types().size();
  // Counted back from the end: 4 bytes per type and 4 for the count itself. With eight types the
  // count starts 36 bytes before the end.
  const std::size_t count_at = bytes.size() - 4 * types - 4;

  std::vector<std::pair<std::string, std::string>> cases;
  // Cuts at each length from nothing to one byte short; the whole block, which must load, is not
  // among them.
  for (std::size_t n = 0; n < bytes.size(); ++n) cases.push_back({"cut at " + std::to_string(n), bytes.substr(0, n)});
  const std::pair<const char*, std::string> counts[] = {
      {"count 0xFFFFFFFF", Bytes().u32(0xFFFFFFFFu).data},
      {"marker then 0xFFFFFFFF", Bytes().u32(0xFFFFFFFEu).u32(0xFFFFFFFFu).data},
      {"count 9", Bytes().u32(9).data},
      {"count one more than written", Bytes().u32(uint32_t(types + 1)).data},
  };
  for (const auto& c : counts) {
    // Replaces the four bytes of the count and keeps the rest. The case with a marker puts eight
    // bytes in their place, so the types after it move back by four.
    std::string damaged = bytes.substr(0, count_at) + c.second + bytes.substr(count_at + 4);
    cases.push_back({c.first, damaged});
  }
  // A type that is no flower.
  std::string not_flower = bytes;
  // Overwrites the first type, which directly follows the count. The flowers are types 0 to 7, so
  // 8 is the first value out of range.
  not_flower.replace(count_at + 4, 4, Bytes().u32(8).data);
  cases.push_back({"type 8", not_flower});

  Game reader;
  reader.levels();  // read once, outside the watch
  gather_test::expect_read_level_fails(cases, reader);
}

}  // namespace

}  // namespace puzzle_test_cases

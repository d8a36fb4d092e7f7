// The board manager's submission step on small boards under the generated
// skin: combs before chains, crossing lines made one chain, the avalanche,
// the three local bonuses that strike further cells with their points,
// sounds, float texts and effects, the float points and the drawing of the
// cells. Grass fills every place a test does not care about, so nothing
// forms a line unless the test puts it there.

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/fonts/ImageFont.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/BoardLevel.h"
#include "game/board/BoardManager.h"
#include "game/board/CellGenerator.h"
#include "game/board/CellOperationRules.h"
#include "game/board/CellSkin.h"
#include "game/board/GameEventsListener.h"
#include "game/board/GameSound.h"
#include "game/effects/ControllerBoardAnimator.h"
#include "game/effects/DefferedAddFloatPoints.h"
#include "game/effects/DrawAnimationController2.h"
#include "game/effects/DrawParticlesController2.h"
#include "game/effects/FloatStringForSubmitController.h"
#include "game/effects/MoveImageController2.h"
#include "game/levels/CombsManager.h"
#include "game/levels/GameIds.h"
#include "tests/framework/fonts/FontsTestSupport.h"
#include "tests/game/board/CellSkinFixture.h"
#include "tests/game/boardplay/FakePlay.h"

using namespace corva::lumbrel;
using corva::math::Point2;

namespace {

// The software path modulates by the colour in integer steps: a channel may
// come out a step or two darker.
bool near(uint32_t want, uint32_t got, int tolerance = 3) {
  // Channels are compared one byte at a time, alpha included, so 0xFFFF8000 matches 0xFFFD8000
  // (255 against 253) while one channel that is 4 off fails the whole colour.
  for (int shift = 0; shift < 32; shift += 8) {
    // Both bytes become int before the subtraction, as an unsigned difference would wrap instead
    // of turning negative.
    const int a = int((want >> shift) & 0xFF), b = int((got >> shift) & 0xFF);
    if (std::abs(a - b) > tolerance) return false;
  }
  return true;
}

// The text comes from CellIndex's own stream operator, so the expected strings of the tests depend
// on its "(x, y)" form, with a space after the comma.
std::string str(const CellIndex& at) {
  std::ostringstream out;
  out << at;
  return out.str();
}

// Joins the places in the container's own order and separates them by a bare comma, as in
// "comb[(2, 3),(3, 3)]". A set therefore prints sorted, a list in the order it was handed over.
template <class Places>
std::string places(const char* name, const Places& list) {
  std::string s = std::string(name) + "[";
  bool first = true;
  for (const CellIndex& at : list) {
    s += (first ? "" : ",") + str(at);
    first = false;
  }
  return s + "]";
}

// The level as the manager sees it, recording what the statistics and the
// level's own handling are told.
struct Play : FakePlay {
  SimpleCellOperationRules rules;
  PuzzleCellOperationRules never_gather;
  bool gathers = true;
  // Stays null unless a test sets it, so in the other tests the manager is told there is no combs
  // manager.
  std::unique_ptr<CombsManager> combs;
  // Places for which is_plain_cell() answers false; the bonuses pay more for these.
  std::set<CellIndex> not_plain;
  int game_points = 0, level_points = 0, combs_counted = 0;
  // One entry per report, not just the highest, so two chains in one step leave {1, 2}.
  std::vector<int> avalanches;
  // Places handed to the level's own handling, each with the points the
  // game was given just before.
  std::vector<std::pair<CellIndex, int>> struck;
  // Holds the latest amount, not a sum. It ties points to places only because the game points are
  // added before on_chain_submitted() names the place they are for.
  int last_points = 0;

  const CellOperationRules& cell_operation_rules() override {
    // The cast is needed because the two rule classes are different types and the conditional
    // operator must be given their common base. Both objects are members, so the returned
    // reference lasts as long as this level.
    return gathers ? static_cast<const CellOperationRules&>(rules) : never_gather;
  }
  void add_controller(const boost::shared_ptr<Controller>& c) override { controllers.push_back(c); }
  CombsManager* board_combs_manager() override { return combs.get(); }
  bool is_plain_cell(const CellIndex& at) override { return !not_plain.count(at); }
  void on_chain_submitted(BoardManager&, const std::set<CellIndex>& cells) override {
    // All the places of one call get the same last_points; separate amounts show up only when the
    // places arrive in separate calls.
    for (const CellIndex& at : cells) struck.emplace_back(at, last_points);
  }
  void add_game_points(int points) override {
    game_points += points;
    last_points = points;
  }
  void add_level_points(int points) override { level_points += points; }
  void inc_combs() override { ++combs_counted; }
  void update_max_avalanche(int avalanche) override { avalanches.push_back(avalanche); }
};

// Writes the manager's events into the same list the sound player uses, so one list holds both and
// can be searched by text. The list is borrowed and must outlive the listener.
struct Log : GameEventsListener {
  std::vector<std::string>* lines;
  explicit Log(std::vector<std::string>* out) : lines(out) {}
  void on_chain_submitted(BoardManager&, const std::set<CellIndex>& chain) override {
    // The set is sorted by row and then by column, as in (1, 1),(1, 2),(2, 2),(3, 2),(2, 3), so
    // the text does not depend on where the search began.
    lines->push_back(places("chain", chain));
  }
  void on_comb_submitted(BoardManager&, const boost::shared_ptr<Comb>&,
                         const std::list<CellIndex>& cells) override {
    lines->push_back(places("comb", cells));
  }
  void on_cell_removed(BoardManager&, const CellIndex& at) override {
    lines->push_back("removed " + str(at));
  }
};

const char* const font_ids[] = {"root/float_points/font", "root/for_submit_strings/font",
                                "root/lightning_bolt_float_string/font",
                                "root/bomb_float_string/font", "root/sota_float_string/font"};
const int bolt_w = 60, bolt_h = 20;

// A test fills the board with make_board() and put(), then calls start(), which builds the skin
// and the manager over it, and then step(). A test that loops over cases must drop the manager and
// take the log off the listener list before the next start().
struct Submission : board_test::CellSkinScopes {
  fontstest::TestHost host;
  boost::shared_ptr<Pax::Font> font;
  std::vector<std::string> lines;
  Board board;
  std::unique_ptr<Play> play;
  std::unique_ptr<Log> log;
  std::unique_ptr<CellSkin> skin;
  std::unique_ptr<BoardManager> manager;

  void SetUp() override {
    // The loaders, the property selecter and the folder used below are inherited, so the base
    // set-up has to run first.
    board_test::CellSkinScopes::SetUp();
    font.reset(new Pax::ImageFont(&host, fontstest::test_font_path()));
    // One font object stands under all the ids, which lets a test compare the manager's fonts with
    // this pointer.
    for (const char* id : font_ids) loaders->fonts[id] = font;
    loaders->images["root/bonuses/lightning_bolt_effect"] =
        board_test::make_picture(bolt_w, bolt_h, 0xFFFFFF80u, board_test::flat_pixel);
    loaders->images["particles/bomb_bonus_explosion"] =
        board_test::make_picture(8, 8, 0xFFFFFFFFu, board_test::flat_pixel);
    add(selecter->manager(corva::fw::common_property_manager_id),
        "root/bonuses/lightning_bolt_effect", "play_time", "0.25");
    // These three texts are the ones BonusTextsAreDrawnOnceInTheirColours measures and looks for.
    write_file(folder + "/en.xml",
               "<root><bonus_float_string lightning_bolt=\"Bolt!\" bomb=\"Bomb!\" sota=\"Sota\"/></root>");
    make_skin(board_test::cell_skin_xml());
    // The path is shortened by the length of the sounds folder, which leaves lines such as "sound
    // /board/chain_submit". The lambda holds this fixture's pointer, so TearDown() has to replace
    // the player.
    set_game_sound_player([this](const std::string& path) {
      lines.push_back("sound " + path.substr(std::string(sounds_folder).size()));
    });
    play.reset(new Play);
    log.reset(new Log(&lines));
  }
  void TearDown() override {
    set_game_sound_player(GameSoundPlayer());
    // The level's list shares ownership of controllers the manager made, such as its float
    // strings, so it is emptied before the manager goes.
    play->controllers.clear();
    // The manager was built with raw pointers to the skin and the level, so it has to be destroyed
    // before both.
    manager.reset();
    // The level's list was given a raw pointer to the log, so the entry is taken out while both
    // still exist.
    play->list.remove(log.get());
    play.reset();
    skin.reset();
    font.reset();
    board_test::CellSkinScopes::TearDown();
  }

  // Puts a new grass cell on each place, so a loop can call it again and no cell of the case
  // before remains.
  void make_board(int w, int h) {
    board.resize(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) board.set_cell(x, y, Cell(cell_grass));
  }
  void put(int x, int y, int type, const char* bonus = "") {
    board.set_cell(x, y, Cell(CellType(type)));
    board.cell(x, y).set_local_bonus(bonus);
  }
  // Without the whole-board start and refill of attach_control: the test
  // names the places that changed.
  void start(std::initializer_list<CellIndex> starts) {
    // The origin (40, 30) and the size 400 x 300 return in the tests: a cell's centre on screen is
    // 40 + its x + half a cell, and the board's right edge is 440. Resetting the skin frees the
    // one before, so no earlier manager may still be using it.
    skin.reset(new CellSkin(board_test::flowers_set, board_test::size_set, Point2<int>(40, 30),
                            corva::math::Dimensions2<int>(400, 300)));
    manager.reset(new BoardManager(nullptr, board, skin.get(), play.get()));
    play->list.add(log.get());
    // The search is seeded by hand with these places; with an empty list it is given none.
    for (const CellIndex& at : starts) manager->chain_search().add_start(at);
  }
  void step() {
    // Controllers move on before the manager updates. What the manager adds to the level during a
    // step is first advanced through this list in the next one, so a test can look at it
    // untouched.
    update_controllers(play->controllers, 0.125f);
    manager->update();
  }
  int count(const std::string& line) const { return int(std::count(lines.begin(), lines.end(), line)); }
  int count_prefix(const std::string& prefix) const {
    int n = 0;
    // Adds 1 for a match and 0 otherwise. A line shorter than the prefix compares as different, so
    // it needs no check of its own.
    for (const std::string& l : lines) n += l.compare(0, prefix.size(), prefix) == 0;
    return n;
  }
  template <class T>
  int effects() const {
    // Counts by dynamic type among the running float strings. MoveImageController2 covers both the
    // rising bonus texts and the rising numbers, so a count of it depends on which of them have
    // started.
    int n = 0;
    for (const boost::shared_ptr<Controller2>& c : manager->float_strings()->controllers())
      n += boost::dynamic_pointer_cast<T>(c) ? 1 : 0;
    return n;
  }
};

TEST_F(Submission, CrossingLinesMakeOneChainAndEachChainRaisesTheAvalanche) {
  struct Case {
    const char* name;
    // The first and the last entry also serve as the search starts, so their order matters: in
    // "two rows apart" they must lie in different rows, or one chain would have no start.
    std::vector<std::pair<CellIndex, int>> cells;
    std::vector<std::string> chains;
    std::vector<int> avalanches;
  } cases[] = {
      // A row and the diagonal (1,1)-(2,2)-(2,3) crossing at (2,2).
      {"row and diagonal",
       {{{1, 2}, 0}, {{2, 2}, 0}, {{3, 2}, 0}, {{1, 1}, 0}, {{2, 3}, 0}},
       {"chain[(1, 1),(1, 2),(2, 2),(3, 2),(2, 3)]"},
       {1}},
      // Two diagonals touching at (3, 3).
      {"two diagonals",
       {{{2, 1}, 4}, {{3, 2}, 4}, {{3, 3}, 4}, {{3, 4}, 4}, {{2, 5}, 4}},
       {"chain[(2, 1),(3, 2),(3, 3),(3, 4),(2, 5)]"},
       {1}},
      {"two rows apart",
       {{{0, 0}, 1}, {{1, 0}, 1}, {{2, 0}, 1}, {{3, 5}, 2}, {{4, 5}, 2}, {{5, 5}, 2}},
       {"chain[(0, 0),(1, 0),(2, 0)]", "chain[(3, 5),(4, 5),(5, 5)]"},
       {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lines.clear();
    make_board(7, 7);
    // Neighbours depend on the row's parity: the place to the lower right of (1, 1) is (2, 2), but
    // from the even row 2 it is (2, 3), with the same column. That is why the diagonals look bent
    // in coordinates.
    for (const auto& cell : c.cells) put(cell.first.x, cell.first.y, cell.second);
    start({c.cells.front().first, c.cells.back().first});
    step();
    std::vector<std::string> chains;
    // Keeps the chain lines only, in the order they were submitted; the sounds between them are
    // checked by count.
    for (const std::string& l : lines)
      if (l.compare(0, 6, "chain[") == 0) chains.push_back(l);
    EXPECT_EQ(c.chains, chains);
    EXPECT_EQ(int(c.chains.size()), count("sound /board/chain_submit"));
    EXPECT_EQ(int(c.avalanches.size()), manager->avalanche());
    EXPECT_EQ(c.avalanches, play->avalanches);
    // A crossing place is removed once: the row and the diagonal have three places each but share
    // (2, 2), so 5 are pending, not 6.
    EXPECT_EQ(int(c.cells.size()), manager->removals_pending());
    EXPECT_EQ(0, count_prefix("sound /board/local_bonus/"));
    // The chain's own places go to the listeners; the level's own handling hears only of places
    // struck by a bonus.
    EXPECT_TRUE(play->struck.empty());
    // One level serves all the cases here, so its record is cleared by hand, and the manager is
    // dropped before start() replaces the skin it uses.
    play->avalanches.clear();
    play->controllers.clear();
    manager.reset();
    play->list.remove(log.get());
  }
}

// The comb (2,3),(3,3),(3,4) stands twice for one listed comb and once more
// for a second, equal comb overlapping it; the row (1..3, 3) shares two of
// its places. The row is not gathered, yet its lightning bolt strikes.
TEST_F(Submission, ChainSharingAPlaceWithASubmittedCombStaysAndTheCombGoesAtOnce) {
  make_board(7, 7);
  put(1, 3, 0, "lightning_bolt");
  put(2, 3, 0);
  put(3, 3, 0);
  put(3, 4, 0);
  // Forms a second triangle with (3, 3) and (3, 4). It shares two places with the first one, so
  // only one of the two can be submitted.
  put(4, 4, 0);
  // The bolt's target: in the same row as the chain but of another type, so it belongs to neither
  // the chain nor a comb.
  put(5, 3, 2);
  play->combs.reset(new CombsManager(play->list, 5));
  const boost::shared_ptr<Comb> first(new SmallComb(CellType(0), boost::weak_ptr<GameHolder>()));
  const boost::shared_ptr<Comb> second(new SmallComb(CellType(0), boost::weak_ptr<GameHolder>()));
  play->combs->add(first);
  play->combs->add(second);
  start({CellIndex(1, 3)});
  step();

  EXPECT_EQ(1, count("comb[(2, 3),(3, 3),(3, 4)]"));
  EXPECT_EQ(1, count_prefix("comb["));
  EXPECT_EQ(1, count("sound /board/comb_submit"));
  EXPECT_EQ(1, play->combs_counted);
  // The manager was made with 5 combs to gather, so one submission leaves 4 although two equal
  // combs are listed.
  EXPECT_EQ(4, play->combs->remaining());
  EXPECT_EQ(0, count_prefix("chain["));
  EXPECT_EQ(0, count("sound /board/chain_submit"));
  // Neither the comb nor the chain that stays counts towards the avalanche.
  EXPECT_EQ(0, manager->avalanche());
  EXPECT_TRUE(play->avalanches.empty());
  // The bolt of the chain that was not gathered strikes (5, 3) only: the
  // comb's and the chain's places are spared.
  const std::vector<std::pair<CellIndex, int>> struck = {{CellIndex(5, 3), 1}};
  EXPECT_EQ(struck, play->struck);
  EXPECT_EQ(1, count("sound /board/local_bonus/lightning_bolt"));

  // Cleared so that the counts below see only the removals that end in the second step.
  lines.clear();
  step();  // removals at once end on their first step; a fade takes 0.4 s
  for (const char* removed : {"removed (2, 3)", "removed (3, 3)", "removed (3, 4)"})
    EXPECT_EQ(1, count(removed)) << removed;
  // The struck cell fades for 0.4 s and a step is 0.125 s, so it is still on its way out.
  EXPECT_EQ(0, count("removed (5, 3)"));
  EXPECT_EQ(0, count("removed (1, 3)"));
  EXPECT_EQ(CellType(0), board.cell(1, 3).type());
  // The place is not merely waiting: no removal was begun on its view.
  EXPECT_FALSE(manager->views().view(1, 3)->is_busy());
  EXPECT_EQ(CellType(0), board.cell(4, 4).type());
}

// The chain (1..3, 3) of type 0 carries the bonus at (2, 3). Around it:
// (0,3) empty, (4,3) grass, (5,3) type 0, (6,3) type 1, (2,0) type 0,
// (4,5) type 0 on a place that starts empty, (2,2) type 5, (3,2) empty,
// (3,4) type 2, (2,4) grass. (6,3), (2,0) and (2,2) are not plain cells.
TEST_F(Submission, LocalBonusesStrikeTheirCellsWithPointsSoundAndEffects) {
  typedef std::vector<std::pair<CellIndex, int>> Strikes;
  struct Case {
    const char* bonus;
    bool kept;  // rules that never gather: the chain stays, its bonus still fires
    // Listed in striking order, as the vectors are compared element by element. The bolt and the
    // bomb pay 1 for a plain cell and 5 for one that is not; the sota pays 1 and 10. The bomb
    // takes cells of its own type across the board, but not the one at (4, 5).
    Strikes strikes;
    int bursts, animations;
  } cases[] = {
      {"lightning_bolt", false, {{{5, 3}, 1}, {{6, 3}, 5}}, 0, 1},
      {"bomb", false, {{{2, 0}, 5}, {{5, 3}, 1}}, 2, 0},
      {"bomb", true, {{{2, 0}, 5}, {{5, 3}, 1}}, 2, 0},
      // Neighbours clockwise from the upper left; the empty (3, 2) pays.
      {"sota", false, {{{2, 2}, 10}, {{3, 2}, 1}, {{3, 4}, 1}, {{2, 4}, 1}}, 1, 0},
      {"x2", false, {}, 0, 0},
      {"", false, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bonus) + (c.kept ? " kept" : ""));
    lines.clear();
    // A new level starts its sums and records at zero. The manager of the case before is already
    // gone, so nothing still points to the old level.
    play.reset(new Play);
    play->not_plain = {CellIndex(6, 3), CellIndex(2, 0), CellIndex(2, 2)};
    make_board(7, 7);
    put(1, 3, 0);
    put(2, 3, 0, c.bonus);
    put(3, 3, 0);
    play->gathers = !c.kept;
    put(0, 3, cell_empty);
    put(5, 3, 0);
    put(6, 3, 1);
    put(2, 0, 0);
    put(4, 5, 0);
    // The flags belong to the test of the bomb: the cell has the matching type 0, yet on a place
    // that starts empty it must be left alone.
    board.cell(4, 5).set_flags(place_field | place_starts_empty);
    put(2, 2, 5);
    put(3, 2, cell_empty);
    put(3, 4, 2);
    start({CellIndex(2, 3)});
    step();

    EXPECT_EQ(c.kept ? 0 : 1, count("chain[(1, 3),(2, 3),(3, 3)]"));
    EXPECT_EQ(c.strikes, play->struck);
    int total = 0, removable = 0;
    for (const auto& s : c.strikes) {
      total += s.second;
      // An empty place pays but has nothing to remove. For the sota the total is 10 + 1 + 1 + 1 =
      // 13 while only 3 of the 4 places count here.
      removable += board.cell(s.first).type() != cell_empty;
    }
    EXPECT_EQ(total, play->game_points);
    EXPECT_EQ(total, play->level_points);
    // With the sota 3 chain cells and 3 struck ones are pending, 6 in all; with the kept bomb only
    // its 2 struck cells are.
    EXPECT_EQ((c.kept ? 0 : 3) + removable, manager->removals_pending());
    // All three names are checked in every case, so the sound of a wrong bonus fails too.
    for (const char* name : {"lightning_bolt", "bomb", "sota"})
      EXPECT_EQ(!c.strikes.empty() && std::string(c.bonus) == name ? 1 : 0,
                count(std::string("sound /board/local_bonus/") + name))
          << name;
    EXPECT_EQ(c.bursts, effects<DrawParticlesController2>());
    EXPECT_EQ(c.animations, effects<DrawAnimationController2>());
    // One rising bonus text when a bonus fired.
    EXPECT_EQ(c.strikes.empty() ? 0 : 1, effects<MoveImageController2>());

    // The points float from the centre of each struck place.
    if (c.strikes.empty()) {
      EXPECT_FALSE(manager->deferred_points());
    } else {
      // The amounts still wait in this object and become rising numbers in the next step, which is
      // why only the bonus text was counted as a MoveImageController2 above.
      ASSERT_TRUE(manager->deferred_points());
      const DefferedAddFloatPoints::Entries& entries = manager->deferred_points()->entries();
      // Equal sizes, together with each struck place being found below, rule out extra entries.
      EXPECT_EQ(c.strikes.size(), entries.size());
      for (const auto& s : c.strikes) {
        auto it = entries.find(s.first);
        ASSERT_NE(entries.end(), it) << s.first;
        EXPECT_EQ(s.second, it->second.points) << s.first;
        // The skin gives the position within the board, so the board's origin and half a cell are
        // added to get the centre on screen.
        const corva::math::Vector2<int> place = skin->cell_position(s.first.x, s.first.y);
        EXPECT_EQ(40 + place.x + board_test::cell_w / 2, it->second.x) << s.first;
        EXPECT_EQ(30 + place.y + board_test::cell_h / 2, it->second.y) << s.first;
      }
    }
    play->controllers.clear();
    manager.reset();
    play->list.remove(log.get());
  }
}

// Two bolts in one row fire once; a bolt in another row fires again; one
// sound for all of them.
TEST_F(Submission, LightningStrikesEachRowOnce) {
  make_board(7, 7);
  put(1, 3, 0, "lightning_bolt");
  put(2, 3, 0);
  put(3, 3, 0, "lightning_bolt");
  put(1, 5, 1);
  put(2, 5, 1, "lightning_bolt");
  put(3, 5, 1);
  put(5, 3, 2);
  put(5, 5, 3);
  start({CellIndex(2, 3), CellIndex(2, 5)});
  step();
  const std::vector<std::pair<CellIndex, int>> struck = {{CellIndex(5, 3), 1}, {CellIndex(5, 5), 1}};
  // The row with two bolts strikes (5, 3) once and pays 1 point once, not twice.
  EXPECT_EQ(struck, play->struck);
  // One picture per row struck, not per bolt: three bolts in two rows make two.
  EXPECT_EQ(2, effects<DrawAnimationController2>());
  EXPECT_EQ(1, count("sound /board/local_bonus/lightning_bolt"));
  EXPECT_EQ(2, manager->avalanche());
}

// The lightning picture is centred on the bolt's cell and kept inside the
// board's width: origin 40, board 400 wide, picture 300 x 20.
TEST_F(Submission, LightningPictureStaysWithinTheBoardWidth) {
  // Replaces the 60 pixel picture of SetUp(); at 300 pixels it would stick out on either side when
  // centred on an outer column.
  loaders->images["root/bonuses/lightning_bolt_effect"] =
      board_test::make_picture(300, bolt_h, 0xFFFFFF80u, board_test::flat_pixel);
  struct Case {
    int first;     // the chain is (first .. first + 2, 3)
    int bolt;      // the bolt's column
    int left;      // -1: centred on the bolt's cell
  } cases[] = {{0, 0, 40}, {2, 3, -1}, {4, 6, 440 - 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bolt);
    make_board(7, 7);
    for (int x = c.first; x < c.first + 3; ++x) put(x, 3, 0, x == c.bolt ? "lightning_bolt" : "");
    start({CellIndex(c.bolt, 3)});
    step();
    ASSERT_EQ(1, effects<DrawAnimationController2>());
    Pax::MemoryImage picture;
    // Larger than the board, which spans 40 to 440 across, so a picture that left the board would
    // still be seen and measured.
    picture.Create(800, 600);
    picture.Clear();
    {
      // Only the float strings are drawn, so no cell can add pixels of the bolt's colour. The
      // graphics object ends with this block, before the pixels are read.
      Pax::Graphics g(&picture);
      manager->float_strings()->draw(&g);
    }
    // The bounds start inverted, so if no pixel matches, the checks below fail instead of passing
    // by chance.
    int left = 1 << 30, top = 1 << 30, right = -1;
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x)
        if (near(0xFFFFFF80u, picture.GetBits()[y * 800 + x])) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
        }
    const corva::math::Vector2<int> place = skin->cell_position(c.bolt, 3);
    const int centre_x = 40 + place.x + board_test::cell_w / 2;
    const int centre_y = 30 + place.y + board_test::cell_h / 2;
    // 150 is half the picture's width. For the last case the left edge is the board's right edge
    // less the width: 440 - 300 = 140.
    EXPECT_EQ(c.left < 0 ? centre_x - 150 : c.left, left);
    // The right bound is the last pixel inside, hence 299 and not 300.
    EXPECT_EQ(left + 299, right);
    EXPECT_EQ(centre_y - bolt_h / 2, top);
    play->controllers.clear();
    manager.reset();
    play->list.remove(log.get());
  }
}

TEST_F(Submission, FloatStringsRunInTheLevelAndPointsOfAPlaceAddUpWithinAFrame) {
  make_board(5, 5);
  start({});
  EXPECT_EQ(1, int(std::count(play->controllers.begin(), play->controllers.end(),
                              boost::shared_ptr<Controller>(manager->float_strings()))));
  EXPECT_EQ(font, manager->float_points_font());
  EXPECT_EQ(font, manager->praise_font());
  EXPECT_FALSE(manager->has_running_effects());

  manager->add_float_points(3, CellIndex(1, 1));
  manager->add_float_points(4, CellIndex(1, 1));
  manager->add_float_points(2, CellIndex(2, 1));
  // Keeps the first object alive, so the later comparison with its successor cannot be fooled by a
  // reused address.
  const boost::shared_ptr<DefferedAddFloatPoints> deferred = manager->deferred_points();
  ASSERT_TRUE(deferred);
  // Points for one place are summed, 3 + 4 = 7, while the neighbour keeps its own 2.
  EXPECT_EQ(7, deferred->entries().at(CellIndex(1, 1)).points);
  EXPECT_EQ(2, deferred->entries().at(CellIndex(2, 1)).points);
  step();  // one number per place rises
  EXPECT_TRUE(deferred->is_done());
  EXPECT_EQ(2, effects<MoveImageController2>());
  EXPECT_TRUE(manager->has_running_effects());

  manager->add_float_points(1, CellIndex(1, 1));
  // An object that has run is not filled again: points added after it is done go into a new one,
  // which must be handed to the level in its turn.
  EXPECT_NE(deferred, manager->deferred_points());
  EXPECT_EQ(1, int(std::count(play->controllers.begin(), play->controllers.end(),
                              boost::shared_ptr<Controller>(manager->deferred_points()))));
  // The bound of 200 steps, 25 seconds of play, makes an effect that never ends fail the test
  // instead of hanging it.
  for (int i = 0; i < 200 && manager->has_running_effects(); ++i) step();
  EXPECT_FALSE(manager->has_running_effects());
}

TEST_F(Submission, BonusTextsAreDrawnOnceInTheirColours) {
  make_board(5, 5);
  start({});
  struct Case {
    // A pointer to the member function lets one loop call the three image getters.
    BoardManager::ImagePtr (BoardManager::*image)();
    const wchar_t* text;
    uint32_t rgb;
  } cases[] = {{&BoardManager::lightning_bolt_image, L"Bolt!", 0xFF8200u},
               {&BoardManager::bomb_image, L"Bomb!", 0xFF0000u},
               {&BoardManager::sota_image, L"Sota", 0xFFC800u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + wcslen(c.text)));
    const BoardManager::ImagePtr image = ((*manager).*c.image)();
    ASSERT_TRUE(image);
    // The picture is exactly as large as the text in this font, with no margin.
    EXPECT_EQ(font->StringWidth(c.text), image->GetWidth());
    EXPECT_EQ(font->GetHeight(), image->GetHeight());
    int solid = 0, other = 0;
    const uint32_t* bits = image->GetBits();
    for (int i = 0; i < image->GetWidth() * image->GetHeight(); ++i) {
      // Skips pixels that are not fully opaque, such as soft letter edges, and judges the colour
      // on solid ones only.
      if (bits[i] >> 24 != 0xFF) continue;
      // The colours in the table have no alpha, so it is added for the comparison. The conditional
      // picks which of the two counters is raised.
      ++(near(0xFF000000u | c.rgb, bits[i]) ? solid : other);
    }
    EXPECT_GT(solid, 0);
    EXPECT_EQ(0, other);
    // A second call must return the same picture object, not an equal one drawn again.
    EXPECT_EQ(image, ((*manager).*c.image)());
  }
}

// The newest cell is drawn last, whatever its place; a selected ill cell gets
// its red silhouette.
TEST_F(Submission, CellsAreDrawnOldestFirstWithTheSilhouetteOfASelectedCell) {
  for (bool left_newer : {true, false}) {
    SCOPED_TRACE(left_newer);
    make_board(2, 1);
    // The order of these two declarations makes one cell older than the other. Both arrangements
    // are tried, so drawing by place instead of age would fail one of them.
    const Cell older(CellType(1)), newer(CellType(0));
    board.set_cell(left_newer ? 0 : 1, 0, newer);
    board.set_cell(left_newer ? 1 : 0, 0, older);
    start({});
    // Moves the right view onto the left one, so the cells cover each other and the pixel shows
    // whichever was drawn last.
    manager->views().view(1, 0)->set_position(manager->views().view(0, 0)->position());
    Pax::MemoryImage picture;
    picture.Create(100, 60);
    picture.Clear();
    {
      Pax::Graphics g(&picture);
      manager->draw_cells(&g);
    }
    // Reads the pixel at x 20, y 15, inside the shared place; it must have the colour of type 0,
    // the newer cell.
    EXPECT_TRUE(near(board_test::cell_colour(0, 0), picture.GetBits()[15 * 100 + 20]));
    manager.reset();
    play->list.remove(log.get());
  }

  make_board(2, 1);
  board.set_cell(0, 0, Cell(CellType(2), state_ill));
  start({});
  uint32_t plain = 0, selected = 0;
  for (bool select : {false, true}) {
    // The flag is changed on the same board under the same manager, so selection is the only
    // difference between the two pictures.
    board.cell(0, 0).set_selected(select);
    Pax::MemoryImage picture;
    picture.Create(100, 60);
    picture.Clear();
    {
      Pax::Graphics g(&picture);
      manager->draw_cells(&g);
    }
    (select ? selected : plain) = picture.GetBits()[15 * 100 + 20];
  }
  EXPECT_TRUE(near(board_test::cell_colour(2, state_ill), plain));
  // Compares the red channel with that of the unselected cell, so the test does not fix the exact
  // shade of the silhouette.
  EXPECT_GT((selected >> 16) & 0xFF, (plain >> 16) & 0xFF);  // redder
  EXPECT_EQ(0xFFu, selected >> 24);
}

}  // namespace

// The find-pairs layout editor: the drag manager's selections and moves,
// the layout file a drag with cheats on leaves behind (and the cases that
// write none), the layout read back at the next level start, and damaged
// layout files.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <dirent.h>

#include <climits>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "corva/File.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "tests/game/kinds/FindPairsFixture.h"
#include "tests/support/AllocationWatch.h"

namespace find_pairs_editor_test_cases {

using namespace corva::lumbrel;
using corva::math::Point2;
using corva::math::Vector2;
using pairs_test::PairsScopes;

namespace {

typedef PairsScopes FindPairsEditorTest;

const std::string layout_file = "data/find_pairs/boards/pairs_field_0";

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The object-stream header: the signature and the options word.
std::string stream_header() { return Bytes().u32(2).data.insert(0, "corva::io::Stream"); }

struct Entry {
  int gx, gy, x, y;
};

// The layout file of entries given in key order.
std::string layout_bytes(const std::vector<Entry>& entries) {
  Bytes b;
  b.u32(uint32_t(entries.size()));
  for (const Entry& e : entries) b.i32s({e.gx, e.gy, e.x, e.y});
  return stream_header() + b.data;
}

// The plain 4 x 4 grid in key order (x, then y), card (mx, my) moved by d.
std::vector<Entry> grid_entries(int mx = -1, int my = -1, Vector2<int> d = Vector2<int>()) {
  std::vector<Entry> entries;
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 4; ++y) {
      const bool moved = x == mx && y == my;
      entries.push_back({x, y, pairs_test::grid_x + x * pairs_test::card_w + (moved ? d.x : 0),
                         pairs_test::grid_y + y * pairs_test::card_h + (moved ? d.y : 0)});
    }
  return entries;
}

// A square drag object of the tests: 10 x 10 from its corner.
struct Square : DragObject {
  Square(int x, int y) : corner(x, y) {}
  void move_by(const Vector2<int>& offset) override {
    corner.x += offset.x;
    corner.y += offset.y;
  }
  bool contains(const Point2<int>& p) const override {
    return corner.x <= p.x && p.x < corner.x + 10 && corner.y <= p.y && p.y < corner.y + 10;
  }
  bool intersects(const DragRect& r) const override {
    return r.left < corner.x + 10 && corner.x < r.right && r.top < corner.y + 10 && corner.y < r.bottom;
  }
  Point2<int> corner;
};

// Kept to the end of the program: it unregisters after every static object
// of the program has gone, the drag manager included if it were one.
std::unique_ptr<Square> kept_to_exit;

TEST(FindPairsDragManager, SelectsAndMovesAsThePointerGoes) {
  // Squares at (0, 0), (20, 0), (40, 0) and (45, 5), the last over the third.
  struct Step {
    char what;  // 'p' press, 'm' move, 'r' release
    int x, y;
  };
  struct Case {
    const char* name;
    std::vector<int> selected_before;  // by a band over them and nothing else
    std::vector<Step> steps;
    std::vector<int> selected_after;
    std::vector<Point2<int>> corners_after;
  } cases[] = {
      {"pressing a selected square drags every selected one",
       {0, 1},
       {{'m', 25, 5}, {'p', 25, 5}, {'m', 30, 8}, {'m', 31, 10}, {'r', 0, 0}},
       {0, 1},
       {{6, 5}, {26, 5}, {40, 0}, {45, 5}}},
      {"pressing an unselected square drags it alone",
       {1},
       {{'m', 2, 2}, {'p', 2, 2}, {'m', 3, 2}, {'r', 0, 0}},
       {0},
       {{1, 0}, {20, 0}, {40, 0}, {45, 5}}},
      {"the top square of two is pressed",
       {},
       {{'m', 46, 6}, {'p', 46, 6}, {'m', 56, 6}, {'r', 0, 0}},
       {3},
       {{0, 0}, {20, 0}, {40, 0}, {55, 5}}},
      {"a click toggles a square",
       {1},
       {{'m', 21, 1}, {'p', 21, 1}, {'r', 0, 0}, {'m', 1, 1}, {'p', 1, 1}, {'r', 0, 0}},
       {0},
       {{0, 0}, {20, 0}, {40, 0}, {45, 5}}},
      {"a click on empty space clears the selection",
       {0, 1, 2},
       {{'m', 15, 30}, {'p', 15, 30}, {'r', 0, 0}},
       {},
       {{0, 0}, {20, 0}, {40, 0}, {45, 5}}},
      {"a band selects what it overlaps, not what its edge touches",
       {},
       {{'m', 10, 12}, {'p', 10, 12}, {'m', 40, 8}},
       {1},
       {{0, 0}, {20, 0}, {40, 0}, {45, 5}}},
      {"a band from right to left is normalised",
       {},
       {{'m', 50, 20}, {'p', 50, 20}, {'m', 19, 9}, {'r', 0, 0}},
       {1, 2, 3},
       {{0, 0}, {20, 0}, {40, 0}, {45, 5}}},
  };
  DragManager& manager = DragManager::instance();
  const std::size_t others = manager.objects().size();
  for (const Case& c : cases) {
    std::vector<std::unique_ptr<Square>> squares;
    for (const Point2<int>& p : {Point2<int>(0, 0), Point2<int>(20, 0), Point2<int>(40, 0), Point2<int>(45, 5)})
      squares.emplace_back(new Square(p.x, p.y));
    manager.deselect_all();
    if (!c.selected_before.empty()) {
      // Squares 0 to 2 lie side by side along the top: a thin band from
      // the first wanted one's middle to the last one's.
      const int first = c.selected_before.front(), last = c.selected_before.back();
      manager.move(Point2<int>(squares[first]->corner.x + 5, -1));
      manager.press(Point2<int>(squares[first]->corner.x + 5, -1));
      manager.move(Point2<int>(squares[last]->corner.x + 5, 3));
      manager.release();
    }
    std::vector<int> before;
    for (int i = 0; i < 4; ++i)
      if (squares[i]->selected) before.push_back(i);
    ASSERT_EQ(c.selected_before, before) << c.name;
    for (const Step& s : c.steps) {
      if (s.what == 'p') manager.press(Point2<int>(s.x, s.y));
      if (s.what == 'm') manager.move(Point2<int>(s.x, s.y));
      if (s.what == 'r') manager.release();
    }
    std::vector<int> selected;
    for (int i = 0; i < 4; ++i)
      if (squares[i]->selected) selected.push_back(i);
    EXPECT_EQ(c.selected_after, selected) << c.name;
    EXPECT_EQ(c.selected_after.size(), manager.selection().size()) << c.name;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(c.corners_after[i].x, squares[i]->corner.x) << c.name << " " << i;
      EXPECT_EQ(c.corners_after[i].y, squares[i]->corner.y) << c.name << " " << i;
    }
    manager.release();
  }
  EXPECT_EQ(others, manager.objects().size());
}

TEST(FindPairsDragManager, AnObjectGoingLeavesNoTraceInTheManager) {
  DragManager& manager = DragManager::instance();
  std::unique_ptr<Square> a(new Square(0, 0)), b(new Square(20, 0));
  manager.move(Point2<int>(1, 1));
  manager.press(Point2<int>(1, 1));
  manager.move(Point2<int>(2, 1));
  ASSERT_EQ(a.get(), manager.pressed_object());
  a.reset();
  EXPECT_EQ(nullptr, manager.pressed_object());
  EXPECT_TRUE(manager.selection().empty());
  manager.move(Point2<int>(5, 1));  // nothing left to move
  manager.release();
  EXPECT_EQ(b.get(), manager.objects().back());
  // One object outlives everything else of the program.
  kept_to_exit.reset(new Square(0, 0));
}

TEST_F(FindPairsEditorTest, LayoutFileNamesStayInTheFolder) {
  const struct {
    const char* location;
    int index;
    const char* file;
  } cases[] = {
      {"pairs_field", 0, "data/find_pairs/boards/pairs_field_0"},
      {"Wood-2_b", 13, "data/find_pairs/boards/Wood-2_b_13"},
      {"../x", 0, ""},
      {"a/b", 1, ""},
      {"..", 0, ""},
      {"", 0, ""},
      {"x y", 0, ""},
      {"x\\y", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.file, find_pairs_layout_file(c.location, c.index)) << c.location;

  // A level of the location "../x" with an edited card writes nowhere.
  pairs_test::set_cheats(true);
  make_pairs();
  LevelRecord record = pairs->record();
  record.location = "../x";
  {
    FindPairsSkin skin("simple", record, 0);
    EXPECT_TRUE(skin.file_name().empty());
    skin.set_position(0, 0, Point2<int>(5, 5));
    EXPECT_TRUE(skin.dirty());
  }
  EXPECT_FALSE(exists("data/find_pairs/x_0"));
  EXPECT_FALSE(exists("data/find_pairs/boards"));
}

TEST_F(FindPairsEditorTest, DragWithCheatsOnWritesTheLayout) {
  pairs_test::set_cheats(true);
  play();
  const Point2<int> card = card_at(0, 0);
  alt(true);
  press_at(card.x + 10, card.y + 10);
  move_to(card.x + 25, card.y + 10);
  move_to(card.x + 30, card.y + 10);
  release();
  alt(false);
  // The drag turned no card.
  EXPECT_FALSE(control().is_turning(0, 0));
  EXPECT_EQ(0, pairs->spots().at(0, 0)->state);
  EXPECT_FALSE(exists(layout_file));
  EXPECT_TRUE(pairs->find_pairs_skin().dirty());
  EXPECT_EQ(card.x + 20, pairs->find_pairs_skin().position(0, 0).x);
  pairs->release_controls();
  pairs.reset();
  EXPECT_EQ(layout_bytes(grid_entries(0, 0, Vector2<int>(20, 0))), read_file(layout_file));
}

TEST_F(FindPairsEditorTest, NothingIsWrittenWithoutCheatsOrWithoutADrag) {
  for (bool cheats : {false, true}) {
    pairs_test::set_cheats(cheats);
    play();
    const Point2<int> card = card_at(1, 1);
    if (!cheats) {
      // The same drag with cheats off: neither a move nor a turn.
      alt(true);
      press_at(card.x + 10, card.y + 10);
      move_to(card.x + 30, card.y + 10);
      release();
      alt(false);
      EXPECT_FALSE(control().is_turning(1, 1));
      EXPECT_EQ(card.x, pairs->find_pairs_skin().position(1, 1).x);
    } else {
      // Cheats on, a click without Alt: the card turns, the layout stays.
      click_at(card.x + 10, card.y + 10);
      EXPECT_TRUE(control().is_turning(1, 1));
    }
    EXPECT_FALSE(pairs->find_pairs_skin().dirty());
    pairs->release_controls();
    pairs.reset();
    EXPECT_FALSE(exists("data/find_pairs")) << cheats;
  }
}

TEST_F(FindPairsEditorTest, NextLevelStartTakesTheLayout) {
  ASSERT_TRUE(corva::create_directories(layout_file));
  // Every card but (3, 3), and a place the grid does not have.
  std::vector<Entry> entries;
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 4; ++y)
      if (x != 3 || y != 3) entries.push_back({x, y, 10 + 50 * y, 20 + 60 * x});
  entries.push_back({9, 9, 700, 500});
  ASSERT_TRUE(corva::save_file_replacing(layout_file, layout_bytes(entries)));
  pairs_test::set_cheats(true);
  FindPairsLevel& level = play();
  EXPECT_TRUE(level.find_pairs_skin().loaded());
  for (const Entry& e : entries) {
    if (e.gx < 4) {
      EXPECT_EQ(Point2<int>(e.x, e.y), level.find_pairs_skin().position(e.gx, e.gy));
    }
  }
  EXPECT_EQ(Point2<int>(0, 0), level.find_pairs_skin().position(3, 3));
  // A click hits the card where the layout put it.
  click_at(10 + 50 * 2 + 1, 20 + 60 * 1 + 1);
  EXPECT_TRUE(control().is_turning(1, 2));
  EXPECT_EQ(1, control().last_spot_x());
  EXPECT_EQ(2, control().last_spot_y());
  // Card (1, 0) dragged 7 up: written back with every entry read.
  alt(true);
  press_at(11, 81);
  move_to(11, 74);
  release();
  alt(false);
  pairs->release_controls();
  pairs.reset();
  // (3, 3) has no entry: the plain place was not taken for it.
  std::vector<Entry> want = entries;
  want[4].y -= 7;
  ASSERT_EQ(1, want[4].gx);
  ASSERT_EQ(0, want[4].gy);
  EXPECT_EQ(layout_bytes(want), read_file(layout_file));
}

TEST_F(FindPairsEditorTest, FailedWriteKeepsTheOldLayout) {
  pairs_test::set_cheats(true);
  play();
  alt(true);
  press_at(card_at(2, 2).x + 1, card_at(2, 2).y + 1);
  move_to(card_at(2, 2).x + 4, card_at(2, 2).y + 1);
  release();
  pairs->release_controls();
  pairs.reset();
  const std::string old = read_file(layout_file);
  ASSERT_EQ(layout_bytes(grid_entries(2, 2, Vector2<int>(3, 0))), old);

  play();
  alt(true);
  press_at(card_at(2, 2).x + 5, card_at(2, 2).y + 1);
  move_to(card_at(2, 2).x + 5, card_at(2, 2).y + 9);
  release();
  pairs->release_controls();
  // Files may grow to 30 bytes only: the new layout cannot be written.
  struct rlimit was;
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &was));
  struct rlimit small = was;
  small.rlim_cur = 30;
  void (*handler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
  ASSERT_TRUE(pairs->find_pairs_skin().dirty());
  const bool written = pairs->find_pairs_skin().write_layout();
  pairs.reset();
  setrlimit(RLIMIT_FSIZE, &was);
  signal(SIGXFSZ, handler);
  EXPECT_FALSE(written);
  EXPECT_EQ(old, read_file(layout_file));
  // Nothing but the layout is left in the folder.
  DIR* dir = opendir("data/find_pairs/boards");
  ASSERT_TRUE(dir);
  std::vector<std::string> names;
  while (dirent* d = readdir(dir))
    if (std::string(d->d_name) != "." && std::string(d->d_name) != "..") names.push_back(d->d_name);
  closedir(dir);
  EXPECT_EQ(std::vector<std::string>{"pairs_field_0"}, names);
}

TEST_F(FindPairsEditorTest, DamagedLayoutFilesLeaveThePlainGrid) {
  make_pairs();
  const LevelRecord record = pairs->record();
  pairs.reset();
  ASSERT_TRUE(corva::create_directories(layout_file));
  const std::string good = layout_bytes(grid_entries(1, 1, Vector2<int>(5, 5)));
  std::vector<std::pair<std::string, std::string>> cases;
  // A file cut inside the header is read as one without: it fails too.
  for (std::size_t n = 0; n < good.size(); ++n) cases.push_back({"cut at " + std::to_string(n), good.substr(0, n)});
  for (uint32_t count : {0xFFFFFFFFu, 0xFFFFFFFEu, 17u}) {
    std::string damaged = good;
    damaged.replace(21, 4, Bytes().u32(count).data);
    cases.push_back({"count " + std::to_string(count), damaged});
  }
  for (const auto& c : cases) {
    ASSERT_TRUE(corva::save_file_replacing(layout_file, c.second));
    corva_test::largest_allocation = 0;
    corva_test::allocation_tracking = true;
    std::unique_ptr<FindPairsSkin> skin(new FindPairsSkin("simple", record, 0));
    corva_test::allocation_tracking = false;
    EXPECT_LT(corva_test::largest_allocation.load(), std::size_t(64 * 1024)) << c.first;
    EXPECT_FALSE(skin->loaded()) << c.first;
    EXPECT_TRUE(skin->positions().empty()) << c.first;
  }
}

TEST_F(FindPairsEditorTest, PositionsAtTheInt32LimitsAreSafeToPlayAndEdit) {
  ASSERT_TRUE(corva::create_directories(layout_file));
  const std::vector<Entry> entries = {
      {0, 0, INT_MAX, INT_MAX}, {0, 1, INT_MIN, INT_MIN}, {0, 2, INT_MAX, INT_MIN},
      {0, 3, INT_MIN, INT_MAX}, {1, 0, INT_MAX - 10, 0},  {1, 1, 0, INT_MAX - 10},
      {1, 2, 300, 300},         {1, 3, -20, -20},
  };
  ASSERT_TRUE(corva::save_file_replacing(layout_file, layout_bytes(entries)));
  pairs_test::set_cheats(true);
  FindPairsLevel& level = play();
  ASSERT_TRUE(level.find_pairs_skin().loaded());
  ASSERT_EQ(INT_MAX, level.find_pairs_skin().position(0, 0).x);
  // Clicks near the limits and on the ordinary card, a band over all of
  // the screen, drags that push cards past the limits, and drawing.
  const Point2<int> points[] = {{INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}, {INT_MAX - 5, 5}, {301, 301},
                                {0, INT_MAX - 5},   {-15, -15},         {5, 5}};
  for (const Point2<int>& p : points) {
    click_at(p.x, p.y);
    for (int i = 0; i < 30; ++i) level.update(0.05f);
  }
  alt(true);
  press_at(-1000, -1000);
  move_to(799, 599);
  release();
  for (const Point2<int>& from : {Point2<int>(301, 301), Point2<int>(-15, -15)}) {
    press_at(from.x, from.y);
    move_to(INT_MAX, INT_MAX);
    move_to(INT_MIN, INT_MIN);
    release();
  }
  Pax::MemoryImage picture(nullptr);
  picture.Create(800, 600);
  picture.Clear();
  {
    Pax::Graphics g(&picture);
    control().draw_at(&g, 0, 0);
  }
  alt(false);
  level.release_controls();
  pairs.reset();
  EXPECT_TRUE(exists(layout_file));
}

}  // namespace

}  // namespace find_pairs_editor_test_cases

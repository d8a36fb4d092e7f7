// A test level's 8 x 8 board in one 800 x 600 picture: the pointer over a
// triangle holding an ill cell, so the outline and the ill cell's red
// silhouette show, and the praise of four gathered cells risen to the end of
// its first stage with its fading copy behind it. Parts are first checked
// against colours worked out here from the generated skin, then the whole
// picture against the checked-in one (CORVA_WRITE_GOLDEN=1 writes it in
// place and fails once).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "corva/Rand.h"
#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/Input.h"
#include "corva/fw/gui/Skin.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/BoardManager.h"
#include "game/board/CellSelection.h"
#include "game/controls/BoardControl.h"
#include "game/effects/FloatStringForSubmitController.h"
#include "game/session/Game.h"
#include "tests/game/boardplay/TestLevel.h"
#include "tests/game/controls/LevelControlsFixture.h"
#include "tests/support/GoldenPicture.h"

namespace board_golden_test_cases {

using namespace corva::lumbrel;
using corva::math::Dimensions2;
using corva::math::Point2;
using corva::math::Vector2;
using level_controls_test::near_argb;

namespace {

const int kW = 800, kH = 600;
const int origin_x = 200, origin_y = 200;
const int board_size = 8;
const uint32_t background = 0xFF203040u;
const float dt = 0.125f;  // exact in float

// The praise of four cells: its text in the test font (8 x 12 a glyph) and
// colour.
const wchar_t* const praise_text = L"Good!";
const uint32_t praise_colour = 0xFFFFFFFFu;
const int glyph_w = 8, glyph_h = 12;
// The first draw after this seed turns the praise about 12 degrees right.
const uint32_t seed = 6336;

// The selected triangle: two places on row 5 and the one below them; the
// third is ill. Another ill cell lies outside it.
const CellIndex triangle[3] = {CellIndex(4, 5), CellIndex(5, 5), CellIndex(5, 6)};
const CellIndex selected_ill = triangle[2];
const CellIndex other_ill(1, 6);
// Gathered at once; the third in row-then-column order, (3, 1), is the middle.
const std::set<CellIndex> gathered = {CellIndex(1, 1), CellIndex(2, 1), CellIndex(3, 1), CellIndex(2, 2)};
const CellIndex middle(3, 1);

// No two neighbouring places hold the same type, so nothing forms a line:
// in axial coordinates (q, r) the three lines step q, r or q - r by one, and
// q + 3r changes by 1, 3 or 2 modulo 7.
int type_at(int x, int y) {
  const int q = x - (y - (y & 1)) / 2;
  return ((q + 3 * y) % 7 + 7) % 7;
}

// Cell pictures 40 x 30, spaced (2, -4), odd rows half a cell to the right.
Point2<int> place_corner(const CellIndex& at) {
  return Point2<int>(origin_x + at.x * 42 + (at.y % 2 ? 20 : 0), origin_y + at.y * 26);
}
Point2<int> place_centre(const CellIndex& at) {
  const Point2<int> c = place_corner(at);
  return Point2<int>(c.x + board_test::cell_w / 2, c.y + board_test::cell_h / 2);
}

// The generator's steps from its documented rule.
int model_rand(uint32_t& state) {
  state = state * 214013u + 2531011u;
  return int((state >> 16) & 0x7FFFu);
}

// c over an opaque colour at alpha a, per channel.
uint32_t over(uint32_t c, int a, uint32_t under) {
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const int s = int((c >> shift) & 0xFF), d = int((under >> shift) & 0xFF);
    out |= uint32_t((s * a + d * (255 - a) + 127) / 255) << shift;
  }
  return out;
}

// The test font's glyph pixels, as its generator makes them: a 6 x 8 frame
// at (1, 1) of the glyph's cell.
bool glyph_frame(int x, int y) {
  return ((y == 1 || y == 8) && x >= 1 && x <= 6) || ((x == 1 || x == 6) && y >= 1 && y <= 8);
}

// The level base's fixture: the skin, fonts and pictures that a level's
// controls need, with the praise font, text and colour added.
struct BoardGolden : level_controls_test::ControlsSkin {
  void SetUp() override {
    level_controls_test::ControlsSkin::SetUp();
    add_level_pictures();
    loaders->fonts["root/for_submit_strings/font"] = font;
    std::string xml = board_test::cell_skin_xml();
    xml.insert(xml.rfind("</root>"), "<submit_string><l4 color=\"255,255,255\"/></submit_string>");
    make_skin(xml)->set_text("root/submit_string/@l4", praise_text);
    corva::fw::Skin::set_design_size(kW, kH);
    skin.reset(new CellSkin(board_test::flowers_set, board_test::size_set, Point2<int>(origin_x, origin_y),
                            Dimensions2<int>(400, 300)));
    parent.set_dimensions(Dimensions2<int>(kW, kH));
    record = test_level_record(board_size, board_size, origin_x, origin_y);
    picture.SetBits(std::vector<uint32_t>(size_t(kW) * kH, background).data(), kW, kH, true);
  }
  void TearDown() override {
    if (level) level->release_controls();
    level.reset();
    game.reset();
    skin.reset();
    level_controls_test::ControlsSkin::TearDown();
  }
  uint32_t at(int x, int y) { return picture.GetBits()[y * kW + x]; }
  uint32_t at(const Point2<int>& p) { return at(p.x, p.y); }

  corva::fw::Control parent;
  std::unique_ptr<CellSkin> skin;
  LevelRecord record;
  std::unique_ptr<Game> game;
  std::unique_ptr<TestLevel> level;
  Pax::MemoryImage picture{nullptr};
};

TEST_F(BoardGolden, SelectedTriangleIllOverlayAndRisingPraise) {
  game.reset(new Game);
  level.reset(new TestLevel(game.get(), record, skin.get()));
  for (int y = 0; y < board_size; ++y)
    for (int x = 0; x < board_size; ++x) level->generator.types.push_back(CellType(type_at(x, y)));
  level->init();
  for (const CellIndex& ill : {selected_ill, other_ill}) level->board().cell(ill).set_state(state_ill);

  // The board in place at the first update.
  level->disable_board_slide_in();
  level->create_controls(parent);
  level->start_board_arrival();
  level->update(dt);
  ASSERT_FALSE(level->board_arriving());
  BoardControl& control = *level->board_control();
  BoardManager& manager = *level->board_manager();
  ASSERT_EQ(Point2<int>(origin_x, origin_y), control.position());

  // The pointer on the triangle's reference point: the first place's corner
  // plus half of two cells less the spacing, (39, 32).
  const Point2<int> corner = place_corner(triangle[0]);
  corva::fw::Input input;
  input.set_cursor(corner.x + 39, corner.y + 32);
  control.process_event(corva::fw::PositionEvent(&input, Vector2<int>(0, 0)));
  std::vector<CellIndex> selected;
  ASSERT_TRUE(control.selection()->cells(selected));
  ASSERT_EQ(std::vector<CellIndex>(triangle, triangle + 3), selected);

  // Four gathered cells, announced as the manager announces a submitted chain.
  corva::srand(seed);
  game->listeners().chain_submitted(manager, gathered);
  EXPECT_EQ(1, int(std::count(sounds.begin(), sounds.end(), "data/sounds/board/good")));

  // Where the praise goes: up 100 pixels turned by the drawn angle, from the
  // middle cell's centre.
  uint32_t state = seed;
  const double pi = 3.14159265358979323846;
  const float angle = float(model_rand(state) / 32767.0 * pi * 0.5 - pi / 4);
  const Point2<int> start = place_centre(middle);
  const float end_x = float(start.x) + 100.0f * std::sin(angle);
  const float end_y = float(start.y) - 100.0f * std::cos(angle);
  const Point2<int> end(int(end_x + 0.5f), int(end_y + 0.5f));
  ASSERT_EQ(Point2<int>(start.x + 21, start.y - 98), end);  // about 12 degrees right of up

  // The first stage starts at 150 px/s and gains 750 px/s each second: the
  // frames until it has gone the whole way, and its share after the frame
  // before.
  const double total = std::hypot(double(end.x - start.x), double(end.y - start.y));
  double speed = 150.0, done = 0.0, before = 0.0;
  int frames = 0;
  while (done < total) {
    before = done;
    done += speed * dt;
    speed += 750.0 * dt;
    ++frames;
  }
  ASSERT_EQ(4, frames);  // 18.75, 49.22, 91.41, then past 100
  for (int i = 0; i < frames; ++i) level->update(dt);

  for (int y = 0; y < board_size; ++y)
    for (int x = 0; x < board_size; ++x) ASSERT_EQ(type_at(x, y), level->board().cell(x, y).type()) << x << "," << y;

  {
    Pax::Graphics g(&picture);
    g.mTransX = float(control.position().x);
    g.mTransY = float(control.position().y);
    control.on_draw(&g);
    g.mTransX = g.mTransY = 0.0f;
    manager.float_strings()->draw(&g);
  }
  const uint32_t* bits = picture.GetBits();
  ASSERT_TRUE(fontstest::write_png("boardplay-board-golden.png", bits, kW, kH));

  // A cell of each type at its place, in its own colour; the selected normal
  // cells too, and the ill cell outside the triangle has no silhouette.
  std::set<int> seen;
  for (int y = 0; y < board_size; ++y)
    for (int x = 0; x < board_size; ++x) {
      const CellIndex here(x, y);
      if (here == selected_ill || here == other_ill || seen.count(type_at(x, y))) continue;
      seen.insert(type_at(x, y));
      EXPECT_EQ(board_test::cell_colour(type_at(x, y), 0), at(place_centre(here))) << here;
    }
  EXPECT_EQ(7u, seen.size());
  for (const CellIndex& c : {triangle[0], triangle[1]})
    EXPECT_EQ(board_test::cell_colour(type_at(c.x, c.y), 0), at(place_centre(c))) << c;
  EXPECT_EQ(board_test::cell_colour(type_at(other_ill.x, other_ill.y), 1), at(place_centre(other_ill)));

  // The selected ill cell: its ill picture under red at a third of the
  // picture's alpha (0xFF / 3 = 0x55).
  EXPECT_TRUE(near_argb(over(0xFFFF0000u, 0x55, board_test::cell_colour(type_at(selected_ill.x, selected_ill.y), 1)),
                        at(place_centre(selected_ill))));

  // The "down" outline, a cyan frame 40 x 30, at the reference point moved
  // by the skin's offset (-4, 6).
  const Point2<int> frame(corner.x + 39 - 4, corner.y + 32 + 6);
  const uint32_t cyan = 0xFF00FFFFu;
  for (const Point2<int>& p : {frame, Point2<int>(frame.x + 20, frame.y), Point2<int>(frame.x + 39, frame.y + 15),
                               Point2<int>(frame.x + 10, frame.y + 29), Point2<int>(frame.x, frame.y + 20)})
    EXPECT_EQ(cyan, at(p)) << p.x << "," << p.y;

  // The praise, full size at the end of its first stage, drawn centred on
  // its end point: every glyph's frame in the text's colour.
  const std::wstring text = praise_text;
  const int text_w = glyph_w * int(text.size());
  const Point2<int> text_corner(end.x - text_w / 2, end.y - glyph_h / 2);
  int lit = 0, wrong = 0;
  for (int y = 0; y < glyph_h; ++y)
    for (int x = 0; x < text_w; ++x)
      if (glyph_frame(x % glyph_w, y)) {
        ++lit;
        wrong += !near_argb(praise_colour, at(text_corner.x + x, text_corner.y + y));
      }
  EXPECT_EQ(5 * 24, lit);
  EXPECT_EQ(0, wrong);
  // Its copy of the frame before, scaled by the share gone then, fades at
  // 0.375 alpha a little below: lit, but not the text's full colour.
  const float share = float(before / total);
  const Point2<int> copy_centre(int(float(start.x) + float(end.x - start.x) * share),
                                int(float(start.y) + float(end.y - start.y) * share));
  EXPECT_GT(copy_centre.y, end.y + 6);
  int copy_lit = 0;
  for (int y = end.y + glyph_h / 2; y < copy_centre.y + glyph_h / 2; ++y)
    for (int x = copy_centre.x - text_w / 2; x < copy_centre.x + text_w / 2; ++x) {
      const uint32_t c = at(x, y);
      copy_lit += c != background;
      EXPECT_NE(praise_colour, c) << x << "," << y;
    }
  EXPECT_GT(copy_lit, 0);

  // The background around the board and the praise.
  for (const Point2<int>& p : {Point2<int>(0, 0), Point2<int>(799, 599), Point2<int>(origin_x - 1, origin_y + 100),
                               Point2<int>(origin_x + 100, origin_y + 8 * 26 + 10),
                               Point2<int>(text_corner.x - 2, text_corner.y), Point2<int>(end.x, text_corner.y - 2),
                               Point2<int>(600, 300)})
    EXPECT_EQ(background, at(p)) << p.x << "," << p.y;

  const std::string golden_path = std::string(CORVA_TEST_DATA_DIR) + "/boardplay/boardplay-board-golden.png";
  EXPECT_TRUE(golden_picture::matches(bits, kW, kH, golden_path, "boardplay-board-golden.png"));
}

}  // namespace

}  // namespace board_golden_test_cases

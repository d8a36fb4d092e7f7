// The backing picture of a board with holes, from generated pieces: frames
// with an alpha ramp and a colour that tells the pieces apart, place-shaped
// centres and a chequered texture, one look per digit. Every pixel is first
// checked against colours worked out here, then the whole picture against
// the checked-in one. Then the backing as a level makes it from its skin:
// drawn under the board, and none when a piece is missing.
//
// After a change that moves pixels: look at levels-back-board-golden.png in
// the test's run folder and, when it is right, copy it over the checked-in
// picture (or run with CORVA_WRITE_GOLDEN=1, which writes it in place and
// fails once).

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corva/Rand.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/Cell.h"
#include "game/board/CellSkin.h"
#include "game/controls/BackBoardControl.h"
#include "game/controls/BoardControl.h"
#include "tests/game/board/CellSkinFixture.h"
#include "tests/game/gather/GatherFixture.h"
#include "tests/support/GoldenPicture.h"
#include "tests/support/PngFiles.h"

namespace back_board_golden_test_cases {

using namespace corva::lumbrel;
using corva::math::Dimensions2;
using corva::math::Point2;
using corva::math::Vector2;

namespace {

// A piece is the 40 x 30 cell with 5 pixels round it.
const int piece_w = 50, piece_h = 40, border = 5;
const int texture_w = 260, texture_h = 140;
const int picture_w = 300, picture_h = 200;
const int origin_x = 30, origin_y = 25;
const int board_w = 5, board_h = 4;

// The frame of digit k: opaque over the cell, its alpha falling by 45 a
// pixel outwards (210, 165, 120, 75, 30); red by digit, green and blue by
// the pixel's place in the piece, so overlaps show which piece won.
uint32_t frame_pixel(int k, int c, int r) {
  const int dx = c < border ? border - c : c >= piece_w - border ? c - (piece_w - border - 1) : 0;
  const int dy = r < border ? border - r : r >= piece_h - border ? r - (piece_h - border - 1) : 0;
  const int d = dx > dy ? dx : dy;
  const uint32_t alpha = uint32_t(255 - 45 * d);
  return alpha << 24 | uint32_t(0x30 + 0x30 * k) << 16 | uint32_t(c * 5) << 8 | uint32_t(r * 6);
}

// The centre of digit k: the cell area, opaque, its corners cut by 2 + 2k
// pixels; nothing over the border.
bool centre_covers(int k, int c, int r) {
  const int x = c - border, y = r - border, cut = 2 + 2 * k;
  if (x < 0 || y < 0 || x >= piece_w - 2 * border || y >= piece_h - 2 * border) return false;
  const bool near_x = x < cut || x >= piece_w - 2 * border - cut;
  const bool near_y = y < cut || y >= piece_h - 2 * border - cut;
  return !(near_x && near_y);
}

// The texture of digit j: opaque 8 x 8 squares in two colours per digit.
uint32_t texture_pixel(int j, int x, int y) {
  static const uint32_t colours[2][2] = {{0xFFC08040u, 0xFF806020u}, {0xFF4080C0u, 0xFF204060u}};
  return colours[j][((x / 8) + (y / 8)) % 2];
}

boost::shared_ptr<Pax::MemoryImage> picture_of(int w, int h, const std::function<uint32_t(int, int)>& pixel) {
  boost::shared_ptr<Pax::MemoryImage> image(new Pax::MemoryImage);
  image->Create(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image->GetBits()[y * w + x] = pixel(x, y);
  image->OnBitsChanged();
  return image;
}

void add_pieces(board_test::TestSkinLoaders& loaders) {
  for (int k = 0; k < 4; ++k) {
    loaders.images["root/border_and_shadow_" + std::to_string(k)] =
        picture_of(piece_w, piece_h, [k](int c, int r) { return frame_pixel(k, c, r); });
    loaders.images["root/center_" + std::to_string(k)] = picture_of(
        piece_w, piece_h, [k](int c, int r) { return centre_covers(k, c, r) ? 0xFFFFFFFFu : 0u; });
  }
  for (int j = 0; j < 2; ++j)
    loaders.images["root/board_back_" + std::to_string(j)] =
        picture_of(texture_w, texture_h, [j](int x, int y) { return texture_pixel(j, x, y); });
}

// The generator's next draw, worked out from its state.
int next_draw(uint32_t& state) {
  state = state * 214013u + 2531011u;
  return int((state >> 16) & 0x7FFFu);
}

bool near_argb(uint32_t want, uint32_t got) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int d = int((want >> shift) & 0xFF) - int((got >> shift) & 0xFF);
    if (d > 1 || d < -1) return false;
  }
  return true;
}

struct BackBoardGolden : board_test::CellSkinScopes {
  void SetUp() override {
    board_test::CellSkinScopes::SetUp();
    add_pieces(*loaders);
    add(lang(), "root/back_board", "dimensions", std::to_string(picture_w) + "," + std::to_string(picture_h));
  }
};

TEST_F(BackBoardGolden, ABoardWithHoles) {
  // Holes inside the board and at one corner.
  Board board;
  board.resize(board_w, board_h);
  const std::vector<std::pair<int, int>> holes = {{2, 1}, {1, 2}, {4, 3}};
  for (const auto& h : holes) board.cell(h.first, h.second).set_flags(0);
  const CellSkin skin(board_test::flowers_set, board_test::size_set, Point2<int>(origin_x, origin_y),
                      Dimensions2<int>(picture_w, picture_h));

  const uint32_t seed = 11;
  uint32_t state = seed;
  const int k = next_draw(state) % 4;
  const int j = next_draw(state) % 2;
  corva::srand(seed);
  BackBoardControl control(board, skin, "root/back_board");
  Pax::MemoryImage& picture = *control.picture();
  ASSERT_EQ(picture_w, picture.GetWidth());
  ASSERT_EQ(picture_h, picture.GetHeight());
  const uint32_t* bits = picture.GetBits();
  ASSERT_TRUE(corva_test::write_png("levels-back-board-golden.png", bits, picture_w, picture_h));

  // Every place's top-left in the picture, in visiting order.
  std::vector<Point2<int>> places;
  for (int y = 0; y < board_h; ++y)
    for (int x = 0; x < board_w; ++x)
      if (board.cell(x, y).flags() != 0) {
        const Vector2<int> p = skin.cell_position(x, y);
        places.push_back(Point2<int>(p.x, p.y));
      }
  ASSERT_EQ(std::size_t(board_w * board_h) - holes.size(), places.size());

  int wrong = 0, frame_only = 0, textured = 0, empty = 0;
  for (int y = 0; y < picture_h; ++y)
    for (int x = 0; x < picture_w; ++x) {
      // The frames: looking back into each piece over this pixel, the most
      // opaque wins and the first of equals stays.
      uint32_t want = 0;
      for (const Point2<int>& p : places) {
        const int c = x - (origin_x + p.x - border), r = y - (origin_y + p.y - border);
        if (c < 0 || r < 0 || c >= piece_w || r >= piece_h) continue;
        const uint32_t f = frame_pixel(k, c, r);
        if ((want >> 24) < (f >> 24)) want = f;
      }
      // The texture, laid from 5 pixels above and left of the origin, shows
      // where a centre covers its own pixel.
      const int tx = x - (origin_x - border), ty = y - (origin_y - border);
      bool covered = false;
      if (tx >= 0 && ty >= 0 && tx < texture_w && ty < texture_h)
        for (const Point2<int>& p : places) covered = covered || centre_covers(k, tx - p.x, ty - p.y);
      const uint32_t got = bits[y * picture_w + x];
      if (covered) {
        ++textured;
        wrong += !near_argb(texture_pixel(j, tx, ty), got);
      } else {
        frame_only += want != 0;
        empty += want == 0;
        wrong += got != want;
      }
    }
  EXPECT_EQ(0, wrong);
  EXPECT_GT(frame_only, 0);
  EXPECT_GT(textured, 0);
  EXPECT_GT(empty, 0);
  // The middle of a hole is empty.
  const Vector2<int> hole = skin.cell_position(2, 1);
  EXPECT_EQ(0u, bits[(origin_y + hole.y + 15) * picture_w + origin_x + hole.x + 20]);

  const std::string golden_path = std::string(CORVA_TEST_DATA_DIR) + "/levels/levels-back-board-golden.png";
  EXPECT_TRUE(golden_picture::matches(bits, picture_w, picture_h, golden_path, "levels-back-board-golden.png"));
}

// A gather level on the fixture's 6 x 6 board at (100, 50), its backing
// made from the skin.
struct LevelBackBoard : gather_test::GatherScopes {
  void SetUp() override {
    gather_test::GatherScopes::SetUp();
    add_pieces(*loaders);
    add(lang(), "root/back_board", "dimensions", "800,600");
  }
};

TEST_F(LevelBackBoard, MadeFromTheSkinAndDrawnUnderTheBoard) {
  const uint32_t seed = 5;
  GatherFlowersLevel& level = make("fairy_wood", 0);
  level.init();
  // The draws of the backing are the first the controls make.
  corva::srand(seed);
  uint32_t state = seed;
  const int k = next_draw(state) % 4;
  const int j = next_draw(state) % 2;
  show();
  ASSERT_TRUE(level.back_board_control());
  BackBoardControl* back = dynamic_cast<BackBoardControl*>(level.back_board_control().get());
  ASSERT_TRUE(back);
  EXPECT_EQ(&parent, back->parent());
  EXPECT_TRUE(back->is_visible());
  EXPECT_EQ(Point2<int>(0, 0), back->position());
  ASSERT_EQ(800, back->picture()->GetWidth());

  Pax::MemoryImage window;
  window.Create(800, 600);
  window.Clear();
  {
    Pax::Graphics g(&window);
    parent.draw_at(&g, 0, 0);
  }
  const auto at = [&window](int x, int y) { return window.GetBits()[y * 800 + x]; };
  const CellSkin& skin = *level.cell_skin();
  const Vector2<int> p = skin.cell_position(0, 0);
  const int left = gather_test::board_x + p.x, top = gather_test::board_y + p.y;
  // Three pixels left of the first cell: only its frame, the ramp at 120,
  // blended onto the cleared window.
  EXPECT_TRUE(near_argb(frame_pixel(k, border - 3, border + 15), at(left - 3, top + 15)))
      << std::hex << at(left - 3, top + 15);
  // The cell's picture covers the texture.
  const Cell& cell = level.board().cell(0, 0);
  EXPECT_TRUE(near_argb(board_test::cell_colour(cell.type(), 0), at(left + 20, top + 15)));
  // The backing alone shows the texture there.
  EXPECT_TRUE(near_argb(texture_pixel(j, p.x + border + 20, p.y + border + 15),
                        back->picture()->GetBits()[(top + 15) * 800 + left + 20]));
}

// The board leaves to the right, 50 pixels a frame from x 100, and stops
// with its left edge on the window's right edge; the frames of the backing
// reach 5 pixels left of the cells. Once it has gone, the frame drawn with
// the level's controls shows nothing of it: it is the frame drawn with the
// board and its backing taken away.
TEST_F(LevelBackBoard, NothingOfTheBoardShowsOnceItHasLeft) {
  GatherFlowersLevel& level = make("fairy_wood", 0);
  level.init();
  show();
  ASSERT_TRUE(level.back_board_control());
  int left = 0;
  level.leave([&left] { ++left; });
  for (int i = 0; i < 80 && !left; ++i) level.update(0.125f);
  ASSERT_EQ(1, left);
  ASSERT_EQ(800, level.board_control()->position().x);

  auto draw = [this] {
    Pax::MemoryImage window;
    window.Create(800, 600);
    auto grey = std::vector<uint32_t>(800 * 600, 0xFF808080u);
    window.SetBits(grey.data(), 800, 600, true);
    Pax::Graphics g(&window);
    parent.draw_at(&g, 0, 0);
    return std::vector<uint32_t>(window.GetBits(), window.GetBits() + 800 * 600);
  };
  const std::vector<uint32_t> shown = draw();
  ASSERT_TRUE(corva_test::write_png("levels-board-left.png", shown.data(), 800, 600));
  level.board_control()->set_visible(false);
  level.back_board_control()->set_visible(false);
  const std::vector<uint32_t> without = draw();
  int differing = 0, first_x = 800;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x)
      if (shown[y * 800 + x] != without[y * 800 + x]) {
        ++differing;
        first_x = std::min(first_x, x);
      }
  EXPECT_EQ(0, differing) << "from x " << first_x << "; see levels-board-left.png";
}

TEST_F(LevelBackBoard, NoneWithoutEveryPiece) {
  const char* const pieces[] = {"root/border_and_shadow_3", "root/center_0", "root/board_back_1"};
  for (const char* missing : pieces) {
    SCOPED_TRACE(missing);
    loaders->images.erase(missing);
    GatherFlowersLevel& level = make("fairy_wood", 0);
    level.init();
    show();
    EXPECT_FALSE(level.back_board_control());
    EXPECT_TRUE(level.board_control());
    level.release_controls();
    add_pieces(*loaders);
  }
}

}  // namespace

}  // namespace back_board_golden_test_cases

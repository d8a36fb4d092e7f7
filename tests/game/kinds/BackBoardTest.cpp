// The backing picture under the board: frames stamped by the highest alpha
// (the first stamped kept at a tie), the back texture cut to the places,
// holes left empty, and pieces reaching past any edge clipped.

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/MemoryImage.h"
#include "game/board/Cell.h"
#include "game/board/CellSkin.h"
#include "game/controls/BackBoardControl.h"
#include "tests/game/board/CellSkinFixture.h"

namespace back_board_test_cases {

using namespace corva::lumbrel;
using corva::math::Dimensions2;
using corva::math::Point2;
using board_test::make_picture;

namespace {

// The cells are 40 x 30, spaced (2, -4): a place is 42 wide, a row 26 high,
// odd rows shifted right by 20. A frame piece is the cell with 5 pixels
// round it.
const int frame_w = 50, frame_h = 40;
const uint32_t left_colour = 0xFF102030u, right_colour = 0xFF405060u;
const uint32_t top_colour = 0xFF708090u, bottom_colour = 0xFFA0B0C0u;
const uint32_t frame_colour = 0xFF336699u, texture_colour = 0xFFCC8844u;

uint32_t halves_across(int x, int, uint32_t alpha_left_right) {
  return x < frame_w / 2 ? (left_colour & 0xFFFFFFu) | (alpha_left_right & 0xFF000000u)
                         : (right_colour & 0xFFFFFFu) | ((alpha_left_right << 8) & 0xFF000000u);
}
uint32_t halves_down(int, int y, uint32_t) { return y < frame_h / 2 ? top_colour : bottom_colour; }
uint32_t flat(int, int, uint32_t colour) { return colour; }
uint32_t clear_pixel(int, int, uint32_t) { return 0; }

// The texture goes on with the ordinary blended drawing, which may round a
// channel by one.
::testing::AssertionResult near_argb(uint32_t want, uint32_t got) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int d = int((want >> shift) & 0xFF) - int((got >> shift) & 0xFF);
    if (d > 1 || d < -1) return ::testing::AssertionFailure() << std::hex << "want " << want << ", got " << got;
  }
  return ::testing::AssertionSuccess();
}

struct BackBoardTest : board_test::CellSkinScopes {
  void SetUp() override {
    board_test::CellSkinScopes::SetUp();
    // The same pieces under every digit: the draws do not matter here.
    set_pieces(make_picture(frame_w, frame_h, frame_colour, flat),
               make_picture(board_test::cell_w, board_test::cell_h, 0xFFFFFFFFu, flat),
               make_picture(200, 150, texture_colour, flat));
  }
  void set_pieces(boost::shared_ptr<Pax::MemoryImage> frame, boost::shared_ptr<Pax::MemoryImage> centre,
                  boost::shared_ptr<Pax::MemoryImage> back) {
    for (int k = 0; k < 4; ++k) {
      loaders->images["root/border_and_shadow_" + std::to_string(k)] = frame;
      loaders->images["root/center_" + std::to_string(k)] = centre;
    }
    for (int j = 0; j < 2; ++j) loaders->images["root/board_back_" + std::to_string(j)] = back;
  }
  std::unique_ptr<CellSkin> cell_skin(int ox, int oy) {
    return std::unique_ptr<CellSkin>(new CellSkin(board_test::flowers_set, board_test::size_set,
                                                  Point2<int>(ox, oy), Dimensions2<int>(400, 300)));
  }
  static Board board(int w, int h) {
    Board b;
    b.resize(w, h);
    return b;
  }
  static uint32_t pixel(Pax::MemoryImage& image, int x, int y) {
    return image.GetBits()[y * image.GetWidth() + x];
  }
};

struct OverlapCase {
  const char* name;
  int board_w, board_h;
  board_test::PixelFunction frame;
  uint32_t frame_arg;
  int probe_x, probe_y;
  uint32_t want;
};

TEST_F(BackBoardTest, OverlappingFramesKeepTheHigherAlphaAndAtATieTheFirstStamped) {
  // Origin (5, 5): the place (x, y) stamps its frame at its own top-left.
  const OverlapCase cases[] = {
      // Place 0's right half lies under place 1's left half (columns 42..49).
      {"tie across a row: left place first", 2, 1, halves_across, 0xFFFF0000u, 45, 20, right_colour},
      // Place (0, 0)'s bottom half lies under (0, 1)'s top half (rows 26..39).
      {"tie down the rows: upper row first", 1, 2, halves_down, 0, 30, 30, bottom_colour},
      // The later stamp is more opaque: it replaces the pixel whole.
      {"the later more opaque wins", 2, 1, halves_across, 0xFF800000u, 45, 20, left_colour},
      // The earlier is more opaque: it stays.
      {"the earlier more opaque stays", 2, 1, halves_across, 0x80FF0000u, 45, 20,
       (right_colour & 0xFFFFFFu) | 0xFF000000u},
  };
  for (const OverlapCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The centres are clear: no texture over the frames.
    set_pieces(make_picture(frame_w, frame_h, c.frame_arg, c.frame),
               make_picture(board_test::cell_w, board_test::cell_h, 0, clear_pixel),
               make_picture(200, 150, texture_colour, flat));
    Pax::MemoryImage picture;
    picture.Create(200, 150);
    const Board b = board(c.board_w, c.board_h);
    build_back_board_picture(picture, b, *cell_skin(5, 5));
    EXPECT_EQ(pixel(picture, c.probe_x, c.probe_y), c.want) << std::hex << pixel(picture, c.probe_x, c.probe_y);
  }
}

TEST_F(BackBoardTest, AHoleGetsNeitherFrameNorTexture) {
  Board b = board(3, 1);
  b.cell(1, 0).set_flags(0);
  Pax::MemoryImage picture;
  picture.Create(200, 150);
  build_back_board_picture(picture, b, *cell_skin(5, 5));
  struct Probe {
    const char* what;
    int x, y;
    uint32_t want;
  };
  // Frames at x 0..49 and 84..133 (rows 0..39); the texture drawn at (0, 0)
  // is kept under the centres at x 0..39 and 84..123 (rows 0..29).
  const Probe probes[] = {
      {"the first place's centre shows the texture", 20, 15, texture_colour},
      {"the first place's frame outside its centre", 45, 35, frame_colour},
      {"the hole", 65, 20, 0},
      {"the hole's lower part", 62, 35, 0},
      {"the third place's centre", 100, 15, texture_colour},
      {"below the board", 20, 60, 0},
  };
  for (const Probe& p : probes) {
    if (p.want == texture_colour)
      EXPECT_TRUE(near_argb(p.want, pixel(picture, p.x, p.y))) << p.what;
    else
      EXPECT_EQ(pixel(picture, p.x, p.y), p.want) << p.what;
  }
}

TEST_F(BackBoardTest, ABoardWithoutPlacesGivesAClearPicture) {
  Board b = board(3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) b.cell(x, y).set_flags(0);
  Pax::MemoryImage picture;
  picture.Create(120, 90);
  picture.GetBits()[5] = 0xFFFFFFFFu;  // cleared first
  build_back_board_picture(picture, b, *cell_skin(5, 5));
  const uint32_t* bits = picture.GetBits();
  for (int i = 0; i < 120 * 90; ++i) ASSERT_EQ(bits[i], 0u) << i;
}

TEST_F(BackBoardTest, PiecesPastEveryEdgeAreClipped) {
  // A picture smaller than the board, the origin above and left of it, the
  // texture smaller than the centres' reach: every piece crosses some edge.
  struct Layout {
    const char* name;
    int picture_w, picture_h, origin_x, origin_y, back_w, back_h;
  };
  const Layout layouts[] = {
      {"origin far up and left", 60, 50, -30, -20, 50, 40},
      {"origin past the right and bottom", 60, 50, 55, 45, 300, 300},
      {"tiny picture and texture", 3, 2, 1, 1, 2, 3},
      {"empty picture", 0, 0, 0, 0, 1, 1},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.name);
    set_pieces(make_picture(frame_w, frame_h, frame_colour, flat),
               make_picture(board_test::cell_w, board_test::cell_h, 0xFFFFFFFFu, flat),
               make_picture(l.back_w, l.back_h, texture_colour, flat));
    Pax::MemoryImage picture;
    picture.Create(l.picture_w, l.picture_h);
    const Board b = board(4, 4);
    build_back_board_picture(picture, b, *cell_skin(l.origin_x, l.origin_y));
  }
  // Up and left of the picture: the places at the board's top-left still
  // show their frame and texture from the picture's corner.
  set_pieces(make_picture(frame_w, frame_h, frame_colour, flat),
             make_picture(board_test::cell_w, board_test::cell_h, 0xFFFFFFFFu, flat),
             make_picture(300, 300, texture_colour, flat));
  Pax::MemoryImage picture;
  picture.Create(60, 50);
  const Board b = board(4, 4);
  build_back_board_picture(picture, b, *cell_skin(-30, -20));
  EXPECT_TRUE(near_argb(texture_colour, pixel(picture, 0, 0)));
  EXPECT_TRUE(near_argb(texture_colour, pixel(picture, 59, 49)));
}

// The stamp at any position matches a model that visits every target pixel
// and looks back into the piece.
TEST_F(BackBoardTest, StampingAtAnyPositionTouchesOnlyTheTarget) {
  const int tw = 30, th = 20, pw = 12, ph = 9;
  const std::vector<std::pair<int, int>> positions = {
      {0, 0},   {-5, -4},   {25, 15},  {-11, 3},     {29, 19},     {30, 20},     {-12, -9},
      {5, -8},  {-100, 5},  {5, 1000}, {INT_MIN, 0}, {0, INT_MIN}, {INT_MAX, 0}, {0, INT_MAX},
      {INT_MAX, INT_MAX},   {INT_MIN, INT_MIN},
  };
  auto piece_pixel = [](int c, int r) { return uint32_t((c * 37 + r * 11) % 256) << 24 | 0x00ABCDEFu; };
  auto target_pixel = [](int x, int y) { return uint32_t((x * 13 + y * 7) % 256) << 24 | 0x00123456u; };
  for (const auto& at : positions) {
    SCOPED_TRACE(std::to_string(at.first) + ", " + std::to_string(at.second));
    Pax::MemoryImage target, piece;
    target.Create(tw, th);
    piece.Create(pw, ph);
    for (int y = 0; y < th; ++y)
      for (int x = 0; x < tw; ++x) target.GetBits()[y * tw + x] = target_pixel(x, y);
    for (int r = 0; r < ph; ++r)
      for (int c = 0; c < pw; ++c) piece.GetBits()[r * pw + c] = piece_pixel(c, r);
    stamp_max_alpha(target, piece, at.first, at.second);
    for (int y = 0; y < th; ++y)
      for (int x = 0; x < tw; ++x) {
        const int64_t c = int64_t(x) - at.first, r = int64_t(y) - at.second;
        uint32_t want = target_pixel(x, y);
        if (c >= 0 && c < pw && r >= 0 && r < ph) {
          const uint32_t p = piece_pixel(int(c), int(r));
          if ((want >> 24) < (p >> 24)) want = p;
        }
        ASSERT_EQ(target.GetBits()[y * tw + x], want) << x << ", " << y;
      }
  }
}

TEST_F(BackBoardTest, MaskingKeepsColoursAndAndsTheAlpha) {
  Pax::MemoryImage image, mask;
  image.Create(3, 1);
  mask.Create(3, 1);
  const uint32_t in[3] = {0xFF112233u, 0xF0445566u, 0x0F778899u};
  const uint32_t m[3] = {0x00FFFFFFu, 0x3C000000u, 0xFF000000u};
  for (int i = 0; i < 3; ++i) {
    image.GetBits()[i] = in[i];
    mask.GetBits()[i] = m[i];
  }
  mask_alpha(image, mask);
  EXPECT_EQ(image.GetBits()[0], 0x00112233u);
  EXPECT_EQ(image.GetBits()[1], 0x30445566u);
  EXPECT_EQ(image.GetBits()[2], 0x0F778899u);
}

}  // namespace

}  // namespace back_board_test_cases

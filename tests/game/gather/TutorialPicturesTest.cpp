// The tutorial shade and the holes cut into it: alphas against an exact
// integer model, masks reaching over every edge or lying wholly outside
// (clean under ASan), and the hole of a cell's picture.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "framework/graphics/MemoryImage.h"
#include "game/levels/TutorialPictures.h"
#include "tests/game/gather/TutorialFixture.h"

using namespace tutorial_test;

namespace {

boost::shared_ptr<Pax::MemoryImage> shade(int w, int h) {
  boost::shared_ptr<Pax::MemoryImage> image(new Pax::MemoryImage);
  image->Create(w, h);
  shade_image(*image);
  return image;
}

// alpha x (255 - a) / 255 to the nearest integer, halves up.
uint32_t lowered(uint32_t alpha, uint32_t a) { return (2 * alpha * (255 - a) + 255) / 510; }

TEST(TutorialPictures, ShadeIsBlackAtAlpha125Everywhere) {
  for (const Dimensions2<int>& size : {Dimensions2<int>(800, 600), Dimensions2<int>(1, 1),
                                       Dimensions2<int>(33, 7)}) {
    const boost::shared_ptr<Pax::MemoryImage> image = shade(size.width, size.height);
    // Shading again starts from a clear picture: no darker.
    shade_image(*image);
    const uint32_t* bits = image->GetBits();
    int wrong = 0;
    for (int i = 0; i < size.width * size.height; ++i) wrong += bits[i] != 0x7D000000u;
    EXPECT_EQ(0, wrong) << size.width << "x" << size.height;
  }
}

// Each mask alpha lowers the alpha under it and keeps the colour, on the
// shade and on an opaque coloured picture.
TEST(TutorialPictures, CutOutLowersAlphaByTheMask) {
  const uint32_t alphas[] = {0, 1, 2, 64, 127, 128, 129, 200, 253, 254, 255};
  const int n = int(sizeof alphas / sizeof alphas[0]);
  boost::shared_ptr<Pax::MemoryImage> mask(new Pax::MemoryImage);
  mask->Create(n, 1);
  for (int i = 0; i < n; ++i) mask->GetBits()[i] = (alphas[i] << 24) | 0x00FFFFFFu;
  mask->OnBitsChanged();

  struct Target {
    uint32_t pixel;
  } targets[] = {{0x7D000000u}, {0xFF336699u}, {0x80ABCDEFu}};
  for (const Target& t : targets) {
    Pax::MemoryImage target;
    target.Create(n + 4, 3);
    for (int i = 0; i < (n + 4) * 3; ++i) target.GetBits()[i] = t.pixel;
    target.OnBitsChanged();
    cut_out_image(target, Point2<int>(2, 1), mask.get());
    const uint32_t* bits = target.GetBits();
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < n + 4; ++x) {
        const bool under = y == 1 && x >= 2 && x < n + 2;
        const uint32_t alpha = under ? lowered(t.pixel >> 24, alphas[x - 2]) : t.pixel >> 24;
        EXPECT_EQ((alpha << 24) | (t.pixel & 0xFFFFFFu), bits[y * (n + 4) + x])
            << std::hex << t.pixel << std::dec << " at " << x << "," << y;
      }
  }
}

// A mask over an edge changes only the pixels inside; one wholly outside,
// however far, changes nothing.
TEST(TutorialPictures, CutOutIsClippedToThePicture) {
  const int w = 50, h = 40, m = 10;
  const boost::shared_ptr<Pax::MemoryImage> mask =
      board_test::make_picture(m, m, 0xFFFFFFFFu, board_test::flat_pixel);
  const Point2<int> points[] = {
      Point2<int>(-5, -5),  Point2<int>(45, 35),  Point2<int>(45, -5),   Point2<int>(-5, 35),
      Point2<int>(-9, 10),  Point2<int>(20, 39),  Point2<int>(0, 0),     Point2<int>(40, 30),
      Point2<int>(-10, 0),  Point2<int>(50, 0),   Point2<int>(0, 40),    Point2<int>(0, -10),
      Point2<int>(INT_MAX, INT_MAX), Point2<int>(INT_MIN, INT_MIN),     Point2<int>(INT_MAX - 5, 0),
      Point2<int>(INT_MIN + 3, 5),
  };
  for (const Point2<int>& p : points) {
    const boost::shared_ptr<Pax::MemoryImage> image = shade(w, h);
    cut_out_image(*image, p, mask.get());
    const uint32_t* bits = image->GetBits();
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool under = int64_t(x) >= p.x && int64_t(x) < int64_t(p.x) + m && int64_t(y) >= p.y &&
                           int64_t(y) < int64_t(p.y) + m;
        wrong += bits[y * w + x] != (under ? 0u : 0x7D000000u);
      }
    EXPECT_EQ(0, wrong) << p.x << "," << p.y;
  }
  // No mask cuts nothing.
  const boost::shared_ptr<Pax::MemoryImage> image = shade(w, h);
  cut_out_image(*image, Point2<int>(0, 0), nullptr);
  EXPECT_EQ(0x7D000000u, image->GetBits()[0]);
}

// The hole of a cell is its current picture at its window position.
struct CellHole : LevelScene {};

TEST_F(CellHole, CutsTheCellsPictureAtItsWindowPosition) {
  make();
  put(1, 1, 2);
  put(3, 2, 5, state_ill);
  BoardManager& manager = show();
  struct Case {
    CellIndex at;
    uint32_t colour;
  } cases[] = {{CellIndex(1, 1), board_test::cell_colour(2, state_normal)},
               {CellIndex(3, 2), board_test::cell_colour(5, state_ill)},
               {CellIndex(0, 0), board_test::grass_colour}};
  for (const Case& c : cases) {
    const boost::shared_ptr<Pax::MemoryImage> image = shade(800, 600);
    cut_out_cell(*image, manager, *skin, c.at);
    const Point2<int> centre = cell_centre(c.at.x, c.at.y);
    const int left = centre.x - 20, top = centre.y - 15;
    const uint32_t* bits = image->GetBits();
    int wrong = 0;
    for (int y = top - 2; y < top + board_test::cell_h + 2; ++y)
      for (int x = left - 2; x < left + board_test::cell_w + 2; ++x) {
        const bool under = x >= left && x < left + board_test::cell_w && y >= top &&
                           y < top + board_test::cell_h;
        const uint32_t a = under ? board_test::cell_pixel(c.colour, x - left, y - top) >> 24 : 0;
        wrong += bits[y * 800 + x] != lowered(125, a) << 24;
      }
    EXPECT_EQ(0, wrong) << c.at;
  }
}

}  // namespace

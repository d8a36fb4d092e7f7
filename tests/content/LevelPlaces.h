#pragma once
// Where things stand on a shipped level's screen: rectangles of controls and
// of the board's places as the board control lays them out, and the contrast
// of words against their ground. The buyers' and the tutorials' balloon
// tests measure against them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "corva/fw/gui/Control.h"
#include "framework/d3d/D3dImages.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/BoardManager.h"
#include "game/board/Cell.h"
#include "game/board/CellSkin.h"
#include "game/board/CellView.h"
#include "game/board/GameSound.h"
#include "game/levels/Level.h"
#include "tests/content/ShippedContent.h"

namespace content_test {

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool overlaps(const Rect& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
  bool inside(const Rect& o) const { return left >= o.left && top >= o.top && right <= o.right && bottom <= o.bottom; }
};
inline std::ostream& operator<<(std::ostream& out, const Rect& r) {
  return out << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
}

inline Rect rect_of(const corva::fw::Control& c) {
  const corva::math::Point2<int> at = c.absolute_position();
  return Rect{at.x, at.y, at.x + c.dimensions().width, at.y + c.dimensions().height};
}

// A colour's relative luminance, as the web's accessibility guidelines define it.
inline double luminance(double r, double g, double b) {
  auto channel = [](double c) {
    c /= 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}
// Their contrast ratio, 1 (none) to 21 (black on white).
inline double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// The words of a balloon against their ground, as drawn: the words' own
// picture (laid at `at` on the drawn balloon) marks, inside `area` of it,
// the letters (nearly opaque pixels) and the ground (clear pixels). Each of
// them must be drawn opaque (nothing behind shows through), and the mean
// colour of the letters against that of the ground reaches the contrast of
// 4.5 the guidelines ask of text.
inline void expect_words_stand_out(Pax::MemoryImage& drawn, Pax::MemoryImage& words, const Rect& area,
                                   const corva::math::Point2<int>& at) {
  const int w = drawn.GetWidth(), h = drawn.GetHeight();
  double ink[3] = {0, 0, 0}, ground[3] = {0, 0, 0};
  int inks = 0, grounds = 0;
  for (int y = std::max(area.top, 0); y < std::min(area.bottom, words.GetHeight()); ++y)
    for (int x = std::max(area.left, 0); x < std::min(area.right, words.GetWidth()); ++x) {
      const uint32_t letter = words.GetBits()[y * words.GetWidth() + x];
      const int px = at.x + x, py = at.y + y;
      ASSERT_TRUE(px >= 0 && py >= 0 && px < w && py < h);
      const uint32_t seen = drawn.GetBits()[py * w + px];
      double* sum = nullptr;
      if ((letter >> 24) >= 0xF0)
        sum = ink, ++inks;
      else if ((letter >> 24) == 0)
        sum = ground, ++grounds;
      if (!sum) continue;
      EXPECT_GE(seen >> 24, 0xF0u) << "the balloon shows through at " << px << ", " << py;
      sum[0] += (seen >> 16) & 0xFF;
      sum[1] += (seen >> 8) & 0xFF;
      sum[2] += seen & 0xFF;
    }
  ASSERT_GT(inks, 0);
  ASSERT_GT(grounds, 0);
  const double ratio = contrast(luminance(ink[0] / inks, ink[1] / inks, ink[2] / inks),
                                luminance(ground[0] / grounds, ground[1] / grounds, ground[2] / grounds));
  EXPECT_GE(ratio, 4.5) << "letters " << ink[0] / inks << ", " << ink[1] / inks << ", " << ink[2] / inks << " on "
                        << ground[0] / grounds << ", " << ground[1] / grounds << ", " << ground[2] / grounds;
}

// The cell's name in messages.
inline std::string cell_name(int x, int y) { return "cell " + std::to_string(x) + ", " + std::to_string(y); }

// The board's places as the board control lays them out once the board has
// come to rest at its position: cells of the cell skin's size, rows spaced by
// its spacing, odd rows shifted right by half a cell. Holes are no places.
inline std::vector<std::pair<std::string, Rect>> board_cells(corva::lumbrel::Level& level) {
  std::vector<std::pair<std::string, Rect>> cells;
  const corva::lumbrel::CellSkin* skin = level.cell_skin();
  EXPECT_TRUE(skin);
  if (!skin) return cells;
  const corva::math::Vector2<int> origin = skin->origin();
  const corva::math::Dimensions2<int> size = skin->cell_size();
  const corva::math::Vector2<int> spacing = skin->cell_spacing();
  const corva::lumbrel::Board& board = level.board();
  for (int y = 0; y < board.height(); ++y)
    for (int x = 0; x < board.width(); ++x) {
      if (board.cell(x, y).flags() == corva::lumbrel::place_none) continue;
      const int left = x * (size.width + spacing.x) + (y % 2 ? size.width / 2 : 0);
      const int top = y * (size.height + spacing.y);
      // The board's own views stand where this model puts them.
      if (level.board_manager())
        if (const auto& view = level.board_manager()->views().view(x, y)) {
          EXPECT_EQ(left, view->position_x()) << cell_name(x, y);
          EXPECT_EQ(top, view->position_y()) << cell_name(x, y);
        }
      cells.push_back({cell_name(x, y), Rect{origin.x + left, origin.y + top, origin.x + left + size.width,
                                             origin.y + top + size.height}});
    }
  return cells;
}

// The shipped skin with the level screen's pictures loaded, quiet, and the
// software rasterizer the drawn pictures need.
struct ShippedLevels : ShippedSkin {
  void SetUp() override {
    ShippedSkin::SetUp();
    corva::fw::skin()->load_resources("Common");
    corva::lumbrel::set_game_sound_player([](const std::string&) {});
    Pax::RegisterSoftwareTriangles();
  }
  void TearDown() override {
    corva::lumbrel::set_game_sound_player(corva::lumbrel::GameSoundPlayer());
    ShippedSkin::TearDown();
  }
};

}  // namespace content_test

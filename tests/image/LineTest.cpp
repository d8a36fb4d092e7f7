#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <set>
#include <utility>

#include "Oracle.h"
#include "c/g/ImageContext.h"
#include "corva/Exception.h"

using namespace corva::g;
using namespace image_test;

namespace {

using Pixels = std::set<std::pair<int32_t, int32_t>>;

// The pixels of a 10 x 10 image (plus padding) that differ from the fill.
Pixels written(const PaddedImage& image) {
  Pixels out;
  const int bytes = pel_size[image.format.type];
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x)
      for (int b = 0; b < bytes; ++b)
        if (image.block[size_t(y) * image.pitch + x * bytes + b] != 0xA5) {
          out.insert({x, y});
          break;
        }
  return out;
}

Pixels run_line(Op* op, const Rect* window, int32_t type = pel_type::rgb565, PaddedImage* keep = nullptr) {
  PaddedImage local(6);
  PaddedImage& image = keep ? *keep : local;
  image.create(10, 10, PelFmt(type));
  op->target = &image;
  op->rect = window;
  image.run_unary(*op);
  ImageContext::instance().release(op);
  EXPECT_TRUE(image.padding_untouched());
  EXPECT_EQ(image.locks, image.unlocks);
  return written(image);
}

Pixels row(int32_t y, int32_t from, int32_t to, int32_t step = 1) {
  Pixels p;
  for (int32_t x = from; x <= to; x += step) p.insert({x, y});
  return p;
}

Pixels column(int32_t x, int32_t from, int32_t to) {
  Pixels p;
  for (int32_t y = from; y <= to; ++y) p.insert({x, y});
  return p;
}

ImageContext& ctx() { return ImageContext::instance(); }

}  // namespace

TEST(AxisLines, Cases) {
  const uint32_t all = 0xFFFFFFFF;
  EXPECT_EQ(run_line(ctx().hline(0, Point{2, 3}, 4, all), nullptr), row(3, 2, 6));
  EXPECT_EQ(run_line(ctx().hline(0, Point{2, 3}, -4, all), nullptr), row(3, 0, 2));
  EXPECT_EQ(run_line(ctx().hline(0, Point{5, 1}, 4, 0x55555555), nullptr), row(1, 5, 9, 2));
  const Rect from6{6, 0, 10, 10};
  EXPECT_EQ(run_line(ctx().hline(0, Point{5, 1}, 4, 0x55555555), &from6), row(1, 7, 9, 2));
  EXPECT_EQ(run_line(ctx().vline(0, Point{9, -5}, 20, all), nullptr), column(9, 0, 9));
  EXPECT_EQ(run_line(ctx().vline(0, Point{3, 8}, -6, 1), nullptr), (Pixels{{3, 8}}));
  EXPECT_EQ(run_line(ctx().vline(0, Point{3, 2}, 6, 1), nullptr), (Pixels{{3, 2}}));
  EXPECT_EQ(run_line(ctx().hline(0, Point{4, 4}, 0, all), nullptr), (Pixels{{4, 4}}));
  // Pattern anchored at the start however the line runs: from x = 8 leftwards,
  // bit (c - 8) mod 32 decides column c.
  EXPECT_EQ(run_line(ctx().hline(0, Point{8, 0}, -8, 0x80000001u), nullptr), (Pixels{{8, 0}, {7, 0}}));
  // A row at or below the window's bottom: nothing is locked or written.
  PaddedImage image(2);
  EXPECT_EQ(run_line(ctx().hline(0, Point{0, 10}, 9, all), nullptr, pel_type::rgb565, &image), Pixels{});
  EXPECT_EQ(image.locks, 0);
  const Rect top_half{0, 0, 10, 5};
  EXPECT_EQ(run_line(ctx().hline(0, Point{0, 5}, 9, all), &top_half), Pixels{});
  EXPECT_EQ(run_line(ctx().vline(0, Point{-1, 0}, 9, all), nullptr), Pixels{});
}

// Start plus length beyond the 32-bit range: the line still runs from its
// start in the given direction and is clipped like any other.
TEST(AxisLines, EndPointsBeyondThe32BitRange) {
  const int32_t max = std::numeric_limits<int32_t>::max(), min = std::numeric_limits<int32_t>::min();
  const uint32_t all = 0xFFFFFFFF;
  struct Case {
    bool vertical;
    int32_t x, y, length;
    uint32_t pattern;
    Pixels expected;
  };
  const Case cases[] = {
      {false, 2147483600, 3, 1000, all, {}},
      {false, 5, 1, max, all, row(1, 5, 9)},
      {false, 5, 1, min, all, row(1, 0, 5)},
      {false, -10, 1, min, all, {}},
      {false, max, 2, min, all, row(2, 0, 9)},  // from the far right to -1: across the image
      {true, 7, 4, max, all, column(7, 4, 9)},
      {true, 7, 4, min, all, column(7, 0, 4)},
      {true, 7, max - 3, 100, all, {}},
      // Pattern bit (r - y) mod 32 with y far above: (r + 2147483000) mod 32 = (r + 24) mod 32.
      {true, 2, -2147483000, max, 1u << 24 | 1u << 27, {{2, 0}, {2, 3}}},
  };
  for (const Case& c : cases) {
    Op* op = c.vertical ? static_cast<Op*>(ctx().vline(0x1234, Point{c.x, c.y}, c.length, c.pattern))
                        : static_cast<Op*>(ctx().hline(0x1234, Point{c.x, c.y}, c.length, c.pattern));
    EXPECT_EQ(run_line(op, nullptr), c.expected)
        << (c.vertical ? "vline " : "hline ") << c.x << "," << c.y << " length " << c.length;
  }
}

TEST(AxisLines, WritersByPixelSize) {
  PaddedImage i24(3);
  run_line(ctx().hline(0x00112233, Point{1, 1}, 1, 0xFFFFFFFF), nullptr, pel_type::rgb888, &i24);
  EXPECT_EQ(i24.block[i24.pitch + 3], 0x33);
  EXPECT_EQ(i24.block[i24.pitch + 4], 0x22);
  EXPECT_EQ(i24.block[i24.pitch + 5], 0x11);
  PaddedImage i32(0);
  run_line(ctx().vline(0x89ABCDEF, Point{0, 0}, 1, 0xFFFFFFFF), nullptr, pel_type::rgba8888, &i32);
  EXPECT_EQ(load(i32.block.data() + i32.pitch, 4), 0x89ABCDEFu);
  PaddedImage i16(1);
  run_line(ctx().line(0x89ABCDEF, 0.f, 0.f, 0.f, 0.f, 0), nullptr, pel_type::rgbx4444, &i16);
  EXPECT_EQ(load(i16.block.data(), 2), 0xCDEFu);
}

TEST(GeneralLine, Cases) {
  struct Case {
    float x1, y1, x2, y2;
    Pixels expected;
  };
  const Case cases[] = {
      {0.5f, 0.5f, 4.5f, 2.5f, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
      {2.f, 0.f, 3.f, 9.f, [] { Pixels p = column(2, 0, 8); p.insert({3, 9}); return p; }()},
      {-5.f, 2.f, 20.f, 4.f, [] { Pixels p = row(2, 0, 7); p.insert({8, 3}); p.insert({9, 3}); return p; }()},
      {8.2f, -5.f, 8.6f, 20.f, column(8, 0, 9)},
      // Either direction gives the same pixels.
      {4.5f, 2.5f, 0.5f, 0.5f, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
      // Wholly outside.
      {-3.f, -3.f, -1.f, 20.f, {}},
  };
  for (const Case& c : cases) {
    PaddedImage image(4);
    const Pixels got = run_line(ctx().line(0x1234, c.x1, c.y1, c.x2, c.y2, 0), nullptr, pel_type::rgb565, &image);
    EXPECT_EQ(got, c.expected) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
  }
}

// The lock window of a general line whose end points lie inside the window
// (no clipping): the box of the two points in floats, right and bottom one
// past the larger coordinate, each edge truncated.
Rect end_point_window(float x1, float y1, float x2, float y2) {
  const float left = std::min(x1, x2), top = std::min(y1, y2);
  return Rect{int32_t(left), int32_t(top), int32_t(left + std::fabs(x2 - x1) + 1.0f),
              int32_t(top + std::fabs(y2 - y1) + 1.0f)};
}

bool inside(const Pixels& pixels, const Rect& r) {
  for (const auto& p : pixels)
    if (p.first < r.left || p.first >= r.right || p.second < r.top || p.second >= r.bottom) return false;
  return true;
}

// Every pixel lands in the lock window: whole end columns and rows, and
// zero-extent stepping axes. The window is the one the line's rule gives,
// derived here from the end points (or the worked values of clipped lines),
// and the image is locked over exactly that window.
TEST(GeneralLine, StaysInsideItsLockWindow) {
  struct Case {
    float x1, y1, x2, y2;
    Pixels expected;
    Rect clipped_window;  // for lines the image's edges clip; else empty
  };
  const Case cases[] = {
      {3.f, 3.f, 3.f, 3.f, {{3, 3}}, {}},            // a single point
      {5.f, 2.25f, 5.f, 2.75f, {{5, 2}}, {}},        // same column, |dy| below 1
      {6.5f, 1.f, 6.5f, 1.f, {{6, 1}}, {}},
      {0.f, 0.f, 9.f, 9.f, [] { Pixels p; for (int i = 0; i < 10; ++i) p.insert({i, i}); return p; }(), {}},
      // The running row comes out a hair short at the whole end row: it stays in row 2.
      {0.f, 0.f, 9.f, 3.f, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 1}, {6, 2}, {7, 2}, {8, 2}, {9, 2}}, {}},
      // Running upwards, a hair short of the top row would be row -1: kept in row 0.
      {0.f, 3.f, 9.f, 0.f, {}, {}},
      {0.f, 0.5f, 3.f, 0.f, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {}},
      {0.5f, 0.f, 0.f, 3.f, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}, {}},
      {3.f, 0.f, 0.f, 9.f, {}, {}},
      {0.1f, 0.f, 9.1f, 7.f, {}, {}},  // checked only for staying inside
      {9.f, 9.f, 0.f, 0.f, {}, {}},
      // Clipped: to (0, 2.4) - (9, 3.12), window (0, 2, 10, 4); to (8.28, 0) -
      // (8.424, 9), window (8, 0, 9, 10).
      {-5.f, 2.f, 20.f, 4.f, {}, {0, 2, 10, 4}},
      {8.2f, -5.f, 8.6f, 20.f, column(8, 0, 9), {8, 0, 9, 10}},
  };
  for (const Case& c : cases) {
    PaddedImage image(4);
    const Pixels got = run_line(ctx().line(0x1234, c.x1, c.y1, c.x2, c.y2, 0), nullptr, pel_type::rgb565, &image);
    const bool clipped = c.clipped_window != Rect{};
    const Rect window = clipped ? c.clipped_window : end_point_window(c.x1, c.y1, c.x2, c.y2);
    const std::string line = std::to_string(c.x1) + "," + std::to_string(c.y1) + " - " + std::to_string(c.x2) +
                             "," + std::to_string(c.y2);
    EXPECT_EQ(image.last_lock, window) << line;
    EXPECT_TRUE(inside(got, window)) << line;
    if (!c.expected.empty()) {
      EXPECT_EQ(got, c.expected) << line;
    }
    if (!clipped) {
      EXPECT_EQ(got.count({int32_t(c.x1), int32_t(c.y1)}), 1u) << line;
    }
  }
  // Sweep of slopes ending on whole columns and rows inside windows of every size.
  for (int32_t w = 1; w <= 10; ++w)
    for (int32_t ex = 0; ex < w; ++ex)
      for (int32_t ey = 0; ey < 10; ++ey) {
        const Rect clip{0, 0, w, 10};
        PaddedImage image(4);
        for (float sx : {0.f, 0.3f}) {
          const Pixels got = run_line(ctx().line(0x1234, sx, 0.f, float(ex), float(ey), 0), &clip, pel_type::rgb565, &image);
          const Rect window = end_point_window(sx, 0.f, float(ex), float(ey));
          ASSERT_EQ(image.last_lock, window) << sx << " -> " << ex << "," << ey << " in width " << w;
          ASSERT_TRUE(inside(got, window)) << sx << " -> " << ex << "," << ey << " in width " << w;
        }
      }
}

// End points that are NaN or infinite draw nothing and lock nothing; huge
// finite ones are clipped like any other.
TEST(GeneralLine, NonFiniteEndPointsDrawNothing) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float ends[][4] = {{-inf, 2.f, 20.f, 4.f}, {0.f, 0.f, inf, inf}, {nan, 1.f, 5.f, 5.f},
                           {1.f, nan, 5.f, 5.f},   {-inf, -inf, inf, inf}, {2.f, 3.f, 2.f, -inf}};
  for (const auto& e : ends) {
    PaddedImage image(4);
    EXPECT_EQ(run_line(ctx().line(0x1234, e[0], e[1], e[2], e[3], 0), nullptr, pel_type::rgb565, &image), Pixels{})
        << e[0] << "," << e[1] << " - " << e[2] << "," << e[3];
    EXPECT_EQ(image.locks, 0);
  }
  EXPECT_EQ(run_line(ctx().line(0x1234, 1e30f, 2.f, -1e30f, 3.f, 0), nullptr), row(2, 0, 9));
}

TEST(Lines, PalettisedImageIsNotImplemented) {
  const uint8_t entries[4] = {};
  Palette palette(pel_type::rgbx8888, 1, entries);
  PaddedImage image(0);
  image.create(4, 4, PelFmt(pel_type::indexed, &palette));
  for (Op* op : {static_cast<Op*>(ctx().hline(0, Point{0, 0}, 3, ~0u)),
                 static_cast<Op*>(ctx().vline(0, Point{0, 0}, 3, ~0u)),
                 static_cast<Op*>(ctx().line(0, 0.f, 0.f, 3.f, 3.f, 0))}) {
    op->target = &image;
    try {
      image.run_unary(*op);
      ADD_FAILURE() << "no exception";
    } catch (const corva::Exception& e) {
      EXPECT_STREQ(e.what(), "NOT IMPLEMENTED");
    }
    ctx().release(op);
  }
  EXPECT_EQ(image.locks, 0);
}

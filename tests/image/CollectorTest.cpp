#include <gtest/gtest.h>

#include "Oracle.h"
#include "c/g/Collectors.h"

using namespace corva::g;
using namespace image_test;

TEST(Collector, BilinearWorkedExample) {
  RGBCollector<Rgb888> c;
  c.add_bilinear(100u << 16, 200u << 16, 0, 0, 32768, 16384);
  EXPECT_EQ(c.sums.red, int64_t(112.5 * 65536));
  EXPECT_EQ(c.count(), 1u);
  EXPECT_EQ(c.average() >> 16, 112u);
  EXPECT_EQ(c.count(), 0u);
  EXPECT_EQ(c.sums.red, 0);
}

TEST(Collector, AveragesTruncate) {
  RGBCollector<Rgb565> c;
  for (uint32_t r : {31u, 31u, 30u}) c.add(r << 11);
  EXPECT_EQ(c.average() >> 11, 30u);
  RGBACollector<Rgba5551> a;
  for (uint32_t bit : {1u, 1u, 0u}) a.add(bit << 15);
  EXPECT_EQ(a.average() >> 15, 0u);
  for (uint32_t bit : {1u, 1u, 1u}) a.add(bit << 15);
  EXPECT_EQ(a.average() >> 15, 1u);
  // Channels stay in their own widths: 6-bit green, no widening.
  RGBCollector<Rgb565> g;
  g.add(63u << 5);
  g.add(0);
  EXPECT_EQ(g.average(), 31u << 5);
  // x bits of the result are zero.
  RGBCollector<Rgbx8888> x;
  x.add(0xFF102030);
  EXPECT_EQ(x.average(), 0x00102030u);
}

TEST(Collector, VoidRules) {
  // Only void pixels: the void colour, bit for bit (X byte included).
  RGBCollectorVoid<Rgbx8888> only(0x12FF00FF);
  only.add(0x00FF00FF);
  only.add_linear(0x34FF00FF, 0x12FF00FF, 30000);
  only.add_bilinear(0x12FF00FF, 0x12FF00FF, 0x12FF00FF, 0x56FF00FF, 100, 200);
  EXPECT_EQ(only.count(), 0u);
  EXPECT_EQ(only.average(), 0x12FF00FFu);

  struct LinearCase {
    uint32_t p0, p1, t;
    uint32_t red;  // after average, or the void colour's red when nothing counted
    uint32_t count;
  };
  const uint32_t V = 0x0000FF;  // void: blue 255 (Rgb888)
  const LinearCase linear[] = {
      {100u << 16, 200u << 16, 16384, 125, 1},
      {V, 200u << 16, 0, 200, 1},      // p0 void: all of p1, even at fraction 0
      {100u << 16, V, 65535, 100, 1},  // p1 void: all of p0
      {V, V, 1234, 0, 0},
  };
  for (const auto& l : linear) {
    RGBCollectorVoid<Rgb888> c(V);
    c.add_linear(l.p0, l.p1, l.t);
    EXPECT_EQ(c.count(), l.count);
    EXPECT_EQ((c.average() >> 16) & 0xFF, l.red);
  }

  struct QuadCase {
    uint32_t p00, p10, p01, p11, tx, ty;
    uint32_t red, count;
  };
  const uint32_t a = 40u << 16, b = 80u << 16, c0 = 120u << 16, d = 200u << 16;
  const QuadCase quad[] = {
      {a, b, c0, d, 32768, 32768, 110, 1},
      {V, b, c0, d, 0, 0, 80, 1},          // p00 void, tx 0: top wholly from p10
      {a, V, c0, d, 65535, 0, 40, 1},      // p10 void: top from p00
      {V, V, c0, d, 32768, 0, 160, 1},     // top pair void: bottom pair alone
      {a, b, V, V, 32768, 65535, 60, 1},   // bottom pair void: top pair alone
      {a, b, V, d, 0, 32768, 120, 1},      // p01 void: bottom from p11 -> (40 + 200) / 2
      {a, b, c0, V, 32768, 32768, 90, 1},  // p11 void: bottom from p01 -> (60 + 120) / 2
      {V, V, V, V, 1, 1, 0, 0},
  };
  for (const auto& q : quad) {
    RGBCollectorVoid<Rgb888> c(V);
    c.add_bilinear(q.p00, q.p10, q.p01, q.p11, q.tx, q.ty);
    EXPECT_EQ(c.count(), q.count);
    EXPECT_EQ((c.average() >> 16) & 0xFF, q.red) << q.p00 << " " << q.p10 << " " << q.p01 << " " << q.p11;
  }
}

TEST(Collector, VoidBitsPerFormat) {
  // x bits are not compared; alpha bits are.
  RGBCollectorVoid<Rgbx5551> x5(0x7C00);
  x5.add(0xFC00);
  EXPECT_EQ(x5.count(), 0u);
  RGBACollectorVoid<Rgba5551> a5(0x7C00);
  a5.add(0xFC00);
  EXPECT_EQ(a5.count(), 1u);
  RGBCollectorVoid<Rgbx4444> x4(0x0F00);
  x4.add(0xAF00);
  EXPECT_EQ(x4.count(), 0u);
  RGBACollectorVoid<Rgba8888> a8(0x00FF0000);
  a8.add(0xFFFF0000);
  EXPECT_EQ(a8.count(), 1u);
}

// Samplers over a 3 x 2 Rgb888 image whose red is 10 x + 100 y.
TEST(Sampler, EdgeModes) {
  uint8_t pixels[2 * 9];
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) store(pixels + y * 9 + x * 3, 3, uint32_t(10 * x + 100 * y) << 16);
  const SourcePixels s{pixels, 9, 3, 2};
  enum Kind { point_, pair_x, pair_y, quad };
  enum Mode { both, x_only, y_only, none };
  struct Case {
    Kind kind;
    Mode mode;
    double x, y;
    uint32_t red;
  };
  const Case cases[] = {
      {point_, both, 3.0, 0.0, 0},      // at the width: column 0
      {point_, both, 4.0, 2.0, 10},     // both reduced once
      {point_, none, 1.0, 1.0, 110},
      {pair_x, both, 2.5, 0.0, 10},     // last column: neighbour 0
      {pair_x, x_only, 3.5, 1.0, 105},  // at the width: column 0, neighbour 1
      {pair_x, none, 1.5, 0.0, 15},
      {pair_x, none, 2.5, 1.0, 120},    // clamped last column: the pixel itself
      {pair_x, y_only, 2.25, 0.0, 20},
      {pair_y, both, 0.0, 1.5, 50},     // last row: neighbour row 0
      {pair_y, y_only, 1.0, 1.5, 60},
      {pair_y, none, 2.0, 0.25, 45},
      {pair_y, x_only, 1.0, 1.75, 110},  // clamped last row: itself
      {quad, both, 2.5, 1.5, 60},
      {quad, none, 0.5, 0.5, 55},
      {quad, x_only, 2.5, 0.5, 60},
      {quad, y_only, 0.5, 1.5, 55},
      {quad, none, 2.5, 1.5, 120},  // clamped corner: itself on both axes
  };
  for (const Case& c : cases) {
    RGBCollector<Rgb888> col;
    const int32_t x = int32_t(c.x * 65536), y = int32_t(c.y * 65536);
    auto run = [&](auto wx, auto wy) {
      constexpr bool WX = decltype(wx)::value, WY = decltype(wy)::value;
      switch (c.kind) {
        case point_: sample_point<Rgb888, WX, WY>(s, x, y, col); break;
        case pair_x: sample_pair_x<Rgb888, WX, WY>(s, x, y, col); break;
        case pair_y: sample_pair_y<Rgb888, WX, WY>(s, x, y, col); break;
        case quad: sample_bilinear<Rgb888, WX, WY>(s, x, y, col); break;
      }
    };
    using T = std::true_type;
    using F = std::false_type;
    switch (c.mode) {
      case both: run(T{}, T{}); break;
      case x_only: run(T{}, F{}); break;
      case y_only: run(F{}, T{}); break;
      case none: run(F{}, F{}); break;
    }
    EXPECT_EQ(col.average() >> 16, c.red) << "kind " << c.kind << " mode " << c.mode << " at " << c.x << "," << c.y;
  }
}

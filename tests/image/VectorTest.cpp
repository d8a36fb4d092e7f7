// The vector forms of the row loops against the plain loops they stand for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Oracle.h"
#include "c/g/VectorLevel.h"
#include "image/Vector.h"

using namespace corva::g;
using namespace corva::g::detail;
using image_test::Lcg;

namespace {

// The levels with forms of their own that this CPU runs (SSSE3 and SSE4.1
// use the SSE2 forms).
std::vector<VectorLevel> vector_levels() {
  std::vector<VectorLevel> out;
  for (VectorLevel l : {VectorLevel::sse2, VectorLevel::avx2})
    if (l <= cpu_vector_level()) out.push_back(l);
  return out;
}

template <class... Fs, class Fn>
void each(Fn&& fn) {
  (fn(Fs{}), ...);
}

// Rows of `pitch` bytes starting `offset` bytes into a buffer of random
// bytes; whatever lies outside the block is a gutter that must stay as it is.
struct Area {
  std::vector<uint8_t> bytes;
  int32_t pitch = 0;
  int32_t offset = 0;
  uint8_t* at() { return bytes.data() + 16 + offset; }
};

Area make_area(int32_t width, int32_t height, int bytes, int32_t offset, int32_t spare, Lcg& g) {
  Area a;
  a.pitch = width * bytes + spare;
  a.offset = offset;
  a.bytes.resize(size_t(a.pitch) * size_t(height) + 40);
  for (uint8_t& b : a.bytes) b = uint8_t(g.next() >> 5);
  return a;
}

// Source pixels of format S: random, some exactly the key, some equal to it
// but in the x bits, and alpha often 0 or all ones.
template <class S>
void fill_source(Area& a, int32_t width, int32_t height, uint32_t key, Lcg& g) {
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      uint32_t v = g.next() ^ g.next() << 13;
      switch (g.next() % 8) {
        case 0: v = key; break;
        case 1: v = key ^ (v & S::x_mask); break;
        case 2: v |= S::a_mask; break;
        case 3: v &= ~S::a_mask; break;
        default: break;
      }
      store_pixel<S::bytes>(a.at() + ptrdiff_t(y) * a.pitch + ptrdiff_t(x) * S::bytes, v & S::value_mask);
    }
}

// Runs `vector` (which returns the columns its vector form did, after running
// the plain loop on the rest) and `plain` on two copies of the same target
// over the same source: widths 0-67, source and target 0-3 bytes past an
// aligned address, odd spare bytes at the end of each row. The buffers must
// match byte for byte, gutters included, and the vector form must have run
// wherever the block is wide enough for one step (16 pixels at most).
template <class T, class S, class Vector, class Plain>
void sweep(const std::string& what, uint32_t seed, uint32_t key, Vector&& vector, Plain&& plain) {
  Lcg g{seed};
  const int32_t height = 3;
  for (int32_t width = 0; width <= 67; ++width)
    for (int32_t to = 0; to < 4; ++to)
      for (int32_t so = 0; so < 4; ++so) {
        const int32_t spare = 1 + 2 * ((width + to + 3 * so) % 4);
        Area source = make_area(width, height, S::bytes, so, spare, g);
        fill_source<S>(source, width, height, key, g);
        Area a = make_area(width, height, T::bytes, to, spare + 2, g);
        Area b = a;
        const int32_t done = vector(Block{a.at(), a.pitch, source.at(), source.pitch, width, height});
        plain(Block{b.at(), b.pitch, source.at(), source.pitch, width, height});
        ASSERT_EQ(a.bytes, b.bytes) << what << " width " << width << " offsets " << to << "," << so;
        if (width >= 16) ASSERT_GT(done, 0) << what << " width " << width;
      }
}

std::string name_of(VectorLevel level) { return "level " + std::to_string(int(level)); }

}  // namespace

TEST(VectorLevel, SwitchZeroForcesThePlainLoops) {
  EXPECT_EQ(vector_level_for(VectorLevel::avx2, "0"), VectorLevel::scalar);
  EXPECT_EQ(vector_level_for(VectorLevel::sse41, "0"), VectorLevel::scalar);
  EXPECT_EQ(vector_level_for(VectorLevel::avx2, nullptr), VectorLevel::avx2);
  EXPECT_EQ(vector_level_for(VectorLevel::sse2, "1"), VectorLevel::sse2);
  EXPECT_EQ(vector_level_for(VectorLevel::sse2, ""), VectorLevel::sse2);
  // The level in force follows this process's environment.
  const char* env = std::getenv("CORVA_SIMD");
  EXPECT_EQ(vector_level(), vector_level_for(cpu_vector_level(), env));
#if defined(__x86_64__)
  EXPECT_GE(cpu_vector_level(), VectorLevel::sse2);
#endif
}

// Every colour of 8 bits a channel, each with one of every alpha value, to
// every 16-bit type: the vector arithmetic gives what the tables give.
TEST(VectorCopy, To16BitsFromEveryColour) {
  const int32_t side = 256;
  std::vector<uint8_t> source(size_t(side) * side * 4);
  std::vector<uint8_t> a(size_t(side) * side * 2), b(a.size());
  for (VectorLevel level : vector_levels())
    each<Rgbx8888, Rgba8888>([&](auto s) {
      using S = decltype(s);
      each<Rgb565, Rgbx5551, Rgba5551, Rgbx4444, Rgba4444>([&](auto t) {
        using T = decltype(t);
        for (uint32_t red = 0; red < 256; ++red) {
          for (uint32_t i = 0; i < uint32_t(side * side); ++i) {
            const uint32_t v = ((i * 7 + red) & 0xFF) << 24 | red << 16 | i;
            std::memcpy(&source[size_t(i) * 4], &v, 4);
          }
          std::fill(a.begin(), a.end(), uint8_t(red * 13));
          std::fill(b.begin(), b.end(), uint8_t(red * 13));
          const Block ba{a.data(), side * 2, source.data(), side * 4, side, side};
          const Block bb{b.data(), side * 2, source.data(), side * 4, side, side};
          ASSERT_EQ((copy_columns<T, S, false>(ba, 0, level)), side);
          copy_rows<T, DirectSource<S>, false>(bb, DirectSource<S>{0});
          ASSERT_EQ(a, b) << name_of(level) << " " << S::type << " to " << T::type << " red " << red;
        }
      });
    });
}

// Every value of every 16-bit type to both 32-bit types.
TEST(VectorCopy, From16BitsEveryValue) {
  const int32_t side = 256;
  std::vector<uint8_t> source(size_t(side) * side * 2);
  for (uint32_t i = 0; i < uint32_t(side * side); ++i) store_pixel<2>(&source[size_t(i) * 2], i);
  std::vector<uint8_t> a(size_t(side) * side * 4), b(a.size());
  Lcg g{5};
  for (VectorLevel level : vector_levels())
    each<Rgb565, Rgbx5551, Rgba5551, Rgbx4444, Rgba4444>([&](auto s) {
      using S = decltype(s);
      each<Rgbx8888, Rgba8888>([&](auto t) {
        using T = decltype(t);
        for (uint8_t& x : a) x = uint8_t(g.next() >> 9);
        b = a;
        const Block ba{a.data(), side * 4, source.data(), side * 2, side, side};
        const Block bb{b.data(), side * 4, source.data(), side * 2, side, side};
        ASSERT_EQ((copy_columns<T, S, false>(ba, 0, level)), side);
        copy_rows<T, DirectSource<S>, false>(bb, DirectSource<S>{0});
        ASSERT_EQ(a, b) << name_of(level) << " " << S::type << " to " << T::type;
      });
    });
}

TEST(VectorCopy, RandomBlocksPlainAndKeyed) {
  uint32_t seed = 100;
  auto pair = [&](auto t, auto s) {
    using T = decltype(t);
    using S = decltype(s);
    for (VectorLevel level : vector_levels())
      for (bool keyed : {false, true}) {
        Lcg kg{seed};
        const uint32_t key = (kg.next() ^ kg.next() << 15) & S::value_mask;
        const DirectSource<S> src{key};
        const std::string what = name_of(level) + " " + std::to_string(S::type) + " to " +
                                 std::to_string(T::type) + (keyed ? " keyed" : "");
        auto run = [&](auto k) {
          constexpr bool K = decltype(k)::value;
          sweep<T, S>(
              what, seed++, key,
              [&](const Block& b) {
                const int32_t done = copy_columns<T, S, K>(b, key, level);
                if (done < b.width) copy_rows<T, DirectSource<S>, K>(rest_of(b, done, T::bytes, S::bytes), src);
                return done;
              },
              [&](const Block& b) { copy_rows<T, DirectSource<S>, K>(b, src); });
        };
        if (keyed)
          run(std::true_type{});
        else
          run(std::false_type{});
      }
  };
  each<Rgbx8888, Rgba8888>([&](auto s) {
    each<Rgb565, Rgbx5551, Rgba5551, Rgbx4444, Rgba4444>([&](auto t) {
      pair(t, s);
      pair(s, t);
    });
  });
}

TEST(VectorDraw, RandomBlocksPlainAndKeyed) {
  uint32_t seed = 300;
  each<Rgbx8888, Rgba8888>([&](auto t) {
    using T = decltype(t);
    using S = Rgba8888;
    for (VectorLevel level : vector_levels())
      for (bool keyed : {false, true}) {
        Lcg kg{seed};
        const uint32_t key = kg.next() ^ kg.next() << 15;
        const std::string what = name_of(level) + " to " + std::to_string(T::type) + (keyed ? " keyed" : "");
        auto run = [&](auto k) {
          constexpr bool K = decltype(k)::value;
          sweep<T, S>(
              what, seed++, key,
              [&](const Block& b) {
                const int32_t done = draw_columns<T, S, K>(b, key, level);
                if (done < b.width) draw_rows<T, S, K>(rest_of(b, done, 4, 4), key);
                return done;
              },
              [&](const Block& b) { draw_rows<T, S, K>(b, key); });
        };
        if (keyed)
          run(std::true_type{});
        else
          run(std::false_type{});
      }
  });
}

TEST(VectorBlend, RandomBlocksEveryRuleAndWeight) {
  uint32_t seed = 500;
  auto pair = [&](auto t, auto s, auto rule) {
    using T = decltype(t);
    using S = decltype(s);
    constexpr Rule R = decltype(rule)::value;
    for (VectorLevel level : vector_levels())
      for (uint32_t a : {0u, 1u, 127u, 128u, 200u, 255u, 256u})
        for (bool keyed : {false, true}) {
          Lcg kg{seed};
          const uint32_t key = kg.next() ^ kg.next() << 15;
          const DirectSource<S> src{key};
          const std::string what = name_of(level) + " " + std::to_string(S::type) + " to " +
                                   std::to_string(T::type) + " alpha " + std::to_string(a) +
                                   (keyed ? " keyed" : "");
          auto run = [&](auto k) {
            constexpr bool K = decltype(k)::value;
            sweep<T, S>(
                what, seed++, key,
                [&](const Block& b) {
                  const int32_t done = blend_columns<T, S, K, R>(b, a, key, level);
                  if (done < b.width) blend_rows<T, DirectSource<S>, K, R>(rest_of(b, done, 4, 4), src, a);
                  return done;
                },
                [&](const Block& b) { blend_rows<T, DirectSource<S>, K, R>(b, src, a); });
          };
          if (keyed)
            run(std::true_type{});
          else
            run(std::false_type{});
        }
  };
  using Plain = std::integral_constant<Rule, Rule::plain>;
  using General = std::integral_constant<Rule, Rule::general>;
  // The rules the blend entries pick for these pairs.
  pair(Rgbx8888{}, Rgbx8888{}, Plain{});
  pair(Rgbx8888{}, Rgba8888{}, General{});
  pair(Rgba8888{}, Rgbx8888{}, General{});
  pair(Rgba8888{}, Rgba8888{}, General{});
}

// A block whose source and target share bytes keeps the plain loop, which
// reads each source pixel after the stores before it.
TEST(VectorLoops, OverlappingBlocksRunThePlainLoop) {
  std::vector<uint8_t> bytes(64 * 4 * 2);
  for (VectorLevel level : vector_levels()) {
    const Block same{bytes.data() + 4, 64 * 4, bytes.data(), 64 * 4, 32, 2};
    EXPECT_EQ((draw_columns<Rgbx8888, Rgba8888, false>(same, 0, level)), 0);
    EXPECT_EQ((blend_columns<Rgbx8888, Rgbx8888, false, Rule::plain>(same, 100, 0, level)), 0);
    // Rows apart: the second block's target row lies past the source rows.
    const Block apart{bytes.data() + 64 * 4, 64 * 4, bytes.data(), 64 * 4, 32, 1};
    EXPECT_EQ((draw_columns<Rgbx8888, Rgba8888, false>(apart, 0, level)), 32);
  }
}

// Keyed draw with source alpha, and the constant-alpha blend.
#include <gtest/gtest.h>

#include <memory>

#include "Oracle.h"
#include "c/g/ImageContext.h"
#include "c/g/ImageRow.h"

using namespace corva::g;
using namespace image_test;

namespace {

// Colour channels of q moved towards p by a, each term shifted on its own;
// other bits of q kept.
uint32_t mix(uint32_t q, uint32_t p, uint32_t a, int t) {
  const Layout& L = layout(t);
  uint32_t out = q;
  const int bits[3][2] = {{L.rb, L.rs}, {L.gb, L.gs}, {L.bb, L.bs}};
  for (const auto& c : bits) {
    const uint32_t m = ((1u << c[0]) - 1) << c[1];
    // Each product loses its fraction on its own: 200 towards 100 at 128 gives 100 + 50 = 150, but
    // 200 towards 200 at 255 gives 0 + 199 = 199. a must stay within 0 to 256, as 256 - a is
    // unsigned and would wrap; within that range the sum cannot spill into the next channel.
    const uint32_t v = ((field(q, c[0], c[1]) * (256 - a)) >> 8) + ((field(p, c[0], c[1]) * a) >> 8);
    out = (out & ~m) | (v << c[1]);
  }
  return out;
}

// Moves each colour channel by the scaled difference, rounded down once. Bits outside the colour
// fields come out 0, unlike in mix(); the tests use this rule for target type 4 only.
uint32_t difference(uint32_t q, uint32_t p, uint32_t a, int t) {
  const Layout& L = layout(t);
  uint32_t out = 0;
  const int bits[3][2] = {{L.rb, L.rs}, {L.gb, L.gs}, {L.bb, L.bs}};
  for (const auto& c : bits) {
    const int32_t qc = int32_t(field(q, c[0], c[1])), pc = int32_t(field(p, c[0], c[1]));
    // The difference becomes a double before it meets the unsigned a, so a negative one keeps its
    // sign. floor() then rounds down where integer division would go towards 0: 20 towards 10 at 1
    // is 20 + floor(-0.04) = 19.
    out |= uint32_t(qc + int32_t(std::floor(double(pc - qc) * a / 256.0))) << c[1];
  }
  return out;
}

// Widens the source's alpha field to 8 bits, so one rule serves each alpha width: a nibble of 8
// becomes 136, a single set bit 255.
uint32_t alpha255(uint32_t v, int s) {
  const Layout& S = layout(s);
  return rescale(field(v, S.ab, S.as), S.ab, 8);
}

struct Images {
  std::unique_ptr<ImageRow> source, target;
  std::vector<uint8_t> before;
};

Images random_pair(const PelFmt& sf, int t, Lcg& g) {
  Images im;
  im.source = std::make_unique<ImageRow>();
  im.source->create(6, 4, sf);
  randomise(*im.source, g);
  im.target = std::make_unique<ImageRow>();
  im.target->create(9, 7, PelFmt(t));
  randomise(*im.target, g);
  // Taken after the random fill and before the run, since the run overwrites the target.
  // check_block() looks pixels up at y * 9 + x, which holds only for rows without padding.
  im.before.assign(im.target->pixels, im.target->pixels + im.target->pitch * 7);
  return im;
}

const Rect kSrc{1, 0, 5, 3};  // 4 x 3, drawn at (3, 2)

// Tests all 63 target pixels: those in the block against expect, the others against their old
// value, so a stray write fails too. Target (3, 2) maps to source (1, 0) and (6, 4) to (4, 2).
// ASSERT_EQ leaves only this function, so the caller's loops go on after a mismatch.
template <class Expect>
void check_block(const Images& im, int t, const Expect& expect, const char* what) {
  const int tb = pel_size[t];
  for (int32_t y = 0; y < 7; ++y)
    for (int32_t x = 0; x < 9; ++x) {
      const uint32_t q = load(&im.before[(y * 9 + x) * tb], tb);
      uint32_t expected = q;
      if (x >= 3 && x < 7 && y >= 2 && y < 5) expected = expect(x - 3 + kSrc.left, y - 2 + kSrc.top, q);
      ASSERT_EQ(load(im.target->pixels + (y * 9 + x) * tb, tb), expected) << what << " target " << t << " at " << x << "," << y;
    }
}

// A one-pixel source of type s holding v run through op onto a one-pixel
// target of type t holding q; the operation is released, the target pixel returned.
uint32_t one_pixel(BOp* op, int s, uint32_t v, int t, uint32_t q) {
  ImageRow source, target;
  source.create(1, 1, PelFmt(s));
  target.create(1, 1, PelFmt(t));
  store(source.pixels, pel_size[s], v);
  store(target.pixels, pel_size[t], q);
  target.run_binary(Rect{0, 0, 1, 1}, &source, nullptr, *op);
  // The operation is gone after this, so each call needs a new one; the lambdas in the tests fetch
  // it per call.
  ImageContext::instance().release(op);
  return load(target.pixels, pel_size[t]);
}

}  // namespace

TEST(Draw, EveryTargetFromEveryAlphaSource) {
  Lcg g{21};
  ImageContext& c = ImageContext::instance();
  for (int s : {3, 6, 8})
    for (int t = 1; t <= 8; ++t)
      for (bool keyed : {false, true}) {
        Images im = random_pair(PelFmt(s), t, g);
        const int sb = pel_size[s];
        // Transparent, opaque and key pixels among the random ones.
        store(im.source->pixels + (0 * 6 + 1) * sb, sb, 0);
        // The chosen pixels must lie inside kSrc, columns 1 to 4 and rows 0 to 2, or they would
        // not be drawn at all.
        store(im.source->pixels + (1 * 6 + 2) * sb, sb, value_mask(s));
        // The lowest alpha bit is set so that the key's alpha is not 0: a transparent key pixel
        // would be left out anyway and prove nothing about the key.
        const uint32_t key = load(im.source->pixels + (2 * 6 + 3) * sb, sb) | (1u << layout(s).as);
        store(im.source->pixels + (2 * 6 + 3) * sb, sb, key);
        store(im.source->pixels + (1 * 6 + 4) * sb, sb, key ^ (1u << layout(s).as));  // other alpha
        if (keyed) im.source->set_color_key(key);
        OpDrawStd* op = c.draw();
        im.target->run_binary(Rect{3, 2, 100, 100}, im.source.get(), &kSrc, *op);
        c.release(op);
        check_block(im, t, [&](int32_t sx, int32_t sy, uint32_t q) {
          const uint32_t v = load(im.source->pixels + (sy * 6 + sx) * sb, sb);
          // The key comes before the alpha, as an opaque key pixel is left out too. Full alpha is
          // a copy and not mix(), which at 255 would turn 200 over 0 into 199 and keep the
          // target's alpha.
          if (keyed && v == key) return q;
          const uint32_t a = alpha255(v, s);
          if (a == 0) return q;
          const uint32_t p = copy(v, q, s, t);
          return a == 255 ? p : mix(q, p, a, t);
        }, "draw");
      }
}

TEST(Draw, PinnedValues) {
  auto one = [](int s, uint32_t v, int t, uint32_t q) {
    return one_pixel(ImageContext::instance().draw(), s, v, t, q);
  };
  EXPECT_EQ(one(3, 0x00FFFFFF, 2, 0x11223344), 0x11223344u);
  EXPECT_EQ(one(3, 0xFF102030, 2, 0x11223344), 0xFF102030u);
  EXPECT_EQ(one(3, 0x80646464, 2, 0x11C8C8C8), 0x11969696u);  // 200 and 100 at 128: 150
  EXPECT_EQ(one(8, 0xF123, 8, 0x0000), 0xF123u);                // nibble 15: the pixel
  EXPECT_EQ(one(8, 0x8F00, 2, 0x00000000), 0x00870000u);        // nibble 8: A = 136, 255 * 136 >> 8
  EXPECT_EQ(one(8, 0x0FFF, 2, 0x00000000), 0x00000000u);        // nibble 0: unchanged
  EXPECT_EQ(one(6, 0xFFFF, 4, 0x0000), 0xFFFFu);
  EXPECT_EQ(one(6, 0x7FFF, 4, 0x0000), 0x0000u);
  // Alpha targets keep their alpha through a blend and take the source's on a copy.
  EXPECT_EQ(one(8, 0x8FFF, 8, 0x3000) >> 12, 3u);
  EXPECT_EQ(one(8, 0xFFFF, 8, 0x3000) >> 12, 15u);
  // Alpha 128 makes this a blend, so the target's single alpha bit stays 0.
  EXPECT_EQ(one(3, 0x80FFFFFF, 6, 0x0000) >> 15, 0u);
  // A source without alpha is a converting copy.
  EXPECT_EQ(one(4, 0xFFFF, 3, 0x12345678), 0xFFFFFFFFu);
}

TEST(Draw, KeyAndPalettisedFormats) {
  ImageContext& c = ImageContext::instance();
  ImageRow source, target;
  source.create(2, 1, PelFmt(pel_type::rgba8888));
  store(source.pixels, 4, 0xFFFF00FF);
  store(source.pixels + 4, 4, 0x80FF00FF);
  target.create(2, 1, PelFmt(pel_type::rgbx8888));
  std::memset(target.pixels, 0, 8);
  source.set_color_key(0xFFFF00FF);
  OpDrawStd* op = c.draw();
  target.run_binary(Rect{0, 0, 2, 1}, &source, nullptr, *op);
  EXPECT_EQ(load(target.pixels, 4), 0u);            // the key, though opaque
  EXPECT_EQ(load(target.pixels + 4, 4), 0x007F007Fu);  // key colour, other alpha: drawn
  source.clear_color_key();
  // The same operation runs again, so the cleared key must take effect without a new one being
  // fetched.
  target.run_binary(Rect{0, 0, 2, 1}, &source, nullptr, *op);
  EXPECT_EQ(load(target.pixels, 4), 0xFFFF00FFu);
  // Palettised target with an Rgb565 source: nothing.
  const uint8_t entries[4] = {1, 2, 3, 4};
  Palette palette(pel_type::rgbx8888, 1, entries);
  ImageRow indexed, s565;
  indexed.create(2, 1, PelFmt(pel_type::indexed, &palette));
  indexed.pixels[0] = indexed.pixels[1] = 9;
  s565.create(2, 1, PelFmt(pel_type::rgb565));
  std::memset(s565.pixels, 0xFF, 4);
  EXPECT_NO_THROW(indexed.run_binary(Rect{0, 0, 2, 1}, &s565, nullptr, *op));
  EXPECT_EQ(indexed.pixels[0], 9);
  c.release(op);
}

TEST(BlendK, EveryPairAndPaletteAgainstTheRules) {
  Lcg g{33};
  ImageContext& c = ImageContext::instance();
  const uint8_t entry_bytes[40] = {0x10, 0x20, 0x30, 0x40, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0,
                                   0x80, 0x90, 0xA0, 0xB0, 1,    2,    3,    4,    5, 6, 7, 8};
  Palette palette(pel_type::rgba8888, 10, entry_bytes);
  for (int s = 0; s <= 8; ++s)  // 0: palettised source
    for (int t = 1; t <= 8; ++t)
      for (uint32_t alpha : {0u, 1u, 128u, 255u, 256u, 300u})
        for (bool keyed : {false, true}) {
          const PelFmt sf = s == 0 ? PelFmt(pel_type::indexed, &palette) : PelFmt(s);
          Images im = random_pair(sf, t, g);
          const int sb = s == 0 ? 1 : pel_size[s];
          if (s == 0)
            for (int32_t i = 0; i < 24; ++i) im.source->pixels[i] = uint8_t(g.next() % 12);  // 10, 11: beyond
          // Read after the palette indices are filled in, or the key could be a value the source
          // no longer holds. The pixel (2, 1) is inside kSrc, so at least one drawn pixel matches.
          uint32_t key = load(im.source->pixels + (1 * 6 + 2) * sb, sb);
          if (keyed) im.source->set_color_key(key);
          BOpAlphaK* op = c.alpha_k(alpha);
          im.target->run_binary(Rect{3, 2, 7, 5}, im.source.get(), &kSrc, *op);
          c.release(op);
          const uint32_t a = std::min(alpha, 256u);
          // Two kinds of pair have rules of their own: target 2 from type 2 or a palette uses
          // mix() at every alpha, and target 4 from type 4 or a palette uses difference().
          const bool plain = t == 2 && (s == 2 || s == 0);
          const bool diff = t == 4 && (s == 4 || s == 0);
          check_block(im, t, [&](int32_t sx, int32_t sy, uint32_t q) {
            const uint32_t v = load(im.source->pixels + (sy * 6 + sx) * sb, sb);
            if (keyed && (s == 0 ? v == key : is_key(v, key, s))) return q;
            // An index beyond the 10 entries counts as pixel 0 and is still blended, not skipped.
            const uint32_t p = s == 0 ? (v < 10 ? convert(load(entry_bytes + 4 * v, 4), 3, t) : 0) : copy(v, q, s, t);
            // These two come before the shortcuts below because for them 255 is no copy: 200 over
            // 0 gives 199.
            if (plain) return mix(q, p, a, t);
            if (diff) return difference(q, p, a, t);
            if (a == 0) return q;
            if (a == 255) return p;
            return mix(q, p, a, t);
          }, "blend");
        }
}

TEST(BlendK, PinnedValues) {
  auto one = [](int s, uint32_t v, int t, uint32_t q, uint32_t a) {
    return one_pixel(ImageContext::instance().alpha_k(a), s, v, t, q);
  };
  EXPECT_EQ(one(3, 0x11646464, 3, 0x22C8C8C8, 128), 0x22969696u);
  EXPECT_EQ(one(3, 0x11646464, 3, 0x22C8C8C8, 255), 0x11646464u);
  // At 256 the colours arrive whole but the target's top byte stays; at 255, a copy, the source's
  // top byte comes along.
  EXPECT_EQ(one(3, 0x11646464, 3, 0x22C8C8C8, 256), 0x22646464u);
  EXPECT_EQ(one(2, 0x00C8C8C8, 2, 0x5A000000, 255), 0x5AC7C7C7u);  // plain rule: one less
  // Same result as over black: any 8-bit channel times 1, shifted by 8, is 0.
  EXPECT_EQ(one(2, 0x00C8C8C8, 2, 0x5A123456, 255), 0x5AC7C7C7u);
  auto red565 = [&](uint32_t target_red, uint32_t source_red, uint32_t a) {
    return one(4, source_red << 11, 4, target_red << 11, a) >> 11;
  };
  EXPECT_EQ(red565(10, 20, 128), 15u);
  EXPECT_EQ(red565(10, 20, 255), 19u);
  EXPECT_EQ(red565(20, 10, 128), 15u);
  // 20 + floor(-9.96) = 10, while the way up at 255 stops at 10 + floor(9.96) = 19.
  EXPECT_EQ(red565(20, 10, 255), 10u);
  EXPECT_EQ(red565(20, 10, 1), 19u);
  EXPECT_EQ(red565(10, 20, 1), 10u);
  EXPECT_EQ(one(1, 0xFFFFFF, 6, 0x0000, 255), 0xFFFFu);
  EXPECT_EQ(one(1, 0xFFFFFF, 6, 0x0000, 128), 0x3DEFu);
  EXPECT_EQ(one(1, 0xFFFFFF, 6, 0x8000, 128), 0xBDEFu);
  EXPECT_EQ(one(4, 0x07E0, 2, 0x77000000, 255), 0x7700FF00u);
  // The source's own alpha nibble is 0 and does not matter here: each colour nibble becomes 15 *
  // 128 >> 8 = 7 and the target's alpha F stays.
  EXPECT_EQ(one(8, 0x0F0F, 8, 0xF0F0, 128), 0xF777u);
  EXPECT_EQ(one(8, 0x0F0F, 8, 0xF0F0, 255), 0x0F0Fu);
  EXPECT_EQ(one(1, 0x112233, 7, 0xA000, 255), 0xA123u);
  // Alpha above 256 is clamped to 256.
  EXPECT_EQ(one(3, 0x11646464, 3, 0x22C8C8C8, 1000), 0x22646464u);
  EXPECT_EQ(one(2, 0x00C8C8C8, 2, 0x5A000000, 0xFFFFFFFF), 0x5AC8C8C8u);
  EXPECT_EQ(one(4, 20u << 11, 4, 10u << 11, 5000) >> 11, 20u);
  // a = 0 leaves the target.
  EXPECT_EQ(one(1, 0xFFFFFF, 6, 0x1234, 0), 0x1234u);
}

TEST(BlendK, KeysAndPaletteKeyAbove255) {
  ImageContext& c = ImageContext::instance();
  ImageRow source, target;
  source.create(2, 1, PelFmt(pel_type::rgbx8888));
  store(source.pixels, 4, 0x00FF00FF);
  store(source.pixels + 4, 4, 0x77FF00FF);
  source.set_color_key(0x00FF00FF);
  target.create(2, 1, PelFmt(pel_type::rgbx8888));
  std::memset(target.pixels, 0, 8);
  BOpAlphaK* op = c.alpha_k(256);
  target.run_binary(Rect{0, 0, 2, 1}, &source, nullptr, *op);
  EXPECT_EQ(load(target.pixels, 4), 0u);
  EXPECT_EQ(load(target.pixels + 4, 4), 0u);  // differs only in X: left out
  ImageRow a;
  a.create(1, 1, PelFmt(pel_type::rgba8888));
  store(a.pixels, 4, 0x80FF00FF);
  a.set_color_key(0xFFFF00FF);
  target.run_binary(Rect{0, 0, 1, 1}, &a, nullptr, *op);
  // The target was 0, and at 256 it takes the full colour while its top byte stays 0.
  EXPECT_EQ(load(target.pixels, 4), 0x00FF00FFu);  // differs in alpha: blended
  // A palettised source with a key value of 300: no index is left out.
  std::vector<uint8_t> entries(64 * 4, 0);
  store(&entries[44 * 4], 4, 0x11223344);  // index 44 = 300 & 0xFF
  Palette palette(pel_type::rgbx8888, 64, entries.data());
  ImageRow p;
  p.create(1, 1, PelFmt(pel_type::indexed, &palette));
  // Index 44 equals the low byte of the key 300, so a key cut to 8 bits would wrongly leave this
  // pixel out.
  p.pixels[0] = 300 & 0xFF;
  p.set_color_key(300);
  target.run_binary(Rect{0, 0, 1, 1}, &p, nullptr, *op);
  EXPECT_EQ(load(target.pixels, 4), 0x00223344u);
  c.release(op);
}

TEST(BlendK, OnlyTheSourceSizedBlockChanges) {
  ImageContext& c = ImageContext::instance();
  ImageRow source, target;
  source.create(3, 2, PelFmt(pel_type::rgbx8888));
  std::memset(source.pixels, 0xFF, 24);
  target.create(16, 24, PelFmt(pel_type::rgbx8888));
  std::memset(target.pixels, 0, size_t(target.pitch) * 24);
  for (int kind = 0; kind < 2; ++kind) {
    // Both arms are cast because the two operation types share only the base, and ?: needs one
    // common type.
    BOp* op = kind ? static_cast<BOp*>(c.alpha_k(256)) : static_cast<BOp*>(c.draw());
    // The rectangle offers 6 x 4 places and the source fills 3 x 2, so the rest must stay 0.
    target.run_binary(Rect{10, 20, 16, 24}, &source, nullptr, *op);
    c.release(op);
    for (int32_t y = 0; y < 24; ++y)
      for (int32_t x = 0; x < 16; ++x)
        EXPECT_EQ(load(target.pixels + (y * 16 + x) * 4, 4) != 0, x >= 10 && x <= 12 && y >= 20 && y <= 21);
    // Cleared again, or the first operation's pixels would pass for the second's.
    std::memset(target.pixels, 0, size_t(target.pitch) * 24);
  }
}

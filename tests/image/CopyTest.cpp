/*
 * Checks ImageRow::assign by comparing the target, pixel for pixel, with a result written out by
 * hand or worked out with the helpers of Oracle.h. Most copy tests save the target's bytes, run
 * the copy and then expect converted source pixels inside the window and the saved bytes outside
 * it or under a colour key. The Dispatch tests ask only what a combination of formats does: run()
 * sorts an operation into changed, unchanged or thrown by the target's bytes before and after.
 * Their operations are borrowed from the shared ImageContext and given back after use.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Oracle.h"
#include "c/g/ImageContext.h"
#include "c/g/ImageRow.h"
#include "corva/Exception.h"

using namespace corva::g;
using namespace image_test;

namespace {

// The generator is taken by reference, so images made one after another differ, while the fixed
// seeds in the tests keep a failure repeatable. Callers use the width as row stride, which holds
// because ImageRow packs its rows without padding.
std::unique_ptr<ImageRow> random_image(int32_t w, int32_t h, const PelFmt& format, Lcg& g) {
  auto image = std::make_unique<ImageRow>();
  image->create(w, h, format);
  randomise(*image, g);
  return image;
}

// Source 7x5 with a 5x3 window at (1, 1) copied to (2, 3) of a 10x8 target.
constexpr int32_t kSw = 7, kSh = 5, kTw = 10, kTh = 8, kX = 2, kY = 3;
// Right and bottom are exclusive: columns 1 to 5, rows 1 to 3. The copy fills target columns 2 to
// 6 and rows 3 to 5 and touches no edge, so unchanged pixels can be checked on every side.
const Rect kWindow{1, 1, 6, 4};

}  // namespace

// Every pair of the eight pixel types, plain and keyed, against the reference.
TEST(ConvertingCopy, EveryPairPlainAndKeyed) {
  Lcg g{11};
  for (int s = 1; s <= 8; ++s)
    for (int t = 1; t <= 8; ++t)
      for (bool keyed : {false, true}) {
        auto source = random_image(kSw, kSh, PelFmt(s), g);
        auto target = random_image(kTw, kTh, PelFmt(t), g);
        const int sb = pel_size[s], tb = pel_size[t];
        // A key, pixels equal to it, and pixels that differ only in x bits.
        const uint32_t key = g.next() & value_mask(s);
        // First pixel of the window, landing on target (2, 3). Random pixels of a wide format
        // would hardly ever equal a random key, so the keyed runs need planted ones.
        store(source->pixels + (1 * kSw + 1) * sb, sb, key);
        store(source->pixels + (2 * kSw + 3) * sb, sb, key ^ layout(s).x);
        // The last pixel of the window, (5, 3), has one alpha bit flipped, so it must count as a
        // different pixel and be copied. Formats without alpha get the key once more.
        store(source->pixels + (3 * kSw + 5) * sb, sb, key ^ (layout(s).ab ? 1u << layout(s).as : 0));
        if (keyed) source->set_color_key(key);
        // The old target serves twice: pixels outside the window or equal to the key must still
        // match it, and copy() needs the old pixel because some conversions leave the target's x
        // bits in place.
        std::vector<uint8_t> before(target->pixels, target->pixels + target->pitch * kTh);
        target->assign(kX, kY, source.get(), &kWindow);
        for (int32_t y = 0; y < kTh; ++y)
          for (int32_t x = 0; x < kTw; ++x) {
            const uint32_t q = load(&before[(y * kTw + x) * tb], tb);
            const uint32_t got = load(target->pixels + (y * kTw + x) * tb, tb);
            uint32_t expected = q;
            // Undoes the offset of the copy: target (6, 5) comes from source (5, 3). Outside the
            // window the result can be negative, so it is used only after the range test below.
            const int32_t sx = x - kX + kWindow.left, sy = y - kY + kWindow.top;
            if (x >= kX && x < kX + kWindow.width() && y >= kY && y < kY + kWindow.height()) {
              const uint32_t v = load(source->pixels + (sy * kSw + sx) * sb, sb);
              if (!(keyed && is_key(v, key, s))) expected = copy(v, q, s, t);
            }
            ASSERT_EQ(got, expected) << "source " << s << " target " << t << (keyed ? " keyed" : "")
                                     << " at " << x << "," << y;
          }
      }
}

TEST(ConvertingCopy, PinnedValues) {
  // Sends one pixel through assign in 1 x 1 images and compares the raw result. q is what the
  // target holds beforehand, which matters where the conversion leaves x bits alone.
  auto check = [](int32_t s, uint32_t v, int32_t t, uint32_t q, uint32_t expected) {
    ImageRow source, target;
    source.create(1, 1, PelFmt(s));
    target.create(1, 1, PelFmt(t));
    store(source.pixels, pel_size[s], v);
    store(target.pixels, pel_size[t], q);
    target.assign(0, 0, &source);
    EXPECT_EQ(load(target.pixels, pel_size[t]), expected)
        << s << " 0x" << std::hex << v << " -> " << std::dec << t;
  };
  check(pel_type::rgb565, 0xFFFF, pel_type::rgba8888, 0, 0xFFFFFFFF);
  check(pel_type::rgb565, 0x0000, pel_type::rgba8888, 0, 0xFF000000);
  // A plain shift by 2 would give 128. The expected 0x82 is 128 with the top bits repeated below
  // it, 32 >> 4 = 2.
  check(pel_type::rgb565, 32u << 5, pel_type::rgba8888, 0, 0xFF008200);  // green 32 -> 130
  check(pel_type::rgba5551, 0x7FFF, pel_type::rgba8888, 0, 0x00FFFFFF);
  check(pel_type::rgba5551, 0xFFFF, pel_type::rgba8888, 0, 0xFFFFFFFF);
  // Alpha shrinks to its top bit, so the switch from 0 to 1 lies between 0x7F and 0x80.
  check(pel_type::rgba8888, 0x7F000000, pel_type::rgba5551, 0, 0x0000);
  check(pel_type::rgba8888, 0x80000000, pel_type::rgba5551, 0, 0x8000);
  check(pel_type::rgb888, 0x112233, pel_type::rgbx8888, 0xAB000000, 0xAB112233);
  check(pel_type::rgb565, 0xFFFF, pel_type::rgbx8888, 0xAB000000, 0xABFFFFFF);
  // Between these two 32-bit formats the word goes over whole, so the source's alpha 0x12 replaces
  // the x byte 0xAB, which the rgb888 and rgb565 sources above leave standing.
  check(pel_type::rgba8888, 0x12345678, pel_type::rgbx8888, 0xAB000000, 0x12345678);
  // The same format on both sides copies raw bits, x bit included. From rgba5551 the alpha bit is
  // dropped and the target's own x bit stays: 0x0001 over 0x8000 gives 0x8001.
  check(pel_type::rgbx5551, 0x8001, pel_type::rgbx5551, 0, 0x8001);
  check(pel_type::rgba5551, 0x8001, pel_type::rgbx5551, 0, 0x0001);
  check(pel_type::rgba5551, 0x0001, pel_type::rgbx5551, 0x8000, 0x8001);
  // Red 0xFF >> 3 = 31, green 0x80 >> 2 = 32, blue 0x40 >> 3 = 8; 0xF800 + 0x0400 + 0x0008 =
  // 0xFC08. The x byte plays no part.
  check(pel_type::rgbx8888, 0x12FF8040, pel_type::rgb565, 0, 0xFC08);
}

// Whole images whose rows have no gaps: every byte of the source, also when
// the copy goes as one block. An image copied onto itself a few rows lower
// keeps the row by row order (a model moves the rows top to bottom).
TEST(ConvertingCopy, WholeImagesAndOverlappingSelfCopies) {
  Lcg g{29};
  constexpr int32_t w = 13, h = 9;
  // For these pairs the source bits arrive unchanged, x and alpha bits too, which is why the
  // buffers can be compared byte for byte.
  for (auto [s, t] : {std::pair{pel_type::rgba8888, pel_type::rgbx8888},
                      std::pair{pel_type::rgbx8888, pel_type::rgbx8888},
                      std::pair{pel_type::rgb565, pel_type::rgb565}}) {
    auto source = random_image(w, h, PelFmt(s), g);
    auto target = random_image(w, h, PelFmt(t), g);
    target->assign(0, 0, source.get());
    EXPECT_EQ(std::vector<uint8_t>(target->pixels, target->pixels + target->pitch * h),
              std::vector<uint8_t>(source->pixels, source->pixels + source->pitch * h))
        << s << " -> " << t;
  }
  auto image = random_image(w, h, PelFmt(pel_type::rgbx8888), g);
  std::vector<uint8_t> model(image->pixels, image->pixels + image->pitch * h);
  const Rect upper{0, 0, w, h - 2};
  // Source and target rows overlap, so the order shows: row 0 is written to row 2 before row 2 is
  // read for row 4. At the end rows 2, 4, 6 and 8 hold the old row 0, and rows 3, 5 and 7 the old
  // row 1. Moving all rows as one block would shift them intact and fail here.
  image->assign(0, 2, image.get(), &upper);
  for (int32_t y = 0; y < h - 2; ++y)
    std::memmove(&model[size_t(y + 2) * w * 4], &model[size_t(y) * w * 4], size_t(w) * 4);
  EXPECT_EQ(std::vector<uint8_t>(image->pixels, image->pixels + image->pitch * h), model);
}

TEST(ConvertingCopy, KeyOnXBitsAndAlpha) {
  ImageRow source, target;
  source.create(2, 1, PelFmt(pel_type::rgbx8888));
  target.create(2, 1, PelFmt(pel_type::rgbx8888));
  store(source.pixels, 4, 0x00FF00FF);
  store(source.pixels + 4, 4, 0x55FF00FF);  // differs from the key only in X
  std::memset(target.pixels, 0, 8);
  source.set_color_key(0x00FF00FF);
  target.assign(0, 0, &source);
  EXPECT_EQ(load(target.pixels, 4), 0u);
  EXPECT_EQ(load(target.pixels + 4, 4), 0u);
  // Rgba8888: a pixel differing only in alpha is copied.
  ImageRow a;
  a.create(2, 1, PelFmt(pel_type::rgba8888));
  store(a.pixels, 4, 0xFF0000FF);
  store(a.pixels + 4, 4, 0x800000FF);
  a.set_color_key(0xFF0000FF);
  target.assign(0, 0, &a);
  EXPECT_EQ(load(target.pixels, 4), 0u);
  EXPECT_EQ(load(target.pixels + 4, 4), 0x800000FFu);
  // With the key cleared every pixel is copied.
  a.clear_color_key();
  // The first target pixel is still 0 from the keyed copy, so finding 0xFF0000FF there proves that
  // this copy wrote it.
  target.assign(0, 0, &a);
  EXPECT_EQ(load(target.pixels, 4), 0xFF0000FFu);
}

// A key set by colour: the source pixels that encode that colour are left
// out of the copy, every other pixel is copied.
TEST(ConvertingCopy, KeySetByColourLeavesItsPixelsOut) {
  struct Case {
    int32_t type;
    uint32_t colour;  // 0xAARRGGBB given to set_color_key_colour
    uint32_t keyed;   // the source pixel that colour encodes to
    uint32_t other;   // a pixel of another colour
  };
  // The keyed pixel is the colour cut to the format's widths. For rgbx4444, 0xFF112233 keeps the
  // top four bits of each channel and drops alpha: 0x0123. Formats with alpha take it from the
  // colour too, so 0x80FF0000 becomes 0x8F00, and 0xFF00 is then another pixel.
  const Case cases[] = {
      {pel_type::rgb888, 0xFF00FF00, 0x00FF00, 0x00FE00},
      {pel_type::rgbx8888, 0xFF00FF00, 0x0000FF00, 0x0000FE00},
      {pel_type::rgba8888, 0x80FF00FF, 0x80FF00FF, 0xFFFF00FF},  // same colour, other alpha
      {pel_type::rgb565, 0xFFFF0000, 0xF800, 0xF000},
      {pel_type::rgbx5551, 0xFF0000FF, 0x001F, 0x001E},
      {pel_type::rgba5551, 0x00FFFFFF, 0x7FFF, 0xFFFF},
      {pel_type::rgbx4444, 0xFF112233, 0x0123, 0x0124},
      {pel_type::rgba4444, 0x80FF0000, 0x8F00, 0xFF00},
  };
  for (const Case& c : cases) {
    ImageRow source, target;
    source.create(2, 1, PelFmt(c.type));
    const int sb = pel_size[c.type];
    store(source.pixels, sb, c.keyed);
    store(source.pixels + sb, sb, c.other);
    source.set_color_key_colour(c.colour);
    EXPECT_EQ(source.key_pixel, c.keyed) << c.type;
    // The colour is kept as given, not as the pixel would expand: for rgbx4444 it stays 0xFF112233
    // although the pixel carries no alpha.
    EXPECT_EQ(source.key_colour, c.colour) << c.type;
    target.create(2, 1, PelFmt(pel_type::rgba8888));
    // The marker tells a pixel left out from a copied one: the first must keep it, the second must
    // lose it.
    store(target.pixels, 4, 0x12345678);
    store(target.pixels + 4, 4, 0x12345678);
    target.assign(0, 0, &source);
    EXPECT_EQ(load(target.pixels, 4), 0x12345678u) << c.type;
    EXPECT_EQ(load(target.pixels + 4, 4), convert(c.other, c.type, pel_type::rgba8888)) << c.type;
  }
  // A palettised source: the key is the nearest entry's index.
  const uint8_t entries[12] = {0x00, 0x00, 0x00, 0x00, 0xF0, 0x00, 0xF0, 0x00, 0x00, 0xFF, 0x00, 0x00};
  Palette palette(pel_type::rgbx8888, 3, entries);
  ImageRow source, target;
  source.create(3, 1, PelFmt(pel_type::indexed, &palette));
  source.pixels[0] = 0, source.pixels[1] = 1, source.pixels[2] = 2;
  // Entry 1 is 15 away in red and in blue. Entry 0 is 255 away in both, and entry 2 is 255 away in
  // all three channels.
  source.set_color_key_colour(0xFFFF00FF);  // nearest: index 1 (0xF000F0)
  EXPECT_EQ(source.key_pixel, 1u);
  target.create(3, 1, PelFmt(pel_type::rgbx8888));
  std::memset(target.pixels, 0x77, 12);
  target.assign(0, 0, &source);
  // Palette entries are stored whole, x byte as converted (cleared).
  EXPECT_EQ(load(target.pixels, 4), 0x00000000u);
  EXPECT_EQ(load(target.pixels + 4, 4), 0x77777777u);
  EXPECT_EQ(load(target.pixels + 8, 4), 0x0000FF00u);
}

// A palettised source into each of the eight types, for every entry type.
TEST(ConvertingCopy, PalettePaths) {
  Lcg g{5};
  for (int e = 1; e <= 8; ++e) {
    const uint32_t count = 20;
    std::vector<uint8_t> entries(count * pel_size[e]);
    for (auto& b : entries) b = uint8_t(g.next());
    Palette palette(e, count, entries.data());
    for (int t = 1; t <= 8; ++t)
      for (bool keyed : {false, true}) {
        auto source = random_image(kSw, kSh, PelFmt(pel_type::indexed, &palette), g);
        // Replaces the random bytes by indices below 20, so that the 200 planted next is the only
        // index out of range.
        for (int32_t i = 0; i < kSw * kSh; ++i) source->pixels[i] = uint8_t(g.next() % count);
        source->pixels[1 * kSw + 2] = 200;  // beyond the count: a zero pixel, nothing read outside
        const uint32_t key = 3;
        // Guarantees a pixel with the key's index inside the window, copied to target (3, 4). In
        // the unkeyed run index 3 is an ordinary entry and is converted.
        source->pixels[2 * kSw + 2] = 3;
        if (keyed) source->set_color_key(key);
        auto target = random_image(kTw, kTh, PelFmt(t), g);
        const int tb = pel_size[t];
        std::vector<uint8_t> before(target->pixels, target->pixels + target->pitch * kTh);
        target->assign(kX, kY, source.get(), &kWindow);
        for (int32_t y = 0; y < kTh; ++y)
          for (int32_t x = 0; x < kTw; ++x) {
            // Starts from the old pixel, which stays outside the window and at keyed indices. A
            // looked-up pixel replaces it whole, so target x bits are not kept here as they are in
            // some direct copies.
            uint32_t expected = load(&before[(y * kTw + x) * tb], tb);
            if (x >= kX && x < kX + 5 && y >= kY && y < kY + 3) {
              const uint8_t index = source->pixels[(y - kY + 1) * kSw + (x - kX + 1)];
              if (!(keyed && index == key))
                expected = index < count ? convert(load(&entries[index * pel_size[e]], pel_size[e]), e, t) : 0;
            }
            ASSERT_EQ(load(target->pixels + (y * kTw + x) * tb, tb), expected)
                << "entries " << e << " target " << t << " at " << x << "," << y;
          }
      }
  }
}

TEST(ConvertingCopy, IndexCopyBetweenPalettisedImages) {
  const uint8_t entries[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  Palette palette(pel_type::rgbx8888, 2, entries);
  for (bool target_palette : {false, true})
    for (bool source_palette : {false, true})
      for (bool keyed : {false, true}) {
        ImageRow source, target;
        source.create(3, 2, source_palette ? PelFmt(pel_type::indexed, &palette) : PelFmt(pel_type::indexed));
        target.create(4, 4, target_palette ? PelFmt(pel_type::indexed, &palette) : PelFmt(pel_type::indexed));
        // Indices 10 to 15 lie beyond the palette's two entries and still have to arrive
        // unchanged: between index images the bytes are copied without a lookup, whichever side
        // has a palette.
        for (int i = 0; i < 6; ++i) source.pixels[i] = uint8_t(10 + i);
        std::memset(target.pixels, 0xEE, 16);
        // A pixel byte cannot hold 0x10C, so only the low byte, 12, is compared. It matches the
        // third source pixel and leaves target (3, 2) at 0xEE.
        if (keyed) source.set_color_key(0x10C);  // low byte 12
        target.assign(1, 2, &source);
        for (int32_t y = 0; y < 4; ++y)
          for (int32_t x = 0; x < 4; ++x) {
            uint8_t expected = 0xEE;
            if (x >= 1 && y >= 2) {
              const uint8_t v = uint8_t(10 + (y - 2) * 3 + (x - 1));
              if (!(keyed && v == 12)) expected = v;
            }
            EXPECT_EQ(target.pixels[y * 4 + x], expected);
          }
      }
  // A palettised target with a source of another type: nothing happens.
  ImageRow target, source;
  target.create(2, 2, PelFmt(pel_type::indexed, &palette));
  std::memset(target.pixels, 0xEE, 4);
  source.create(2, 2, PelFmt(pel_type::rgb565));
  std::memset(source.pixels, 0, 8);
  EXPECT_NO_THROW(target.assign(0, 0, &source));
  EXPECT_EQ(target.pixels[0], 0xEE);
}

// Which formats each operation accepts, throws on or skips.
namespace {

enum class Outcome { runs, nothing, throws };

struct Format {
  const char* name;
  int32_t type;
  bool palette;
};

// A palette is listed apart from the type number because it changes the outcome: a pixel target
// accepts a source with a palette but throws on type 9 without one.
const Format kFormats[] = {
    {"palette", pel_type::indexed, true}, {"type9", 9, false}, {"type10", 10, false},
    {"type11", 11, false},                {"type12", 12, false}, {"type0", 0, false},
    {"rgb888", 1, false},                 {"rgbx8888", 2, false}, {"rgba8888", 3, false},
    {"rgb565", 4, false},                 {"rgbx5551", 5, false}, {"rgba5551", 6, false},
    {"rgbx4444", 7, false},               {"rgba4444", 8, false}};

// The statics give one palette that outlives the images whose formats point to it. Its single
// entry is not black, so index 0 drawn on a zeroed target shows as a change.
Palette& test_palette() {
  static const uint8_t entries[4] = {0x10, 0x20, 0x30, 0x40};
  static Palette palette(pel_type::rgbx8888, 1, entries);
  return palette;
}

std::unique_ptr<PaddedImage> format_image(const Format& f) {
  auto image = std::make_unique<PaddedImage>(0);
  image->create(3, 3, f.palette ? PelFmt(f.type, &test_palette()) : PelFmt(f.type));
  std::fill(image->block.begin(), image->block.end(), 0);
  return image;
}

// Classifies the body by the target's bytes. A write that stores the same bytes counts as nothing,
// so callers must pick pixels that differ from the target's. Locks must balance on both paths, and
// a throw has to come before the first write.
Outcome run(const std::function<void()>& body, PaddedImage& target) {
  const std::vector<uint8_t> before = target.block;
  try {
    body();
  } catch (const corva::Exception& e) {
    EXPECT_STREQ(e.what(), "NOT IMPLEMENTED");
    EXPECT_EQ(target.block, before) << "target changed before the throw";
    EXPECT_EQ(target.locks, target.unlocks);
    return Outcome::throws;
  }
  EXPECT_EQ(target.locks, target.unlocks);
  return target.block != before ? Outcome::runs : Outcome::nothing;
}

bool is_pixel_type(const Format& f) { return !f.palette && f.type >= 1 && f.type <= 8; }

}  // namespace

TEST(Dispatch, UnaryOperationsByFormat) {
  ImageContext& c = ImageContext::instance();
  for (const Format& f : kFormats) {
    const Outcome expected = is_pixel_type(f) ? Outcome::runs
                             : (f.type == 0 && !f.palette) ? Outcome::nothing
                                                           : Outcome::throws;
    // These are functions and not finished operations because each format needs a fresh one, bound
    // to its own image and released at the end of the round.
    const std::function<Op*()> makers[] = {
        [&] { return c.fill(0xFFFFFFFF); },
        [&] { return c.hline(0xFFFFFFFF, Point{0, 1}, 2, 0xFFFFFFFF); },
        [&] { return c.vline(0xFFFFFFFF, Point{1, 0}, 2, 0xFFFFFFFF); },
        [&] { return c.line(0xFFFFFFFF, 0.f, 0.f, 2.f, 2.f, 0xFFFFFFFF); }};
    int which = 0;
    for (const auto& make_op : makers) {
      auto image = format_image(f);
      Op* op = make_op();
      op->target = image.get();
      EXPECT_EQ(run([&] { image->run_unary(*op); }, *image), expected) << f.name << " op " << which;
      // Reached after a throw as well, since run() has already caught the exception.
      c.release(op);
      ++which;
    }
  }
  c.release(nullptr);
}

TEST(Dispatch, BinaryOperationsByTargetAndSource) {
  ImageContext& c = ImageContext::instance();
  for (const Format& tf : kFormats)
    for (const Format& sf : kFormats)
      for (int kind = 0; kind < 3; ++kind) {  // 0 assign, 1 draw, 2 alpha blend
        // The first matching branch wins, so the order is part of the rule. A type 0 target does
        // nothing even for a blend, and a blend on any other non-pixel target throws whatever the
        // source is. The source decides only for index and pixel targets: rgb565 runs with a
        // palettised source, does nothing with type 0 and throws on types 9 to 12 without a
        // palette.
        Outcome expected;
        const bool target_indexed = tf.palette || tf.type == 9;
        if (tf.type == 0 && !tf.palette) {
          expected = Outcome::nothing;
        } else if (kind == 2 && !is_pixel_type(tf)) {
          expected = Outcome::throws;
        } else if (target_indexed) {
          expected = sf.type == 9 ? Outcome::runs : Outcome::nothing;
        } else if (!is_pixel_type(tf)) {
          expected = Outcome::nothing;  // types 10 to 12
        } else if (sf.palette || is_pixel_type(sf)) {
          expected = Outcome::runs;
        } else if (sf.type == 0) {
          expected = Outcome::nothing;
        } else {
          expected = Outcome::throws;
        }
        auto target = format_image(tf);
        auto source = format_image(sf);
        // Opaque, non-zero source pixels so that every path changes the target.
        std::fill(source->block.begin(), source->block.end(), 0xFF);
        // Index 0 is the only entry of the test palette. 0xFF would lie beyond it, give a zero
        // pixel and leave a zeroed target looking untouched.
        if (sf.type == 9 || sf.palette) std::fill(source->block.begin(), source->block.end(), 0);
        if (sf.type == 9 || sf.palette) source->block[0] = 0;
        BOp* op = kind == 0 ? static_cast<BOp*>(c.assign())
                  : kind == 1 ? static_cast<BOp*>(c.draw())
                              : static_cast<BOp*>(c.alpha_k(256));
        const Rect dst{0, 0, 3, 3};
        // Between index images the byte itself is stored, so index 0 would not show on a zeroed
        // target; 7 does.
        if ((sf.type == 9 || sf.palette) && target_indexed) std::fill(source->block.begin(), source->block.end(), 7);
        EXPECT_EQ(run([&] { target->run_binary(dst, source.get(), nullptr, *op); }, *target), expected)
            << "target " << tf.name << " source " << sf.name << " kind " << kind;
        c.release(op);
      }
}

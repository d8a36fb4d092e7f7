/*
 * Checks how an image sets up its pitch, colour key and clip, how pixels are read back, and which
 * pixels fill and the copying operations may write. Expected values are written out by hand or
 * follow from pixel positions. Plain ImageRow images serve where only the pixels matter;
 * PaddedImage can add bytes between rows and counts locks, so that writes past a row and unmatched
 * locks show up. Rectangles are half-open, with right and bottom exclusive.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Oracle.h"
#include "c/g/ImageContext.h"
#include "c/g/ImageRow.h"
#include "corva/Exception.h"

using namespace corva::g;
using namespace image_test;

namespace {

// Sets the bytes of all rows to one value, zero by default, so tests can rely on the starting
// pixels. The null check covers images that come out of create without pixel storage.
std::unique_ptr<ImageRow> make(int32_t w, int32_t h, int32_t type, uint32_t fill_byte = 0) {
  auto image = std::make_unique<ImageRow>();
  image->create(w, h, PelFmt(type));
  if (image->pixels) std::memset(image->pixels, int(fill_byte), size_t(image->pitch) * size_t(h));
  return image;
}

}  // namespace

TEST(ImageRowTest, LockOffsetsAndPitch) {
  auto image = make(3, 2, pel_type::rgb888);
  EXPECT_EQ(image->pitch, 9);
  Image::Lock l(image.get(), lock_mode::read_only);
  const Rect r{1, 1, 3, 2};
  image->lock(l, &r, lock_mode::read_only);
  // One row down and one pixel in: 1 * 9 + 1 * 3 = 12 bytes. The pitch stays that of the whole
  // image, so adding it to the locked pointer reaches the next row of the rectangle.
  EXPECT_EQ(l.pixels, image->pixels + 12);
  EXPECT_EQ(l.pitch, 9);
  EXPECT_EQ(l.rect, r);
  Image::Lock whole(image.get(), lock_mode::write_discard);
  image->lock(whole, nullptr, lock_mode::write_discard);
  EXPECT_EQ(whole.pixels, image->pixels);
  EXPECT_EQ(whole.rect, (Rect{0, 0, 3, 2}));
  // Pitch per type: no alignment.
  for (int32_t type = 0; type <= 12; ++type) {
    // Five rgb888 pixels, for example, take 15 bytes and are not rounded up to 16.
    auto i = make(5, 1, type);
    EXPECT_EQ(i->pitch, 5 * pel_size[type]) << type;
  }
  auto empty = make(0, 7, pel_type::rgba8888);
  EXPECT_EQ(empty->pitch, 0);
  EXPECT_EQ(empty->rect(), (Rect{0, 0, 0, 7}));
}

TEST(ImageRowTest, CreateResetsKeyAndClip) {
  auto image = make(4, 4, pel_type::rgb565);
  image->set_color_key(0xF81F);
  image->clip_enabled = 1;
  image->clip = Rect{1, 1, 2, 2};
  // Calls create again on an image already in use. Its old key must be switched off and the small
  // clip replaced by the whole of the new size.
  image->create(6, 3, PelFmt(pel_type::rgb565));
  EXPECT_EQ(image->color_key_enabled, 0u);
  EXPECT_EQ(image->clip, (Rect{0, 0, 6, 3}));
  EXPECT_EQ(image->width, 6);
  EXPECT_EQ(image->height, 3);
}

TEST(ImageRowTest, CreateCompatibleCopiesPixels) {
  auto image = make(3, 2, pel_type::rgb888);
  Lcg g{3};
  randomise(*image, g);
  // The caller owns the returned image, hence the unique_ptr.
  std::unique_ptr<Image> copy(image->create_compatible());
  auto* row = dynamic_cast<ImageRow*>(copy.get());
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->width, 3);
  EXPECT_EQ(row->height, 2);
  EXPECT_EQ(row->format.type, pel_type::rgb888);
  EXPECT_EQ(row->color_key_enabled, 0u);
  EXPECT_EQ(std::memcmp(row->pixels, image->pixels, 18), 0);
  // A keyed image: key positions of the copy hold the key, not stale bytes.
  image->set_color_key(load(image->pixels + 3, 3));
  std::unique_ptr<Image> keyed(image->create_compatible());
  EXPECT_EQ(std::memcmp(static_cast<ImageRow*>(keyed.get())->pixels, image->pixels, 18), 0);
}

TEST(ImageTest, GetPixelByType) {
  auto x = make(2, 2, pel_type::rgbx8888);
  store(x->pixels + 4, 4, 0x7F102030);
  // The x byte 0x7F is masked out here, while the rgba8888 image below returns the same byte as
  // alpha.
  EXPECT_EQ(x->get_pixel(1, 0), 0x00102030u);
  auto a = make(2, 2, pel_type::rgba8888);
  store(a->pixels + 4, 4, 0x7F102030);
  EXPECT_EQ(a->get_pixel(1, 0), 0x7F102030u);
  auto rgb = make(2, 2, pel_type::rgb888);
  // Byte 9 is pixel (1, 1): one row of two pixels is 6 bytes, plus 3.
  store(rgb->pixels + 9, 3, 0x112233);
  EXPECT_EQ(rgb->get_pixel(1, 1), 0x112233u);
  for (int32_t type = 4; type <= 8; ++type) {
    auto i = make(2, 1, type);
    store(i->pixels + 2, 2, 0xBEEF);
    // 16-bit pixels come back raw, neither widened to a colour nor masked, so 0xBEEF keeps its top
    // bit even where that is an x bit.
    EXPECT_EQ(i->get_pixel(1, 0), 0xBEEFu);
  }
  auto idx = make(2, 1, pel_type::indexed);
  idx->pixels[1] = 200;
  EXPECT_EQ(idx->get_pixel(1, 0), 200u);
  for (int32_t type : {0, 10, 11, 12}) {
    auto i = make(1, 1, type, 0xFF);
    // The storage was filled with 0xFF, so 0 is a fixed answer for these types and not a value
    // read from the pixels.
    EXPECT_EQ(i->get_pixel(0, 0), 0u) << type;
  }
}

TEST(ImageTest, ColourKeyByPixelAndByColour) {
  auto i565 = make(1, 1, pel_type::rgb565);
  i565->set_color_key(0xF81F);
  EXPECT_EQ(i565->color_key_enabled, 1u);
  EXPECT_EQ(i565->key_pixel, 0xF81Fu);
  // The colour is expanded from the pixel: red and blue 31 become 0xFF, green stays 0, and the
  // alpha byte is 0.
  EXPECT_EQ(i565->key_colour, 0x00FF00FFu);
  i565->clear_color_key();
  EXPECT_EQ(i565->color_key_enabled, 0u);
  // Clearing only switches the key off. The pixel value stays, and key_bounds still compares with
  // it.
  EXPECT_EQ(i565->key_pixel, 0xF81Fu);

  auto x = make(1, 1, pel_type::rgbx8888);
  x->set_color_key_colour(0xFF00FF00);
  EXPECT_EQ(x->key_pixel, 0x0000FF00u);
  EXPECT_EQ(x->key_colour, 0xFF00FF00u);
  EXPECT_EQ(x->color_key_enabled, 1u);

  auto a4 = make(1, 1, pel_type::rgba4444);
  a4->set_color_key_colour(0x80FF0000);
  EXPECT_EQ(a4->key_pixel, 0x8F00u);  // alpha 0x80 -> 8

  // Palettised: the key is the nearest index; its colour the entry's.
  const uint8_t entries[8] = {0x00, 0x00, 0x00, 0x00, 0x30, 0x20, 0x10, 0x00};
  Palette palette(pel_type::rgbx8888, 2, entries);
  ImageRow p;
  p.create(1, 1, PelFmt(pel_type::indexed, &palette));
  p.set_color_key(1);
  EXPECT_EQ(p.key_colour, 0x00102030u);
  // Entry 1, 0x102030, is 1, 2 and 3 away in the three channels, black 17, 34 and 51, so index 1
  // wins. key_colour keeps the colour asked for, whereas setting the key by index above took the
  // entry's colour.
  p.set_color_key_colour(0xFF112233);
  EXPECT_EQ(p.key_pixel, 1u);
  EXPECT_EQ(p.key_colour, 0xFF112233u);
}

TEST(ImageTest, KeyBounds) {
  struct Case {
    int32_t type;
    uint32_t key;
    uint32_t background;  // pixel everywhere
    uint32_t mark;        // pixel at (3, 5)
    Rect expected;
  };
  // The bounds are the smallest rectangle around the pixels that do not count as key, so a single
  // mark at (3, 5) gives (3, 5, 4, 6). rgba8888 goes by alpha and not by the key: 0x01000000
  // counts because its alpha is 1, while an image with alpha 0 throughout gives an empty rectangle
  // although no pixel equals the key.
  const Case cases[] = {
      {pel_type::rgb888, 0x00FF00FF, 0x00FF00FF, 0x00FF00FE, {3, 5, 4, 6}},
      {pel_type::rgbx8888, 0x00FF00FF, 0x7FFF00FF, 0x00FF00FE, {3, 5, 4, 6}},    // X ignored
      {pel_type::rgbx8888, 0x00FF00FF, 0x00FF00FF, 0x10FF00FF, {0, 0, 0, 0}},    // X only
      {pel_type::rgba8888, 0x12345678, 0x00FFFFFF, 0x01000000, {3, 5, 4, 6}},    // alpha only
      {pel_type::rgba8888, 0x12345678, 0x00345678, 0x00000000, {0, 0, 0, 0}},
      {pel_type::rgb565, 0xF81F, 0xF81F, 0xF81E, {3, 5, 4, 6}},
      {pel_type::rgbx5551, 0x7C1F, 0xFC1F, 0x7C1E, {3, 5, 4, 6}},                // bit 15 ignored
      {pel_type::rgbx5551, 0x7C1F, 0x7C1F, 0xFC1F, {0, 0, 0, 0}},
      {pel_type::rgba5551, 0x7C1F, 0x7C1F, 0xFC1F, {3, 5, 4, 6}},
      {pel_type::rgbx4444, 0x0F0F, 0xAF0F, 0x0F0F, {0, 0, 0, 0}},                // bits 15-12 ignored
      {pel_type::rgbx4444, 0x0F0F, 0xAF0F, 0x0F0E, {3, 5, 4, 6}},
      {pel_type::rgba4444, 0x0F0F, 0x0F0F, 0x1F0F, {3, 5, 4, 6}},
      {pel_type::indexed, 7, 7, 8, {3, 5, 4, 6}},
      {pel_type::type10, 0x1234, 0x1234, 0x1235, {3, 5, 4, 6}},
      {pel_type::type11, 0x12345678, 0x12345678, 0x12345679, {3, 5, 4, 6}},
      {pel_type::type12, 0x1234, 0x1234, 0x1235, {3, 5, 4, 6}},
  };
  for (const Case& c : cases) {
    auto image = make(8, 9, c.type);
    const int bytes = pel_size[c.type];
    for (int32_t i = 0; i < 8 * 9; ++i) store(image->pixels + i * bytes, bytes, c.background);
    store(image->pixels + (5 * 8 + 3) * bytes, bytes, c.mark);
    image->key_pixel = c.key;  // compared whether or not the key is enabled
    // Starts from values no case expects, so an image of key pixels only must write (0, 0, 0, 0)
    // itself.
    Rect k{-1, -1, -1, -1};
    image->key_bounds(k);
    EXPECT_EQ(k, c.expected) << "type " << c.type;
  }
  // A frame of several pixels.
  auto image = make(6, 5, pel_type::rgb565);
  for (int32_t i = 0; i < 30; ++i) store(image->pixels + 2 * i, 2, 0xF81F);
  // Neither pixel sets the bounds alone: (4, 1) gives top 1 and right 5, and (1, 3) below gives
  // left 1 and bottom 4.
  store(image->pixels + 2 * (1 * 6 + 4), 2, 1);
  store(image->pixels + 2 * (3 * 6 + 1), 2, 1);
  image->set_color_key(0xF81F);
  Rect k;
  image->key_bounds(k);
  EXPECT_EQ(k, (Rect{1, 1, 5, 4}));
  // Type 0: no scan, the rectangle stays.
  auto none = make(2, 2, pel_type::none);
  Rect untouched{1, 2, 3, 4};
  none->key_bounds(untouched);
  EXPECT_EQ(untouched, (Rect{1, 2, 3, 4}));
}

TEST(FillTest, RawValueInEveryPixelSizeTouchesNoPadding) {
  struct Case {
    int32_t type;
    uint32_t stored;
  };
  // The fill value is not converted as a colour; each format stores its low bytes. 0x89ABCDEF
  // leaves 0xABCDEF in three bytes and 0xCDEF in two, with x and alpha bits written like the rest.
  const Case cases[] = {{pel_type::rgbx8888, 0x89ABCDEF}, {pel_type::rgba8888, 0x89ABCDEF},
                        {pel_type::rgb888, 0xABCDEF},     {pel_type::rgb565, 0xCDEF},
                        {pel_type::rgbx5551, 0xCDEF},     {pel_type::rgba5551, 0xCDEF},
                        {pel_type::rgbx4444, 0xCDEF},     {pel_type::rgba4444, 0xCDEF}};
  for (const Case& c : cases) {
    PaddedImage image(5);
    image.create(9, 7, PelFmt(c.type));
    const Rect r{2, 1, 7, 5};
    image.fill(0x89ABCDEF, &r);
    EXPECT_TRUE(image.padding_untouched()) << c.type;
    // The whole rectangle is written under one lock, not one per row.
    EXPECT_EQ(image.locks, 1);
    EXPECT_EQ(image.unlocks, 1);
    EXPECT_EQ(image.last_mode, lock_mode::read_write);
    const int bytes = pel_size[c.type];
    for (int32_t y = 0; y < 7; ++y)
      for (int32_t x = 0; x < 9; ++x) {
        const uint32_t v = load(image.block.data() + y * image.pitch + x * bytes, bytes);
        const bool inside = x >= 2 && x < 7 && y >= 1 && y < 5;
        // Outside the rectangle the pixel must still be PaddedImage's filler, read at the same
        // width: 0xA5A5 for two bytes, 0xA5A5A5 for three.
        EXPECT_EQ(v, inside ? c.stored : load(std::vector<uint8_t>(4, 0xA5).data(), bytes))
            << c.type << " at " << x << "," << y;
      }
    // Whole image.
    PaddedImage whole(3);
    whole.create(4, 3, PelFmt(c.type));
    whole.fill(0x89ABCDEF);
    EXPECT_TRUE(whole.padding_untouched());
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 4; ++x)
        EXPECT_EQ(load(whole.block.data() + y * whole.pitch + x * bytes, bytes), c.stored);
  }
}

TEST(FillTest, ClippingAndEmptyRectangles) {
  auto image = make(10, 10, pel_type::rgbx8888);
  image->clip_enabled = 1;
  image->clip = Rect{2, 2, 6, 6};
  const Rect all{0, 0, 10, 10};
  image->fill(0xFFFFFFFF, &all);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 10; ++x)
      EXPECT_EQ(pixel(*image, x, y), (x >= 2 && x < 6 && y >= 2 && y < 6) ? 0xFFFFFFFFu : 0u);
  const Rect outside{7, 7, 9, 9};
  // Cutting this rectangle to the clip gives left 7 and right 6, which has to count as empty and
  // not as a size.
  image->fill(0x12345678, &outside);
  EXPECT_EQ(pixel(*image, 7, 7), 0u);
  EXPECT_EQ(pixel(*image, 2, 2), 0xFFFFFFFFu);
  // Without a clip an empty or inverted rectangle writes nothing.
  PaddedImage padded(0);
  padded.create(4, 4, PelFmt(pel_type::rgb565));
  const Rect empty{2, 2, 2, 4}, inverted{3, 3, 1, 1};
  // Zeros would show against the 0xA5 filler. The fill itself has to take a width of 0, and of -2
  // in the next call, as nothing to do.
  padded.fill(0, &empty);
  padded.fill(0, &inverted);
  EXPECT_TRUE(std::all_of(padded.block.begin(), padded.block.end(), [](uint8_t b) { return b == 0xA5; }));
}

TEST(AssignTest, ClippingMovesTheSourceWindow) {
  auto source = make(4, 4, pel_type::rgbx8888);
  // Each pixel holds its own position, the row in the second lowest hex digit and the column in
  // the lowest: (3, 2) holds 0x123. A wrong offset thus shows which pixel was taken instead.
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) set_pixel(*source, x, y, uint32_t(0x100 + y * 16 + x));
  auto target = make(10, 10, pel_type::rgbx8888);
  target->clip_enabled = 1;
  target->clip = Rect{2, 0, 10, 10};
  // The clip cuts off columns 0 and 1 and the source window moves along with it: target (2, 0)
  // gets source (2, 0), 0x102, not the source's first pixel.
  target->assign(0, 0, source.get());
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 10; ++x) {
      const uint32_t expected = (x >= 2 && x < 4 && y < 4) ? uint32_t(0x100 + y * 16 + x) : 0u;
      EXPECT_EQ(pixel(*target, x, y), expected) << x << "," << y;
    }
  // Starting left of and above the clip: drawn from the clip's corner, the
  // source taken from the same offset into the source rectangle.
  auto t2 = make(10, 10, pel_type::rgbx8888);
  t2->clip_enabled = 1;
  t2->clip = Rect{5, 6, 7, 10};
  const Rect src{0, 0, 4, 4};
  // The copy would cover (3, 5, 7, 9), and the clip leaves (5, 6, 7, 9) of it. That corner lies
  // two columns and one row in, so it takes source (2, 1), 0x112.
  t2->assign(3, 5, source.get(), &src);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 10; ++x) {
      const bool in = x >= 5 && x < 7 && y >= 6 && y < 9;
      EXPECT_EQ(pixel(*t2, x, y), in ? uint32_t(0x100 + (y - 5) * 16 + (x - 3)) : 0u) << x << "," << y;
    }
  // Wholly outside the clip: nothing.
  auto t3 = make(10, 10, pel_type::rgbx8888);
  t3->clip_enabled = 1;
  t3->clip = Rect{0, 0, 2, 2};
  t3->assign(5, 5, source.get());
  for (int32_t i = 0; i < 100; ++i) EXPECT_EQ(load(t3->pixels + 4 * i, 4), 0u);
  // A zero-size source rectangle writes nothing.
  const Rect none{1, 1, 1, 3};
  // The clip goes off so that only the empty source rectangle can stop this copy.
  t3->clip_enabled = 0;
  t3->assign(0, 0, source.get(), &none);
  for (int32_t i = 0; i < 100; ++i) EXPECT_EQ(load(t3->pixels + 4 * i, 4), 0u);
}

// A source with its clip on gives only the part of the source rectangle inside
// that clip, at the matching place of the target rectangle; nothing else of
// the target is written. Every two-image entry point, on one table of cases.
TEST(AssignTest, SourceClipNarrowsTheSourceAndMovesTheBlock) {
  enum Entry { create_compatible, same_size_resample, assign, draw, blend };
  struct Case {
    int32_t x, y;             // target position
    bool whole;               // the whole source, else source_rect
    Rect source_rect;
    Rect source_clip;
    bool target_clip;
    Rect target_clip_rect;
    Rect block;               // expected written target block (may be empty)
    int32_t dx, dy;           // target minus source position inside the block
  };
  // In the last row the 4 x 4 copy at (2, 2) is cut by the target clip to (3, 2, 6, 4), which is
  // source (1, 0, 4, 2). The source clip leaves (1, 1, 3, 2) of that, and adding the offset (2, 2)
  // gives the block (3, 3, 5, 4).
  const Case cases[] = {
      // The case that ran past the target: clip (2, 2, 4, 4) of a 4 x 4 image.
      {0, 0, true, {}, {2, 2, 4, 4}, false, {}, {2, 2, 4, 4}, 0, 0},
      {0, 0, true, {}, {1, 0, 3, 2}, false, {}, {1, 0, 3, 2}, 0, 0},
      {0, 0, true, {}, {-5, -5, 9, 9}, false, {}, {0, 0, 4, 4}, 0, 0},
      {0, 0, true, {}, {3, 3, 3, 4}, false, {}, {}, 0, 0},  // empty clip
      {0, 0, true, {}, {6, 0, 9, 4}, false, {}, {}, 0, 0},  // beside the image
      {4, 4, true, {}, {0, 0, 2, 2}, false, {}, {4, 4, 6, 6}, 4, 4},
      {3, 1, true, {}, {1, 0, 3, 2}, false, {}, {4, 1, 6, 3}, 3, 1},
      {5, 5, false, {1, 1, 4, 4}, {0, 0, 2, 3}, false, {}, {5, 5, 6, 7}, 4, 4},
      {2, 0, false, {0, 1, 4, 4}, {0, 0, 4, 1}, false, {}, {}, 0, 0},
      // Target clip first, then the source clip: the block lies in both.
      {0, 0, true, {}, {2, 2, 4, 4}, true, {0, 0, 3, 8}, {2, 2, 3, 4}, 0, 0},
      {2, 2, true, {}, {0, 1, 3, 4}, true, {3, 0, 8, 4}, {3, 3, 5, 4}, 2, 2},
  };
  const Entry entries[] = {create_compatible, same_size_resample, assign, draw, blend};
  const char* names[] = {"create_compatible", "resample", "assign", "draw", "blend"};
  Lcg g{13};
  for (Entry entry : entries)
    for (const Case& c : cases) {
      const bool whole_image_entry = entry == create_compatible || entry == same_size_resample;
      // These two entries take no position, source rectangle or target clip, so only the first
      // five rows apply to them.
      if (whole_image_entry && (c.x != 0 || c.y != 0 || !c.whole || c.target_clip)) continue;
      auto source = make(4, 4, pel_type::rgb565);
      randomise(*source, g);
      source->clip_enabled = 1;
      source->clip = c.source_clip;
      // Kept to check that an operation leaves no narrowed clip behind in the source.
      const Rect clip_before = source->clip;
      std::unique_ptr<Image> made;
      PaddedImage target(3);
      Image* result = &target;
      const int32_t tw = whole_image_entry ? 4 : 8, th = tw;
      if (entry == create_compatible) {
        made.reset(source->create_compatible());
        result = made.get();
      } else if (entry == same_size_resample) {
        // Here the target gets its size from resample itself, so this path has no create call.
        target.resample(source.get(), 4, 4, point);
      } else {
        target.create(tw, th, PelFmt(pel_type::rgb565));
        if (c.target_clip) {
          target.clip_enabled = 1;
          target.clip = c.target_clip_rect;
        }
        const Rect src = c.whole ? source->rect() : c.source_rect;
        // The target rectangle has the size of the source rectangle, so draw and blend do not
        // scale and pixels can be compared one to one.
        const Rect dst{c.x, c.y, c.x + src.width(), c.y + src.height()};
        ImageContext& ctx = ImageContext::instance();
        if (entry == assign) {
          target.assign(c.x, c.y, source.get(), c.whole ? nullptr : &c.source_rect);
        } else {
          // Alpha 256 takes the source pixel whole.
          BOp* op = entry == draw ? static_cast<BOp*>(ctx.draw()) : static_cast<BOp*>(ctx.alpha_k(256));
          target.run_binary(dst, source.get(), c.whole ? nullptr : &c.source_rect, *op);
          ctx.release(op);
        }
      }
      // c is a reference into the array, so its address minus the start is the row's index in the
      // table.
      const std::string where = std::string(names[entry]) + " case " + std::to_string(&c - cases);
      EXPECT_EQ(source->clip, clip_before) << where;
      // Stops the test on a mismatch, because the loops below index the result by tw.
      ASSERT_EQ(result->width, tw) << where;
      if (result == &target) {
        EXPECT_TRUE(target.padding_untouched()) << where;
        EXPECT_EQ(target.locks, target.unlocks) << where;
      }
      for (int32_t y = 0; y < th; ++y)
        for (int32_t x = 0; x < tw; ++x) {
          const bool in = x >= c.block.left && x < c.block.right && y >= c.block.top && y < c.block.bottom;
          if (in) {
            // dx and dy lead back from target to source: in the row with target (5, 5) and source
            // rectangle (1, 1, 4, 4), block pixel (5, 6) comes from source (1, 2).
            EXPECT_EQ(pixel(*result, x, y), pixel(*source, x - c.dx, y - c.dy)) << where << " at " << x << "," << y;
          } else if (result == &target) {  // a fresh row image holds undefined bytes there
            EXPECT_EQ(pixel(*result, x, y), 0xA5A5u) << where << " at " << x << "," << y;
          }
        }
    }
}

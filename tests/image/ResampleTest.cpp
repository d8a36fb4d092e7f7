#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Oracle.h"
#include "c/g/ImageRow.h"
#include "c/g/Resample.h"
#include "corva/Exception.h"

using namespace corva::g;
using namespace image_test;

namespace {

// An Rgb888 image from red values; green and blue hold g.
std::unique_ptr<ImageRow> reds(int32_t w, int32_t h, const std::vector<uint32_t>& red, uint32_t g = 0x10) {
  auto image = std::make_unique<ImageRow>();
  image->create(w, h, PelFmt(pel_type::rgb888));
  for (int32_t i = 0; i < w * h; ++i) store(image->pixels + 3 * i, 3, red[i] << 16 | g << 8 | g);
  return image;
}

std::vector<uint32_t> red_values(ImageRow& image) {
  std::vector<uint32_t> out;
  for (int32_t i = 0; i < image.width * image.height; ++i) out.push_back(load(image.pixels + 3 * i, 3) >> 16);
  return out;
}

const int32_t kBoxFilters[] = {box_clamp_clamp, box_wrap_clamp, box_clamp_wrap, box_wrap_wrap};

}  // namespace

// The golden values for every box filter, plain and keyed (a key that no
// pixel holds gives the same values through the keyed loops).
TEST(BoxResample, GoldenValuesPerFilter) {
  struct Case {
    const char* name;
    int32_t sw, sh;
    std::vector<uint32_t> source;
    int32_t tw, th;
    std::vector<uint32_t> expected[4];  // by filter 1 to 4
  };
  std::vector<uint32_t> ramp;
  for (uint32_t i = 0; i < 16; ++i) ramp.push_back(i);
  const Case cases[] = {
      {"down 4x4 to 2x2 (integral)", 4, 4, ramp, 2, 2,
       {{2, 4, 10, 12}, {2, 4, 10, 12}, {2, 4, 10, 12}, {2, 4, 10, 12}}},
      {"down 5x2 to 2x1 (general)", 5, 2, {0, 10, 20, 30, 40, 0, 10, 20, 30, 40}, 2, 1,
       {{10, 31}, {10, 31}, {10, 31}, {10, 31}}},
      {"up 2x2 to 4x2", 2, 2, {0, 100, 0, 100}, 4, 2,
       {{0, 25, 50, 75, 0, 25, 50, 75},
        {0, 50, 100, 50, 0, 50, 100, 50},
        {0, 25, 50, 75, 0, 25, 50, 75},
        {0, 50, 100, 50, 0, 50, 100, 50}}},
      // Same width, height ratio not whole: wrapped x samples each column at
      // fraction 0; clamped x maps the width as one less (0, 2/3, 4/3); a
      // wrapped y axis interpolates the last row with row 0.
      {"3x2 to 3x3", 3, 2, {0, 30, 90, 60, 90, 150}, 3, 3,
       {{0, 24, 49, 19, 44, 69, 39, 64, 89},
        {0, 30, 90, 19, 49, 109, 39, 69, 129},
        {0, 24, 49, 49, 74, 99, 40, 65, 90},
        {0, 30, 90, 49, 79, 139, 40, 70, 130}}},
  };
  for (const Case& c : cases)
    for (int f = 0; f < 4; ++f)
      for (bool keyed : {false, true}) {
        auto source = reds(c.sw, c.sh, c.source);
        if (keyed) source->set_color_key(0xFF00FF);
        ImageRow target;
        target.resample(source.get(), c.tw, c.th, kBoxFilters[f]);
        ASSERT_EQ(target.width, c.tw);
        ASSERT_EQ(target.format.type, pel_type::rgb888);
        EXPECT_EQ(red_values(target), c.expected[f]) << c.name << " filter " << kBoxFilters[f] << (keyed ? " keyed" : "");
        EXPECT_EQ(target.color_key_enabled, 0u);
      }
}

TEST(BoxResample, KeyedFootprints) {
  const uint32_t K = 0xFF00FF;
  auto keyed_source = [&](int32_t w, int32_t h, std::vector<uint32_t> pixels) {
    auto image = std::make_unique<ImageRow>();
    image->create(w, h, PelFmt(pel_type::rgb888));
    for (int32_t i = 0; i < w * h; ++i) store(image->pixels + 3 * i, 3, pixels[i]);
    image->set_color_key(K);
    return image;
  };
  for (int32_t filter : kBoxFilters) {
    // Integral path: three keys give the fourth pixel; four keys give the key.
    auto three = keyed_source(2, 2, {K, K, 0x123456, K});
    ImageRow t;
    t.resample(three.get(), 1, 1, filter);
    EXPECT_EQ(load(t.pixels, 3), 0x123456u) << filter;
    auto four = keyed_source(2, 2, {K, K, K, K});
    t.resample(four.get(), 1, 1, filter);
    EXPECT_EQ(load(t.pixels, 3), K) << filter;
    EXPECT_EQ(t.color_key_enabled, 0u);
  }
  // General path: a pair of a key and a non-key pixel takes the non-key
  // pixel whatever its fraction, even on the key pixel itself.
  auto row = keyed_source(2, 2, {K, 0x640000, K, 0x640000});
  ImageRow up;
  up.resample(row.get(), 4, 2, box_wrap_wrap);
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(load(up.pixels + 3 * i, 3), 0x640000u) << i;
  up.resample(row.get(), 4, 2, box_clamp_clamp);
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(load(up.pixels + 3 * i, 3), 0x640000u) << i;
  // Column 0 non-key, column 1 key, clamped: the sample at column 1 falls on
  // the key with no right neighbour inside; the pixel keeps column 0's value.
  auto left = keyed_source(2, 1, {0x200000, K});
  ImageRow w;
  w.resample(left.get(), 3, 1, box_clamp_clamp);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(load(w.pixels + 3 * i, 3), 0x200000u) << i;
}

TEST(BoxResample, AlphaFormats) {
  // Rgba5551: one transparent pixel in a 2x2 block clears the alpha bit.
  ImageRow s, t;
  s.create(2, 2, PelFmt(pel_type::rgba5551));
  for (int i = 0; i < 4; ++i) store(s.pixels + 2 * i, 2, i == 2 ? 0x7FFF : 0xFFFF);
  for (int32_t filter : kBoxFilters) {
    t.resample(&s, 1, 1, filter);
    EXPECT_EQ(load(t.pixels, 2), 0x7FFFu) << filter;
  }
  store(s.pixels + 4, 2, 0xFFFF);
  t.resample(&s, 1, 1, box_clamp_clamp);
  EXPECT_EQ(load(t.pixels, 2), 0xFFFFu);

  // Rgba8888 keyed under filter 4: the key is taken with alpha 255.
  ImageRow a;
  a.create(2, 2, PelFmt(pel_type::rgba8888));
  const uint32_t key = 0x40FF00FF;
  store(a.pixels, 4, key);
  store(a.pixels + 4, 4, 0xFFFF00FF);
  store(a.pixels + 8, 4, key);
  store(a.pixels + 12, 4, 0x00000000);
  a.set_color_key(key);
  for (int32_t filter : kBoxFilters) {
    ImageRow r;
    r.resample(&a, 1, 1, filter);
    const uint32_t got = load(r.pixels, 4);
    if (filter == box_wrap_wrap)
      // 0xFFFF00FF is skipped; the two key-valued pixels and black are averaged.
      EXPECT_EQ(got, 0x2AAA00AAu);
    else
      // the two key pixels are skipped: mean of 0xFFFF00FF and 0.
      EXPECT_EQ(got, 0x7F7F007Fu) << filter;
  }
  ImageRow only;
  only.create(2, 2, PelFmt(pel_type::rgba8888));
  for (int i = 0; i < 4; ++i) store(only.pixels + 4 * i, 4, 0xFF123456);
  only.set_color_key(0x00123456);
  ImageRow r;
  r.resample(&only, 1, 1, box_wrap_wrap);
  EXPECT_EQ(load(r.pixels, 4), 0xFF123456u);  // no samples: the key with alpha 255
  r.resample(&only, 1, 1, box_clamp_clamp);
  EXPECT_EQ(load(r.pixels, 4), 0xFF123456u);  // averaged: not the key under filter 1
}

TEST(PointResample, PicksTheSourcePixelUnderTheCentre) {
  auto source = reds(4, 4, {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33});
  ImageRow t;
  t.resample(source.get(), 2, 2, point);
  EXPECT_EQ(red_values(t), (std::vector<uint32_t>{11, 13, 31, 33}));
  auto small = reds(2, 2, {0, 1, 10, 11});
  t.resample(small.get(), 4, 4, point);
  EXPECT_EQ(red_values(t), (std::vector<uint32_t>{0, 0, 1, 1, 0, 0, 1, 1, 10, 10, 11, 11, 10, 10, 11, 11}));
  auto three = reds(3, 1, {5, 6, 7});
  t.resample(three.get(), 2, 1, point);
  EXPECT_EQ(red_values(t), (std::vector<uint32_t>{5, 7}));
  // The key plays no part.
  three->set_color_key(5u << 16 | 0x1010);
  t.resample(three.get(), 2, 1, point);
  EXPECT_EQ(red_values(t), (std::vector<uint32_t>{5, 7}));
}

TEST(PointResample, PalettisedSourceUnderABoxFilter) {
  const uint8_t entries[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};
  Palette palette(pel_type::rgbx8888, 2, entries);
  ImageRow s, t;
  s.create(3, 1, PelFmt(pel_type::indexed, &palette));
  s.pixels[0] = 0, s.pixels[1] = 1, s.pixels[2] = 1;
  t.resample(&s, 2, 1, box_clamp_wrap);
  ASSERT_NE(t.format.palette, nullptr);
  EXPECT_NE(t.format.palette, &palette);
  EXPECT_EQ(t.pixels[0], 0);
  EXPECT_EQ(t.pixels[1], 1);
}

TEST(Resample, SameSizeSelfAndCopies) {
  auto image = reds(3, 2, {1, 2, 3, 4, 5, 6});
  uint8_t* block = image->pixels;
  image->resample(image.get(), 3, 2, box_clamp_clamp);
  EXPECT_EQ(image->pixels, block);
  EXPECT_EQ(red_values(*image), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
  ImageRow copy;
  copy.create(1, 1, PelFmt(pel_type::rgb565));
  copy.resample(image.get(), 3, 2, 99);  // same size: a copy, whatever the filter
  EXPECT_EQ(copy.format.type, pel_type::rgb888);
  EXPECT_EQ(std::memcmp(copy.pixels, image->pixels, 18), 0);
  // Keyed source at the same size: the copy takes the key and holds it where the source does.
  image->set_color_key(load(image->pixels, 3));
  ImageRow keyed;
  keyed.resample(image.get(), 3, 2, box_wrap_wrap);
  EXPECT_EQ(keyed.color_key_enabled, 1u);
  EXPECT_EQ(keyed.key_pixel, image->key_pixel);
  EXPECT_EQ(std::memcmp(keyed.pixels, image->pixels, 18), 0);
  // A keyed palettised source at the same size: the key index is written
  // directly (a fill would reject the palettised format).
  const uint8_t entries[8] = {1, 2, 3, 0, 4, 5, 6, 0};
  Palette palette(pel_type::rgbx8888, 2, entries);
  ImageRow indexed;
  indexed.create(2, 1, PelFmt(pel_type::indexed, &palette));
  indexed.pixels[0] = 1;
  indexed.pixels[1] = 0;
  indexed.set_color_key(1);
  ImageRow indexed_copy;
  EXPECT_NO_THROW(indexed_copy.resample(&indexed, 2, 1, box_clamp_clamp));
  EXPECT_EQ(indexed_copy.pixels[0], 1);
  EXPECT_EQ(indexed_copy.pixels[1], 0);
  EXPECT_EQ(indexed_copy.key_pixel, 1u);
  // Into itself at half size: through a temporary copy.
  auto big = reds(4, 4, std::vector<uint32_t>{0, 2, 4, 6, 0, 2, 4, 6, 8, 10, 12, 14, 8, 10, 12, 14});
  big->resample(big.get(), 2, 2, box_clamp_clamp);
  EXPECT_EQ(big->width, 2);
  EXPECT_EQ(red_values(*big), (std::vector<uint32_t>{1, 5, 9, 13}));
}

TEST(Resample, UnknownFilterOrTypeLeavesPixelsUnwritten) {
  auto source = reds(4, 4, std::vector<uint32_t>(16, 7));
  ImageRow target;
  target.create(2, 2, PelFmt(pel_type::rgb888));
  EXPECT_THROW(target.resample(source.get(), 2, 3, 5), corva::Exception);
  EXPECT_EQ(target.width, 2);
  EXPECT_EQ(target.height, 3);
  EXPECT_EQ(target.format.type, pel_type::rgb888);
  EXPECT_THROW(target.resample(source.get(), 2, 3, -1), corva::Exception);
  // The dispatchers leave the target untouched for filter 5 and for types
  // outside 1 to 9.
  std::memset(target.pixels, 0xAB, 18);
  Image::Lock tl(&target, 3), sl(source.get(), 1);
  target.lock(tl, nullptr, 3);
  source->lock(sl, nullptr, 1);
  resample_plain(2, 3, 5, tl, sl, 0, source->format, source.get());
  resample_keyed(2, 3, 5, tl, sl, 0, source->format, source.get());
  for (int32_t type : {0, 10, 11, 12})
    resample_plain(2, 3, box_clamp_clamp, tl, sl, 0, PelFmt(type), source.get());
  for (int i = 0; i < 18; ++i) EXPECT_EQ(target.pixels[i], 0xAB);
}

// Empty targets and empty sources: nothing is read or written, nothing
// divides by zero, and the target takes its new size.
TEST(Resample, EmptyTargetOrSourceWritesNothing) {
  const int32_t sizes[][4] = {{4, 4, 0, 2}, {4, 4, 2, 0}, {4, 4, 0, 0}, {0, 3, 2, 2}, {3, 0, 2, 2}};
  for (const auto& s : sizes)
    for (int32_t filter = point; filter <= box_wrap_wrap; ++filter) {
      ImageRow source;
      source.create(s[0], s[1], PelFmt(pel_type::rgb565));
      if (s[0] * s[1] > 0) std::memset(source.pixels, 0x11, size_t(source.pitch) * s[1]);
      ImageRow target;
      target.resample(&source, s[2], s[3], filter);
      EXPECT_EQ(target.width, s[2]);
      EXPECT_EQ(target.height, s[3]);
      EXPECT_EQ(target.format.type, pel_type::rgb565);
    }
}

// Every box instance over all source sizes 1..33 on both axes, into halved,
// enlarged and uneven targets, from sources of varied pixels (and, keyed, with
// none, some, most or all of them the key), against a reference written from
// the filter's rules: footprint edges, integral or general path, the samples
// of each footprint, the key rules of the pairs and quads, the truncated mean.
// Clean under the address sanitizer: a source row or column of size 1 on a
// clamped axis reads nothing beyond the image.
namespace {

// Reference collector of one target pixel, channel by channel.
struct RefCollector {
  int type;
  bool keyed;
  uint32_t key;
  int64_t sum[4] = {0, 0, 0, 0};
  uint32_t count = 0;

  int channels() const { return layout(type).ab ? 4 : 3; }
  uint32_t channel(uint32_t v, int i) const {
    const Layout& l = layout(type);
    const int bits[4] = {l.rb, l.gb, l.bb, l.ab}, shifts[4] = {l.rs, l.gs, l.bs, l.as};
    return field(v, bits[i], shifts[i]);
  }
  bool is_void(uint32_t v) const { return keyed && is_key(v, key, type); }

  void add(uint32_t p) {
    if (is_void(p)) return;
    for (int i = 0; i < channels(); ++i) sum[i] += int64_t(channel(p, i)) * 65536;
    ++count;
  }
  void add_linear(uint32_t p0, uint32_t p1, int64_t t) {
    if (is_void(p0) && is_void(p1)) return;
    if (is_void(p0)) t = 65536;
    if (is_void(p1)) t = 0;
    for (int i = 0; i < channels(); ++i) sum[i] += channel(p0, i) * (65536 - t) + channel(p1, i) * t;
    ++count;
  }
  void add_bilinear(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, int64_t tx, int64_t ty) {
    int64_t top_t = tx, bottom_t = tx;
    bool top_gone = false;
    if (is_void(p00) && is_void(p10)) {
      ty = 65536;
      top_gone = true;
    } else if (is_void(p00)) {
      top_t = 65536;
    } else if (is_void(p10)) {
      top_t = 0;
    }
    if (is_void(p01) && is_void(p11)) {
      if (top_gone) return;
      ty = 0;
    } else if (is_void(p01)) {
      bottom_t = 65536;
    } else if (is_void(p11)) {
      bottom_t = 0;
    }
    for (int i = 0; i < channels(); ++i) {
      const int64_t top = channel(p00, i) * (65536 - top_t) + channel(p10, i) * top_t;
      const int64_t bottom = channel(p01, i) * (65536 - bottom_t) + channel(p11, i) * bottom_t;
      sum[i] += (top * (65536 - ty) + bottom * ty) >> 16;
    }
    ++count;
  }
  uint32_t average() {
    uint32_t out = 0;
    if (count == 0) {
      out = key & value_mask(type);
    } else {
      const Layout& l = layout(type);
      const int shifts[4] = {l.rs, l.gs, l.bs, l.as};
      for (int i = 0; i < channels(); ++i) out |= uint32_t((sum[i] / count) >> 16) << shifts[i];
    }
    sum[0] = sum[1] = sum[2] = sum[3] = 0;
    count = 0;
    return out;
  }
};

std::vector<uint32_t> reference_box(const ImageRow& source, int32_t tw, int32_t th, int32_t filter,
                                    bool keyed, uint32_t key) {
  const int type = source.format.type, bytes = pel_size[type];
  const int32_t sw = source.width, sh = source.height;
  const bool wrap_x = filter == box_wrap_clamp || filter == box_wrap_wrap;
  const bool wrap_y = filter == box_clamp_wrap || filter == box_wrap_wrap;
  if (type == pel_type::rgba8888 && filter == box_wrap_wrap) key |= 0xFF000000u;
  RefCollector collector{type, keyed, key};
  auto at = [&](int32_t x, int32_t y) {
    return load(source.pixels + ptrdiff_t(source.pitch) * y + ptrdiff_t(bytes) * x, bytes);
  };
  // Column or row of a position and its neighbour; a size-1 clamped axis has
  // none beyond the pixel itself.
  auto cell = [](int64_t position, int32_t size, bool wrap, int32_t& i, int32_t& next) {
    i = int32_t(position >> 16);
    if (wrap && i >= size) i -= size;
    next = i + 1 < size ? i + 1 : wrap ? 0 : i;
  };
  const int64_t rx = (int64_t(sw) * 65536) / tw, ry = (int64_t(sh) * 65536) / th;
  const bool integral = rx % 65536 == 0 && sw > 1 && ry % 65536 == 0 && sh > 1;
  const int64_t ws = !integral && !wrap_x && rx <= 65536 ? sw - 1 : sw;
  const int64_t hs = !integral && !wrap_y && ry <= 65536 ? sh - 1 : sh;
  std::vector<uint32_t> out;
  for (int32_t i = 0; i < th; ++i) {
    const int64_t top = i * hs * 65536 / th, bottom = (i + 1) * hs * 65536 / th;
    for (int32_t j = 0; j < tw; ++j) {
      const int64_t left = j * ws * 65536 / tw, right = (j + 1) * ws * 65536 / tw;
      if (integral) {
        for (int64_t y = top / 65536; y < bottom / 65536; ++y)
          for (int64_t x = left / 65536; x < right / 65536; ++x) collector.add(at(int32_t(x), int32_t(y)));
      } else {
        int32_t x0, x1, y0, y1;
        cell(left, sw, wrap_x, x0, x1);
        cell(top, sh, wrap_y, y0, y1);
        const int64_t fx = left % 65536, fy = top % 65536;
        const int64_t c1 = (left + 65536) / 65536, c2 = (right - 1) / 65536;
        const int64_t r1 = (top + 65536) / 65536, r2 = (bottom - 1) / 65536;
        collector.add_bilinear(at(x0, y0), at(x1, y0), at(x0, y1), at(x1, y1), fx, fy);
        for (int64_t c = c1; c <= c2; ++c) {
          int32_t x, unused;
          cell(c * 65536, sw, wrap_x, x, unused);
          collector.add_linear(at(x, y0), at(x, y1), fy);
        }
        for (int64_t r = r1; r <= r2; ++r) {
          int32_t y, unused;
          cell(r * 65536, sh, wrap_y, y, unused);
          collector.add_linear(at(x0, y), at(x1, y), fx);
          for (int64_t c = c1; c <= c2; ++c) {
            int32_t x;
            cell(c * 65536, sw, wrap_x, x, unused);
            collector.add(at(x, y));
          }
        }
      }
      out.push_back(collector.average());
    }
  }
  return out;
}

void sweep(int32_t type, int32_t filter) {
  Lcg g{uint32_t(type * 10 + filter)};
  const int bytes = pel_size[type];
  const uint32_t x_bits = layout(type).x;
  for (int32_t sw = 1; sw <= 33; ++sw)
    for (int32_t sh = 1; sh <= 33; ++sh) {
      const int32_t targets[3][2] = {{std::max(1, sw / 2), std::max(1, sh / 2)},
                                     {sw + 1 + (sh % 5), sh + 2},
                                     {(sw * 7) % 33 + 1, (sh * 5) % 33 + 1}};
      for (bool keyed : {false, true}) {
        ImageRow source;
        source.create(sw, sh, PelFmt(type));
        const uint32_t key = g.next() & value_mask(type);
        // Key share out of 4: none, one, three, all, by size.
        const uint32_t share = uint32_t(sw + sh) % 4 == 3 ? 4 : uint32_t(sw + sh) % 4 == 2 ? 3 : uint32_t(sw + sh) % 4;
        for (int32_t i = 0; i < sw * sh; ++i) {
          uint32_t v = g.next() & value_mask(type);
          if (keyed && g.next() % 4 < share) v = (key & ~x_bits) | (v & x_bits);
          store(source.pixels + bytes * i, bytes, v);
        }
        if (keyed) source.set_color_key(key);
        for (const auto& t : targets) {
          if (t[0] == sw && t[1] == sh) continue;  // a copy, not a filter pass
          ImageRow target;
          target.resample(&source, t[0], t[1], filter);
          const std::vector<uint32_t> expected = reference_box(source, t[0], t[1], filter, keyed, key);
          for (int32_t i = 0; i < t[0] * t[1]; ++i) {
            const uint32_t v = load(target.pixels + bytes * i, bytes) & ~x_bits;
            ASSERT_EQ(v, expected[size_t(i)] & ~x_bits)
                << "type " << type << " filter " << filter << " " << sw << "x" << sh << " -> " << t[0] << "x"
                << t[1] << (keyed ? " keyed" : "") << " pixel " << i;
          }
        }
      }
    }
}

}  // namespace

class BoxSweep : public ::testing::TestWithParam<int32_t> {};

TEST_P(BoxSweep, AllSizesEveryFilter) {
  for (int32_t filter : kBoxFilters) sweep(GetParam(), filter);
}

INSTANTIATE_TEST_SUITE_P(Types, BoxSweep, ::testing::Range(1, 9));

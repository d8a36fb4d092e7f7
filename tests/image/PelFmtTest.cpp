/*
 * Checks pixel conversion from the bottom up: the per-channel rescaling tables, then whole pixels
 * between the packed types 1 to 8, then palettes, and last the format object that ties a type to
 * an optional palette. Broad loops compare the tables and converters with the plain arithmetic of
 * the test helpers, while pinned values fix the rounding and the handling of alpha and x bits by
 * hand. The palette tests also cover state: a converted table is cached inside the palette, and a
 * format either borrows its palette or owns a copy.
 */
#include <gtest/gtest.h>

#include "Oracle.h"
#include "c/g/PelFmt.h"
#include "c/g/PelFmtType.h"

using namespace corva::g;
using namespace image_test;

TEST(ChannelTables, EveryEntryIsTheNearestRescaledValue) {
  // Source and target depth in bits: eight widening pairs, then eight narrowing ones.
  const int pairs[16][2] = {{1, 4}, {1, 8}, {4, 5}, {4, 6}, {4, 8}, {5, 6}, {5, 8}, {6, 8},
                            {4, 1}, {5, 4}, {6, 4}, {6, 5}, {8, 1}, {8, 4}, {8, 5}, {8, 6}};
  for (const auto& p : pairs) {
    const uint8_t* table = channel_table(p[0], p[1]);
    // Stops the test here, since the loop below reads through the pointer.
    ASSERT_NE(table, nullptr) << p[0] << "->" << p[1];
    for (uint32_t v = 0; v < (1u << p[0]); ++v)
      EXPECT_EQ(table[v], rescale(v, p[0], p[1])) << p[0] << "->" << p[1] << " of " << v;
  }
  // Equal depths have no table, and neither has a depth that no pair above uses, so a caller must
  // expect null.
  EXPECT_EQ(channel_table(8, 8), nullptr);
  EXPECT_EQ(channel_table(5, 5), nullptr);
  EXPECT_EQ(channel_table(8, 7), nullptr);
}

TEST(ChannelTables, PinnedValues) {
  const uint8_t* t58 = channel_table(5, 8);
  // These values tell rounding from bit replication: 3 * 255 / 31 = 24.7 gives 25, where (3 << 3)
  // | (3 >> 2) would give 24.
  const uint8_t first58[] = {0, 8, 16, 25, 33, 41, 49, 58};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(t58[i], first58[i]);
  EXPECT_EQ(t58[28], 230);
  EXPECT_EQ(t58[31], 255);
  const uint8_t* t68 = channel_table(6, 8);
  // Entry 11 is the telling one: 11 * 255 / 63 = 44.5 rounds up to 45, while replicated bits would
  // give 44.
  const uint8_t first68[] = {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 45};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(t68[i], first68[i]);
  EXPECT_EQ(t68[60], 243);
  for (int v = 0; v < 16; ++v) EXPECT_EQ(channel_table(4, 8)[v], v * 17);
  // Narrowing rounds too, so the steps sit halfway between levels: 4 * 31 / 255 = 0.49 gives 0 and
  // 5 * 31 / 255 = 0.61 gives 1. A plain shift by 3 would keep 5 at 0.
  const uint8_t* t85 = channel_table(8, 5);
  EXPECT_EQ(t85[4], 0);
  EXPECT_EQ(t85[5], 1);
  EXPECT_EQ(t85[12], 1);
  EXPECT_EQ(t85[13], 2);
  EXPECT_EQ(t85[250], 30);
  EXPECT_EQ(t85[251], 31);
  const uint8_t* t84 = channel_table(8, 4);
  EXPECT_EQ(t84[8], 0);
  EXPECT_EQ(t84[9], 1);
  EXPECT_EQ(t84[26], 2);
  EXPECT_EQ(t84[246], 14);
  EXPECT_EQ(t84[247], 15);
  EXPECT_EQ(channel_table(8, 6)[2], 0);
  EXPECT_EQ(channel_table(8, 6)[3], 1);
  // 3 * 15 / 63 = 0.71 rounds to 1; dropping the two low bits would give 0.
  EXPECT_EQ(channel_table(6, 4)[3], 1);
  EXPECT_EQ(channel_table(8, 1)[127], 0);
  EXPECT_EQ(channel_table(8, 1)[128], 1);
  EXPECT_EQ(channel_table(4, 1)[7], 0);
  EXPECT_EQ(channel_table(4, 1)[8], 1);
  EXPECT_EQ(channel_table(1, 8)[1], 255);
  EXPECT_EQ(channel_table(1, 4)[1], 15);
  // Tables that are shifts, and one that is not.
  for (int v = 0; v < 32; ++v) EXPECT_EQ(channel_table(5, 4)[v], v >> 1);
  for (int v = 0; v < 64; ++v) EXPECT_EQ(channel_table(6, 5)[v], v >> 1);
}

TEST(ConvertPixel, EveryPairAgainstThePerChannelRule) {
  Lcg g{7};
  for (int s = 1; s <= 8; ++s) {
    const int bytes = layout(s).bytes;
    std::vector<uint32_t> values;
    // Two-byte types are tested exhaustively. Larger ones get 20000 generated values, masked to
    // the bits the type uses, plus both extremes.
    if (bytes == 2) {
      for (uint32_t v = 0; v < 65536; ++v) values.push_back(v);
    } else {
      for (int i = 0; i < 20000; ++i) values.push_back(g.next() & value_mask(s));
      values.push_back(0);
      values.push_back(value_mask(s));
    }
    for (int t = 1; t <= 8; ++t) {
      int failures = 0;
      for (uint32_t v : values) {
        uint8_t bytes_in[4] = {};
        // The same pixel goes in as bytes in memory and as a packed value, and both entry points
        // must agree with the helper's result.
        store(bytes_in, bytes, v);
        const uint32_t expected = convert(v, s, t);
        if (convert_pixel(bytes_in, s, t) != expected || convert_value(v, s, t) != expected) {
          ADD_FAILURE() << "type " << s << " -> " << t << " of 0x" << std::hex << v << ": got 0x"
                        << convert_pixel(bytes_in, s, t) << " expected 0x" << expected;
          // Ends this pair after six reports, so a broken conversion does not flood the log; the
          // next target type still runs.
          if (++failures > 5) break;
        }
      }
    }
  }
}

TEST(ConvertPixel, TypesWithoutChannelsGiveZero) {
  const uint8_t bytes[4] = {0x12, 0x34, 0x56, 0x78};
  // Each of these numbers is tried as source and as target. The negative one and those past the
  // packed types must yield zero, not index a table.
  for (int other : {0, 9, 10, 11, 12, 13, -1}) {
    for (int t = 0; t <= 12; ++t) {
      EXPECT_EQ(convert_pixel(bytes, other, t), 0u) << other << "->" << t;
      EXPECT_EQ(convert_pixel(bytes, t, other), 0u) << t << "->" << other;
    }
  }
}

TEST(ConvertPixel, PinnedValues) {
  EXPECT_EQ(convert_value(0xF800, pel_type::rgb565, pel_type::rgba8888), 0xFFFF0000u);
  // The x byte 0x12 is dropped; red 255 becomes 31, green 128 becomes 32 and blue 64 becomes 8,
  // which packs to 0xF800 | 0x0400 | 0x08.
  EXPECT_EQ(convert_value(0x12FF8040, pel_type::rgbx8888, pel_type::rgb565), 0xFC08u);
  EXPECT_EQ(convert_value(0x8F00, pel_type::rgba4444, pel_type::rgba5551), 0xFC00u);
  // Converting a type to itself is not the same for every type: here the x byte is cleared, while
  // the 16-bit case on the next line keeps its x bit.
  EXPECT_EQ(convert_value(0x12345678, pel_type::rgbx8888, pel_type::rgbx8888), 0x00345678u);
  EXPECT_EQ(convert_value(0x8123, pel_type::rgbx5551, pel_type::rgbx5551), 0x8123u);
  EXPECT_EQ(convert_value(0xFFFF, pel_type::rgba8888, pel_type::rgbx5551) & 0x8000u, 0u);
  EXPECT_EQ(convert_value(0xFFFFFFFF, pel_type::rgba8888, pel_type::rgbx4444), 0x0FFFu);
  EXPECT_EQ(convert_value(0x8000, pel_type::rgba5551, pel_type::rgba8888) >> 24, 255u);
  // One-bit alpha switches between 127 and 128.
  EXPECT_EQ(convert_value(0x7F000000, pel_type::rgba8888, pel_type::rgba5551) >> 15, 0u);
  EXPECT_EQ(convert_value(0x80000000, pel_type::rgba8888, pel_type::rgba5551) >> 15, 1u);
  // Rgb888 reads three bytes.
  const uint8_t rgb[3] = {0x33, 0x22, 0x11};
  // Blue comes first in memory. The array has exactly three bytes, so a four-byte load would run
  // past its end.
  EXPECT_EQ(convert_pixel(rgb, pel_type::rgb888, pel_type::rgb888), 0x112233u);
}

TEST(ConvertPixel, PackKeepsTheTargetXBits) {
  // The converting copy keeps a target's x bits; a plain conversion zeroes them.
  EXPECT_EQ((convert_copy<Rgbx5551, Rgb565>(0xFFFF, 0x8000)), 0xFFFFu);
  EXPECT_EQ((convert_copy<Rgbx5551, Rgb565>(0xFFFF, 0x0000)), 0x7FFFu);
  // The template names the target type first, but the source value is the first argument and the
  // old target pixel the second. Here the nibble 0xA comes from the old pixel and 0x123 from the
  // source.
  EXPECT_EQ((convert_copy<Rgbx4444, Rgb888>(0x112233, 0xA000)), 0xA123u);
  EXPECT_EQ((convert_copy<Rgbx8888, Rgb888>(0x112233, 0x5A000000)), 0x5A112233u);
}

namespace {
// Packs the entries back to back at the type's pixel size. The byte buffer dies on return, so the
// tests depend on the palette holding its own copy.
Palette make_palette(int32_t type, std::vector<uint32_t> entries) {
  std::vector<uint8_t> bytes(entries.size() * size_t(pel_size[type]));
  for (size_t i = 0; i < entries.size(); ++i) store(&bytes[i * pel_size[type]], pel_size[type], entries[i]);
  return Palette(type, uint32_t(entries.size()), bytes.data());
}
}  // namespace

TEST(PaletteTest, NearestEntry) {
  // An empty palette also answers 0, so the result alone does not show that an entry matched.
  EXPECT_EQ(Palette().nearest(0xFFFFFFFF), 0u);
  Palette p = make_palette(pel_type::rgbx8888, {0x000000, 0x102030, 0x102030, 0xFFFFFF});
  EXPECT_EQ(p.nearest(0x00102030), 1u);        // exact match, lower of two equal entries
  EXPECT_EQ(p.nearest(0xFF102031), 1u);        // alpha ignored, near
  EXPECT_EQ(p.nearest(0x00F0F0F0), 3u);
  // Ties keep the lower index.
  Palette tie = make_palette(pel_type::rgbx8888, {0x000010, 0x000030});
  EXPECT_EQ(tie.nearest(0x000020), 0u);
  // Nothing within a squared distance below 10000: index 0.
  Palette far = make_palette(pel_type::rgbx8888, {0xFF0000, 0x00FF00, 0x000064});
  EXPECT_EQ(far.nearest(0x000000), 0u);  // 100^2 = 10000 is not closer
  Palette near = make_palette(pel_type::rgbx8888, {0xFF0000, 0x00FF00, 0x000063});
  // 0x63 is 99, and 99^2 = 9801 falls below the limit.
  EXPECT_EQ(near.nearest(0x000000), 2u);
  // 16-bit entries are widened before the comparison.
  Palette p16 = make_palette(pel_type::rgb565, {0x0000, 0xF800, 0x07E0});
  EXPECT_EQ(p16.nearest(0x00FF0000), 1u);
  EXPECT_EQ(p16.nearest(0x0000FF00), 2u);
}

TEST(PaletteTest, ConvertedTableIsCachedAndCoversEveryIndex) {
  Palette p = make_palette(pel_type::rgbx8888, {0x11223344, 0x00FF0000});
  const uint8_t* t = p.converted(pel_type::rgb565);
  EXPECT_EQ(p.converted_type(), pel_type::rgb565);
  EXPECT_EQ(load(t + 2, 2), 0xF800u);
  // A repeated request for the same type returns the same table, not a rebuilt one.
  EXPECT_EQ(p.converted(pel_type::rgb565), t);
  EXPECT_EQ(p.entries_as(pel_type::rgb565), t);
  // Indices beyond the count read zero pixels inside the table.
  for (int i = 2; i < 256; ++i) EXPECT_EQ(load(t + 2 * i, 2), 0u);
  // Asking for another type replaces the current one as reported by converted_type, so the test no
  // longer uses t from here on.
  const uint8_t* t32 = p.converted(pel_type::rgba8888);
  EXPECT_EQ(p.converted_type(), pel_type::rgba8888);
  // The x byte 0x11 is not taken as alpha: a source without alpha becomes opaque. Indices past the
  // count stay zero, alpha included.
  EXPECT_EQ(load(t32, 4), 0xFF223344u);
  EXPECT_EQ(load(t32 + 255 * 4, 4), 0u);
  // A copy into the palette drops the cache.
  p = make_palette(pel_type::rgbx8888, {0x000000FF});
  EXPECT_EQ(p.converted_type(), 0);
  // A stale table would still give 0xFF223344 here.
  EXPECT_EQ(load(p.converted(pel_type::rgba8888), 4), 0xFF0000FFu);
}

TEST(PaletteTest, ConvertEntryAndEntryRgba) {
  Palette p = make_palette(pel_type::rgba8888, {0x80102030});
  EXPECT_EQ(p.convert_entry(0, pel_type::rgbx8888), 0x00102030u);
  EXPECT_EQ(p.convert_entry(1, pel_type::rgbx8888), 0u);   // beyond the count: nothing read
  EXPECT_EQ(p.convert_entry(255, pel_type::rgb565), 0u);
  uint8_t out[4] = {9, 9, 9, 9};
  // The output is in red, green, blue, alpha byte order, the reverse of the colour order of a
  // packed pixel in memory.
  p.entry_rgba(out, 0);
  EXPECT_EQ(out[0], 0x10);
  EXPECT_EQ(out[1], 0x20);
  EXPECT_EQ(out[2], 0x30);
  EXPECT_EQ(out[3], 0x80);
  Palette x = make_palette(pel_type::rgbx8888, {0x7F405060});
  uint8_t keep[4] = {1, 2, 3, 0xEE};
  x.entry_rgba(keep, 0);
  EXPECT_EQ(keep[0], 0x40);
  EXPECT_EQ(keep[2], 0x60);
  // An entry without alpha leaves the fourth byte as it was, so the caller has to set it
  // beforehand.
  EXPECT_EQ(keep[3], 0xEE);
  Palette other = make_palette(pel_type::rgb565, {0xFFFF});
  uint8_t zero[4] = {1, 2, 3, 4};
  other.entry_rgba(zero, 0);
  // For a 16-bit palette all four bytes are cleared, although convert_entry can handle such
  // entries.
  EXPECT_EQ(load(zero, 4), 0u);
  EXPECT_EQ(make_palette(pel_type::indexed, {1}).convert_entry(0, pel_type::rgbx8888), 0u);
}

TEST(PelFmtTest, AssignmentCopiesOrReleasesThePalette) {
  Palette source = make_palette(pel_type::rgbx8888, {0x112233});
  PelFmt owner;
  {
    PelFmt borrowing(pel_type::indexed, &source);
    EXPECT_EQ(borrowing.owns_palette, 0u);
    // Assigning from a borrowing format makes a separate, owned palette, which must survive the
    // end of this scope.
    owner = borrowing;
  }
  ASSERT_NE(owner.palette, nullptr);
  EXPECT_NE(owner.palette, &source);
  EXPECT_EQ(owner.owns_palette, 1u);
  EXPECT_EQ(owner.type, pel_type::indexed);
  EXPECT_EQ(owner.decode(0, pel_type::rgb565), convert_value(0x112233, 2, 4));
  // For an indexed format, encode returns a palette index and decode takes one.
  EXPECT_EQ(owner.encode(0xFF112233), 0u);
  // Self-assignment must not free the palette before copying from it.
  owner = owner;
  EXPECT_NE(owner.palette, nullptr);
  owner = PelFmt(pel_type::rgb565);
  EXPECT_EQ(owner.palette, nullptr);
  EXPECT_EQ(owner.type, pel_type::rgb565);
  EXPECT_EQ(owner.encode(0xFFFF0000), 0xF800u);
  EXPECT_EQ(owner.decode(0xF800, pel_type::rgbx8888), 0x00FF0000u);
}

TEST(PelFmtType, FormatTable) {
  using namespace corva::g::d3d;
  using namespace corva::g::d3d::format_code;
  // The compressed formats map to the packed type their pixels are handled as: dxt1 to 6, the same
  // as a1r5g5b5, and dxt2 to dxt5 to 3, the same as a8r8g8b8. Unsupported or unknown codes give 0,
  // a type for which conversion yields zero.
  const std::pair<uint32_t, int32_t> table[] = {
      {r8g8b8, 1}, {x8r8g8b8, 2}, {a8r8g8b8, 3}, {r5g6b5, 4}, {x1r5g5b5, 5}, {a1r5g5b5, 6},
      {dxt1, 6},   {x4r4g4b4, 7}, {a4r4g4b4, 8}, {p8, 9},     {dxt2, 3},     {dxt3, 3},
      {dxt4, 3},   {dxt5, 3},     {l8, 0},       {unknown, 0}, {77, 0}};
  for (const auto& [format, type] : table) EXPECT_EQ(pel_fmt_type(format), type) << format;
}

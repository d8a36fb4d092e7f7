/*
 * Converts single pixels between colour types, directly or through a palette. convert_pixel loads
 * raw bytes, and convert_value turns the two run-time type numbers into template types to pick the
 * conversion. A palette keeps its entries in their own type and converts them on demand, caching
 * one whole converted table at a time. A format with a palette treats pixel values as indices, so
 * decode looks an entry up and encode searches for a close one.
 */
#include "c/g/PelFmt.h"

#include <algorithm>

namespace corva::g {

// The key s * 16 + d is distinct for each listed pair of bit widths: 5 to 8 bits gives 88. Equal
// widths and other unlisted pairs, such as 1 to 5, give null, so a caller must be ready for that.
const uint8_t* channel_table(int s, int d) {
  switch (s * 16 + d) {
    case 1 * 16 + 4: return ChannelTable<1, 4>::values.data();
    case 1 * 16 + 8: return ChannelTable<1, 8>::values.data();
    case 4 * 16 + 5: return ChannelTable<4, 5>::values.data();
    case 4 * 16 + 6: return ChannelTable<4, 6>::values.data();
    case 4 * 16 + 8: return ChannelTable<4, 8>::values.data();
    case 5 * 16 + 6: return ChannelTable<5, 6>::values.data();
    case 5 * 16 + 8: return ChannelTable<5, 8>::values.data();
    case 6 * 16 + 8: return ChannelTable<6, 8>::values.data();
    case 4 * 16 + 1: return ChannelTable<4, 1>::values.data();
    case 5 * 16 + 4: return ChannelTable<5, 4>::values.data();
    case 6 * 16 + 4: return ChannelTable<6, 4>::values.data();
    case 6 * 16 + 5: return ChannelTable<6, 5>::values.data();
    case 8 * 16 + 1: return ChannelTable<8, 1>::values.data();
    case 8 * 16 + 4: return ChannelTable<8, 4>::values.data();
    case 8 * 16 + 5: return ChannelTable<8, 5>::values.data();
    case 8 * 16 + 6: return ChannelTable<8, 6>::values.data();
    default: return nullptr;
  }
}

namespace {

template <class T, class S>
uint32_t convert_typed(uint32_t v) {
  if constexpr (std::is_same_v<T, S>)
    // Same type: unchanged, except that the X byte of Rgbx8888 is cleared.
    return v & S::value_mask & (std::is_same_v<T, Rgbx8888> ? 0x00FFFFFFu : 0xFFFFFFFFu);
  else
    return convert_channels<T, S>(v & S::value_mask);
}

}  // namespace

uint32_t convert_value(uint32_t value, int32_t source_type, int32_t target_type) {
  // Stays 0 unless both type dispatches run their lambda.
  uint32_t out = 0;
  with_pixel_type(source_type, [&](auto s) {
    using S = decltype(s);
    with_pixel_type(target_type, [&](auto t) {
      using T = decltype(t);
      out = convert_typed<T, S>(value);
    });
  });
  return out;
}

uint32_t convert_pixel(const void* source, int32_t source_type, int32_t target_type) {
  // Checked first because the type indexes pel_size below.
  if (!is_colour_type(source_type) || !is_colour_type(target_type)) return 0;
  const auto* p = static_cast<const uint8_t*>(source);
  uint32_t v = 0;
  switch (pel_size[source_type]) {
    case 2: v = load_pixel<2>(p); break;
    case 3: v = load_pixel<3>(p); break;
    default: v = load_pixel<4>(p); break;
  }
  return convert_value(v, source_type, target_type);
}

// ---------------------------------------------------------------------------

Palette::Palette(int32_t entry_type, uint32_t count, const void* entries)
    : entry_type_(entry_type), count_(count) {
  // The bytes are copied, so the caller's buffer must hold count whole entries but need not
  // outlive this call.
  const auto* p = static_cast<const uint8_t*>(entries);
  entries_.assign(p, p + size_t(count) * size_t(pel_size_of(entry_type)));
}

Palette& Palette::operator=(const Palette& other) {
  if (this == &other) return *this;
  entry_type_ = other.entry_type_;
  count_ = other.count_;
  entries_ = other.entries_;
  // The cached table was built from the old entries; clearing its type makes a repeat request for
  // that type rebuild it.
  converted_type_ = 0;
  return *this;
}

uint32_t Palette::convert_entry(uint32_t index, int32_t target_type) const {
  if (index >= count_ || !is_colour_type(entry_type_)) return 0;
  return convert_pixel(entries_.data() + size_t(index) * size_t(pel_size[entry_type_]), entry_type_,
                       target_type);
}

const uint8_t* Palette::converted(int32_t target_type) {
  if (converted_type_ == target_type && !converted_.empty()) return converted_.data();
  const size_t size = size_t(pel_size_of(target_type));
  // At least 256 slots, zeroed past count_, keep any 8-bit index inside the table.
  const uint32_t n = std::max<uint32_t>(count_, 256);
  converted_.assign(size_t(n) * size, 0);
  for (uint32_t i = 0; i < count_; ++i) {
    uint32_t v = convert_entry(i, target_type);
    // Low byte first: 0x112233 in a 3-byte type is stored as 33 22 11.
    for (size_t b = 0; b < size && b < 4; ++b) converted_[i * size + b] = uint8_t(v >> (8 * b));
  }
  converted_type_ = target_type;
  return converted_.data();
}

uint32_t Palette::nearest(uint32_t colour) const {
  const int32_t r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
  // Only a squared distance below 10000 counts, so one channel off by 100 is already too far, and
  // index 0 comes back when nothing qualifies. On a tie the lower index stays.
  int32_t best = 10000;
  uint32_t best_index = 0;
  for (uint32_t i = 0; i < count_; ++i) {
    const uint32_t e = convert_entry(i, pel_type::rgbx8888);
    const int32_t dr = int32_t((e >> 16) & 0xFF) - r;
    const int32_t dg = int32_t((e >> 8) & 0xFF) - g;
    const int32_t db = int32_t(e & 0xFF) - b;
    const int32_t d = db * db + dr * dr + dg * dg;
    if (d == 0) return i;
    if (d < best) {
      best = d;
      best_index = i;
    }
  }
  return best_index;
}

void Palette::entry_rgba(uint8_t* out, uint32_t index) const {
  if (index < count_ && (entry_type_ == pel_type::rgbx8888 || entry_type_ == pel_type::rgba8888)) {
    const uint8_t* e = entries_.data() + size_t(index) * 4;
    // Entries lie in memory as blue, green, red, alpha. out[3] is written only for rgba8888; an
    // rgbx8888 entry leaves the caller's value there.
    out[0] = e[2];
    out[1] = e[1];
    out[2] = e[0];
    if (entry_type_ == pel_type::rgba8888) out[3] = e[3];
    return;
  }
  out[0] = out[1] = out[2] = out[3] = 0;
}

// ---------------------------------------------------------------------------

PelFmt& PelFmt::operator=(const PelFmt& other) {
  // Without this test, self-assignment would delete an owned palette and then have nothing left to
  // clone.
  if (this == &other) return *this;
  type = other.type;
  if (owns_palette) delete palette;
  palette = nullptr;
  owns_palette = 0;
  if (other.palette) {
    // The clone is owned here even when other only borrows its palette, so the two formats can be
    // destroyed in either order.
    palette = new Palette(*other.palette);
    owns_palette = 1;
  }
  return *this;
}

PelFmt::~PelFmt() {
  if (owns_palette) delete palette;
}

uint32_t PelFmt::decode(uint32_t value, int32_t target_type) const {
  if (palette) return palette->convert_entry(value, target_type);
  return convert_value(value, type, target_type);
}

uint32_t PelFmt::encode(uint32_t colour) const {
  if (palette) return palette->nearest(colour);
  return convert_value(colour, pel_type::rgba8888, type);
}

}  // namespace corva::g

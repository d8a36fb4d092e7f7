/*
 * Scales an image to a new size, either by picking one source pixel per target pixel or by
 * averaging samples from the source box that a target pixel covers. Image::resample settles equal
 * sizes, unknown filters and a source that is also the target, then locks both images. dispatch
 * turns pixel type, filter and keying into template arguments, so the pixel loops need not test
 * them. Positions are 16.16 fixed point, where 65536 is one source pixel.
 */
#include "c/g/Resample.h"

#include <cstring>
#include <memory>
#include <string>

#include "c/g/Collectors.h"
#include "c/g/ImageRow.h"
#include "corva/Exception.h"
#include "corva/Throw.h"

namespace corva::g {

template <int Bytes>
void point_resample(uint8_t* target, int32_t target_pitch, int32_t target_width, int32_t target_height,
                    const uint8_t* source, int32_t source_pitch, int32_t source_width,
                    int32_t source_height) {
  // The step is rounded down and the walk starts half a step in, so samples sit mid-box and the
  // last stays inside the source. From 4 columns to 2 the step is 131072 and the start 65536,
  // which picks columns 1 and 3. From 2 to 4 the step is 32768, which picks 0, 0, 1, 1.
  const int32_t rx = int32_t((int64_t(source_width) << 16) / target_width);
  const int32_t ry = int32_t((int64_t(source_height) << 16) / target_height);
  int32_t row_position = ry / 2;
  for (int32_t j = 0; j < target_height; ++j, row_position += ry) {
    const uint8_t* row = source + ptrdiff_t(source_pitch) * (row_position >> 16);
    uint8_t* out = target + ptrdiff_t(target_pitch) * j;
    int32_t column_position = rx / 2;
    for (int32_t i = 0; i < target_width; ++i, column_position += rx, out += Bytes)
      std::memcpy(out, row + ptrdiff_t(Bytes) * (column_position >> 16), Bytes);
  }
}

template <int32_t Filter, class F, bool Keyed>
void box_resample(uint8_t* target, int32_t target_pitch, int32_t target_width, int32_t target_height,
                  const uint8_t* source, int32_t source_pitch, int32_t source_width,
                  int32_t source_height, uint32_t key) {
  constexpr bool wrap_x = Filter == box_wrap_clamp || Filter == box_wrap_wrap;
  constexpr bool wrap_y = Filter == box_clamp_wrap || Filter == box_wrap_wrap;
  using Collector = CollectorOf<F, Keyed>;
  // One collector serves all target pixels. Nothing in the loops clears it, so average() has to
  // leave it ready for the next box.
  Collector collector = [&] {
    if constexpr (Keyed)
      return Collector(key);
    else
      return Collector();
  }();
  const SourcePixels src{source, source_pitch, source_width, source_height};

  const int32_t rx = int32_t((int64_t(source_width) << 16) / target_width);
  const int32_t ry = int32_t((int64_t(source_height) << 16) / target_height);
  // True when both ratios are whole, as in 8 to 4, so that box edges fall on pixel borders and
  // plain point samples are enough. A source side of 1 takes the general path.
  const bool integral = (rx & 0xFFFF) == 0 && source_width > 1 && (ry & 0xFFFF) == 0 && source_height > 1;
  int64_t ws = source_width, hs = source_height;
  // When a clamped axis is not shrunk, the boxes span only the distance from the first pixel to
  // the last, so no box starts beyond the last one. From 2 columns to 4, ws is 1 and the right
  // edges are 16384, 32768, 49152 and 65536. A wrapping axis keeps the full span of 2, so its last
  // box starts at 1.5. A one-pixel source gives span 0, which leaves only the corner sample.
  if (!integral && !wrap_x && rx <= 65536) ws = source_width - 1;
  if (!integral && !wrap_y && ry <= 65536) hs = source_height - 1;

  int32_t top = 0;
  for (int32_t i = 0; i < target_height; ++i) {
    // Computed afresh from the row number instead of by adding ry, so rounding does not build up
    // and the last edge is exactly hs. Each bottom becomes the next top, so the boxes meet without
    // gap or overlap.
    const int32_t bottom = int32_t(uint64_t((i + 1) * hs * 65536) / uint64_t(target_height));
    uint8_t* out = target + ptrdiff_t(target_pitch) * i;
    int32_t left = 0;
    for (int32_t j = 0; j < target_width; ++j, out += F::bytes) {
      const int32_t right = int32_t(uint64_t((j + 1) * ws * 65536) / uint64_t(target_width));
      if (integral) {
        for (int32_t y = top >> 16; y < bottom >> 16; ++y)
          for (int32_t x = left >> 16; x < right >> 16; ++x)
            sample_point<F, wrap_x, wrap_y>(src, x << 16, y << 16, collector);
      } else {
        // c1 is the first whole column after left and c2 the last one before right; r1 and r2 do
        // the same for rows. From 5 columns to 2, the first box ends at 2.5 and takes columns 1
        // and 2 besides its left edge; the second starts at 2.5 and takes 3 and 4. When enlarging,
        // c1 often exceeds c2 and the loops do nothing.
        const int32_t c1 = (left + 65536) >> 16, c2 = (right - 1) >> 16;
        const int32_t r1 = (top + 65536) >> 16, r2 = (bottom - 1) >> 16;
        // The sampler depends on which coordinates may be fractional: both at the corner, only y
        // along the top edge, only x along the left edge, and neither inside.
        sample_bilinear<F, wrap_x, wrap_y>(src, left, top, collector);
        for (int32_t c = c1; c <= c2; ++c) sample_pair_y<F, wrap_x, wrap_y>(src, c << 16, top, collector);
        for (int32_t r = r1; r <= r2; ++r) {
          sample_pair_x<F, wrap_x, wrap_y>(src, left, r << 16, collector);
          for (int32_t c = c1; c <= c2; ++c) sample_point<F, wrap_x, wrap_y>(src, c << 16, r << 16, collector);
        }
      }
      store_pixel<F::bytes>(out, collector.average());
      left = right;
    }
    top = bottom;
  }
}

namespace {

template <bool Keyed>
void dispatch(int32_t width, int32_t height, int32_t filter, Image::Lock& target, Image::Lock& source,
              uint32_t key, const PelFmt& format, Image* source_image) {
  if (filter < 0 || filter > 4) return;
  const int32_t type = format.type;
  if (type < 1 || type > 9) return;
  uint8_t* t = target.pixels;
  const uint8_t* s = source.pixels;
  if (!t || !s) return;
  const int32_t tp = target.pitch, sp = source.pitch;
  const int32_t sw = source_image->width, sh = source_image->height;
  // Sizes are divisors of the position steps: an empty target has nothing to
  // write, and an empty source nothing to read.
  if (width < 1 || height < 1 || sw < 1 || sh < 1) return;
  // Palette indices cannot be averaged into a meaningful index, so indexed images use point
  // sampling whatever the filter.
  if (type == pel_type::indexed || filter == point) {
    switch (pel_size[type]) {
      case 1: point_resample<1>(t, tp, width, height, s, sp, sw, sh); break;
      case 2: point_resample<2>(t, tp, width, height, s, sp, sw, sh); break;
      case 3: point_resample<3>(t, tp, width, height, s, sp, sw, sh); break;
      default: point_resample<4>(t, tp, width, height, s, sp, sw, sh); break;
    }
    return;
  }
  // For this one pair of type and filter the key gets a full alpha byte: 0x00FF00FF becomes
  // 0xFFFF00FF. Other pairs use the key as given.
  if (type == pel_type::rgba8888 && filter == box_wrap_wrap) key |= 0xFF000000u;
  // The filter arrives as a type, which lets its value serve as a template argument inside the
  // lambda.
  auto run = [&](auto f, auto filter_constant) {
    using F = decltype(f);
    box_resample<decltype(filter_constant)::value, F, Keyed>(t, tp, width, height, s, sp, sw, sh, key);
  };
  auto by_filter = [&](auto f) {
    switch (filter) {
      case 1: run(f, std::integral_constant<int32_t, 1>{}); break;
      case 2: run(f, std::integral_constant<int32_t, 2>{}); break;
      case 3: run(f, std::integral_constant<int32_t, 3>{}); break;
      default: run(f, std::integral_constant<int32_t, 4>{}); break;
    }
  };
  with_pixel_type(type, by_filter);
}

bool known_filter(int32_t filter) { return filter >= point && filter <= box_wrap_wrap; }

// Every pixel set to a raw value (any pixel size; no format check).
void fill_raw(Image& image, uint32_t value) {
  Image::Lock l(&image, lock_mode::write_discard);
  image.lock(l, nullptr, lock_mode::write_discard);
  if (!l.pixels) return;
  const int32_t size = pel_size_of(image.format.type);
  for (int32_t y = 0; y < image.height; ++y) {
    // Rows are found through the pitch, since it may exceed width times pixel size.
    uint8_t* p = l.pixels + ptrdiff_t(l.pitch) * y;
    for (int32_t x = 0; x < image.width; ++x)
      for (int32_t b = 0; b < size; ++b) *p++ = uint8_t(value >> (8 * b));
  }
}

// target made a copy of source at the same size; a keyed source gives the
// copy its key, and the key pixel wherever the source holds it.
void copy_whole(Image& target, Image* source) {
  target.create(source->width, source->height, source->format);
  // The fill has to come before assign(), so that any pixel assign() leaves unwritten already
  // holds the key. After it, the fill would wipe out the copied image.
  if (source->color_key_enabled) {
    if (is_colour_type(source->format.type) && !source->format.palette)
      target.fill(source->key_pixel);
    else
      fill_raw(target, source->key_pixel);
    target.color_key_enabled = 1;
    target.key_pixel = source->key_pixel;
    target.key_colour = source->key_colour;
  }
  target.assign(0, 0, source);
}

}  // namespace

void resample_keyed(int32_t width, int32_t height, int32_t filter, Image::Lock& target, Image::Lock& source,
                    uint32_t key, const PelFmt& format, Image* source_image) {
  dispatch<true>(width, height, filter, target, source, key, format, source_image);
}

void resample_plain(int32_t width, int32_t height, int32_t filter, Image::Lock& target, Image::Lock& source,
                    uint32_t key, const PelFmt& format, Image* source_image) {
  // The key is passed on only to keep the signatures alike; the unkeyed collector is built without
  // it.
  dispatch<false>(width, height, filter, target, source, key, format, source_image);
}

void Image::resample(Image* source, int32_t w, int32_t h, int32_t filter) {
  // Equal sizes are handled before the filter is checked, so even an unknown filter gives a plain
  // copy, or no work when the source is this image.
  if (source->width == w && source->height == h) {
    if (source != this) copy_whole(*this, source);
    return;
  }
  if (!known_filter(filter)) {
    // The target takes its new size and format; no pixel is written.
    create(w, h, source->format);
    corva::raise(CORVA_LOCATION("corva::g::Image::resample"),
                 corva::Exception("unknown resample filter " + std::to_string(filter)));
  }
  // create() below replaces this image's contents, so resampling in place reads from a copy. It is
  // declared before the locks and is therefore destroyed after them.
  std::unique_ptr<ImageRow> temporary;
  Image* working = source;
  if (source == this) {
    temporary = std::make_unique<ImageRow>();
    copy_whole(*temporary, source);
    working = temporary.get();
  }
  create(w, h, working->format);
  Lock target(this, lock_mode::write_discard);
  lock(target, nullptr, lock_mode::write_discard);
  Lock from(working, lock_mode::read_only);
  working->lock(from, nullptr, lock_mode::read_only);
  // The key is read from working, because create() has already been run on this image; copy_whole
  // carried the key over to the temporary.
  if (working->color_key_enabled)
    resample_keyed(w, h, filter, target, from, working->key_pixel, format, working);
  else
    resample_plain(w, h, filter, target, from, working->key_pixel, format, working);
  // The target's lock goes first.
  if (target.pixels) {
    unlock(target);
    target.pixels = nullptr;
  }
}

// The template bodies live in this file, so code elsewhere can link only to the combinations
// instantiated here, keyed and unkeyed.
#define CORVA_G_BOX(Filter, F)                                                                 \
  template void box_resample<Filter, F, false>(uint8_t*, int32_t, int32_t, int32_t, const uint8_t*, \
                                               int32_t, int32_t, int32_t, uint32_t);           \
  template void box_resample<Filter, F, true>(uint8_t*, int32_t, int32_t, int32_t, const uint8_t*,  \
                                              int32_t, int32_t, int32_t, uint32_t);
// A new colour type needs a line here. The indexed type has none because it never reaches
// box_resample.
#define CORVA_G_BOX_TYPES(Filter) \
  CORVA_G_BOX(Filter, Rgb888)     \
  CORVA_G_BOX(Filter, Rgbx8888)   \
  CORVA_G_BOX(Filter, Rgba8888)   \
  CORVA_G_BOX(Filter, Rgb565)     \
  CORVA_G_BOX(Filter, Rgbx5551)   \
  CORVA_G_BOX(Filter, Rgba5551)   \
  CORVA_G_BOX(Filter, Rgbx4444)   \
  CORVA_G_BOX(Filter, Rgba4444)
CORVA_G_BOX_TYPES(1)
CORVA_G_BOX_TYPES(2)
CORVA_G_BOX_TYPES(3)
CORVA_G_BOX_TYPES(4)

template void point_resample<1>(uint8_t*, int32_t, int32_t, int32_t, const uint8_t*, int32_t, int32_t, int32_t);
template void point_resample<2>(uint8_t*, int32_t, int32_t, int32_t, const uint8_t*, int32_t, int32_t, int32_t);
template void point_resample<3>(uint8_t*, int32_t, int32_t, int32_t, const uint8_t*, int32_t, int32_t, int32_t);
template void point_resample<4>(uint8_t*, int32_t, int32_t, int32_t, const uint8_t*, int32_t, int32_t, int32_t);

}  // namespace corva::g

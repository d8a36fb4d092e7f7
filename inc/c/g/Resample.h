// Nearest-neighbour and box-filter resampling between locked pixels.
#pragma once

#include <cstdint>

#include "c/g/Image.h"

namespace corva::g {

// Nearest-neighbour copy of Bytes-byte pixels: every target pixel takes the
// source pixel under its centre.
template <int Bytes>
void point_resample(uint8_t* target, int32_t target_pitch, int32_t target_width, int32_t target_height,
                    const uint8_t* source, int32_t source_pitch, int32_t source_width,
                    int32_t source_height);

// Box filter Filter (1 to 4) over pixel struct F; Keyed instances leave out
// the key (a pixel value of F) and give it to footprints without samples.
template <int32_t Filter, class F, bool Keyed>
void box_resample(uint8_t* target, int32_t target_pitch, int32_t target_width, int32_t target_height,
                  const uint8_t* source, int32_t source_pitch, int32_t source_width,
                  int32_t source_height, uint32_t key);

// Choose the loop by filter and pixel type. Both locks cover whole images;
// the target already has the new size and the source's format.
void resample_keyed(int32_t width, int32_t height, int32_t filter, Image::Lock& target,
                    Image::Lock& source, uint32_t key, const PelFmt& format, Image* source_image);
void resample_plain(int32_t width, int32_t height, int32_t filter, Image::Lock& target,
                    Image::Lock& source, uint32_t key, const PelFmt& format, Image* source_image);

}  // namespace corva::g

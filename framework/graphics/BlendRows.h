#pragma once

// Row loops of the memory-image blits and fills, in the integer forms of the
// blend rules without divisions. Each loop has a vector form per instruction
// set and a scalar form; every form gives the same bytes as the plain loops in
// MemoryImageDraw.cpp, which stay in use at the scalar vector level
// (CORVA_SIMD=0).
//
// Each loop works on a block of height rows of width pixels; a row's first
// pixel is a pitch (in pixels) after the one before. Destination and source
// never overlap.

#include <cstddef>
#include <cstdint>

#include "c/g/VectorLevel.h"

namespace Pax {
namespace BlendRows {

using corva::g::VectorLevel;

// The level the blits use: the process's level (corva::g::vector_level()),
// unless a test has set another with SetLevel.
VectorLevel Level();
// Sets the level for the blits that start after it, capped at what this CPU
// runs; a negative value returns to the process's level. For tests that
// compare the fast and plain forms.
void SetLevel(int level);

// floor(x / 255) for x in 0..65535, by a multiply and a shift.
uint32_t Div255(uint32_t x);

// The over rule's new alpha n = da + (255 - da) * a / 255 and colour weight
// w = a * 255 / n (0 when n is 0), by multiplies and shifts.
void OverWeights(uint32_t a, uint32_t da, uint32_t* n, uint32_t* w);

// The over rule with the source pixel's alpha, keeping a destination alpha.
void Over(uint32_t* dst, size_t dstPitch, const uint32_t* src, size_t srcPitch, int width, int height,
          VectorLevel level);

// The same with the source tinted by tint (0xAARRGGBB): each source channel
// becomes (c * t) >> 8 with its tint channel and the source alpha a * ta / 255.
void OverTinted(uint32_t* dst, size_t dstPitch, const uint32_t* src, size_t srcPitch, int width, int height,
                uint32_t tint, VectorLevel level);

// The over rule with one colour (0xAARRGGBB) for every pixel.
void FillOver(uint32_t* dst, size_t dstPitch, int width, int height, uint32_t color, VectorLevel level);

// The blend onto a destination without alpha: source alpha 0 leaves the pixel,
// 255 copies the source pixel, others blend by the opaque rule (alpha 255).
void OverOpaque(uint32_t* dst, size_t dstPitch, const uint32_t* src, size_t srcPitch, int width, int height,
                VectorLevel level);

// The additive rule: each channel adds the source channel (scaled by the
// source alpha as (c * a) >> 8 when useAlpha, then by the channel's tint
// factor as (c * m) >> 8 when tinted; factors 0..255), saturating at 255; the
// destination alpha stays.
struct AddTint {
    bool useAlpha = false;
    bool tinted = false;
    uint32_t red = 0, green = 0, blue = 0;
};
void Add(uint32_t* dst, size_t dstPitch, const uint32_t* src, size_t srcPitch, int width, int height,
         const AddTint& tint, VectorLevel level);


}  // namespace BlendRows
}  // namespace Pax

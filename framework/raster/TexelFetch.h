#pragma once

// Texel reads of the textured fills. Coordinates are 16.16 texels and are never
// wrapped or clamped: every read passes an unsigned bound test against the texel
// count, and a texel outside it reads as 0.

#include <cstdint>

#include "framework/raster/SoftRaster.h"

namespace Pax {
namespace SoftRaster {

inline uint32_t TexelAt(const TextureInfo& texture, uint32_t index)
{
    return index < uint32_t(texture.count) ? texture.bits[index] : 0u;
}

// Integer part of an interpolant: bits 16..31 read unsigned.
inline uint32_t IntegerPart(uint32_t value)
{
    return value >> 16;
}

inline uint32_t PointFetch(uint32_t u, uint32_t v, const TextureInfo& texture)
{
    return TexelAt(texture, (v >> 16) * uint32_t(texture.width) + (u >> 16));
}

struct BilinearWeights {
    uint32_t w00, w10, w01, w11;
};

// Weights of the four texels from the 16-bit fractions (lowest bit forced to 1).
inline BilinearWeights FilterWeights(uint32_t fx, uint32_t fy)
{
    const uint32_t ix = 0x10000u - fx, iy = 0x10000u - fy;
    return {(ix * iy) >> 16, (fx * iy) >> 16, (ix * fy) >> 16, (fx * fy) >> 16};
}

// Bilinear sample at the pixel's u and v: alpha is the coverage (0..254), the
// colour channels are premultiplied by it.
inline uint32_t FilteredFetch(uint32_t u, uint32_t v, const TextureInfo& texture)
{
    const uint32_t su = u - 0x8000u, sv = v - 0x8000u; // half a texel up and left
    const uint32_t fu = su & 0xFFFF0000u, fv = sv & 0xFFFF0000u;
    const int32_t column = int32_t(fu) >> 16, row = int32_t(fv) >> 16;
    const uint32_t width = uint32_t(texture.width);
    const uint32_t i = uint32_t(row) * width + uint32_t(column);
    const uint32_t count = uint32_t(texture.count);
    uint32_t t00, t10, t01, t11;
    if (count > width && i < count - width - 1) {
        // All four inside the texture, none of the indices wrapped: one test.
        const uint32_t* p = texture.bits + i;
        t00 = p[0];
        t10 = p[1];
        t01 = p[width];
        t11 = p[width + 1];
    } else {
        t00 = TexelAt(texture, i);
        t10 = TexelAt(texture, i + 1);
        t01 = TexelAt(texture, i + width);
        t11 = TexelAt(texture, i + width + 1);
    }
    const BilinearWeights w =
        FilterWeights(((su - fu) & 0xFFFEu) | 1u, ((sv - fv) & 0xFFFEu) | 1u);
    const uint32_t c00 = (w.w00 * (t00 >> 24)) >> 16;
    const uint32_t c10 = (w.w10 * (t10 >> 24)) >> 16;
    const uint32_t c01 = (w.w01 * (t01 >> 24)) >> 16;
    const uint32_t c11 = (w.w11 * (t11 >> 24)) >> 16;
    const uint32_t pa = c00 + c10 + c01 + c11;
    // Red and blue are summed in one word: the coverages add up to at most 254,
    // so neither 16-bit sum can pass 255 * 254 and carry into the other.
    const uint32_t rb = (t00 & 0x00FF00FFu) * c00 + (t10 & 0x00FF00FFu) * c10 +
                        (t01 & 0x00FF00FFu) * c01 + (t11 & 0x00FF00FFu) * c11;
    const uint32_t g = ((t00 >> 8) & 0xFFu) * c00 + ((t10 >> 8) & 0xFFu) * c10 +
                       ((t01 >> 8) & 0xFFu) * c01 + ((t11 >> 8) & 0xFFu) * c11;
    const uint32_t pr = rb >> 24, pg = g >> 8, pb = (rb & 0xFFFFu) >> 8;
    return (pa << 24) | (pr << 16) | (pg << 8) | pb;
}

} // namespace SoftRaster
} // namespace Pax

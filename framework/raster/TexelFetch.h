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
    const uint32_t t00 = TexelAt(texture, i);
    const uint32_t t10 = TexelAt(texture, i + 1);
    const uint32_t t01 = TexelAt(texture, i + width);
    const uint32_t t11 = TexelAt(texture, i + width + 1);
    const BilinearWeights w =
        FilterWeights(((su - fu) & 0xFFFEu) | 1u, ((sv - fv) & 0xFFFEu) | 1u);
    const uint32_t c00 = (w.w00 * (t00 >> 24)) >> 16;
    const uint32_t c10 = (w.w10 * (t10 >> 24)) >> 16;
    const uint32_t c01 = (w.w01 * (t01 >> 24)) >> 16;
    const uint32_t c11 = (w.w11 * (t11 >> 24)) >> 16;
    const uint32_t pa = c00 + c10 + c01 + c11;
    const uint32_t pr = (((t00 >> 16) & 0xFFu) * c00 + ((t10 >> 16) & 0xFFu) * c10 +
                         ((t01 >> 16) & 0xFFu) * c01 + ((t11 >> 16) & 0xFFu) * c11) >> 8;
    const uint32_t pg = (((t00 >> 8) & 0xFFu) * c00 + ((t10 >> 8) & 0xFFu) * c10 +
                         ((t01 >> 8) & 0xFFu) * c01 + ((t11 >> 8) & 0xFFu) * c11) >> 8;
    const uint32_t pb = ((t00 & 0xFFu) * c00 + (t10 & 0xFFu) * c10 + (t01 & 0xFFu) * c01 +
                         (t11 & 0xFFu) * c11) >> 8;
    return (pa << 24) | (pr << 16) | (pg << 8) | pb;
}

} // namespace SoftRaster
} // namespace Pax

#pragma once

// The blend rules of the memory-image blits one pixel at a time, with
// multiplies and shifts in place of divisions. Shared by the row loops of
// every instruction set (their scalar tails): everything here has internal
// linkage, so a copy compiled for a wider set is never linked into code that
// runs on any x86-64.
//
// Exactness:
//  - x / 255 for x below 2^16 is (x * 0x8081) >> 23: 0x8081 / 2^23 exceeds
//    1 / 255 by less than 2^-16 / 255, so the product errs by less than 1 / 255
//    above x / 255 and never reaches the next whole number.
//  - x / n for x below 2^16 and n in 1..255 is (x * ceil(2^32 / n)) >> 32: the
//    error is below x / 2^32 < 2^-16 < 1 / n.
// The tests check both for every value that occurs.

#include <cstdint>

namespace Pax {
namespace BlendRows {
namespace {

#define PAX_BLEND_INLINE inline __attribute__((always_inline))

PAX_BLEND_INLINE uint32_t Div255Of(uint32_t x) { return (x * 0x8081u) >> 23; }

struct Reciprocals {
    uint64_t of[256];
    constexpr Reciprocals() : of()
    {
        of[0] = 0;
        for (uint64_t n = 1; n < 256; ++n)
            of[n] = ((uint64_t(1) << 32) + n - 1) / n;
    }
};
constexpr Reciprocals kReciprocals;

// n = da + (255 - da) * a / 255, w = a * 255 / n.
PAX_BLEND_INLINE void Weights(uint32_t a, uint32_t da, uint32_t& n, uint32_t& w)
{
    n = da + Div255Of((255 - da) * a);
    w = uint32_t((uint64_t(a * 255) * kReciprocals.of[n]) >> 32);
}

PAX_BLEND_INLINE uint32_t OverPixel(uint32_t d, uint32_t s)
{
    const uint32_t a = s >> 24;
    if (a == 0)
        return d;
    uint32_t n, w;
    Weights(a, d >> 24, n, w);
    const uint32_t r = (((d >> 16) & 0xFF) * (256 - w) + ((s >> 16) & 0xFF) * w) >> 8;
    const uint32_t g = (((d >> 8) & 0xFF) * (256 - w) + ((s >> 8) & 0xFF) * w) >> 8;
    const uint32_t b = ((d & 0xFF) * (256 - w) + (s & 0xFF) * w) >> 8;
    return n << 24 | r << 16 | g << 8 | b;
}

PAX_BLEND_INLINE uint32_t OverOpaquePixel(uint32_t d, uint32_t s)
{
    const uint32_t a = s >> 24;
    if (a == 0)
        return d;
    if (a == 255)
        return s;
    const uint32_t r = ((((d >> 16) & 0xFF) * (256 - a)) >> 8) + ((((s >> 16) & 0xFF) * a) >> 8);
    const uint32_t g = ((((d >> 8) & 0xFF) * (256 - a)) >> 8) + ((((s >> 8) & 0xFF) * a) >> 8);
    const uint32_t b = (((d & 0xFF) * (256 - a)) >> 8) + (((s & 0xFF) * a) >> 8);
    return 0xFF000000u | r << 16 | g << 8 | b;
}

PAX_BLEND_INLINE uint32_t SaturatingAdd(uint32_t x, uint32_t y)
{
    const uint32_t v = x + y;
    return v > 255 ? 255 : v;
}

PAX_BLEND_INLINE uint32_t AddPixel(uint32_t d, uint32_t s, bool useAlpha, bool tinted, uint32_t mr, uint32_t mg,
                                   uint32_t mb)
{
    uint32_t r = (s >> 16) & 0xFF, g = (s >> 8) & 0xFF, b = s & 0xFF;
    if (useAlpha) {
        const uint32_t a = s >> 24;
        r = (r * a) >> 8;
        g = (g * a) >> 8;
        b = (b * a) >> 8;
    }
    if (tinted) {
        r = (r * mr) >> 8;
        g = (g * mg) >> 8;
        b = (b * mb) >> 8;
    }
    return (d & 0xFF000000u) | SaturatingAdd((d >> 16) & 0xFF, r) << 16 | SaturatingAdd((d >> 8) & 0xFF, g) << 8 |
           SaturatingAdd(d & 0xFF, b);
}

PAX_BLEND_INLINE uint32_t TintPixel(uint32_t s, uint32_t tr, uint32_t tg, uint32_t tb, uint32_t ta)
{
    return Div255Of((s >> 24) * ta) << 24 | ((((s >> 16) & 0xFF) * tr) >> 8) << 16 |
           ((((s >> 8) & 0xFF) * tg) >> 8) << 8 | (((s & 0xFF) * tb) >> 8);
}

}  // namespace
}  // namespace BlendRows
}  // namespace Pax

#pragma once

// The pixel arithmetic written out channel by channel, in wide integers, from
// the per-channel formulas: a model for the packed-word code to be compared
// with. Inputs are expected within range (channels 0..255, alphas as stated).

#include <cstdint>

namespace pixelmodel {

inline uint32_t Red(uint32_t c) { return (c >> 16) & 0xFFu; }
inline uint32_t Green(uint32_t c) { return (c >> 8) & 0xFFu; }
inline uint32_t Blue(uint32_t c) { return c & 0xFFu; }

inline uint32_t Word(uint32_t alpha, uint32_t r, uint32_t g, uint32_t b)
{
    return (alpha << 24) | (r << 16) | (g << 8) | b;
}

// ARGB composite with alpha sa of the source terms q (already weighted by the
// source alpha) over d: each channel floor((floor(dc * da / 256) * (256 - sa)
// + 256 * q) / out), stored alpha out - 1; 0 where out is 0.
inline uint32_t Composite(uint64_t sa, uint64_t qr, uint64_t qg, uint64_t qb, uint32_t d)
{
    const uint64_t da = d >> 24;
    const uint64_t out = 256 - (256 - da) * (256 - sa) / 256;
    if (out == 0)
        return 0;
    auto channel = [&](uint64_t dc, uint64_t q) { return uint32_t(((dc * da / 256) * (256 - sa) + 256 * q) / out) & 0xFFu; };
    return Word(uint32_t(out - 1), channel(Red(d), qr), channel(Green(d), qg), channel(Blue(d), qb));
}

// The untextured ARGB composite of alpha A with 8.16 interpolants: red counts
// with its 16 fraction bits, green with 8 and blue with none.
inline uint32_t ArgbComposite(uint64_t A, uint64_t r, uint64_t g, uint64_t b, uint32_t d)
{
    return Composite(A, A * r / (1u << 24), A * (g >> 8) / (1u << 16), A * (b >> 16) / 256, d);
}

// RGB blend of whole channels with alpha A: dc * (255 - A) / 256 + c * A / 256, alpha 0xFF.
inline uint32_t RgbBlend(uint32_t A, uint32_t r, uint32_t g, uint32_t b, uint32_t d)
{
    auto channel = [&](uint32_t dc, uint32_t c) { return dc * (255 - A) / 256 + c * A / 256; };
    return Word(0xFF, channel(Red(d), r), channel(Green(d), g), channel(Blue(d), b));
}

inline uint16_t Pack565(uint32_t r, uint32_t g, uint32_t b)
{
    return uint16_t(((r / 8) << 11) | ((g / 4) << 5) | (b / 8));
}

inline uint16_t Pack555(uint32_t r, uint32_t g, uint32_t b)
{
    return uint16_t(((r / 8) << 10) | ((g / 8) << 5) | (b / 8));
}

// 565 blend: each destination field times k / 32 with k = (255 - A) / 8, plus
// the source channel times A / 2048 (green A / 1024); fields added as one number.
inline uint16_t Blend565(uint32_t A, uint32_t r, uint32_t g, uint32_t b, uint16_t d)
{
    const uint32_t k = (255 - A) / 8;
    const uint32_t red = ((d >> 11) & 31u) * k / 32 + r * A / 2048;
    const uint32_t green = ((d >> 5) & 63u) * k / 32 + g * A / 1024;
    const uint32_t blue = (d & 31u) * k / 32 + b * A / 2048;
    return uint16_t((red * 2048 + green * 32 + blue) & 0xFFFFu);
}

// The same with a source already weighted: the source fields are its 565 pack.
inline uint16_t Blend565Packed(uint32_t A, uint32_t r, uint32_t g, uint32_t b, uint16_t d)
{
    const uint32_t k = (255 - A) / 8;
    const uint32_t red = ((d >> 11) & 31u) * k / 32 + r / 8;
    const uint32_t green = ((d >> 5) & 63u) * k / 32 + g / 4;
    const uint32_t blue = (d & 31u) * k / 32 + b / 8;
    return uint16_t((red * 2048 + green * 32 + blue) & 0xFFFFu);
}

// 555 blend: as 565 with three 5-bit fields; bit 15 of d takes no part.
inline uint16_t Blend555(uint32_t A, uint32_t r, uint32_t g, uint32_t b, uint16_t d)
{
    const uint32_t k = (255 - A) / 8;
    const uint32_t red = ((d >> 10) & 31u) * k / 32 + r * A / 2048;
    const uint32_t green = ((d >> 5) & 31u) * k / 32 + g * A / 2048;
    const uint32_t blue = (d & 31u) * k / 32 + b * A / 2048;
    return uint16_t((red * 1024 + green * 32 + blue) & 0xFFFFu);
}

inline uint16_t Blend555Packed(uint32_t A, uint32_t r, uint32_t g, uint32_t b, uint16_t d)
{
    const uint32_t k = (255 - A) / 8;
    const uint32_t red = ((d >> 10) & 31u) * k / 32 + r / 8;
    const uint32_t green = ((d >> 5) & 31u) * k / 32 + g / 8;
    const uint32_t blue = (d & 31u) * k / 32 + b / 8;
    return uint16_t((red * 1024 + green * 32 + blue) & 0xFFFFu);
}

// Bilinear weights of the 16-bit fractions fx, fy (1..0xFFFF).
struct Weights {
    uint32_t w00, w10, w01, w11;
};
inline Weights FilterWeights(uint64_t fx, uint64_t fy)
{
    const uint64_t ix = 65536 - fx, iy = 65536 - fy;
    return {uint32_t(ix * iy / 65536), uint32_t(fx * iy / 65536), uint32_t(ix * fy / 65536),
            uint32_t(fx * fy / 65536)};
}

} // namespace pixelmodel

#pragma once

// Per-format pixel operations. All arithmetic is unsigned 32-bit: products and
// sums wrap, shifts are logical, division truncates. Channels are taken as bit
// fields and never clamped, so a value pushed slightly below 0 reads as 255.

#include <cstdint>

namespace Pax {
namespace SoftRaster {

// Truncating division by a coverage d in 1..256 through one reciprocal:
// floor(n / d) exactly for every n below 2^24, since m = ceil(2^32 / d) errs by
// less than d and n times that error stays below 2^32. One division per pixel
// serves the three channels.
class CoverageDivider {
public:
    explicit CoverageDivider(uint32_t d) : m_(uint64_t(0xFFFFFFFFu / d) + 1) {}
    uint32_t operator()(uint32_t n) const { return uint32_t((uint64_t(n) * m_) >> 32); }

private:
    uint64_t m_;
};

// --- Untextured sources: a, r, g, b are 8.16 interpolants ---------------------

inline uint32_t ArgbOpaque(uint32_t r, uint32_t g, uint32_t b)
{
    return 0xFF000000u | (r & 0x00FF0000u) | ((g & 0x00FF0000u) >> 8) | ((b >> 16) & 0xFFu);
}

// Source alpha A (whole) composited over an ARGB pixel; destination alpha counts.
inline uint32_t ArgbComposite(uint32_t A, uint32_t r, uint32_t g, uint32_t b, uint32_t d)
{
    const uint32_t da = d >> 24;
    const uint32_t inv = 256u - A;
    const uint32_t out = 256u - (((256u - da) * inv) >> 8);
    if (out == 0)
        return 0; // both fully transparent
    const uint32_t nr = (((((d >> 16) & 0xFFu) * da) >> 8) * inv << 16) + ((A * r) & 0xFF000000u);
    const uint32_t ng = (((((d >> 8) & 0xFFu) * da) >> 8) * inv << 8) + (((g >> 8) * A) & 0x00FF0000u);
    const uint32_t nb = ((((d & 0xFFu) * da) >> 8) * inv) + (((b >> 16) * A) & 0x0000FF00u);
    if (out == 256) // opaque destination: the division is a shift
        return 0xFF000000u | ((nr >> 8) & 0x00FF0000u) | ((ng >> 8) & 0x0000FF00u) | ((nb >> 8) & 0xFFu);
    // (n / out) masked to a channel equals ((n >> s) / out) masked and shifted
    // back, which keeps every dividend below 2^24.
    const CoverageDivider divide(out);
    return ((out - 1) << 24) | ((divide(nr >> 16) & 0xFFu) << 16) | ((divide(ng >> 8) & 0xFFu) << 8) |
           (divide(nb) & 0xFFu);
}

inline uint32_t RgbBlend(uint32_t A, uint32_t r, uint32_t g, uint32_t b, uint32_t d)
{
    const uint32_t k = 255u - A;
    const uint32_t dst = (((((d >> 16) & 0xFFu) * k) >> 8) << 16) |
                         (((((d >> 8) & 0xFFu) * k) >> 8) << 8) | (((d & 0xFFu) * k) >> 8);
    const uint32_t src = (((((r & 0x00FF0000u) | (b >> 16)) * A) >> 8) & 0x00FF00FFu) |
                         ((((g & 0x00FF0000u) * A) >> 16) & 0x0000FF00u);
    return (dst + src) | 0xFF000000u;
}

inline uint16_t Opaque565(uint32_t r, uint32_t g, uint32_t b)
{
    return uint16_t(((r >> 8) & 0xF800u) | ((g >> 13) & 0x07E0u) | ((b >> 19) & 0x001Fu));
}

inline uint16_t Blend565(uint32_t A, uint32_t r, uint32_t g, uint32_t b, uint16_t pixel)
{
    const uint32_t d = pixel;
    const uint32_t k = (255u - A) >> 3;
    const uint32_t dst = ((((d >> 11) & 0x1Fu) * k >> 5) << 11) | ((((d >> 5) & 0x3Fu) * k >> 5) << 5) |
                         (((d & 0x1Fu) * k) >> 5);
    const uint32_t p = ((((r & 0x00FF0000u) | (b >> 16)) * A) >> 8) & 0x00FF00FFu;
    const uint32_t src = ((p >> 3) & 0x001Fu) | ((p >> 8) & 0xF800u) |
                         ((((g & 0x00FF0000u) * A) >> 21) & 0x07E0u);
    return uint16_t((dst + src) & 0xFFFFu);
}

inline uint16_t Opaque555(uint32_t r, uint32_t g, uint32_t b)
{
    return uint16_t(((r >> 9) & 0x7C00u) | ((g >> 14) & 0x03E0u) | ((b >> 19) & 0x001Fu));
}

inline uint16_t Blend555(uint32_t A, uint32_t r, uint32_t g, uint32_t b, uint16_t pixel)
{
    const uint32_t d = pixel;
    const uint32_t k = (255u - A) >> 3;
    const uint32_t dst = ((((d & 0x7C1Fu) * k) >> 5) & 0x7C1Fu) | ((((d & 0x03E0u) * k) >> 5) & 0x03E0u);
    const uint32_t p = ((((r & 0x00FF0000u) | (b >> 16)) * A) >> 8) & 0x00FF00FFu;
    const uint32_t src = ((p >> 3) & 0x001Fu) | ((p >> 9) & 0x7C00u) |
                         ((((g & 0x00FF0000u) * A) >> 22) & 0x03E0u);
    return uint16_t((dst + src) & 0xFFFFu);
}

// --- Textured sources: whole 8-bit channels --------------------------------

// Composite of source terms q (already weighted by sa) over an ARGB pixel with
// the source alpha sa (0..239). Where the combined coverage is 0 (sa 0 over a
// transparent pixel) the pixel stored is fully transparent black.
inline uint32_t CompositeTerms(uint32_t qr, uint32_t qg, uint32_t qb, uint32_t sa, uint32_t d)
{
    const uint32_t da = d >> 24;
    const uint32_t inv = 256u - sa;
    const uint32_t oa = 256u - (((256u - da) * inv) >> 8);
    if (oa == 0)
        return 0;
    const uint32_t nr = ((((d >> 16) & 0xFFu) * da) >> 8) * inv + (qr << 8);
    const uint32_t ng = ((((d >> 8) & 0xFFu) * da) >> 8) * inv + (qg << 8);
    const uint32_t nb = (((d & 0xFFu) * da) >> 8) * inv + (qb << 8);
    if (oa == 256) // opaque destination: the division is a shift
        return 0xFF000000u | (((nr >> 8) & 0xFFu) << 16) | (((ng >> 8) & 0xFFu) << 8) | ((nb >> 8) & 0xFFu);
    const CoverageDivider divide(oa); // every N is below 2^17 here
    return ((oa - 1) << 24) | ((divide(nr) & 0xFFu) << 16) | ((divide(ng) & 0xFFu) << 8) |
           (divide(nb) & 0xFFu);
}

inline uint32_t OpaqueChannels(uint32_t sr, uint32_t sg, uint32_t sb)
{
    return 0xFF000000u | (sr << 16) | (sg << 8) | sb;
}

// Alpha write of a straight colour S with alpha A.
inline uint32_t AlphaWrite(uint32_t sr, uint32_t sg, uint32_t sb, uint32_t A, uint32_t d)
{
    const uint32_t sa = (A * 255u) >> 8;
    if (sa >= 240)
        return OpaqueChannels(sr, sg, sb);
    return CompositeTerms((sr * sa) >> 8, (sg * sa) >> 8, (sb * sa) >> 8, sa, d);
}

// Alpha write of the colour S premultiplied by A.
inline uint32_t PremultipliedAlphaWrite(uint32_t sr, uint32_t sg, uint32_t sb, uint32_t A, uint32_t d)
{
    const uint32_t pr = (sr * A) >> 8, pg = (sg * A) >> 8, pb = (sb * A) >> 8;
    const uint32_t sa = (A * 255u) >> 8;
    if (sa >= 240)
        return OpaqueChannels(pr, pg, pb);
    return CompositeTerms(pr, pg, pb, sa, d);
}

} // namespace SoftRaster
} // namespace Pax

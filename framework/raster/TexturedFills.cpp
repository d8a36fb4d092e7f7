// Textured fills into 32-bit RGB, 16-bit 565 and 16-bit 555 pixels. The source
// side (fetch, modulation, alpha and thresholds) is that of the ARGB fills; the
// destination side packs or blends into the format without a destination alpha.
//
// Unblended modes (16 to 23): the tint or vertex alpha A gives the weight
// w = (A * 255) >> 8; from 240 the colour is written opaque, below it blended,
// with no lower cut. Blended modes (24 to 31): a sample alpha of 8 or less
// leaves the pixel; the modulated alpha a writes opaque from 240, else blends.
// Point modes blend a straight colour, filtered modes a premultiplied one.

#include "framework/raster/SoftRaster.h"
#include "framework/raster/TexturedSource.h"
#include "framework/raster/TriangleWalk.h"

namespace Pax {
namespace SoftRaster {

namespace {

// 32-bit pixels 0xFFRRGGBB; the destination's top byte is never read. Red and
// blue share one product under 0xFF00FF: each channel product stays below 2^16.
struct RgbPixels {
    static constexpr int kGroup = kGroupRgb;
    using Pixel = uint32_t;

    static uint32_t Pack(uint32_t c) { return 0xFF000000u | c; }

    // Every channel times w, shifted right by 8, in its own byte (w below 256).
    static uint32_t Weighted(uint32_t c, uint32_t w)
    {
        return ((((c & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu) | ((((c & 0x0000FF00u) * w) >> 8) & 0x0000FF00u);
    }

    // The terms are added as one word. Within range no channel carries; a
    // premultiplied colour that exceeds its alpha (mode 29 with a channel
    // factor read from just below zero) carries into the next channel up, and
    // out of red under the alpha byte.
    static uint32_t BlendStraight(uint32_t c, uint32_t w, uint32_t d)
    {
        return 0xFF000000u | (Weighted(c, w) + Weighted(d, 255u - w));
    }
    static uint32_t BlendPacked(uint32_t c, uint32_t w, uint32_t d)
    {
        return 0xFF000000u | (c + Weighted(d, 255u - w));
    }
};

// 16-bit pixels, red 15-11, green 10-5, blue 4-0.
struct Pixels565 {
    static constexpr int kGroup = kGroup565;
    using Pixel = uint16_t;

    static uint16_t Pack(uint32_t c)
    {
        return uint16_t(((c >> 8) & 0xF800u) | ((c >> 5) & 0x07E0u) | ((c >> 3) & 0x001Fu));
    }

    // Each field times k / 32, k = (255 - w) >> 3; red and blue in one product.
    static uint32_t Scaled(uint32_t d, uint32_t w)
    {
        const uint32_t k = (255u - w) >> 3;
        return ((((d & 0xF81Fu) * k) >> 5) & 0xF81Fu) | ((((d & 0x07E0u) * k) >> 5) & 0x07E0u);
    }

    // The 565 pack of the colour with each channel times w / 256.
    static uint32_t Straight(uint32_t c, uint32_t w)
    {
        const uint32_t x = (((c & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
        return ((x >> 3) & 0x001Fu) | ((x >> 8) & 0xF800u) | ((((c & 0x0000FF00u) * w) >> 13) & 0x07E0u);
    }

    static uint16_t BlendStraight(uint32_t c, uint32_t w, uint16_t d)
    {
        return uint16_t((Scaled(d, w) + Straight(c, w)) & 0xFFFFu);
    }
    static uint16_t BlendPacked(uint32_t c, uint32_t w, uint16_t d)
    {
        return uint16_t((Scaled(d, w) + Pack(c)) & 0xFFFFu);
    }
};

// 16-bit pixels, red 14-10, green 9-5, blue 4-0; bit 15 is written 0 and a
// blend drops it from the pixel it reads.
struct Pixels555 {
    static constexpr int kGroup = kGroup555;
    using Pixel = uint16_t;

    static uint16_t Pack(uint32_t c)
    {
        return uint16_t(((c >> 9) & 0x7C00u) | ((c >> 6) & 0x03E0u) | ((c >> 3) & 0x001Fu));
    }

    static uint32_t Scaled(uint32_t d, uint32_t w)
    {
        const uint32_t k = (255u - w) >> 3;
        return ((((d & 0x7C1Fu) * k) >> 5) & 0x7C1Fu) | ((((d & 0x03E0u) * k) >> 5) & 0x03E0u);
    }

    static uint32_t Straight(uint32_t c, uint32_t w)
    {
        const uint32_t x = (((c & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
        return ((x >> 3) & 0x001Fu) | ((x >> 9) & 0x7C00u) | ((((c & 0x0000FF00u) * w) >> 14) & 0x03E0u);
    }

    // As in the RGB blend, a packed colour that exceeds its alpha (mode 29) can
    // carry from field to field, and from red into bit 15.
    static uint16_t BlendStraight(uint32_t c, uint32_t w, uint16_t d)
    {
        return uint16_t((Scaled(d, w) + Straight(c, w)) & 0xFFFFu);
    }
    static uint16_t BlendPacked(uint32_t c, uint32_t w, uint16_t d)
    {
        return uint16_t((Scaled(d, w) + Pack(c)) & 0xFFFFu);
    }
};

template <int Mode, class Dest> struct TexturedPolicy : textured::Source<Mode> {
    using Base = textured::Source<Mode>;
    using Pixel = typename Dest::Pixel;
    using Base::Base;

    void Plot(Pixel* p, const uint32_t* v) const { Write(p, v, this->Sample(v)); }

    void Span(Pixel* p, uint32_t* v, const int32_t* grads, int count) const
    {
        textured::Span<Dest::kGroup>(*this, p, v, grads, count);
    }

    // The pixel's write from its sample t.
    void Write(Pixel* p, const uint32_t* v, uint32_t t) const
    {
        if constexpr (!Base::kBlend) {
            if constexpr (!Base::kTint && !Base::kVertex) {
                *p = Dest::Pack(t & 0x00FFFFFFu); // the alpha (or coverage) is dropped
            } else {
                const textured::Factors f = this->At(v);
                uint32_t s = textured::Modulate(t, f.r, f.g, f.b);
                const uint32_t w = (f.a * 255u) >> 8;
                if constexpr (Base::kFilter) {
                    s = textured::Modulate(s, f.a, f.a, f.a); // premultiplied by A itself
                    *p = w >= 240 ? Dest::Pack(s) : Dest::BlendPacked(s, w, *p);
                } else {
                    *p = w >= 240 ? Dest::Pack(s) : Dest::BlendStraight(s, w, *p);
                }
            }
        } else {
            const uint32_t sampleAlpha = t >> 24;
            if (sampleAlpha <= 8)
                return;
            uint32_t c = t & 0x00FFFFFFu, a = sampleAlpha;
            if constexpr (Base::kTint || Base::kVertex) {
                const textured::Factors f = this->At(v);
                c = textured::Modulate(t, f.r, f.g, f.b);
                if constexpr (Base::kFilter)
                    c = textured::Modulate(c, f.a, f.a, f.a); // stays premultiplied by a
                a = (sampleAlpha * f.a) >> 8;
            }
            if (a >= 240)
                *p = Dest::Pack(c);
            else if constexpr (Base::kFilter)
                *p = Dest::BlendPacked(c, a, *p);
            else
                *p = Dest::BlendStraight(c, a, *p);
        }
    }
};

template <int Mode, class Dest>
void FillTexturedInto(const FixedVertex* triangle, void* bits, int pitch, const TextureInfo* texture,
                      const FillColor* colour)
{
    TexturedPolicy<Mode, Dest> policy(texture, colour);
    textured::Walk(triangle, bits, pitch, policy);
}

} // namespace

template <int Mode>
void FillRgbTextured(const FixedVertex* triangle, void* bits, int pitch, const TextureInfo* texture,
                     const FillColor* colour)
{
    FillTexturedInto<Mode, RgbPixels>(triangle, bits, pitch, texture, colour);
}

template <int Mode>
void Fill565Textured(const FixedVertex* triangle, void* bits, int pitch, const TextureInfo* texture,
                     const FillColor* colour)
{
    FillTexturedInto<Mode, Pixels565>(triangle, bits, pitch, texture, colour);
}

template <int Mode>
void Fill555Textured(const FixedVertex* triangle, void* bits, int pitch, const TextureInfo* texture,
                     const FillColor* colour)
{
    FillTexturedInto<Mode, Pixels555>(triangle, bits, pitch, texture, colour);
}

#define PAX_TEXTURED(fill, mode)                                                                              \
    template void fill<mode>(const FixedVertex*, void*, int, const TextureInfo*, const FillColor*);
#define PAX_TEXTURED_16_BIT(mode) PAX_TEXTURED(Fill565Textured, mode) PAX_TEXTURED(Fill555Textured, mode)
#define PAX_TEXTURED_ALL(mode) PAX_TEXTURED(FillRgbTextured, mode) PAX_TEXTURED_16_BIT(mode)
// A 32-bit RGB destination takes the ARGB routines of modes 16 and 17.
PAX_TEXTURED_16_BIT(16)
PAX_TEXTURED_16_BIT(17)
PAX_TEXTURED_ALL(18)
PAX_TEXTURED_ALL(19)
PAX_TEXTURED_ALL(20)
PAX_TEXTURED_ALL(21)
PAX_TEXTURED_ALL(22)
PAX_TEXTURED_ALL(23)
PAX_TEXTURED_ALL(24)
PAX_TEXTURED_ALL(25)
PAX_TEXTURED_ALL(26)
PAX_TEXTURED_ALL(27)
PAX_TEXTURED_ALL(28)
PAX_TEXTURED_ALL(29)
PAX_TEXTURED_ALL(30)
PAX_TEXTURED_ALL(31)
#undef PAX_TEXTURED_ALL
#undef PAX_TEXTURED_16_BIT
#undef PAX_TEXTURED

} // namespace SoftRaster
} // namespace Pax

// Textured fills into 32-bit ARGB pixels, modes 16 to 31: point or filtered
// fetch, optional tint and vertex colours, unblended (the texel's alpha never
// makes a pixel transparent) or blended (the sample's alpha decides).

#include "framework/raster/PixelOps.h"
#include "framework/raster/SoftRaster.h"
#include "framework/raster/TexelFetch.h"
#include "framework/raster/TriangleWalk.h"

namespace Pax {
namespace SoftRaster {

namespace {

inline uint32_t Red(uint32_t c) { return (c >> 16) & 0xFFu; }
inline uint32_t Green(uint32_t c) { return (c >> 8) & 0xFFu; }
inline uint32_t Blue(uint32_t c) { return c & 0xFFu; }

// ((x * m) >> 8) AND 0xFF
inline uint32_t Scale(uint32_t x, uint32_t m) { return ((x * m) >> 8) & 0xFFu; }

template <int Mode> struct ArgbTexturedPolicy {
    static constexpr bool kFilter = (Mode & kModeFilter) != 0;
    static constexpr bool kTint = (Mode & kModeTint) != 0;
    static constexpr bool kVertex = (Mode & kModeVertexColors) != 0;
    static constexpr bool kBlend = (Mode & kModeBlend) != 0;

    using Pixel = uint32_t;
    static constexpr int kFirst = kVertex ? walk::kA : walk::kU;
    static constexpr int kCount = kVertex ? 6 : 2;
    static constexpr int kU = kVertex ? 4 : 0;

    TextureInfo texture;
    uint32_t ta, tr, tg, tb; // tint channels

    ArgbTexturedPolicy(const TextureInfo* info, const FillColor* colour) : texture(*info)
    {
        if constexpr (kTint) {
            ta = uint32_t(colour->alpha);
            tr = uint32_t(colour->red);
            tg = uint32_t(colour->green);
            tb = uint32_t(colour->blue);
        } else {
            ta = tr = tg = tb = 0;
        }
    }

    uint32_t Sample(const uint32_t* v) const
    {
        if constexpr (kFilter)
            return FilteredFetch(v[kU], v[kU + 1], texture);
        else
            return PointFetch(v[kU], v[kU + 1], texture);
    }

    // Colour and alpha factors of the modulation: tint, vertex colours, or both.
    void Factors(const uint32_t* v, uint32_t& fa, uint32_t& fr, uint32_t& fg, uint32_t& fb) const
    {
        if constexpr (kVertex && kTint) {
            fa = (ta * v[0]) >> 24;
            fr = (tr * v[1]) >> 24;
            fg = (tg * v[2]) >> 24;
            fb = (tb * v[3]) >> 24;
        } else if constexpr (kVertex) {
            fa = IntegerPart(v[0]);
            fr = IntegerPart(v[1]);
            fg = IntegerPart(v[2]);
            fb = IntegerPart(v[3]);
        } else {
            fa = ta;
            fr = tr;
            fg = tg;
            fb = tb;
        }
    }

    void Plot(uint32_t* p, const uint32_t* v) const
    {
        const uint32_t t = Sample(v);
        if constexpr (!kBlend) {
            if constexpr (!kTint && !kVertex) {
                *p = 0xFF000000u | (kFilter ? (t & 0x00FFFFFFu) : t);
            } else {
                uint32_t fa, fr, fg, fb;
                Factors(v, fa, fr, fg, fb);
                uint32_t sr, sg, sb;
                if constexpr (kTint && !kVertex) {
                    sr = (Red(t) * fr) >> 8;
                    sg = (Green(t) * fg) >> 8;
                    sb = (Blue(t) * fb) >> 8;
                } else {
                    sr = Scale(Red(t), fr);
                    sg = Scale(Green(t), fg);
                    sb = Scale(Blue(t), fb);
                }
                if constexpr (kFilter)
                    *p = PremultipliedAlphaWrite(sr, sg, sb, fa, *p);
                else
                    *p = AlphaWrite(sr, sg, sb, fa, *p);
            }
        } else {
            const uint32_t sampleAlpha = t >> 24;
            if (sampleAlpha <= 8)
                return;
            uint32_t sr = Red(t), sg = Green(t), sb = Blue(t), sa = sampleAlpha;
            if constexpr (kTint || kVertex) {
                uint32_t fa, fr, fg, fb;
                Factors(v, fa, fr, fg, fb);
                sr = Scale(sr, fr);
                sg = Scale(sg, fg);
                sb = Scale(sb, fb);
                if constexpr (kFilter) {
                    sr = Scale(sr, fa);
                    sg = Scale(sg, fa);
                    sb = Scale(sb, fa);
                }
                sa = (sampleAlpha * fa) >> 8;
            }
            if (sa >= 240) {
                *p = OpaqueChannels(sr, sg, sb);
            } else if constexpr (kFilter) {
                *p = CompositeTerms(sr, sg, sb, sa, *p);
            } else {
                *p = CompositeTerms((sr * sa) >> 8, (sg * sa) >> 8, (sb * sa) >> 8, sa, *p);
            }
        }
    }
};

} // namespace

template <int Mode>
void FillArgbTextured(const FixedVertex* triangle, void* bits, int pitch, const TextureInfo* texture,
                      const FillColor* colour)
{
    using Policy = ArgbTexturedPolicy<Mode>;
    Policy policy(texture, colour);
    if constexpr (Policy::kTint && Policy::kVertex) {
        // Tinted vertex colours go into copies; the caller's records stay as given.
        FixedVertex copies[3];
        for (int i = 0; i < 3; ++i) {
            copies[i] = triangle[i];
            copies[i].a = int32_t((uint32_t(triangle[i].a) * policy.ta) >> 8);
            copies[i].r = int32_t((uint32_t(triangle[i].r) * policy.tr) >> 8);
            copies[i].g = int32_t((uint32_t(triangle[i].g) * policy.tg) >> 8);
            copies[i].b = int32_t((uint32_t(triangle[i].b) * policy.tb) >> 8);
        }
        walk::WalkTriangle(copies, bits, pitch, policy);
    } else {
        walk::WalkTriangle(triangle, bits, pitch, policy);
    }
}

#define PAX_ARGB_TEXTURED(mode)                                                                   \
    template void FillArgbTextured<mode>(const FixedVertex*, void*, int, const TextureInfo*,      \
                                         const FillColor*);
PAX_ARGB_TEXTURED(16)
PAX_ARGB_TEXTURED(17)
PAX_ARGB_TEXTURED(18)
PAX_ARGB_TEXTURED(19)
PAX_ARGB_TEXTURED(20)
PAX_ARGB_TEXTURED(21)
PAX_ARGB_TEXTURED(22)
PAX_ARGB_TEXTURED(23)
PAX_ARGB_TEXTURED(24)
PAX_ARGB_TEXTURED(25)
PAX_ARGB_TEXTURED(26)
PAX_ARGB_TEXTURED(27)
PAX_ARGB_TEXTURED(28)
PAX_ARGB_TEXTURED(29)
PAX_ARGB_TEXTURED(30)
PAX_ARGB_TEXTURED(31)
#undef PAX_ARGB_TEXTURED

} // namespace SoftRaster
} // namespace Pax

// Textured fills into 32-bit ARGB pixels, modes 16 to 31: point or filtered
// fetch, optional tint and vertex colours, unblended (the texel's alpha never
// makes a pixel transparent) or blended (the sample's alpha decides).

#include "framework/raster/PixelOps.h"
#include "framework/raster/SoftRaster.h"
#include "framework/raster/TexturedSource.h"
#include "framework/raster/TriangleWalk.h"

namespace Pax {
namespace SoftRaster {

namespace {

inline uint32_t Red(uint32_t c) { return (c >> 16) & 0xFFu; }
inline uint32_t Green(uint32_t c) { return (c >> 8) & 0xFFu; }
inline uint32_t Blue(uint32_t c) { return c & 0xFFu; }

// ((x * m) >> 8) AND 0xFF
inline uint32_t Scale(uint32_t x, uint32_t m) { return ((x * m) >> 8) & 0xFFu; }

// The mode is settled at compile time: the base's k constants select the branches of Write, so
// each instantiation holds one straight path. Plot takes a sample from the interpolants v and
// hands it to Write with the same v, from which Write reads the factors. Span passes the whole
// policy on to the shared span routine.
template <int Mode> struct ArgbTexturedPolicy : textured::Source<Mode> {
    using Base = textured::Source<Mode>;
    using Base::kBlend;
    using Base::kFilter;
    using Base::kTint;
    using Base::kVertex;
    using Base::Base;
    using Pixel = uint32_t;

    void Factors(const uint32_t* v, uint32_t& fa, uint32_t& fr, uint32_t& fg, uint32_t& fb) const
    {
        const textured::Factors f = this->At(v);
        fa = f.a;
        fr = f.r;
        fg = f.g;
        fb = f.b;
    }

    void Plot(uint32_t* p, const uint32_t* v) const { Write(p, v, this->Sample(v)); }

    void Span(uint32_t* p, uint32_t* v, const int32_t* grads, int count) const
    {
        textured::Span<kGroupArgb>(*this, p, v, grads, count);
    }

    // The pixel's write from its sample t.
    void Write(uint32_t* p, const uint32_t* v, uint32_t t) const
    {
        if constexpr (!kBlend) {
            // The OR sets the top byte whatever the sample holds there, so a texel of alpha 0
            // still gives an opaque pixel.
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
                    // Scale wraps rather than clamps: a channel of 255 with a factor of 300 gives
                    // 298, stored as 42. The tint-only branch above keeps the full quotient.
                    sr = Scale(Red(t), fr);
                    sg = Scale(Green(t), fg);
                    sb = Scale(Blue(t), fb);
                }
                // Only the factor alpha fa weighs this write; the sample's own top byte is not
                // used.
                if constexpr (kFilter)
                    *p = PremultipliedAlphaWrite(sr, sg, sb, fa, *p);
                else
                    *p = AlphaWrite(sr, sg, sb, fa, *p);
            }
        } else {
            const uint32_t sampleAlpha = t >> 24;
            // The cut looks at the alpha before modulation. A sample of 200 with fa = 8 passes it
            // and is still blended, with sa = 6.
            if (sampleAlpha <= 8)
                return;
            uint32_t sr = Red(t), sg = Green(t), sb = Blue(t), sa = sampleAlpha;
            if constexpr (kTint || kVertex) {
                uint32_t fa, fr, fg, fb;
                Factors(v, fa, fr, fg, fb);
                sr = Scale(sr, fr);
                sg = Scale(sg, fg);
                sb = Scale(sb, fb);
                // A filtered colour is already multiplied by its coverage, so it must take fa as
                // well to stay in step with sa: red 100 at coverage 128 with fa = 128 becomes 50
                // at sa = 64.
                if constexpr (kFilter) {
                    sr = Scale(sr, fa);
                    sg = Scale(sg, fa);
                    sb = Scale(sb, fa);
                }
                sa = (sampleAlpha * fa) >> 8;
            }
            // From 240 the destination is not read: 254 with fa = 242 gives 240 and is opaque,
            // with 241 it gives 239 and blends. Below that, a point colour is still straight and
            // is multiplied by sa first, so that both kinds reach CompositeTerms premultiplied.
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
    ArgbTexturedPolicy<Mode> policy(texture, colour);
    textured::Walk(triangle, bits, pitch, policy);
}

// The template's body is visible only in this source file, so other files can link only to the
// modes instantiated here.
#define PAX_ARGB_TEXTURED(mode)                                                                   \
    template void FillArgbTextured<mode>(const FixedVertex*, void*, int, const TextureInfo*,      \
                                         const FillColor*);
// Modes 16 and 17 also serve 32-bit RGB destinations, so a change to their output shows there too.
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

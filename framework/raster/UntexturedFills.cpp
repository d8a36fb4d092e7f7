// Fills without a texture: nothing at all, or the vertex colours interpolated
// and written opaque or blended by their alpha.

#include "framework/raster/PixelOps.h"
#include "framework/raster/SoftRaster.h"
#include "framework/raster/TriangleWalk.h"
#include "framework/raster/VectorSpans.h"

namespace Pax {
namespace SoftRaster {

namespace {

// Draws triangles without a texture by giving WalkTriangle a pixel policy: one that stops the walk
// before any pixel, or one that interpolates a, r, g, b and writes by alpha. For the second, the
// walk calls Span on each row that has pixels; Span tries a vector loop first and finishes with
// Plot. A tint is scaled into copies of the vertices before the walk, so the pixel code is the
// same with or without it.
struct NoPixels {
    using Pixel = uint32_t;
    static constexpr int kFirst = walk::kX;
    // A negative count makes WalkTriangle return after its set-up checks. The rest of the walk is
    // still compiled for this policy, so Plot has to exist.
    static constexpr int kCount = -1;
    void Plot(Pixel*, const uint32_t*) {}
};

// Alpha above 240.0 writes opaque, above 8.0 blends, otherwise leaves the pixel.
constexpr uint32_t kOpaqueAbove = 0x00F00000u;
// Both tests are strict: exactly 0x00F00000 still blends, with A = 240, and exactly 0x00080000
// leaves the pixel.
constexpr uint32_t kBlendAbove = 0x00080000u;

// The format's opaque write above the opaque threshold, its blend with
// A = a >> 16 above the blend threshold.
template <class P, P (*Opaque)(uint32_t, uint32_t, uint32_t), P (*Blend)(uint32_t, uint32_t, uint32_t, uint32_t, P)>
struct ThresholdPixel {
    using Pixel = P;
    static void Plot(Pixel* p, uint32_t a, uint32_t r, uint32_t g, uint32_t b)
    {
        // This test must come first, since an alpha above 240.0 also passes the blend test.
        if (a > kOpaqueAbove)
            *p = Opaque(r, g, b);
        else if (a > kBlendAbove)
            *p = Blend(a >> 16, r, g, b, *p);
    }
};

// Left undefined, so a group without a specialization fails to compile.
template <int Group> struct VertexColorPixel;
template <> struct VertexColorPixel<kGroupArgb> : ThresholdPixel<uint32_t, ArgbOpaque, ArgbComposite> {};
template <> struct VertexColorPixel<kGroupRgb> : ThresholdPixel<uint32_t, ArgbOpaque, RgbBlend> {};
template <> struct VertexColorPixel<kGroup565> : ThresholdPixel<uint16_t, Opaque565, Blend565> {};
template <> struct VertexColorPixel<kGroup555> : ThresholdPixel<uint16_t, Opaque555, Blend555> {};

template <int Group> struct VertexColorPolicy {
    using Pixel = typename VertexColorPixel<Group>::Pixel;
    static constexpr int kFirst = walk::kA;
    static constexpr int kCount = 4;
    // Read once per policy, so one triangle keeps one instruction set throughout.
    vec::VectorLevel level = vec::SpanLevel();

    void Plot(Pixel* p, const uint32_t* v) { VertexColorPixel<Group>::Plot(p, v[0], v[1], v[2], v[3]); }

    void Span(Pixel* p, uint32_t* v, const int32_t* grads, int count)
    {
        int done;
        if constexpr (Group == kGroupArgb || Group == kGroupRgb)
            done = vec::VertexColorSpan(Group, p, v, grads, count, level);
        else
            done = vec::VertexColorSpan16(Group, p, v, grads, count, level);
        // The vector loop must leave v at the first pixel it did not write, because the loop below
        // goes on from there: with count 11 and done 8, it plots the last 3.
        p += done;
        count -= done;
        for (; count > 0; --count, ++p) {
            Plot(p, v);
            for (int k = 0; k < kCount; ++k)
                v[k] += uint32_t(grads[k]);
        }
    }
};

// Scales a vertex channel (8.16) by a tint channel: (c * t) >> 8 as unsigned 32-bit.
inline int32_t Tinted(int32_t value, int tint)
{
    // 200.0 tinted by 128 gives 100.0. A tint of 255 is not quite neutral: 255.0 becomes about
    // 254.004. That largest product still fits in 32 bits.
    return int32_t((uint32_t(value) * uint32_t(tint)) >> 8);
}

} // namespace

void FillNothing(const FixedVertex* triangle, void* bits, int pitch, const TextureInfo*,
                 const FillColor*)
{
    NoPixels policy;
    walk::WalkTriangle(triangle, bits, pitch, policy);
}

// Only the tinted forms read colour, and they do so without a null test.
template <int Group, bool Tint>
void FillVertexColors(const FixedVertex* triangle, void* bits, int pitch, const TextureInfo*,
                      const FillColor* colour)
{
    VertexColorPolicy<Group> policy;
    if constexpr (Tint) {
        // The tint goes into copies, once per vertex; the caller's records stay as given.
        FixedVertex copies[3];
        for (int i = 0; i < 3; ++i) {
            copies[i] = triangle[i];
            // The thresholds see the tinted alpha: a vertex alpha of 255.0 stays above 240.0 with
            // a tint of 241 but blends with 240.
            copies[i].a = Tinted(triangle[i].a, colour->alpha);
            copies[i].r = Tinted(triangle[i].r, colour->red);
            copies[i].g = Tinted(triangle[i].g, colour->green);
            copies[i].b = Tinted(triangle[i].b, colour->blue);
        }
        walk::WalkTriangle(copies, bits, pitch, policy);
    } else {
        walk::WalkTriangle(triangle, bits, pitch, policy);
    }
}

// The template body is visible only in this source file, so each combination used elsewhere needs
// its line here.
template void FillVertexColors<kGroupArgb, false>(const FixedVertex*, void*, int, const TextureInfo*, const FillColor*);
template void FillVertexColors<kGroupArgb, true>(const FixedVertex*, void*, int, const TextureInfo*, const FillColor*);
template void FillVertexColors<kGroupRgb, false>(const FixedVertex*, void*, int, const TextureInfo*, const FillColor*);
template void FillVertexColors<kGroupRgb, true>(const FixedVertex*, void*, int, const TextureInfo*, const FillColor*);
template void FillVertexColors<kGroup565, false>(const FixedVertex*, void*, int, const TextureInfo*, const FillColor*);
template void FillVertexColors<kGroup565, true>(const FixedVertex*, void*, int, const TextureInfo*, const FillColor*);
template void FillVertexColors<kGroup555, false>(const FixedVertex*, void*, int, const TextureInfo*, const FillColor*);
template void FillVertexColors<kGroup555, true>(const FixedVertex*, void*, int, const TextureInfo*, const FillColor*);

} // namespace SoftRaster
} // namespace Pax

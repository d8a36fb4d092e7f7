#pragma once

// The source side shared by the textured fills of every destination format:
// the point or filtered fetch, the tint and vertex-colour factors, the channel
// modulation, and the walk of a triangle whose tinted vertex colours go into
// copies.

#include <cstdint>
#include <type_traits>

#include "framework/raster/SoftRaster.h"
#include "framework/raster/TexelFetch.h"
#include "framework/raster/TriangleWalk.h"
#include "framework/raster/VectorSpans.h"

namespace Pax {
namespace SoftRaster {
namespace textured {

// Each channel of c times its own factor, shifted right by 8 and kept to 8 bits
// in its own byte; c's alpha byte is dropped. Every product is formed where its
// channel lies in the word, so a factor up to 65535 (an interpolant just below
// zero) still gives ((channel * factor) >> 8) AND 0xFF.
inline uint32_t Modulate(uint32_t c, uint32_t fr, uint32_t fg, uint32_t fb)
{
    return ((((c & 0x00FF0000u) * fr) & 0xFF000000u) | (((c & 0x0000FF00u) * fg) & 0x00FF0000u) |
            (((c & 0x000000FFu) * fb) & 0x0000FF00u)) >>
           8;
}

struct Factors {
    uint32_t a, r, g, b;
};

template <int Mode> struct Source {
    static_assert(Mode >= 16 && Mode < 32, "textured modes only");
    static constexpr int kMode = Mode;
    static constexpr bool kFilter = (Mode & kModeFilter) != 0;
    static constexpr bool kTint = (Mode & kModeTint) != 0;
    static constexpr bool kVertex = (Mode & kModeVertexColors) != 0;
    static constexpr bool kBlend = (Mode & kModeBlend) != 0;

    // Interpolated fields: u and v, with a, r, g, b before them in vertex-colour modes.
    static constexpr int kFirst = kVertex ? walk::kA : walk::kU;
    static constexpr int kCount = kVertex ? 6 : 2;
    static constexpr int kU = kVertex ? 4 : 0;

    TextureInfo texture;
    vec::VectorLevel level = vec::SpanLevel();
    uint32_t ta = 0, tr = 0, tg = 0, tb = 0; // tint channels

    Source(const TextureInfo* info, const FillColor* colour) : texture(*info)
    {
        if constexpr (kTint) {
            ta = uint32_t(colour->alpha);
            tr = uint32_t(colour->red);
            tg = uint32_t(colour->green);
            tb = uint32_t(colour->blue);
        }
    }

    // The point texel, or the filtered value (coverage alpha, premultiplied colour).
    uint32_t Sample(const uint32_t* v) const
    {
        if constexpr (kFilter)
            return FilteredFetch(v[kU], v[kU + 1], texture);
        else
            return PointFetch(v[kU], v[kU + 1], texture);
    }

    // The modulation factors at the pixel: the tint, the vertex colours' integer
    // parts, or, with both, (tint * tinted interpolant) >> 24.
    Factors At(const uint32_t* v) const
    {
        if constexpr (kVertex && kTint)
            return {(ta * v[0]) >> 24, (tr * v[1]) >> 24, (tg * v[2]) >> 24, (tb * v[3]) >> 24};
        else if constexpr (kVertex)
            return {IntegerPart(v[0]), IntegerPart(v[1]), IntegerPart(v[2]), IntegerPart(v[3])};
        else
            return {ta, tr, tg, tb};
    }
};

// A span of a textured policy into a destination of the given group: the whole
// span in vector form where the mode has one, else the texels fetched in vector
// form and written by the policy's Write(pixel, values, texel); the plain loop
// takes what remains.
template <int Group, class Policy>
void Span(const Policy& policy, typename Policy::Pixel* p, uint32_t* v, const int32_t* grads, int count)
{
    constexpr int kU = Policy::kU, kCount = Policy::kCount;
    if constexpr (std::is_same_v<typename Policy::Pixel, uint32_t> && !Policy::kTint && !Policy::kVertex) {
        const int done = vec::TexturedSpan(Group, Policy::kMode, p, v + kU, grads + kU, count, policy.texture,
                                           policy.level);
        p += done;
        count -= done;
    } else if constexpr (std::is_same_v<typename Policy::Pixel, uint32_t> && Policy::kTint && !Policy::kVertex &&
                         Policy::kBlend && Policy::kFilter) {
        const Factors f = policy.At(v);
        const uint32_t factors[4] = {f.a, f.r, f.g, f.b};
        const int done = vec::TintedSpan(Group, Policy::kMode, p, v + kU, grads + kU, count, policy.texture,
                                         factors, policy.level);
        p += done;
        count -= done;
    } else if constexpr (std::is_same_v<typename Policy::Pixel, uint16_t> && !Policy::kBlend && !Policy::kTint &&
                         !Policy::kVertex) {
        const int done = vec::TexturedSpan16(Group, Policy::kMode, p, v + kU, grads + kU, count, policy.texture,
                                             policy.level);
        p += done;
        count -= done;
    }
    constexpr int kChunk = 64;
    uint32_t texels[kChunk];
    while (count >= vec::kStep) {
        uint32_t u = v[kU], w = v[kU + 1];
        const int n = vec::FetchSpan(Policy::kFilter, texels, u, w, grads[kU], grads[kU + 1],
                                     count < kChunk ? count : kChunk, policy.texture, policy.level);
        if (n == 0)
            break;
        for (int i = 0; i < n; ++i, ++p) {
            policy.Write(p, v, texels[i]);
            for (int k = 0; k < kCount; ++k)
                v[k] += uint32_t(grads[k]);
        }
        count -= n;
    }
    for (; count > 0; --count, ++p) {
        policy.Plot(p, v);
        for (int k = 0; k < kCount; ++k)
            v[k] += uint32_t(grads[k]);
    }
}

// Walks the triangle with the policy. With tint and vertex colours the walk
// interpolates copies whose a, r, g, b carry the tint once; the caller's records
// stay as given, so every fan triangle sharing a vertex sees the same values.
template <class Policy> void Walk(const FixedVertex* triangle, void* bits, int pitch, Policy& policy)
{
    if constexpr (Policy::kTint && Policy::kVertex) {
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

} // namespace textured
} // namespace SoftRaster
} // namespace Pax

// Sutherland-Hodgman clipping of one triangle against the four clip bounds.

#include <cassert>

#include "framework/raster/SoftRaster.h"

namespace Pax {
namespace SoftRaster {

namespace {

constexpr int kMaxVertices = 64;

// Crossing vertices of the current clip. Per thread, so that threads drawing
// into different images at the same time never share it.
thread_local PolyVertex tPool[kMaxVertices];
thread_local int tPoolCount = 0;

enum Edge { kLeft, kRight, kTop, kBottom };

template <int E> inline bool Outside(const PolyVertex& v, float bound)
{
    if constexpr (E == kLeft)
        return v.x < bound;
    else if constexpr (E == kRight)
        return v.x > bound;
    else if constexpr (E == kTop)
        return v.y < bound;
    else
        return v.y > bound;
}

template <int E> inline float Coordinate(const PolyVertex& v)
{
    if constexpr (E == kLeft || E == kRight)
        return v.x;
    else
        return v.y;
}

// Truncates toward zero to a byte; anything out of range or NaN is pinned.
inline uint32_t TruncateByte(float value)
{
    if (value >= 0.0f && value < 256.0f)
        return uint32_t(value);
    return value >= 256.0f ? 255u : 0u;
}

// The crossing of the edge from the outside vertex o toward the inside vertex i.
template <int E> const PolyVertex* Crossing(const PolyVertex& o, const PolyVertex& i, float bound)
{
    assert(tPoolCount < kMaxVertices);
    PolyVertex& n = tPool[tPoolCount++];
    const float t = (bound - Coordinate<E>(o)) / (Coordinate<E>(i) - Coordinate<E>(o));
    n.x = (i.x - o.x) * t + o.x;
    n.y = (i.y - o.y) * t + o.y;
    n.u = (i.u - o.u) * t + o.u;
    n.v = (i.v - o.v) * t + o.v;
    uint32_t colour = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const int ok = int((o.colour >> shift) & 0xFFu);
        const int ik = int((i.colour >> shift) & 0xFFu);
        colour |= TruncateByte(float(ik - ok) * t + float(ok)) << shift;
    }
    n.colour = colour;
    return &n;
}

template <int E> int ClipPass(const PolyVertex* const* in, const PolyVertex** out, float bound)
{
    int n = 0;
    for (int k = 0; in[k]; ++k) {
        const PolyVertex* cur = in[k];
        const PolyVertex* next = in[k + 1] ? in[k + 1] : in[0];
        const bool curOut = Outside<E>(*cur, bound);
        const bool nextOut = Outside<E>(*next, bound);
        if (!curOut) {
            out[n++] = cur;
            if (nextOut)
                out[n++] = Crossing<E>(*next, *cur, bound);
        } else if (!nextOut) {
            out[n++] = Crossing<E>(*cur, *next, bound);
        }
        assert(n < kMaxVertices);
    }
    out[n] = nullptr;
    return n;
}

} // namespace

int ClipPolygon(const PolyVertex& first, const PolyVertex& second, const PolyVertex& third,
                const PolyVertex** out, float left, float right, float top, float bottom)
{
    tPoolCount = 0;
    const PolyVertex* input[4] = {&first, &second, &third, nullptr};
    const PolyVertex* scratch[kMaxVertices];
    out[0] = nullptr;
    if (ClipPass<kLeft>(input, scratch, left) < 3)
        return 0;
    if (ClipPass<kRight>(scratch, out, right) < 3)
        return 0;
    if (ClipPass<kTop>(out, scratch, top) < 3)
        return 0;
    return ClipPass<kBottom>(scratch, out, bottom);
}

} // namespace SoftRaster
} // namespace Pax

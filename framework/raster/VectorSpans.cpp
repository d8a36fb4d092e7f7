// The choice of the span loops' instruction set. The loops themselves are in
// SpanKernels.h, compiled once per set by VectorSpansAvx2.cpp,
// VectorSpansSse41.cpp and VectorSpansSse2.cpp.

#include "framework/raster/VectorSpans.h"

#include <atomic>

namespace Pax {
namespace SoftRaster {
namespace vec {

namespace {
// Routes each span call to the loops of one instruction set and holds the process-wide level that
// names the set. Policies read the level through SpanLevel, keep it, and pass it back with each
// call, where a switch picks the namespace. Every entry returns how many pixels it handled, and
// the callers' plain loops take the rest, so 0 is a normal answer. Without x86-64 every entry
// returns 0.
corva::g::VectorLevelSwitch gLevel;
}

VectorLevel SpanLevel()
{
    return gLevel.level();
}

// Affects policies built afterwards; one already built keeps the level it copied.
void SetSpanLevel(int level)
{
    gLevel.set(level);
}

#if defined(__x86_64__)

// The entry points of each set (SpanKernels.h).
#define PAX_SPAN_ENTRIES(set)                                                                                   \
    namespace set {                                                                                            \
    int VertexColorSpan(int, uint32_t*, uint32_t*, const int32_t*, int);                                       \
    int VertexColorSpan16(int, uint16_t*, uint32_t*, const int32_t*, int);                                     \
    int FetchSpan(bool, uint32_t*, uint32_t&, uint32_t&, int32_t, int32_t, int, const TextureInfo&);           \
    int TexturedSpan(int, int, uint32_t*, uint32_t*, const int32_t*, int, const TextureInfo&);                 \
    int TintedSpan(int, int, uint32_t*, uint32_t*, const int32_t*, int, const TextureInfo&, const uint32_t*);  \
    int TexturedSpan16(int, int, uint16_t*, uint32_t*, const int32_t*, int, const TextureInfo&);               \
    }
// These declarations are written by hand and must match the definitions. A changed parameter list
// shows up at link time, but a changed return type need not, as it is usually not part of a
// function's linked name.
PAX_SPAN_ENTRIES(avx2)
PAX_SPAN_ENTRIES(sse41)
PAX_SPAN_ENTRIES(sse2)
#undef PAX_SPAN_ENTRIES

// SSSE3 adds nothing these loops use: it takes the SSE2 forms.
#define PAX_SPAN_DISPATCH(call)                                                                                 \
    switch (level) {                                                                                           \
    case VectorLevel::avx2: return avx2::call;                                                                 \
    case VectorLevel::sse41: return sse41::call;                                                               \
    case VectorLevel::ssse3:                                                                                   \
    case VectorLevel::sse2: return sse2::call;                                                                 \
    default: return 0;                                                                                         \
    }

int VertexColorSpan(int group, uint32_t* pixels, uint32_t* values, const int32_t* grads, int count,
                    VectorLevel level)
{
    // The macro reads a variable called level from the function around it, so that parameter must
    // keep its name. Each case returns, so nothing may follow the macro.
    PAX_SPAN_DISPATCH(VertexColorSpan(group, pixels, values, grads, count))
}

int VertexColorSpan16(int group, uint16_t* pixels, uint32_t* values, const int32_t* grads, int count,
                      VectorLevel level)
{
    PAX_SPAN_DISPATCH(VertexColorSpan16(group, pixels, values, grads, count))
}

// Writes texels to out, not pixels, so out needs room for count of them; the textured Span asks
// for at most 64 at a time. That caller passes copies of u and v and steps its own values as it
// writes.
int FetchSpan(bool filter, uint32_t* out, uint32_t& u, uint32_t& v, int32_t du, int32_t dv, int count,
              const TextureInfo& texture, VectorLevel level)
{
    PAX_SPAN_DISPATCH(FetchSpan(filter, out, u, v, du, dv, count, texture))
}

// uv and grads point at the u entry, with v next to it, not at the start of the policy's values.
// The caller goes on from uv after the returned count, so the loop must have stepped it that far.
int TexturedSpan(int group, int mode, uint32_t* pixels, uint32_t* uv, const int32_t* grads, int count,
                 const TextureInfo& texture, VectorLevel level)
{
    PAX_SPAN_DISPATCH(TexturedSpan(group, mode, pixels, uv, grads, count, texture))
}

// factors holds a, r, g, b in that order. One set serves the whole span because the caller comes
// here only for tinted modes without vertex colours, where the factors do not change between
// pixels.
int TintedSpan(int group, int mode, uint32_t* pixels, uint32_t* uv, const int32_t* grads, int count,
               const TextureInfo& texture, const uint32_t* factors, VectorLevel level)
{
    PAX_SPAN_DISPATCH(TintedSpan(group, mode, pixels, uv, grads, count, texture, factors))
}

// Span calls this only for modes without blend, tint or vertex colours; other 16-bit modes fetch
// through FetchSpan and write through their policy.
int TexturedSpan16(int group, int mode, uint16_t* pixels, uint32_t* uv, const int32_t* grads, int count,
                   const TextureInfo& texture, VectorLevel level)
{
    PAX_SPAN_DISPATCH(TexturedSpan16(group, mode, pixels, uv, grads, count, texture))
}

#undef PAX_SPAN_DISPATCH

#else // no vector forms on this machine

// Returning 0 leaves the caller's pointer and count as they were, so its plain loop draws the
// whole span.
int VertexColorSpan(int, uint32_t*, uint32_t*, const int32_t*, int, VectorLevel) { return 0; }
int VertexColorSpan16(int, uint16_t*, uint32_t*, const int32_t*, int, VectorLevel) { return 0; }
// The caller's chunk loop breaks on 0; any other value here would make it write texels that were
// never fetched.
int FetchSpan(bool, uint32_t*, uint32_t&, uint32_t&, int32_t, int32_t, int, const TextureInfo&, VectorLevel)
{
    return 0;
}
int TexturedSpan(int, int, uint32_t*, uint32_t*, const int32_t*, int, const TextureInfo&, VectorLevel) { return 0; }
int TintedSpan(int, int, uint32_t*, uint32_t*, const int32_t*, int, const TextureInfo&, const uint32_t*, VectorLevel)
{
    return 0;
}
// The stubs keep the full signatures, level included, so callers need no platform test.
int TexturedSpan16(int, int, uint16_t*, uint32_t*, const int32_t*, int, const TextureInfo&, VectorLevel) { return 0; }

#endif

} // namespace vec
} // namespace SoftRaster
} // namespace Pax

// The choice of the blend row loops' instruction set. The vector loops are in
// BlendKernels.h, compiled once per set by BlendRowsAvx2.cpp and
// BlendRowsSse2.cpp; the scalar level runs the one-pixel forms of
// BlendScalar.h.

#include "framework/graphics/BlendRows.h"

#include <atomic>

#include "framework/graphics/BlendScalar.h"

namespace Pax {
namespace BlendRows {

namespace {
// The one level behind Level and SetLevel. The row functions below don't read it: they take the
// level as an argument, so a caller that reads Level once can keep the same form for a whole draw.
corva::g::VectorLevelSwitch gLevel;
}

VectorLevel Level()
{
    return gLevel.level();
}

void SetLevel(int level)
{
    gLevel.set(level);
}

// The out-of-line way to Div255Of, for code that sees just the header. For example 255 * 255 =
// 65025 gives 255, and 254 gives 0.
uint32_t Div255(uint32_t x) { return Div255Of(x); }

// Both alphas must be 0..255, since n indexes a table of 256 reciprocals. With a = 128 and da =
// 128, n = 128 + 16256 / 255 = 191 and w = 32640 / 191 = 170. When both are 0, n is 0 and the
// table's zero entry makes w 0.
void OverWeights(uint32_t a, uint32_t da, uint32_t* n, uint32_t* w) { Weights(a, da, *n, *w); }

#if defined(__x86_64__)

// Declares the five loops of one set in a namespace of that name. They take the public parameters
// without the level, so the dispatch can put either namespace in front of the same call.
#define PAX_BLEND_ENTRIES(set)                                                                                  \
    namespace set {                                                                                            \
    void Over(uint32_t*, size_t, const uint32_t*, size_t, int, int);                                           \
    void OverTinted(uint32_t*, size_t, const uint32_t*, size_t, int, int, uint32_t);                           \
    void FillOver(uint32_t*, size_t, int, int, uint32_t);                                                      \
    void OverOpaque(uint32_t*, size_t, const uint32_t*, size_t, int, int);                                     \
    void Add(uint32_t*, size_t, const uint32_t*, size_t, int, int, const AddTint&);                            \
    }
PAX_BLEND_ENTRIES(avx2)
PAX_BLEND_ENTRIES(sse2)
#undef PAX_BLEND_ENTRIES

// SSSE3 and SSE4.1 add nothing these loops need: they take the SSE2 forms.
#define PAX_BLEND_DISPATCH(call)                                                                                \
    switch (level) {                                                                                           \
    case VectorLevel::avx2: avx2::call; return;                                                                \
    case VectorLevel::sse41:                                                                                   \
    case VectorLevel::ssse3:                                                                                   \
    case VectorLevel::sse2: sse2::call; return;                                                                \
    default: break;                                                                                            \
    }

#else
#define PAX_BLEND_DISPATCH(call)
#endif

void Over(uint32_t* dst, size_t dstPitch, const uint32_t* src, size_t srcPitch, int width, int height,
          VectorLevel level)
{
    // At a vector level the macro returns from this function, so the loop below runs just for the
    // levels left over. Off x86-64 the macro is empty and the loop serves every level.
    PAX_BLEND_DISPATCH(Over(dst, dstPitch, src, srcPitch, width, height))
    for (int y = 0; y < height; ++y, dst += dstPitch, src += srcPitch)
        for (int i = 0; i < width; ++i)
            dst[i] = OverPixel(dst[i], src[i]);
}

void OverTinted(uint32_t* dst, size_t dstPitch, const uint32_t* src, size_t srcPitch, int width, int height,
                uint32_t tint, VectorLevel level)
{
    PAX_BLEND_DISPATCH(OverTinted(dst, dstPitch, src, srcPitch, width, height, tint))
    const uint32_t tr = (tint >> 16) & 0xFF, tg = (tint >> 8) & 0xFF, tb = tint & 0xFF, ta = tint >> 24;
    // The source is tinted before it is blended, so the tint's alpha also lowers the weight: 128
    // with a tint alpha of 128 becomes 64. A white tint is not the same as Over, because (255 *
    // 255) >> 8 is 254.
    for (int y = 0; y < height; ++y, dst += dstPitch, src += srcPitch)
        for (int i = 0; i < width; ++i)
            dst[i] = OverPixel(dst[i], TintPixel(src[i], tr, tg, tb, ta));
}

// A colour of alpha 0 changes nothing. One of alpha 255 is still blended with w = 255, not copied:
// a channel of 255 over 0 comes out as 254.
void FillOver(uint32_t* dst, size_t dstPitch, int width, int height, uint32_t color, VectorLevel level)
{
    PAX_BLEND_DISPATCH(FillOver(dst, dstPitch, width, height, color))
    for (int y = 0; y < height; ++y, dst += dstPitch)
        for (int i = 0; i < width; ++i)
            dst[i] = OverPixel(dst[i], color);
}

// Unlike Over, the two products are shifted apart before the sum, which can lose one more step:
// 255 over 255 at alpha 128 gives 127 + 127 = 254. Merging the shifts would change the output
// bytes.
void OverOpaque(uint32_t* dst, size_t dstPitch, const uint32_t* src, size_t srcPitch, int width, int height,
                VectorLevel level)
{
    PAX_BLEND_DISPATCH(OverOpaque(dst, dstPitch, src, srcPitch, width, height))
    for (int y = 0; y < height; ++y, dst += dstPitch, src += srcPitch)
        for (int i = 0; i < width; ++i)
            dst[i] = OverOpaquePixel(dst[i], src[i]);
}

// The order of the scalings matters, as each one rounds down. A source red of 200 with alpha 128
// becomes 100, a factor of 128 then makes it 50, and added to 230 it stops at 255.
void Add(uint32_t* dst, size_t dstPitch, const uint32_t* src, size_t srcPitch, int width, int height,
         const AddTint& tint, VectorLevel level)
{
    PAX_BLEND_DISPATCH(Add(dst, dstPitch, src, srcPitch, width, height, tint))
    for (int y = 0; y < height; ++y, dst += dstPitch, src += srcPitch)
        for (int i = 0; i < width; ++i)
            dst[i] = AddPixel(dst[i], src[i], tint.useAlpha, tint.tinted, tint.red, tint.green, tint.blue);
}

}  // namespace BlendRows
}  // namespace Pax

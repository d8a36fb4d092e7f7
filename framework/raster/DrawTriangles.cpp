// The strip entry: splits the strip into triangles, clips each, converts the
// polygon to 16.16 and fills it as a fan through the routine of its table slot.

#include <cmath>
#include <cstdint>
#include <utility>

#include "framework/graphics/Color.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/raster/SoftRaster.h"

namespace Pax {
namespace SoftRaster {

FillFunc FillTable[128];

namespace {

namespace draw_triangles_cpp {
constexpr int kMaxVertices = 64;
}  // namespace draw_triangles_cpp

// 16.16 positions hold pixel coordinates of magnitude below 32768; the bounds
// leave room for the half-pixel margin below and for the ceiling step.
constexpr int64_t kLowestBound = -32767;
constexpr int64_t kHighestBound = 32766;

int ClampChannel(int value)
{
    return value < 0 ? 0 : value > 255 ? 255 : value;
}

int64_t ClampBound(int64_t value)
{
    return value < kLowestBound ? kLowestBound : value > kHighestBound ? kHighestBound : value;
}

// Truncates toward zero; NaN and values outside the 32-bit range give INT32_MIN,
// which the texel bound test reads as a texel outside the texture.
int32_t ToFixed(float value)
{
    if (value >= -2147483648.0f && value < 2147483648.0f)
        return int32_t(value);
    return INT32_MIN;
}

float Clamp(float value, float low, float high)
{
    return value < low ? low : value > high ? high : value;
}

bool Finite(const PolyVertex& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

} // namespace

int FormatGroup(int format)
{
    switch (format) {
    case kFormat888:
        return kGroupRgb;
    case kFormat565:
        return kGroup565;
    case kFormat555:
        return kGroup555;
    default:
        return kGroupArgb;
    }
}

namespace {

// The textured routines of modes 16 + M, each in its own slot.
template <int... M> void StoreTextured(std::integer_sequence<int, M...>)
{
    ((FillTable[kGroupArgb + kModeTexture + M] = FillArgbTextured<kModeTexture + M>), ...);
    ((FillTable[kGroup565 + kModeTexture + M] = Fill565Textured<kModeTexture + M>), ...);
    ((FillTable[kGroup555 + kModeTexture + M] = Fill555Textured<kModeTexture + M>), ...);
}

// The 32-bit RGB routines of modes 18 + M.
template <int... M> void StoreRgbTextured(std::integer_sequence<int, M...>)
{
    ((FillTable[kGroupRgb + 18 + M] = FillRgbTextured<18 + M>), ...);
}

} // namespace

void InitFillTable()
{
    for (FillFunc& slot : FillTable)
        slot = FillNothing;

    // Vertex colours without a texture: one routine for the four modes of a
    // group, untinted or tinted; the filter and blend bits change nothing.
    struct VertexColorFills {
        int group;
        FillFunc plain, tinted;
    };
    const VertexColorFills groups[] = {
        {kGroupArgb, FillVertexColors<kGroupArgb, false>, FillVertexColors<kGroupArgb, true>},
        {kGroupRgb, FillVertexColors<kGroupRgb, false>, FillVertexColors<kGroupRgb, true>},
        {kGroup565, FillVertexColors<kGroup565, false>, FillVertexColors<kGroup565, true>},
        {kGroup555, FillVertexColors<kGroup555, false>, FillVertexColors<kGroup555, true>},
    };
    for (const VertexColorFills& g : groups)
        for (int filterAndBlend : {0, int(kModeFilter), int(kModeBlend), kModeBlend | kModeFilter}) {
            FillTable[g.group + kModeVertexColors + filterAndBlend] = g.plain;
            FillTable[g.group + kModeVertexColors + kModeTint + filterAndBlend] = g.tinted;
        }

    StoreTextured(std::make_integer_sequence<int, 16>{});

    // A 32-bit RGB destination takes the ARGB routines of modes 16 and 17: both
    // write alpha 0xFF.
    FillTable[kGroupRgb + 16] = FillArgbTextured<16>;
    FillTable[kGroupRgb + 17] = FillArgbTextured<17>;
    StoreRgbTextured(std::make_integer_sequence<int, 14>{});
}

void DrawTriangles(const PolyVertex* vertices, int count, MemoryImage* texture,
                   const Color& colour, int drawMode, const ClipRect& clip, void* bits,
                   int pitch, int format, bool filter, bool vertexColors)
{
    if (drawMode != 0)
        return;

    const int64_t leftBound = ClampBound(clip.x);
    const int64_t rightBound = ClampBound(int64_t(clip.x) + clip.width - 1);
    const int64_t topBound = ClampBound(clip.y);
    const int64_t bottomBound = ClampBound(int64_t(clip.y) + clip.height - 1);
    const float left = float(leftBound), right = float(rightBound);
    const float top = float(topBound), bottom = float(bottomBound);

    // The fill's copy of the colour is kept to 0..255; the tint bit comes from
    // the colour as given.
    const FillColor fillColor = {ClampChannel(colour.mAlpha), ClampChannel(colour.mRed),
                                 ClampChannel(colour.mGreen), ClampChannel(colour.mBlue)};
    int mode = (filter ? kModeFilter : 0) | (colour != Color::White ? kModeTint : 0) |
               (vertexColors ? kModeVertexColors : 0);
    if (texture) {
        texture->UpdateAlphaFlags();
        if (texture->mHasTrans || texture->mHasAlpha || filter)
            mode |= kModeBlend;
        mode |= kModeTexture;
    }

    if (count < 3)
        return;
    if (rightBound < leftBound || bottomBound < topBound || pitch <= 0)
        return;

    const FillFunc fill = FillTable[FormatGroup(format) + mode];

    float textureWidth = 0.0f, textureHeight = 0.0f;
    int64_t texelCount = 0;
    if (texture) {
        textureWidth = float(texture->mWidth);
        textureHeight = float(texture->mHeight);
        if (texture->mWidth > 0 && texture->mHeight > 0)
            texelCount = int64_t(texture->mWidth) * texture->mHeight;
        if (texelCount > INT32_MAX)
            return;
    }

    // Polygon vertices are kept within half a pixel of the bounds: ordinary
    // crossings lie far closer, and the fill rule then never leaves the rectangle.
    const float lowX = left - 0.5f, highX = right + 0.5f;
    const float lowY = top - 0.5f, highY = bottom + 0.5f;

    for (int k = 0; k + 2 < count; ++k) {
        const PolyVertex& a = vertices[k];
        const PolyVertex& b = (k & 1) ? vertices[k + 2] : vertices[k + 1];
        const PolyVertex& c = (k & 1) ? vertices[k + 1] : vertices[k + 2];
        if (!Finite(a) || !Finite(b) || !Finite(c))
            continue;

        const PolyVertex* polygon[draw_triangles_cpp::kMaxVertices];
        const int n = ClipPolygon(a, b, c, polygon, left, right, top, bottom);
        if (n == 0)
            continue;

        FixedVertex fixed[draw_triangles_cpp::kMaxVertices];
        bool finite = true;
        for (int i = 0; i < n; ++i) {
            const PolyVertex& p = *polygon[i];
            if (!Finite(p)) {
                finite = false;
                break;
            }
            FixedVertex& f = fixed[i];
            f.x = int32_t(Clamp(p.x, lowX, highX) * 65536.0f);
            f.y = int32_t(Clamp(p.y, lowY, highY) * 65536.0f);
            f.a = f.r = f.g = f.b = 0;
            f.u = f.v = 0;
            if (texture) {
                const float u = p.u * textureWidth;
                const float v = p.v * textureHeight;
                f.u = ToFixed(u * 65536.0f);
                f.v = ToFixed(v * 65536.0f);
            }
            if (vertexColors) {
                f.a = int32_t(((p.colour >> 24) & 0xFFu) << 16);
                f.r = int32_t(((p.colour >> 16) & 0xFFu) << 16);
                f.g = int32_t(((p.colour >> 8) & 0xFFu) << 16);
                f.b = int32_t((p.colour & 0xFFu) << 16);
            }
        }
        if (!finite)
            continue;

        TextureInfo info = {nullptr, 0, 0};
        if (texture) {
            info.bits = texture->GetBits();
            info.width = texture->mWidth;
            info.count = info.bits ? int(texelCount) : 0;
        }
        if (!fill)
            continue;

        fill(fixed, bits, pitch, &info, &fillColor);
        for (int i = 3; i < n; ++i) {
            const FixedVertex fan[3] = {fixed[0], fixed[i - 1], fixed[i]};
            fill(fan, bits, pitch, &info, &fillColor);
        }
    }
}

} // namespace SoftRaster
} // namespace Pax

#pragma once

// Software triangle rasterizer: triangle strips of float vertices are clipped,
// converted to 16.16 fixed point and filled through one of 128 fill routines.

#include <cstdint>

namespace Pax {

class Color;
class MemoryImage;

namespace SoftRaster {

// The caller's vertex and the clipper's vertex.
struct PolyVertex {
    float x;         // destination x in pixels; pixel (i, j) is sampled at exactly (i, j)
    float y;         // destination y in pixels
    float u;         // 1.0 = the texture's width
    float v;         // 1.0 = the texture's height
    uint32_t colour; // 0xAARRGGBB
};
static_assert(sizeof(PolyVertex) == 20, "PolyVertex is a 20-byte record");

// A polygon vertex prepared for the fills, every field 16.16.
struct FixedVertex {
    int32_t x;
    int32_t y;
    int32_t a; // channel << 16
    int32_t r;
    int32_t g;
    int32_t b;
    int32_t u; // texel column
    int32_t v; // texel row
};
static_assert(sizeof(FixedVertex) == 32, "FixedVertex is eight 32-bit values");

struct TextureInfo {
    const uint32_t* bits; // 0xAARRGGBB texels, row after row
    int width;
    int count;            // width * height; an index is valid when below it (unsigned)
};

// The tint, channels 0..255.
struct FillColor {
    int alpha;
    int red;
    int green;
    int blue;
};

// The area of the destination that may be drawn.
struct ClipRect {
    int x;
    int y;
    int width;
    int height;
};

using FillFunc = void (*)(const FixedVertex* triangle, void* bits, int pitch,
                          const TextureInfo* texture, const FillColor* colour);

// Fill mode bits.
enum : int {
    kModeFilter = 1,
    kModeTint = 2,
    kModeVertexColors = 4,
    kModeBlend = 8,
    kModeTexture = 16,
};

// Destination format codes and their groups in the fill table.
enum : int {
    kFormat888 = 0x888,
    kFormat565 = 0x565,
    kFormat555 = 0x555,
};
enum : int {
    kGroupArgb = 0,
    kGroupRgb = 32,
    kGroup565 = 64,
    kGroup555 = 96,
};

int FormatGroup(int format);

extern FillFunc FillTable[128];

// Stores all 128 slots; running it again stores the same values.
void InitFillTable();

// Draws a triangle strip (count - 2 triangles) into the destination.
void DrawTriangles(const PolyVertex* vertices, int count, MemoryImage* texture,
                   const Color& colour, int drawMode, const ClipRect& clip, void* bits,
                   int pitch, int format, bool filter, bool vertexColors);

// Clips one triangle against the rectangle's bounds (inclusive). The result is 0 or
// the polygon's vertex count n >= 3; out then holds n references followed by null.
// Crossing vertices live in a per-thread pool and stay valid until the next call
// on the same thread.
int ClipPolygon(const PolyVertex& first, const PolyVertex& second, const PolyVertex& third,
                const PolyVertex** out, float left, float right, float top, float bottom);

// Fill routines.
void FillNothing(const FixedVertex* triangle, void* bits, int pitch, const TextureInfo* texture,
                 const FillColor* colour);

// Vertex-colour fills of one format group, tinted or not.
template <int Group, bool Tinted>
void FillVertexColors(const FixedVertex* triangle, void* bits, int pitch,
                      const TextureInfo* texture, const FillColor* colour);

// Textured fills into 32-bit ARGB pixels, modes 16 to 31.
template <int Mode>
void FillArgbTextured(const FixedVertex* triangle, void* bits, int pitch,
                      const TextureInfo* texture, const FillColor* colour);

// Textured fills into 32-bit RGB pixels, modes 18 to 31; modes 16 and 17 take
// the ARGB routines, which already write alpha 0xFF.
template <int Mode>
void FillRgbTextured(const FixedVertex* triangle, void* bits, int pitch,
                     const TextureInfo* texture, const FillColor* colour);

// Textured fills into 16-bit 565 and 555 pixels, modes 16 to 31.
template <int Mode>
void Fill565Textured(const FixedVertex* triangle, void* bits, int pitch,
                     const TextureInfo* texture, const FillColor* colour);
template <int Mode>
void Fill555Textured(const FixedVertex* triangle, void* bits, int pitch,
                     const TextureInfo* texture, const FillColor* colour);

} // namespace SoftRaster
} // namespace Pax

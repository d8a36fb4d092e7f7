#pragma once

// One-pixel runs of a fill slot for the textured fill tests of the RGB, 565
// and 555 destinations.

#include <cstdint>
#include <vector>

#include "RasterTestSupport.h"

namespace fillstest {

using namespace rastertest;

constexpr int32_t C255 = 255 << 16;
constexpr int32_t kHalf = 0x8000;       // centre of texel 0 (and a quarter past the centre of a whole coordinate)
constexpr int32_t kBelowZero = -0x8000; // integer part 65535
const FillColor kWhite = {255, 255, 255, 255};
const std::vector<uint32_t> kWhiteTexels(4, 0xFFFFFFFFu);

// The inputs of one pixel: a texture, constant texel coordinates and vertex
// channels, the FillColor and the destination pixel.
struct PixelInputs {
    std::vector<uint32_t> texels;
    int width = 2;
    int32_t u = kHalf, v = kHalf;
    int32_t a = 0, r = 0, g = 0, b = 0;
    FillColor colour = kWhite;
    uint32_t dest = 0;
};

// Runs the slot over pixel (1, 1) of a 3 x 3 destination of the slot's pixel
// size, every pixel holding dest; returns that pixel.
inline uint32_t RunSlot(int slot, const PixelInputs& in)
{
    InitFillTable();
    const TextureInfo info = Info(in.texels, in.width);
    const FixedVertex proto = {0, 0, in.a, in.r, in.g, in.b, in.u, in.v};
    if (slot >= kGroup565) {
        Canvas16 canvas(3, 3, uint16_t(in.dest));
        FillRect(FillTable[slot], canvas.bits(), canvas.pitch(), 1, 1, 2, 2, proto, &info, &in.colour);
        return canvas.at(1, 1);
    }
    return OnePixel(FillTable[slot], in.dest, proto, &info, &in.colour);
}

// A table row: what the row sets (and which alpha weight that gives) in its name.
struct Row {
    const char* name;
    int mode;
    PixelInputs in;
    uint32_t expected;
};

inline PixelInputs Texel(uint32_t texel, const FillColor& colour, uint32_t dest)
{
    PixelInputs in;
    in.texels = {texel, 0, 0, 0};
    in.colour = colour;
    in.dest = dest;
    return in;
}

inline PixelInputs Colours(std::vector<uint32_t> texels, int32_t a, int32_t r, int32_t g, int32_t b,
                          const FillColor& colour, uint32_t dest)
{
    PixelInputs in;
    in.texels = std::move(texels);
    in.a = a;
    in.r = r;
    in.g = g;
    in.b = b;
    in.colour = colour;
    in.dest = dest;
    return in;
}

// A uniform 4 x 4 texture sampled at the centre of texel (1, 1).
inline PixelInputs Uniform(uint32_t texel, const FillColor& colour, uint32_t dest)
{
    PixelInputs in;
    in.texels.assign(16, texel);
    in.width = 4;
    in.u = in.v = 0x18000;
    in.colour = colour;
    in.dest = dest;
    return in;
}

inline PixelInputs At(PixelInputs in, int32_t u, int32_t v)
{
    in.u = u;
    in.v = v;
    return in;
}

} // namespace fillstest

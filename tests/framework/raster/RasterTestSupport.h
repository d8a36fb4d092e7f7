#pragma once

#include <cstdint>
#include <vector>

#include "framework/graphics/Color.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/raster/SoftRaster.h"

namespace rastertest {

using namespace Pax::SoftRaster;

constexpr int32_t kOne = 0x10000;

inline int32_t Fx(double value)
{
    return int32_t(value * 65536.0);
}

// A fixed vertex at (x, y) pixels with a colour in 8.16 and texel coordinates.
inline FixedVertex Vertex(double x, double y, int32_t a = 0, int32_t r = 0, int32_t g = 0,
                          int32_t b = 0, int32_t u = 0, int32_t v = 0)
{
    return FixedVertex{Fx(x), Fx(y), a, r, g, b, u, v};
}

inline PolyVertex Poly(float x, float y, float u = 0.0f, float v = 0.0f, uint32_t colour = 0xFFFFFFFFu)
{
    return PolyVertex{x, y, u, v, colour};
}

// A 32-bit destination of width x height pixels, every pixel set to fill.
struct Canvas32 {
    int width, height;
    std::vector<uint32_t> pixels;
    Canvas32(int w, int h, uint32_t fill = 0) : width(w), height(h), pixels(size_t(w) * h, fill) {}
    uint32_t& at(int x, int y) { return pixels[size_t(y) * width + x]; }
    void* bits() { return pixels.data(); }
    int pitch() const { return width * 4; }
};

struct Canvas16 {
    int width, height;
    std::vector<uint16_t> pixels;
    Canvas16(int w, int h, uint16_t fill = 0) : width(w), height(h), pixels(size_t(w) * h, fill) {}
    uint16_t& at(int x, int y) { return pixels[size_t(y) * width + x]; }
    void* bits() { return pixels.data(); }
    int pitch() const { return width * 2; }
};

// A quad of two triangles covering the pixels [x0, x1) x [y0, y1), all with the same values.
inline void FillRect(FillFunc fill, void* bits, int pitch, double x0, double y0, double x1, double y1,
                     FixedVertex proto, const TextureInfo* tex, const FillColor* colour)
{
    FixedVertex t1[3] = {proto, proto, proto};
    t1[0].x = Fx(x0); t1[0].y = Fx(y0);
    t1[1].x = Fx(x1); t1[1].y = Fx(y0);
    t1[2].x = Fx(x0); t1[2].y = Fx(y1);
    FixedVertex t2[3] = {proto, proto, proto};
    t2[0].x = Fx(x1); t2[0].y = Fx(y0);
    t2[1].x = Fx(x1); t2[1].y = Fx(y1);
    t2[2].x = Fx(x0); t2[2].y = Fx(y1);
    fill(t1, bits, pitch, tex, colour);
    fill(t2, bits, pitch, tex, colour);
}

// Runs a fill over the single pixel (1, 1) of a 3 x 3 canvas holding dest, with
// constant vertex values; returns that pixel.
inline uint32_t OnePixel(FillFunc fill, uint32_t dest, FixedVertex proto, const TextureInfo* tex = nullptr,
                         const FillColor* colour = nullptr)
{
    Canvas32 canvas(3, 3, dest);
    FillRect(fill, canvas.bits(), canvas.pitch(), 1, 1, 2, 2, proto, tex, colour);
    return canvas.at(1, 1);
}

inline uint16_t OnePixel16(FillFunc fill, uint16_t dest, FixedVertex proto, const FillColor* colour = nullptr)
{
    Canvas16 canvas(3, 3, dest);
    FillRect(fill, canvas.bits(), canvas.pitch(), 1, 1, 2, 2, proto, nullptr, colour);
    return canvas.at(1, 1);
}

// A memory image holding the given pixels.
inline void SetPixels(Pax::MemoryImage& image, int w, int h, const std::vector<uint32_t>& pixels)
{
    image.SetBits(pixels.data(), w, h, true);
}

inline TextureInfo Info(const std::vector<uint32_t>& texels, int width)
{
    return TextureInfo{texels.data(), width, int(texels.size())};
}

} // namespace rastertest

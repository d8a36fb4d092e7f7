#pragma once

#include <cstdint>

namespace Pax {

// A colour of four ints: red, green, blue, alpha (0..255 each in normal use).
class Color {
public:
    Color() : mRed(0), mGreen(0), mBlue(0), mAlpha(255) {}
    // From a packed 0xAARRGGBB value; no alpha bits give alpha 0.
    explicit Color(uint32_t argb)
        : mRed(int32_t((argb >> 16) & 0xFF)), mGreen(int32_t((argb >> 8) & 0xFF)),
          mBlue(int32_t(argb & 0xFF)), mAlpha(int32_t(argb >> 24)) {}
    Color(int red, int green, int blue, int alpha = 255)
        : mRed(red), mGreen(green), mBlue(blue), mAlpha(alpha) {}
    // The colour of another with the alpha forced to 255.
    static Color Opaque(const Color& other) { return Color(other.mRed, other.mGreen, other.mBlue, 255); }

    // ((alpha << 8 | red) << 8 | green) << 8 | blue, channels unmasked.
    uint32_t ToInt() const
    {
        return ((((uint32_t(mAlpha) << 8) | uint32_t(mRed)) << 8 | uint32_t(mGreen)) << 8) | uint32_t(mBlue);
    }

    bool operator==(const Color& other) const
    {
        return mRed == other.mRed && mGreen == other.mGreen && mBlue == other.mBlue &&
               mAlpha == other.mAlpha;
    }
    bool operator!=(const Color& other) const { return !(*this == other); }

    static const Color Black;
    // Opaque white (255, 255, 255, 255): the colour that means "no tint".
    static const Color White;

    int32_t mRed;
    int32_t mGreen;
    int32_t mBlue;
    int32_t mAlpha;
};

// A rectangle of ints.
struct Rect {
    int32_t mX = 0, mY = 0, mWidth = 0, mHeight = 0;
    Rect() = default;
    Rect(int x, int y, int w, int h) : mX(x), mY(y), mWidth(w), mHeight(h) {}
    // The common part; a negative width or height gives (0, 0, 0, 0), a zero one keeps its place.
    Rect Intersection(const Rect& o) const;
    bool operator==(const Rect& o) const
    {
        return mX == o.mX && mY == o.mY && mWidth == o.mWidth && mHeight == o.mHeight;
    }
    bool operator!=(const Rect& o) const { return !(*this == o); }
};

struct DoubleRect {
    double mX = 0, mY = 0, mWidth = 0, mHeight = 0;
    DoubleRect() = default;
    DoubleRect(double x, double y, double w, double h) : mX(x), mY(y), mWidth(w), mHeight(h) {}
    DoubleRect Intersection(const DoubleRect& o) const;
};

} // namespace Pax

#pragma once

#include <cstdint>

namespace Pax {

// A colour of four ints: red, green, blue, alpha (0..255 each in normal use).
class Color {
public:
    Color() : mRed(0), mGreen(0), mBlue(0), mAlpha(255) {}
    Color(int red, int green, int blue, int alpha = 255)
        : mRed(red), mGreen(green), mBlue(blue), mAlpha(alpha) {}

    bool operator==(const Color& other) const
    {
        return mRed == other.mRed && mGreen == other.mGreen && mBlue == other.mBlue &&
               mAlpha == other.mAlpha;
    }
    bool operator!=(const Color& other) const { return !(*this == other); }

    // Opaque white (255, 255, 255, 255): the colour that means "no tint".
    static const Color White;

    int32_t mRed;
    int32_t mGreen;
    int32_t mBlue;
    int32_t mAlpha;
};

} // namespace Pax

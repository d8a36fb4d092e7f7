/*
 * Defines the shared black and white colours and the overlap of two rectangles, in whole and in
 * fractional coordinates. Both overlaps take the larger near edge and the smaller far edge on each
 * axis, x first, and return an empty rectangle once an extent is negative.
 */
#include "framework/graphics/Color.h"

#include <algorithm>
#include <cstdint>

namespace Pax {

const Color Color::Black(0, 0, 0, 255);
const Color Color::White(255, 255, 255, 255);

Rect Rect::Intersection(const Rect& o) const
{
    // 64-bit sums: a rectangle near the int limits must not wrap.
    const int64_t x = std::max(mX, o.mX);
    const int64_t w = std::min(int64_t(mX) + mWidth, int64_t(o.mX) + o.mWidth) - x;
    // Zero passes: (0, 0, 10, 10) and (10, 0, 5, 5) just touch and give (10, 0, 0, 5).
    if (w < 0)
        return Rect();
    const int64_t y = std::max(mY, o.mY);
    const int64_t h = std::min(int64_t(mY) + mHeight, int64_t(o.mY) + o.mHeight) - y;
    if (h < 0)
        return Rect();
    return Rect(int(x), int(y), int(w), int(h));
}

DoubleRect DoubleRect::Intersection(const DoubleRect& o) const
{
    const double x = std::max(mX, o.mX);
    const double w = std::min(mX + mWidth, o.mX + o.mWidth) - x;
    if (w < 0)
        return DoubleRect();
    const double y = std::max(mY, o.mY);
    const double h = std::min(mY + mHeight, o.mY + o.mHeight) - y;
    if (h < 0)
        return DoubleRect();
    return DoubleRect(x, y, w, h);
}

} // namespace Pax

#pragma once

// The value types the GUI properties deliver: positions, offsets, sizes and colours, and the
// font and image handles that the skin looks up by resource id.

#include <boost/shared_ptr.hpp>

#include "framework/graphics/Color.h"

#include <string>

namespace corva {
namespace math {

template <class T>
struct Point2 {
    T x, y;
    Point2() : x(), y() {}
    Point2(T x_, T y_) : x(x_), y(y_) {}
    bool operator==(const Point2& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Point2& o) const { return !(*this == o); }
};

template <class T>
struct Vector2 {
    T x, y;
    Vector2() : x(), y() {}
    Vector2(T x_, T y_) : x(x_), y(y_) {}
    bool operator==(const Vector2& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Vector2& o) const { return !(*this == o); }
};

template <class T>
struct Dimensions2 {
    T width, height;
    Dimensions2() : width(), height() {}
    Dimensions2(T width_, T height_) : width(width_), height(height_) {}
    bool operator==(const Dimensions2& o) const { return width == o.width && height == o.height; }
    bool operator!=(const Dimensions2& o) const { return !(*this == o); }
};

// An integer rectangle; right and bottom are exclusive and nothing is normalised.
template <class T>
struct Rect2 {
    T left, top, right, bottom;
    Rect2() : left(), top(), right(), bottom() {}
    Rect2(T l, T t, T r, T b) : left(l), top(t), right(r), bottom(b) {}
    Dimensions2<T> dimensions() const { return Dimensions2<T>(right - left, bottom - top); }
    bool operator==(const Rect2& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const Rect2& o) const { return !(*this == o); }
};

} // namespace math
} // namespace corva

namespace Pax {

class Font;
class Image;

} // namespace Pax

namespace corva {
namespace fw {

// Where the font and image updaters find resources by id; the skin installs itself here.
class SkinResourceFinder {
public:
    virtual ~SkinResourceFinder() {}
    // Empty pointers for ids the skin does not know.
    virtual boost::shared_ptr<Pax::Font> find_font(const std::string& id) = 0;
    virtual boost::shared_ptr<Pax::Image> find_image(const std::string& id) = 0;
};

SkinResourceFinder* skin_resource_finder();
void set_skin_resource_finder(SkinResourceFinder* finder);

} // namespace fw
} // namespace corva

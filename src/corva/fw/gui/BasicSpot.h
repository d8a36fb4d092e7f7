#pragma once
// The base of every spot: a drawable item at a rectangle of its owner, without a widget of its own.

#include "corva/fw/properties/GuiTypes.h"

#include <memory>

namespace Pax {
class Graphics;
}

namespace corva {
namespace fw {

class BasicSpot {
public:
    BasicSpot();
    virtual ~BasicSpot();
    BasicSpot(const BasicSpot&) = delete;
    BasicSpot& operator=(const BasicSpot&) = delete;

    bool calculate(float dt) { return on_calculate(dt); }
    void draw(Pax::Graphics* g);
    void set_visible(bool visible);
    void hide() { set_visible(false); }
    bool is_visible() const;

    const math::Rect2<int>& rect() const;
    math::Dimensions2<int> dimensions() const;
    // Moves the rectangle keeping its size; on_moved follows in every case.
    void set_position(const math::Point2<int>& p);
    // A new size keeps the origin; an equal size changes nothing.
    void set_dimensions(const math::Dimensions2<int>& d);
    void set_rect(const math::Rect2<int>& r);

protected:
    virtual void on_draw(Pax::Graphics*) {}
    virtual bool on_calculate(float) { return false; }
    virtual void on_moved() {}
    virtual void on_resized() {}

private:
    struct Record {
        math::Rect2<int> rect;
        bool visible = true;
    };
    std::unique_ptr<Record> record_;
};

} // namespace fw
} // namespace corva

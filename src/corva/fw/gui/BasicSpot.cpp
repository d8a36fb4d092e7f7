/*
 * Keeps a rectangle and a visibility flag in one record and turns changes of the rectangle into
 * hook calls. The setters store the new edges before they call on_moved or on_resized, so an
 * override reads the finished rectangle.
 */
#include "corva/fw/gui/BasicSpot.h"

namespace corva {
namespace fw {

BasicSpot::BasicSpot() : record_(new Record) {}

BasicSpot::~BasicSpot() {}

void BasicSpot::draw(Pax::Graphics* g)
{
    if (record_->visible)
        on_draw(g);
}

void BasicSpot::set_visible(bool visible)
{
    if (record_->visible != visible)
        record_->visible = visible;
}

bool BasicSpot::is_visible() const { return record_->visible; }

const math::Rect2<int>& BasicSpot::rect() const { return record_->rect; }

math::Dimensions2<int> BasicSpot::dimensions() const { return record_->rect.dimensions(); }

void BasicSpot::set_position(const math::Point2<int>& p)
{
    math::Rect2<int>& r = record_->rect;
    if (p.x != r.left || p.y != r.top) {
        // The far edges shift first, while left and top still hold the old origin: a span of 10 to
        // 30 moved to 15 gets right 35, then left 15.
        r.right += p.x - r.left;
        r.bottom += p.y - r.top;
        r.left = p.x;
        r.top = p.y;
    }
    on_moved();
}

void BasicSpot::set_dimensions(const math::Dimensions2<int>& d)
{
    math::Rect2<int>& r = record_->rect;
    if (d == r.dimensions())
        return;
    r.right = r.left + d.width;
    r.bottom = r.top + d.height;
    on_resized();
}

void BasicSpot::set_rect(const math::Rect2<int>& n)
{
    math::Rect2<int>& r = record_->rect;
    if (n == r)
        return;
    // Both answers are taken before the assignment, because r is the stored rectangle itself.
    const bool moved = n.left != r.left || n.top != r.top;
    const bool resized = n.dimensions() != r.dimensions();
    r = n;
    if (moved)
        on_moved();
    if (resized)
        on_resized();
}

} // namespace fw
} // namespace corva

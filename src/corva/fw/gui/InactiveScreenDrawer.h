#pragma once
// The look of a screen that a popup covers: a control just above the screen's root control. The
// black-and-white drawer takes one grey picture of the covered screen and fades it in over it; the
// picture goes as soon as the screen is on top again or hidden.

#include "corva/fw/gui/Control.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace Pax {
class MemoryImage;
}

namespace corva {
namespace fw {

class BasicScreen;

class InactiveScreenDrawer : public Control {
public:
    // Places the drawer's widget beside the screen's root widget, directly in front of it.
    explicit InactiveScreenDrawer(BasicScreen* screen);
    ~InactiveScreenDrawer() override;

    BasicScreen* screen() const { return screen_; }
    // Puts the drawer's widget beside the screen's root widget, directly in front of it; the screen
    // system calls it each time the screen enters the widget tree again.
    void place_over_screen();

private:
    BasicScreen* screen_;
};

class InactiveScreenDrawer_BlackAndWhite : public InactiveScreenDrawer {
public:
    // The fade time is the common skin's float "alpha_inc_time" at the path (default 1 second).
    InactiveScreenDrawer_BlackAndWhite(BasicScreen* screen, const std::string& skin_path);
    InactiveScreenDrawer_BlackAndWhite(BasicScreen* screen, float alpha_inc_time);
    ~InactiveScreenDrawer_BlackAndWhite() override;

    void on_calculate(float dt) override;
    void on_draw(Pax::Graphics* g) override;

    const boost::shared_ptr<Pax::MemoryImage>& picture() const { return picture_; }
    float alpha() const { return alpha_; }
    float alpha_inc_time() const { return alpha_inc_time_; }

private:
    boost::shared_ptr<Pax::MemoryImage> picture_;
    float alpha_ = 0;
    float alpha_inc_time_ = 1;
};

// The screen's drawer as its skin section asks for it: a black-and-white drawer when
// "<skin path>/InactiveScreenDrawer/BlackAndWhite" has enabled="true" in the common skin, sized and
// placed like the screen's root control; otherwise none.
boost::shared_ptr<InactiveScreenDrawer> create_inactive_screen_drawer(BasicScreen* screen);

// Turns every pixel grey in place, alpha kept: y = 0.6 g + 0.3 r + 0.1 b in double precision,
// truncated.
void convert_to_grey(Pax::MemoryImage& image);

} // namespace fw
} // namespace corva

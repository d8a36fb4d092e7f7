/*
 * Covers a screen that is not on top with a grey still picture of it that fades in. The factory
 * asks the common skin whether the screen gets a drawer and lays it over the root control. From
 * then on on_calculate() decides whether a picture exists and how opaque it is, and on_draw() only
 * paints the result; picture_ and alpha_ are all they share. The screen is held by plain pointer,
 * so it must outlive the drawer's updates.
 */
#include "corva/fw/gui/InactiveScreenDrawer.h"

#include "corva/Profiler.h"
#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenImage.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/Widget.h"

#include <algorithm>
#include <cstdint>

namespace corva {
namespace fw {

InactiveScreenDrawer::InactiveScreenDrawer(BasicScreen* screen)
    : Control("", lang_property_manager_id), screen_(screen)
{
    place_over_screen();
}

void InactiveScreenDrawer::place_over_screen()
{
    Pax::Widget* root = screen_->control()->widget();
    // A root without a parent leaves the drawer where it is. The widget is added before it is
    // ordered, because the two must be siblings for one to be put in front of the other.
    if (Pax::WidgetContainer* parent = root->mParent) {
        parent->AddWidget(widget());
        parent->PutInFront(widget(), root);
    }
}

InactiveScreenDrawer::~InactiveScreenDrawer() = default;

InactiveScreenDrawer_BlackAndWhite::InactiveScreenDrawer_BlackAndWhite(BasicScreen* screen,
                                                                       const std::string& skin_path)
    : InactiveScreenDrawer(screen)
{
    // Without a common skin the fade time keeps its member default of 1.
    if (Skin* common = Skin::common_instance())
        alpha_inc_time_ = common->get_float(skin_path, "alpha_inc_time", 1.0f);
}

InactiveScreenDrawer_BlackAndWhite::InactiveScreenDrawer_BlackAndWhite(BasicScreen* screen,
                                                                       float alpha_inc_time)
    : InactiveScreenDrawer(screen), alpha_inc_time_(alpha_inc_time)
{}

InactiveScreenDrawer_BlackAndWhite::~InactiveScreenDrawer_BlackAndWhite() = default;

void InactiveScreenDrawer_BlackAndWhite::on_calculate(float dt)
{
    Control::on_calculate(dt);
    BasicScreen* s = screen();
    // Dropping the picture here makes the next covering take a fresh one and start its fade from
    // 0.
    if (!s->in_system() || !s->is_visible() || s->is_top()) {
        picture_.reset();
        return;
    }
    // Runs once per covering, as capturing and converting a whole screen is too costly for each
    // update. The first fade step follows in the same call: with a fade time of 0.5 and dt = 0.1,
    // alpha_ goes from 0 to 51 and is full after five calls.
    if (!picture_) {
        ProfileScope scope("m_screen_image_black_and_white creation");
        boost::shared_ptr<Pax::MemoryImage> image = create_screen_image(s);
        convert_to_grey(*image);
        picture_ = image;
        alpha_ = 0;
    }
    // A fade time of 0 or less shows the picture at once (no division by zero).
    alpha_ = alpha_inc_time_ > 0 ? std::min(alpha_ + dt * 255 / alpha_inc_time_, 255.0f) : 255.0f;
}

void InactiveScreenDrawer_BlackAndWhite::on_draw(Pax::Graphics* g)
{
    Control::on_draw(g);
    if (!picture_)
        return;
    const Pax::Color color = g->GetColor();
    const bool tint = g->GetTintImages();
    // White keeps the picture's greys, so the tint adds only the opacity, truncated to a whole
    // number.
    g->SetColor(Pax::Color(255, 255, 255, static_cast<int>(alpha_)));
    g->SetTintImages(true);
    g->DrawImage(picture_.get(), 0, 0);
    g->SetColor(color);
    g->SetTintImages(tint);
}

boost::shared_ptr<InactiveScreenDrawer> create_inactive_screen_drawer(BasicScreen* screen)
{
    const std::string path = screen->skin_path() + "/InactiveScreenDrawer" + "/BlackAndWhite";
    bool enabled = false;
    if (Skin* common = Skin::common_instance())
        if (common->value_exist_at(path, "enabled"))
            enabled = common->get_bool(path, "enabled", false);
    boost::shared_ptr<InactiveScreenDrawer> drawer;
    if (!enabled)
        return drawer;
    drawer.reset(new InactiveScreenDrawer_BlackAndWhite(screen, path));
    ScreenControl* root = screen->control();
    drawer->set_position(root->position());
    drawer->set_dimensions(root->dimensions());
    return drawer;
}

void convert_to_grey(Pax::MemoryImage& image)
{
    ProfileScope scope("convert_to_grey");
    uint32_t* bits = image.GetBits();
    // Widening before the multiplication keeps the pixel count from overflowing int.
    const size_t count = size_t(image.GetWidth()) * size_t(image.GetHeight());
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = bits[i];
        const double r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        // The weights add up to 1, so y fits in one byte. For 0x80C86437, r = 200, g = 100 and b =
        // 55 give 60 + 60 + 5.5 = 125.5, cut to 125, and the pixel becomes 0x807D7D7D.
        const uint32_t y = static_cast<uint32_t>(0.6 * g + 0.3 * r + 0.1 * b);
        bits[i] = (p & 0xFF000000u) | y << 16 | y << 8 | y;
    }
    // The pixels were written through the raw pointer, so the image has to be told that they
    // changed.
    image.OnBitsChanged();
}

} // namespace fw
} // namespace corva

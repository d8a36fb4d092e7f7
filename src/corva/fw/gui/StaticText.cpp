/*
 * Shows one text spot as a control and reveals its text step by step when typing is on. A skin
 * path fills the spot in one of two ways: through a property holder whose updaters write into it,
 * or by a single read of size, text, font and color from the skin. The typing state lives beside
 * the spot, and whoever drives the control passes elapsed time in; each advance turns that time
 * into a revealed count and a fade for the spot to draw.
 */
#include "corva/fw/gui/StaticText.h"

#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/RectanglePropertyHolders.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/TextSpot.h"
#include "corva/fw/properties/ValueUpdaters.h"

namespace corva {
namespace fw {

struct StaticText::Impl {
    explicit Impl(StaticText* o) : owner(o) {}

    void load(const std::string& path);

    TextSpot spot;
    bool typing = false;
    int step = 0;
    // Characters already shown in full. It grows by whole steps and may pass the length of the
    // text.
    int revealed = 0;
    int faded_step = 0;
    float fraction = 0.0f;
    // Time since the last completed step, in the same unit as the period.
    float elapsed = 0.0f;
    float period = 0.0f;
    // Its updaters keep a bare pointer to the spot, so the holder has to be destroyed before the
    // spot.
    std::unique_ptr<PropertyControlHolder> holder;
    StaticText* owner;
};

void StaticText::Impl::load(const std::string& path)
{
    Skin* s = skin();
    if (!s)
        return;
    if (property_driven_controls()) {
        // The old holder is dropped on its own first; a single reset with the new one would have
        // both alive for a moment.
        holder.reset();
        holder.reset(new PropertyControlHolder(owner, path));
        TextSpot* text_spot = &spot;
        holder->property("font", "", properties::make_property_value_updater<std::string>(
                                         [text_spot](const std::string& id) {
                                             if (Skin* k = skin())
                                                 text_spot->set_font(k->font(id));
                                         }));
        holder->get_color(names::color, Pax::Color(0, 0, 0),
                          properties::make_property_value_updater<Pax::Color>(
                              [text_spot](const Pax::Color& c) { text_spot->set_color(c); }));
        const math::Dimensions2<int> d = holder->dimensions();
        spot.set_dimensions(d);
        owner->Control::set_dimensions(d);
        return;
    }
    const math::Dimensions2<int> d = s->dimensions(path);
    spot.set_dimensions(d);
    owner->Control::set_dimensions(d);
    spot.set_text(s->text(path));
    try {
        // An empty id under the font path gives no font, and the path itself then serves as the
        // id. A named id the skin does not know raises at once and skips that second look-up.
        Skin::FontPtr font = s->path_font(path + "/font");
        if (!font)
            font = s->font(path + "/font");
        spot.set_font(font);
    } catch (...) {
        // A text without its font draws nothing; the skin reports what it could not find.
    }
    // Placed after the catch, so the color is set even when the font was not found.
    spot.set_color(s->color(path));
}

StaticText::StaticText() : impl_(new Impl(this)) {}

StaticText::StaticText(Control* parent)
    : BasicStatic(parent, std::string(), names::lang_property_manager_id), impl_(new Impl(this))
{
}

StaticText::StaticText(Control* parent, const std::string& skin_path)
    : BasicStatic(parent, skin_path, names::lang_property_manager_id), impl_(new Impl(this))
{
    if (!skin_path.empty())
        impl_->load(skin_path);
}

StaticText::StaticText(const std::string& skin_path)
    : BasicStatic(skin_path, names::lang_property_manager_id), impl_(new Impl(this))
{
    if (!skin_path.empty())
        impl_->load(skin_path);
}

StaticText::~StaticText()
{
    impl_->holder.reset();
    impl_.reset();
}

void StaticText::set_text(const std::wstring& text)
{
    impl_->spot.set_text(text);
    // A new text begins its reveal from the first character instead of keeping the old text's
    // count.
    if (impl_->typing)
        restart_typing();
}

void StaticText::set_font(const boost::shared_ptr<Pax::Font>& font) { impl_->spot.set_font(font); }
void StaticText::set_color(const Pax::Color& color) { impl_->spot.set_color(color); }
const std::wstring& StaticText::text() const { return impl_->spot.text(); }
const boost::shared_ptr<Pax::Font>& StaticText::font() const { return impl_->spot.font(); }
TextSpot& StaticText::text_spot() { return impl_->spot; }

void StaticText::fit_to_text()
{
    // The spot takes the control's size before the layout, as the width decides it; the size that
    // results is then copied back to the control.
    impl_->spot.set_dimensions(dimensions());
    impl_->spot.fit_to_text();
    Control::set_dimensions(impl_->spot.dimensions());
}

void StaticText::set_typing(int step, float period)
{
    // Only a positive period advances; anything else would never leave the typing loop.
    impl_->typing = period > 0.0f;
    impl_->step = step;
    impl_->period = period;
    if (impl_->typing)
        restart_typing();
}

void StaticText::restart_typing()
{
    Impl& d = *impl_;
    if (!d.typing)
        return;
    d.elapsed = 0.0f;
    d.fraction = 0.0f;
    d.revealed = 0;
    d.faded_step = d.step;
    // The first step starts fully faded while no character counts as revealed.
    d.spot.set_fade(d.step, 0.0f);
    d.spot.set_revealed_count(0);
}

void StaticText::advance_typing(float dt)
{
    Impl& d = *impl_;
    if (!d.typing)
        return;
    d.elapsed += dt;
    // One long frame may complete several steps. With period 0.5, step 3 and dt 1.25 from a fresh
    // start, two passes leave elapsed at 0.25, revealed at 6 and the fraction at 0.5.
    while (d.period < d.elapsed) {
        d.elapsed -= d.period;
        d.revealed += d.step;
    }
    d.fraction = d.elapsed / d.period;
    d.spot.set_revealed_count(d.revealed);
    d.spot.set_fade(d.faded_step, d.fraction);
}

// Compared with "at least" because steps overshoot: 10 characters in steps of 4 end at 12. An
// empty text is finished at once.
bool StaticText::is_typing_finished() const { return impl_->revealed >= int(impl_->spot.text().size()); }

void StaticText::finish_typing()
{
    // The typing mode itself stays on, so the next text set is typed out again.
    impl_->revealed = int(impl_->spot.text().size());
    impl_->spot.set_revealed_count(impl_->revealed);
}

int StaticText::revealed_count() const { return impl_->revealed; }

void StaticText::on_draw(Pax::Graphics* g) { impl_->spot.draw(g); }

void StaticText::correct_dimensions(math::Dimensions2<int>& d) { impl_->spot.set_dimensions(d); }

} // namespace fw
} // namespace corva

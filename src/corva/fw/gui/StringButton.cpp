/*
 * Draws a button from an optional back image and a text label whose font and color follow the
 * button's state. Loading registers updaters on two property holders, one for the button's own
 * path and one for its linked style, and these write into the private record or call the button's
 * setters. Drawing picks font and color by state, then draws the label directly or, when it is
 * scaled or rotated, through a picture of it kept between frames. State changes drop that picture.
 * The updaters hold bare pointers, so both holders must go before the record they write to.
 */
#include "corva/fw/gui/StringButton.h"

#include "corva/Strings.h"
#include "corva/fw/ConfigValues.h"
#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/RectanglePropertyHolders.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/TextSpot.h"
#include "corva/fw/properties/ValueUpdaters.h"

#include "framework/graphics/Color.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/util/Utils.h"

#include <cstdint>
#include <map>

namespace corva {
namespace fw {

namespace {

// Fonts by id from the main skin; a missing id gives an empty font, which is passed on too.
class ResourceFontLoader : public StringButtonFontLoader {
public:
    using StringButtonFontLoader::StringButtonFontLoader;
    void load_normal_font(const std::string& id) const override { button()->set_normal_font(find(id)); }
    void load_active_font(const std::string& id) const override { button()->set_active_font(find(id)); }
    void load_disabled_font(const std::string& id) const override { button()->set_disabled_font(find(id)); }

private:
    static boost::shared_ptr<Pax::Font> find(const std::string& id)
    {
        // Without a skin, or for an empty id, the result is an empty font. The look-up used below
        // does not raise for a missing id, unlike the skin's other font look-up, so a style may
        // leave a font out.
        Skin* main = skin();
        if (!main || id.empty())
            return boost::shared_ptr<Pax::Font>();
        return main->find_font(id);
    }
};

// The button's path in the language scope, placed and shown as the button is.
class ButtonRectangleHolder : public RectanglePropertyHolder {
public:
    ButtonRectangleHolder(StringButton* button, const std::string& path)
        : RectanglePropertyHolder(path, false), button_(button)
    {}
    math::Point2<int> screen_position() override { return button_->absolute_position(); }
    // Being visible is not enough: the button must also be on the top screen to count as shown.
    bool is_visible() override { return button_->is_visible() && button_->is_on_top_screen(); }

private:
    StringButton* button_;
};

} // namespace

class StringButton_Impl_ {
public:
    StringButton_Impl_(StringButton* owner_, const std::string& path)
        : holder(new ButtonRectangleHolder(owner_, path)), owner(owner_)
    {}

    void load_properties(const std::string& path, const std::string& style,
                         boost::shared_ptr<StringButtonFontLoader> given_loader);
    void apply_align(const std::string& align);

    boost::shared_ptr<Pax::Image> back_image;
    // Added to the label's position when drawing; the back image itself stays at 0, 0.
    math::Vector2<int> back_offset;
    // The label drawn into a picture of its own, for scaling and rotation. Empty means the next
    // draw that needs it makes it anew, so whatever changes the label's look there has to reset
    // it.
    boost::shared_ptr<Pax::MemoryImage> label_image;
    // Keyed by the button's state: 0 is normal, 1 and 2 share the active entry, 3 is disabled.
    // Entry 0 also stands in for a state without a font.
    std::map<int, boost::shared_ptr<Pax::Font>> fonts;
    std::map<int, Pax::Color> colors;
    // Applied in the selected state; 1 turns the scaling off.
    float select_scale = 0.95f;
    TextSpot label;
    boost::shared_ptr<StringButtonFontLoader> font_loader;
    bool auto_resize_by_content = false;
    // When true, a hit on the back image also needs a pixel that is not fully transparent.
    bool use_by_mask = false;
    // The button's own holder and the style's; the style holder goes first, so no updater
    // outlives the button.
    std::unique_ptr<ButtonRectangleHolder> holder;
    boost::shared_ptr<FwPropertyHolder> style_holder;
    StringButton* owner;
};

void StringButton_Impl_::apply_align(const std::string& align)
{
    // A word other than these three leaves the label's alignment as it was, though the word is
    // still stored in the owner.
    if (align == "center")
        label.set_alignment(1);
    else if (align == "left")
        label.set_alignment(0);
    else if (align == "right")
        label.set_alignment(2);
    owner->align_text_ = align;
}

void StringButton_Impl_::load_properties(const std::string& path, const std::string& style,
                                         boost::shared_ptr<StringButtonFontLoader> given_loader)
{
    using properties::make_property_value_updater;
    // The caller's loader wins; without one, ids are looked up in the main skin.
    font_loader = given_loader ? given_loader
                               : boost::shared_ptr<StringButtonFontLoader>(new ResourceFontLoader(owner));
    // The updaters below capture these bare pointers. That holds because the destructor drops both
    // holders before it deletes this record.
    StringButton_Impl_* self = this;
    StringButton* button = owner;
    FwPropertyHolder& h = *holder;

    h.get_offset("back_offset", back_offset,
                 make_property_value_updater<math::Vector2<int>>(
                     [self](const math::Vector2<int>& v) { self->back_offset = v; }));
    // Control and label get the same size, 50 by 50 when the path names none, so the text is laid
    // out for the button's own area.
    h.get_dimensions(names::dimensions, math::Dimensions2<int>(50, 50),
                     make_property_value_updater<math::Dimensions2<int>>(
                         [self, button](const math::Dimensions2<int>& d) {
                             button->Control::set_dimensions(d);
                             self->label.set_dimensions(d);
                         }));
    h.property("use_by_mask", "false",
               make_property_value_updater<std::string>(
                   [self](const std::string& t) { self->use_by_mask = t == "true"; }));
    h.property("align", "left",
               make_property_value_updater<std::string>([self](const std::string& t) { self->apply_align(t); }));
    h.property("rect_alignment_hor", "left",
               make_property_value_updater<std::string>([self](const std::string& t) {
                   if (t == "center")
                       self->label.set_block_alignment(1);
                   else if (t == "left")
                       self->label.set_block_alignment(0);
                   else if (t == "right")
                       self->label.set_block_alignment(2);
                   // The kept picture shows the old alignment, so the next draw that needs it must
                   // render it again.
                   self->label_image.reset();
               }));
    h.property("rect_alignment_ver", "top",
               make_property_value_updater<std::string>([self](const std::string& t) {
                   if (t == "center")
                       self->label.set_vertical_alignment(1);
                   else if (t == "top")
                       self->label.set_vertical_alignment(0);
                   else if (t == "bottom")
                       self->label.set_vertical_alignment(2);
                   self->label_image.reset();
               }));
    // The default follows the alignment as it stands here: "center" gives "false", anything else
    // "true". Keep this after the "align" property, whose updater writes that alignment.
    h.property("auto_resize_by_content", owner->align_text_ == "center" ? "false" : "true",
               make_property_value_updater<std::string>(
                   [self](const std::string& t) { self->auto_resize_by_content = t == "true"; }));
    h.property("back_image", "",
               make_property_value_updater<std::string>([self](const std::string& t) {
                   // An empty path takes the image away. Otherwise the image comes by path from
                   // the skin's cache, and a load that yields nothing also leaves the button
                   // without a back image.
                   if (t.empty()) {
                       self->back_image.reset();
                   } else if (Skin* main = skin()) {
                       self->back_image = main->get_image(t);
                   }
               }));
    h.get_float("angle", 0.0f,
                make_property_value_updater<float>([button](float a) { button->angle_ = a; }));

    // The style link: a named style is the default of "button_style", else the stored value is.
    std::string style_name = style;
    // This read passes no updater: the name is wanted once, to open the style below.
    if (style_name.empty())
        style_name = h.property("button_style", "", properties::PropertyValueUpdaterPtr());
    style_holder = h.child("button_style", style_name);
    // Without a style holder no font or color is loaded here, and the label stays undrawn until a
    // normal font or one for the current state is set.
    if (style_holder) {
        FwPropertyHolder& s = *style_holder;
        s.property("sound_path", "data/sounds/buttons/simple_button_%state%",
                   make_property_value_updater<std::string>(
                       [button](const std::string& t) { button->set_sound(t); }));
        // The font updaters each keep a share of the loader, so it lives as long as they may call
        // it.
        boost::shared_ptr<StringButtonFontLoader> loader = font_loader;
        s.property("normal_font", "",
                   make_property_value_updater<std::string>(
                       [loader](const std::string& id) { loader->load_normal_font(id); }));
        s.property("active_font", "",
                   make_property_value_updater<std::string>(
                       [loader](const std::string& id) { loader->load_active_font(id); }));
        s.property("disabled_font", "",
                   make_property_value_updater<std::string>(
                       [loader](const std::string& id) { loader->load_disabled_font(id); }));
        // The same white that drawing falls back to when no color is stored.
        const Pax::Color white(255, 255, 255, 255);
        s.get_color("normal_color", white,
                    make_property_value_updater<Pax::Color>(
                        [button](const Pax::Color& c) { button->set_normal_color(c); }));
        s.get_color("active_color", white,
                    make_property_value_updater<Pax::Color>(
                        [button](const Pax::Color& c) { button->set_active_color(c); }));
        s.get_color("disabled_color", white,
                    make_property_value_updater<Pax::Color>(
                        [button](const Pax::Color& c) { button->set_disabled_color(c); }));
        // With 0.95 a label picture 100 wide is drawn 95 wide while the button is selected.
        s.get_float("on_select_scale", 0.95f,
                    make_property_value_updater<float>([button](float v) { button->set_select_scale(v); }));
    }

    // The label text is optional: the skin is asked whether it exists first, and without it the
    // label keeps its text.
    Skin* main = skin();
    if (main && main->text_exist(path + "/@label"))
        label.set_text(main->text(path + "/@label"));
}

StringButton::StringButton(Control* parent, const std::string& path, const std::string& style,
                           boost::shared_ptr<StringButtonFontLoader> loader)
    : BasicButton(parent, path, names::lang_property_manager_id), impl_(new StringButton_Impl_(this, path))
{
    impl_->load_properties(path, style, loader);
}

// The wide string tells this overload from the one that takes a style name. It holds the path of a
// text, not the text itself, and is narrowed for the skin's look-ups.
StringButton::StringButton(Control* parent, const std::string& path, const std::wstring& text_path)
    : BasicButton(parent, path, names::lang_property_manager_id), impl_(new StringButton_Impl_(this, path)),
      text_path_(narrow(text_path))
{
    Skin* main = skin();
    const std::string style = main ? main->get_string(path, "button_style", "") : std::string();
    impl_->load_properties(path, style, boost::shared_ptr<StringButtonFontLoader>());
    // Runs after the properties are loaded, so the text of this path replaces one taken from the
    // button's own label entry.
    if (!text_path_.empty())
        refresh_text_from_path();
}

StringButton::~StringButton()
{
    // The caret sits in the text stored in the skin, so it has to be taken out there. This comes
    // first because it refreshes the label, which needs the record.
    if (edit_caret_)
        remove_edit_caret();
    // The updaters reach the record through the button's setters as well as directly, so both
    // holders go while the record still exists.
    impl_->style_holder.reset();
    impl_->holder.reset();
    delete impl_;
}

void StringButton::set_text(const std::wstring& text) { impl_->label.set_text(text); }
const std::wstring& StringButton::text() const { return impl_->label.text(); }

void StringButton::set_text_path(const std::string& text_path)
{
    // The caret belongs to the old path's text. It must go before the path changes, or the
    // character would be erased from the new path's text.
    if (edit_caret_ && !text_path_.empty() && config_can_edit_text())
        remove_edit_caret();
    text_path_ = text_path;
    refresh_text_from_path();
}

const std::string& StringButton::text_path() const { return text_path_; }

void StringButton::refresh_text_from_path()
{
    // Without a path the label keeps the text it was given directly.
    if (text_path_.empty())
        return;
    if (Skin* main = skin())
        impl_->label.set_text(main->text(text_path_));
}

void StringButton::remove_edit_caret()
{
    Skin* main = skin();
    if (main && !text_path_.empty()) {
        std::wstring text = main->text(text_path_);
        // The caret is one character of the stored text: at index 3 of "abc|d" its removal leaves
        // "abcd". A negative index or one past the end erases nothing.
        if (edit_caret_index_ >= 0 && size_t(edit_caret_index_) < text.size())
            text.erase(size_t(edit_caret_index_), 1);
        // Written back before the refresh, which reads the text from the skin again.
        main->set_text(text_path_, text);
        refresh_text_from_path();
    }
    // Cleared even when there was no skin or path to edit, so the removal is not tried twice.
    edit_caret_ = false;
}

void StringButton::set_back_image(boost::shared_ptr<Pax::Image> image) { impl_->back_image = image; }
math::Vector2<int>& StringButton::back_offset() { return impl_->back_offset; }
void StringButton::set_select_scale(float scale) { impl_->select_scale = scale; }

void StringButton::set_normal_font(boost::shared_ptr<Pax::Font> font) { impl_->fonts[0] = font; }
void StringButton::set_active_font(boost::shared_ptr<Pax::Font> font)
{
    // Two states share the active font, so both entries are written together. An empty font may be
    // stored; drawing then takes the normal one.
    impl_->fonts[1] = font;
    impl_->fonts[2] = font;
}
void StringButton::set_disabled_font(boost::shared_ptr<Pax::Font> font) { impl_->fonts[3] = font; }
void StringButton::set_normal_color(const Pax::Color& color) { impl_->colors[0] = color; }
void StringButton::set_active_color(const Pax::Color& color)
{
    impl_->colors[1] = color;
    impl_->colors[2] = color;
}
void StringButton::set_disabled_color(const Pax::Color& color) { impl_->colors[3] = color; }

void StringButton::set_align(const std::string& align)
{
    impl_->apply_align(align);
    // The kept picture still shows the former alignment.
    impl_->label_image.reset();
}

RectanglePropertyHolder& StringButton::rectangle_holder() { return *impl_->holder; }

bool StringButton::hit_test(const math::Point2<int>& p)
{
    const boost::shared_ptr<Pax::Image>& back = impl_->back_image;
    // With no back image the control's own test decides, and the mask setting has no effect.
    if (!back)
        return Control::hit_test(p);
    const math::Point2<int> origin = absolute_position();
    const math::Dimensions2<int> size = dimensions();
    // Differences in 64 bits: a control near the int limits must not wrap.
    const int64_t x = int64_t(p.x) - origin.x, y = int64_t(p.y) - origin.y;
    // The left and top edges belong to the button, the right and bottom ones do not: a width of 50
    // accepts x from 0 to 49.
    if (x < 0 || x >= size.width || y < 0 || y >= size.height)
        return false;
    if (!impl_->use_by_mask)
        return true;
    // The back image's own pixel: a point beyond the image is no hit.
    if (x >= back->GetWidth() || y >= back->GetHeight())
        return false;
    // A faint pixel counts as a hit too; alpha 0 alone lets the point through.
    return back->GetPixel(int(x), int(y)).mAlpha != 0;
}

void StringButton::on_draw(Pax::Graphics* g)
{
    StringButton_Impl_& d = *impl_;
    if (d.back_image)
        g->DrawImage(d.back_image.get(), 0, 0);
    const int s = state();
    boost::shared_ptr<Pax::Font> font;
    auto f = d.fonts.find(s);
    if (f != d.fonts.end())
        font = f->second;
    // Covers both a state without an entry and an entry holding an empty font. Colors need the
    // first check alone, as a stored color is a plain value.
    if (!font) {
        f = d.fonts.find(0);
        if (f != d.fonts.end())
            font = f->second;
    }
    // With no font for the state or for normal, the back image is all that gets drawn. The label
    // has not been touched yet, so nothing needs restoring.
    if (!font)
        return;
    Pax::Color color(255, 255, 255, 255);
    auto c = d.colors.find(s);
    if (c == d.colors.end())
        c = d.colors.find(0);
    if (c != d.colors.end())
        color = c->second;

    d.label.set_font(font);
    d.label.set_color(color);
    // The label's place and size are changed for this draw and put back at the end. Otherwise an
    // offset of 3 would add up with each frame: 3, 6, 9.
    const math::Rect2<int> saved = d.label.rect();
    d.label.set_position(math::Point2<int>(saved.left + d.back_offset.x, saved.top + d.back_offset.y));
    d.label.set_dimensions(dimensions());

    // Scaling and rotation work on a picture, so the label is rendered into one first. A selected
    // button with scale 1 and angle 0 takes the direct way below.
    if ((s == state_selected && d.select_scale != 1.0f) || angle_ != 0.0f) {
        const math::Dimensions2<int> size = d.label.dimensions();
        // Rendered once and reused until reset. A label without width or height makes no picture,
        // and then nothing is drawn for it.
        if (!d.label_image && size.width > 0 && size.height > 0) {
            boost::shared_ptr<Pax::MemoryImage> image(new Pax::MemoryImage);
            image->Create(size.width, size.height);
            // The picture is just as large as the label, so the text has to start at its corner;
            // the offset is added when the picture is drawn.
            d.label.set_position(math::Point2<int>(0, 0));
            Pax::Graphics ig(image.get());
            d.label.draw(&ig);
            d.label_image = image;
        }
        if (d.label_image) {
            const float iw = float(d.label_image->GetWidth()) / 2.0f;
            const float ih = float(d.label_image->GetHeight()) / 2.0f;
            Pax::Transform2D t;
            if (s == state_selected)
                t.Scale(d.select_scale, d.select_scale);
            // The rotation stands between a shift by half the picture's size and its reverse, for
            // a picture of 100 by 40 by 50 and 20. The order of these calls matters, as transforms
            // do not commute.
            if (angle_ != 0.0f) {
                t.Translate(iw, ih);
                t.Rotate(angle_);
                t.Translate(-iw, -ih);
            }
            g->DrawImageWithTransform(d.label_image.get(), t, iw + float(d.back_offset.x),
                                      ih + float(d.back_offset.y));
        }
    } else {
        d.label.draw(g);
    }
    // Both ways of drawing end here, so the label leaves with the rectangle it came with.
    d.label.set_dimensions(saved.dimensions());
    d.label.set_position(math::Point2<int>(saved.left, saved.top));
}

void StringButton::on_selected()
{
    // The base hook's handlers may destroy the button: it goes on only while it lives.
    VitalityInformer::Reference alive(this);
    BasicButton::on_selected();
    if (!alive.alive())
        return;
    // The kept picture has the font and color of the previous state, so it is dropped on each of
    // these four state changes.
    impl_->label_image.reset();
}

void StringButton::on_deselected()
{
    VitalityInformer::Reference alive(this);
    BasicButton::on_deselected();
    // Once the button is gone its members must not be touched, the record included.
    if (!alive.alive())
        return;
    impl_->label_image.reset();
}

void StringButton::on_activated()
{
    VitalityInformer::Reference alive(this);
    BasicButton::on_activated();
    if (!alive.alive())
        return;
    impl_->label_image.reset();
}

void StringButton::on_deactivated()
{
    VitalityInformer::Reference alive(this);
    BasicButton::on_deactivated();
    if (!alive.alive())
        return;
    impl_->label_image.reset();
}

} // namespace fw
} // namespace corva

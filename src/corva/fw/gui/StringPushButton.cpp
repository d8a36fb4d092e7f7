/*
 * Renders a text label into four off-screen images, one for each look (normal, active, selected,
 * disabled), and draws the one that fits the button's state. Fonts, colours, scale and label live
 * in a private record, filled from the skin by the constructors or by the setters. A change
 * becomes visible only through render, which frees the old images, draws new ones and resizes the
 * button to the label. The state hooks then just move the pointer to the current image, and
 * drawing swaps in the disabled one while the button is disabled.
 */
#include "corva/fw/gui/StringPushButton.h"

#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/ImageDrawing.h"
#include "corva/fw/gui/Skin.h"

#include "framework/graphics/Color.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/util/Utils.h"

#include <memory>

namespace corva {
namespace fw {

// The four looks are owned here and freed together; current_image only points at one of them and
// must not be deleted itself.
class StringPushButton_Impl_ {
public:
    explicit StringPushButton_Impl_(StringPushButton* owner_) : owner(owner_) {}
    ~StringPushButton_Impl_() { clear_images(); }

    void load_skin(const std::string& path);
    void clear_images()
    {
        delete normal_image;
        delete active_image;
        delete selected_image;
        delete disabled_image;
        // Nulling the pointers makes a second call harmless and stops on_draw from reaching a
        // freed image through current_image.
        normal_image = active_image = selected_image = disabled_image = current_image = nullptr;
    }

    Pax::MemoryImage* normal_image = nullptr;
    Pax::MemoryImage* active_image = nullptr;
    Pax::MemoryImage* selected_image = nullptr;
    Pax::MemoryImage* disabled_image = nullptr;
    Pax::MemoryImage* current_image = nullptr;
    boost::shared_ptr<Pax::Font> normal_font;
    boost::shared_ptr<Pax::Font> active_font;
    boost::shared_ptr<Pax::Font> selected_font;
    boost::shared_ptr<Pax::Font> disabled_font;
    Pax::Color normal_color = Pax::Color(0, 0, 0, 255);
    Pax::Color active_color = Pax::Color(0, 0, 0, 255);
    Pax::Color selected_color = Pax::Color(255, 255, 255, 255);
    Pax::Color disabled_color = Pax::Color(0, 0, 0, 255);
    float select_scale = 0.95f;
    std::wstring label;
    StringPushButton* owner;
};

// Fills the record without rendering, so the caller has to call render afterwards. The active and
// disabled fonts may stay null; render then uses the normal font. Without a skin the defaults
// stay, and so does the scale if the path has no on_select_scale.
void StringPushButton_Impl_::load_skin(const std::string& path)
{
    Skin* main = skin();
    if (!main)
        return;
    normal_font = main->font(path + "/font");
    active_font = main->find_font(path + "/active_font");
    disabled_font = main->find_font(path + "/disabled_font");
    normal_color = main->color(path + "/normal");
    active_color = main->color(path + "/active");
    disabled_color = main->color(path + "/disabled");
    if (main->value_exist_at(path, "on_select_scale"))
        select_scale = main->get_float(path, "on_select_scale");
    label = main->text(path);
}

StringPushButton::StringPushButton(Control* parent)
    : BasicButton(parent, std::string(), names::lang_property_manager_id),
      impl_(new StringPushButton_Impl_(this))
{
    use_own_hand_cursor();
}

StringPushButton::StringPushButton(Control* parent, const std::string& path)
    : BasicButton(parent, path, names::lang_property_manager_id), impl_(new StringPushButton_Impl_(this))
{
    use_own_hand_cursor();
    try {
        impl_->load_skin(path);
        render();
    } catch (...) {
        // A missing font fails the construction: the record goes with it.
        delete impl_;
        impl_ = nullptr;
        throw;
    }
}

StringPushButton::StringPushButton(Control* parent, const std::string& path, const std::string& style)
    : BasicButton(parent, path, names::lang_property_manager_id), impl_(new StringPushButton_Impl_(this))
{
    use_own_hand_cursor();
    try {
        apply_style(path, style);
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so the record has to
        // be freed here.
        delete impl_;
        impl_ = nullptr;
        throw;
    }
}

StringPushButton::StringPushButton(Control* parent, const std::string& path, const std::string& style,
                                   const std::string& text_path)
    : BasicButton(parent, path, names::lang_property_manager_id), impl_(new StringPushButton_Impl_(this))
{
    use_own_hand_cursor();
    try {
        // This renders with the path's own label first; the label of text_path then replaces it
        // and needs the second render, which also corrects the size.
        apply_style(path, style);
        if (Skin* main = skin())
            impl_->label = main->text(text_path + "/@label");
        render();
    } catch (...) {
        delete impl_;
        impl_ = nullptr;
        throw;
    }
}

StringPushButton::~StringPushButton() { delete impl_; }

// Takes position and label from the path, fonts, colours and scale from the style.
void StringPushButton::apply_style(const std::string& path, const std::string& style)
{
    Skin* main = skin();
    if (!main)
        return;
    set_position(main->position(path));
    set_normal_font(main->font(style + "/font"));
    set_active_font(main->find_font(style + "/active_font"));
    set_disabled_font(main->find_font(style + "/disabled_font"));
    impl_->normal_color = main->color(style + "/normal");
    impl_->active_color = main->color(style + "/active");
    impl_->disabled_color = main->color(style + "/disabled");
    if (main->value_exist_at(style, "on_select_scale")) {
        impl_->select_scale = main->get_float(style, "on_select_scale");
        render();
    }
    impl_->label = main->text(path + "/@label");
    // Colours and label were written straight into the record, so the images drawn by the font
    // setters are out of date until this call.
    render();
}

void StringPushButton::set_normal_font(const boost::shared_ptr<Pax::Font>& font)
{
    impl_->normal_font = font;
    render();
}
void StringPushButton::set_active_font(const boost::shared_ptr<Pax::Font>& font)
{
    impl_->active_font = font;
    render();
}
void StringPushButton::set_selected_font(const boost::shared_ptr<Pax::Font>& font)
{
    impl_->selected_font = font;
    render();
}
void StringPushButton::set_disabled_font(const boost::shared_ptr<Pax::Font>& font)
{
    impl_->disabled_font = font;
    render();
}
void StringPushButton::set_normal_color(const Pax::Color& color)
{
    impl_->normal_color = color;
    render();
}
void StringPushButton::set_active_color(const Pax::Color& color)
{
    impl_->active_color = color;
    render();
}
// Has an effect only once a selected font is set; until then the selected look is made from the
// active image and takes its colour.
void StringPushButton::set_selected_color(const Pax::Color& color)
{
    impl_->selected_color = color;
    render();
}
void StringPushButton::set_disabled_color(const Pax::Color& color)
{
    impl_->disabled_color = color;
    render();
}
void StringPushButton::set_select_scale(float scale)
{
    impl_->select_scale = scale;
    render();
}
void StringPushButton::set_label(const std::wstring& label)
{
    impl_->label = label;
    render();
}

// The button keeps ownership of these images. Each render deletes them, so a pointer taken here
// must not be kept across a setter call.
Pax::MemoryImage* StringPushButton::normal_image() const { return impl_->normal_image; }
Pax::MemoryImage* StringPushButton::active_image() const { return impl_->active_image; }
Pax::MemoryImage* StringPushButton::selected_image() const { return impl_->selected_image; }
Pax::MemoryImage* StringPushButton::disabled_image() const { return impl_->disabled_image; }
Pax::MemoryImage* StringPushButton::current_image() const { return impl_->current_image; }

namespace {

// A new image of the label's size with the label drawn at the normal font's ascent.
Pax::MemoryImage* label_image(int w, int h, int ascent, Pax::Font& font, const std::wstring& label,
                              const Pax::Color& color)
{
    // The smart pointer frees the image if drawing throws; on success the caller takes ownership.
    std::unique_ptr<Pax::MemoryImage> image(new Pax::MemoryImage);
    image->Create(w, h);
    Pax::Graphics g(image.get());
    font.DrawString(&g, 0, ascent, label, color, Pax::Rect(0, 0, 0, 0));
    return image.release();
}

} // namespace

void StringPushButton::render()
{
    StringPushButton_Impl_& d = *impl_;
    // Leaving before clear_images means that setting a null normal font keeps the earlier images
    // and size.
    if (!d.normal_font)
        return;
    Pax::Font& normal = *d.normal_font;
    // All looks share the normal font's size and ascent, so the label does not jump when the look
    // changes. Text in a wider active or disabled font is cut at the image's edge.
    const int w = normal.StringWidth(d.label);
    const int h = normal.GetHeight();
    const int ascent = normal.GetAscent();
    d.clear_images();
    d.normal_image = label_image(w, h, ascent, normal, d.label, d.normal_color);
    d.active_image = label_image(w, h, ascent, d.active_font ? *d.active_font : normal, d.label, d.active_color);
    d.disabled_image =
        label_image(w, h, ascent, d.disabled_font ? *d.disabled_font : normal, d.label, d.disabled_color);

    // The selected look: its content scaled about the image's centre.
    d.selected_image = new Pax::MemoryImage;
    d.selected_image->Create(w, h);
    std::unique_ptr<Pax::MemoryImage> content;
    if (d.selected_font) {
        content.reset(label_image(w, h, ascent, *d.selected_font, d.label, d.selected_color));
    } else {
        // Without a selected font the content is a copy of the active image, which therefore has
        // to be rendered before this point.
        content.reset(new Pax::MemoryImage);
        content->Create(w, h);
        Pax::Graphics cg(content.get());
        draw_image(d.active_image, &cg, 0, 0);
    }
    if (w > 0 && h > 0) {
        Pax::Transform2D t;
        // With a scale of 0.95 a label of 200 by 40 becomes 190 by 38 around the point (100, 20),
        // leaving 5 pixels free at the left and right and 1 above and below.
        t.Scale(d.select_scale, d.select_scale);
        Pax::Graphics sg(d.selected_image);
        sg.SetDrawMode(3);
        sg.DrawImageWithTransform(content.get(), t, float(w) / 2.0f, float(h) / 2.0f);
    }

    set_dimensions(math::Dimensions2<int>(d.normal_image->GetWidth(), d.normal_image->GetHeight()));
    // clear_images left this null, and on_draw shows nothing for a null image.
    d.current_image = d.normal_image;
    mark_dirty();
}

void StringPushButton::on_draw(Pax::Graphics* g)
{
    StringPushButton_Impl_& d = *impl_;
    Pax::MemoryImage* image = d.current_image;
    // Being disabled wins over the look chosen by the hooks, but current_image is left alone, so
    // that look returns once the button is enabled.
    if (!is_enabled() && d.disabled_image)
        image = d.disabled_image;
    if (image)
        g->DrawImage(image, 0, 0);
}

void StringPushButton::on_selected()
{
    // The base hook's handlers may destroy the button: it goes on only while it lives.
    VitalityInformer::Reference alive(this);
    BasicButton::on_selected();
    if (!alive.alive())
        return;
    impl_->current_image = impl_->selected_image;
    mark_dirty();
}

void StringPushButton::on_deselected()
{
    VitalityInformer::Reference alive(this);
    BasicButton::on_deselected();
    if (!alive.alive())
        return;
    // A release over the button goes back to the active look, a release elsewhere to the normal
    // one.
    impl_->current_image = is_hovered() ? impl_->active_image : impl_->normal_image;
    mark_dirty();
}

void StringPushButton::on_activated()
{
    VitalityInformer::Reference alive(this);
    BasicButton::on_activated();
    if (!alive.alive())
        return;
    // Coming back over a button that is still selected must show the selected look again, since
    // on_deactivated has dropped it.
    impl_->current_image = is_selected() ? impl_->selected_image : impl_->active_image;
    mark_dirty();
}

void StringPushButton::on_deactivated()
{
    VitalityInformer::Reference alive(this);
    BasicButton::on_deactivated();
    if (!alive.alive())
        return;
    impl_->current_image = impl_->normal_image;
    mark_dirty();
}

} // namespace fw
} // namespace corva

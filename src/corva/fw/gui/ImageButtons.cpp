/*
 * Implements two buttons that pick one stored image as the current look and draw it. The select
 * and activate hooks run the base hook first, then choose the new look from the hover, selection
 * and check state, and drawing reads that choice later. Disabled looks never become current
 * through these hooks; they are substituted at draw time. The check button also keeps a check
 * state, flipped by a completed click or set directly, and reports changes to a handler.
 */
#include "corva/fw/gui/ImageButtons.h"

#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/Skin.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"

namespace corva {
namespace fw {

namespace {

// Without a skin the result is an empty pointer, which the drawing code treats as nothing to draw.
// The suffix is appended as it stands, so path "a" with "/normal" looks up "a/normal".
boost::shared_ptr<Pax::Image> skin_image(const std::string& path, const char* suffix)
{
    Skin* main = skin();
    return main ? main->find_image(path + suffix) : boost::shared_ptr<Pax::Image>();
}

} // namespace

// The current entry shares ownership with one of the looks, so replacing a look's pointer does not
// free an image still being shown.
struct ImagePushButton::Images {
    ImagePtr normal, active, selected, disabled, current;
};

ImagePushButton::ImagePushButton() : images_(new Images) {}

ImagePushButton::ImagePushButton(Control* parent, const std::string& path,
                                 const std::string& property_manager_id)
    : BasicButton(parent, path, property_manager_id), images_(new Images)
{
    // With an empty path all five pointers stay null, and the button draws nothing until images
    // are set.
    if (path.empty())
        return;
    images_->normal = skin_image(path, "/normal");
    images_->active = skin_image(path, "/active");
    images_->selected = skin_image(path, "/selected");
    images_->disabled = skin_image(path, "/disabled");
    images_->current = images_->normal;
}

ImagePushButton::~ImagePushButton() { delete images_; }

// These accessors return the stored pointer by reference, so assigning through one changes the
// look without touching the current image.
ImagePushButton::ImagePtr& ImagePushButton::normal_image() { return images_->normal; }
ImagePushButton::ImagePtr& ImagePushButton::active_image() { return images_->active; }
ImagePushButton::ImagePtr& ImagePushButton::selected_image() { return images_->selected; }
ImagePushButton::ImagePtr& ImagePushButton::disabled_image() { return images_->disabled; }
ImagePushButton::ImagePtr& ImagePushButton::current_image() { return images_->current; }

void ImagePushButton::set_normal_image(ImagePtr image)
{
    // The current image is replaced whatever the state, so a hovered or selected button shows the
    // normal look until the next hook runs.
    images_->normal = image;
    images_->current = image;
}
void ImagePushButton::set_active_image(ImagePtr image) { images_->active = image; }
void ImagePushButton::set_selected_image(ImagePtr image) { images_->selected = image; }
void ImagePushButton::set_disabled_image(ImagePtr image) { images_->disabled = image; }

void ImagePushButton::on_draw(Pax::Graphics* g)
{
    // A disabled button without a disabled image falls back to the current look instead of
    // vanishing.
    Pax::Image* image = (is_enabled() || !images_->disabled) ? images_->current.get() : images_->disabled.get();
    if (!image)
        return;
    const math::Dimensions2<int> size = dimensions();
    // The image is stretched to the button's dimensions; its own size plays no part.
    g->DrawImage(image, 0, 0, size.width, size.height);
}

void ImagePushButton::on_selected()
{
    // The base hook's handlers may destroy the button: it goes on only while it lives.
    VitalityInformer::Reference alive(this);
    BasicButton::on_selected();
    if (!alive.alive())
        return;
    images_->current = images_->selected;
    mark_dirty();
}

void ImagePushButton::on_deselected()
{
    VitalityInformer::Reference alive(this);
    BasicButton::on_deselected();
    if (!alive.alive())
        return;
    // A release over the button returns to the hover look, while one after the cursor has left
    // goes straight to normal.
    images_->current = is_hovered() ? images_->active : images_->normal;
    mark_dirty();
}

void ImagePushButton::on_activated()
{
    VitalityInformer::Reference alive(this);
    BasicButton::on_activated();
    if (!alive.alive())
        return;
    // The cursor can come back while the button is still selected; the selected look then returns
    // instead of the hover one.
    images_->current = is_selected() ? images_->selected : images_->active;
    mark_dirty();
}

void ImagePushButton::on_deactivated()
{
    VitalityInformer::Reference alive(this);
    BasicButton::on_deactivated();
    if (!alive.alive())
        return;
    // Normal is chosen even while the button is still selected, so dragging off it shows it as
    // released.
    images_->current = images_->normal;
    mark_dirty();
}

// Holds the check button's state: two parallel sets of four looks, the one on show, the check flag
// and the handler. The button creates it and deletes it in its destructor.
class ImageCheckButton_Impl_ {
public:
    explicit ImageCheckButton_Impl_(ImageCheckButton* owner_) : owner(owner_) {}

    // The look of a check state at rest: active while hovered, else normal.
    const ImageCheckButton::ImagePtr& look(bool of_checked) const
    {
        if (of_checked)
            return owner->is_hovered() ? checked_active : checked_normal;
        return owner->is_hovered() ? active : normal;
    }

    // Points back to the button that owns this object, so it must not be deleted here. The
    // constructor only stores it, as the button is still being built at that moment.
    ImageCheckButton* owner;
    ImageCheckButton::ImagePtr normal, active, selected, disabled;
    ImageCheckButton::ImagePtr checked_normal, checked_active, checked_selected, checked_disabled;
    ImageCheckButton::ImagePtr current;
    bool checked = false;
    boost::function<void(bool)> check_handler;
};

// Unlike the push button, the path is not tested for being empty, and the property manager is
// always the language one.
ImageCheckButton::ImageCheckButton(Control* parent, const std::string& path)
    : BasicButton(parent, path, names::lang_property_manager_id), impl_(new ImageCheckButton_Impl_(this))
{
    ImageCheckButton_Impl_& d = *impl_;
    d.normal = skin_image(path, "/normal");
    d.active = skin_image(path, "/active");
    d.selected = skin_image(path, "/selected");
    d.disabled = skin_image(path, "/disabled");
    d.checked_normal = skin_image(path, "/checked-normal");
    d.checked_active = skin_image(path, "/checked-active");
    d.checked_selected = skin_image(path, "/checked-selected");
    d.checked_disabled = skin_image(path, "/checked-disabled");
    d.current = d.normal;
}

ImageCheckButton::~ImageCheckButton() { delete impl_; }

bool ImageCheckButton::is_checked() const { return impl_->checked; }

void ImageCheckButton::set_checked(bool checked)
{
    ImageCheckButton_Impl_& d = *impl_;
    // Setting the present state again is a no-op, so a handler that calls back with the value it
    // was given does not recurse.
    if (checked == d.checked)
        return;
    // State and look are updated before the handler runs, so a handler that asks for the check
    // state sees the new one.
    d.checked = checked;
    d.current = d.look(checked);
    if (d.check_handler) {
        // The call goes through a copy, because the handler may replace the stored one or destroy
        // the button. Nothing of the button is touched after it returns.
        const boost::function<void(bool)> handler = d.check_handler;
        handler(checked);
    }
}

void ImageCheckButton::set_check_handler(const boost::function<void(bool)>& handler)
{
    impl_->check_handler = handler;
}

void ImageCheckButton::set_normal_image(ImagePtr image)
{
    // A current look already on show is kept, so a new normal image appears only once a later
    // state change selects it.
    impl_->normal = image;
    if (!impl_->current)
        impl_->current = image;
}
void ImageCheckButton::set_active_image(ImagePtr image) { impl_->active = image; }
void ImageCheckButton::set_selected_image(ImagePtr image) { impl_->selected = image; }
void ImageCheckButton::set_disabled_image(ImagePtr image) { impl_->disabled = image; }
void ImageCheckButton::set_checked_normal_image(ImagePtr image) { impl_->checked_normal = image; }
void ImageCheckButton::set_checked_active_image(ImagePtr image) { impl_->checked_active = image; }
void ImageCheckButton::set_checked_selected_image(ImagePtr image) { impl_->checked_selected = image; }
void ImageCheckButton::set_checked_disabled_image(ImagePtr image) { impl_->checked_disabled = image; }
const ImageCheckButton::ImagePtr& ImageCheckButton::current_image() const { return impl_->current; }

void ImageCheckButton::on_draw(Pax::Graphics* g)
{
    ImageCheckButton_Impl_& d = *impl_;
    Pax::Image* image = d.current.get();
    if (!is_enabled()) {
        // The disabled look follows the check state, and if that one is missing the current look
        // chosen above stays in use.
        Pax::Image* disabled = d.checked ? d.checked_disabled.get() : d.disabled.get();
        if (disabled)
            image = disabled;
    }
    // No size is passed here, in contrast to the push button, which passes its dimensions.
    if (image)
        g->DrawImage(image, 0, 0);
}

void ImageCheckButton::on_selected()
{
    VitalityInformer::Reference alive(this);
    BasicButton::on_selected();
    if (!alive.alive())
        return;
    // A press only changes the look within the present check state; the flag itself waits for the
    // release.
    impl_->current = impl_->checked ? impl_->checked_selected : impl_->selected;
}

void ImageCheckButton::on_deselected()
{
    VitalityInformer::Reference alive(this);
    BasicButton::on_deselected();
    if (!alive.alive())
        return;
    ImageCheckButton_Impl_& d = *impl_;
    // Hover is read after the base hook, so it reflects whatever the base handlers did.
    if (is_hovered()) {
        // The release came over the button: a completed click flips the check state.
        d.checked = !d.checked;
        // The flag is already flipped here: an unchecked button released under the cursor gets the
        // checked hover look.
        d.current = d.look(d.checked);
        if (d.check_handler) {
            // Run from a copy: a handler that destroys the button destroys the stored one too.
            const boost::function<void(bool)> handler = d.check_handler;
            handler(d.checked);
        }
    } else {
        // The release came elsewhere, so the click is abandoned: the flag stays, the handler is
        // not called and the resting look returns.
        d.current = d.checked ? d.checked_normal : d.normal;
    }
}

void ImageCheckButton::on_activated()
{
    VitalityInformer::Reference alive(this);
    BasicButton::on_activated();
    if (!alive.alive())
        return;
    ImageCheckButton_Impl_& d = *impl_;
    // The flag picks the set and selection picks the look within it, so a checked button
    // re-entered while held shows its checked selected image.
    if (d.checked)
        d.current = is_selected() ? d.checked_selected : d.checked_active;
    else
        d.current = is_selected() ? d.selected : d.active;
}

void ImageCheckButton::on_deactivated()
{
    VitalityInformer::Reference alive(this);
    BasicButton::on_deactivated();
    if (!alive.alive())
        return;
    // Leaving drops to the resting look of the present check state; the flag is not changed.
    impl_->current = impl_->checked ? impl_->checked_normal : impl_->normal;
}

} // namespace fw
} // namespace corva

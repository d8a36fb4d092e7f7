#pragma once
// Buttons drawn entirely from skin images, one image per look: the picture push button and the
// two-state check button with a second set of looks for its checked state.

#include "corva/fw/gui/BasicButton.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <string>

namespace Pax {
class Image;
}

namespace corva {
namespace fw {

class ImagePushButton : public BasicButton {
public:
    typedef boost::shared_ptr<Pax::Image> ImagePtr;

    ImagePushButton();
    // Loads "/normal", "/active", "/selected" and "/disabled" of the path when it is not empty.
    ImagePushButton(Control* parent, const std::string& path, const std::string& property_manager_id);
    ~ImagePushButton() override;

    ImagePtr& normal_image();
    ImagePtr& active_image();
    ImagePtr& selected_image();
    ImagePtr& disabled_image();
    ImagePtr& current_image();
    // Also makes it the current image.
    void set_normal_image(ImagePtr image);
    void set_active_image(ImagePtr image);
    void set_selected_image(ImagePtr image);
    void set_disabled_image(ImagePtr image);

    bool is_property_editable() const override { return true; }

protected:
    void on_draw(Pax::Graphics* g) override;
    void on_selected() override;
    void on_deselected() override;
    void on_activated() override;
    void on_deactivated() override;

private:
    struct Images;
    Images* images_;
};

class ImageCheckButton_Impl_;

class ImageCheckButton : public BasicButton {
public:
    typedef boost::shared_ptr<Pax::Image> ImagePtr;

    // Loads the eight looks of the path; the normal one is shown first.
    ImageCheckButton(Control* parent, const std::string& path);
    ~ImageCheckButton() override;

    bool is_checked() const;
    // Changes the look and calls the check handler when the state really changes; no sound.
    void set_checked(bool checked);
    void set_check_handler(const boost::function<void(bool)>& handler);

    // Becomes the current image only when there is none yet.
    void set_normal_image(ImagePtr image);
    void set_active_image(ImagePtr image);
    void set_selected_image(ImagePtr image);
    void set_disabled_image(ImagePtr image);
    void set_checked_normal_image(ImagePtr image);
    void set_checked_active_image(ImagePtr image);
    void set_checked_selected_image(ImagePtr image);
    void set_checked_disabled_image(ImagePtr image);
    const ImagePtr& current_image() const;

    bool is_property_editable() const override { return true; }

protected:
    void on_draw(Pax::Graphics* g) override;
    void on_selected() override;
    void on_deselected() override;
    void on_activated() override;
    void on_deactivated() override;

private:
    ImageCheckButton_Impl_* impl_;
};

} // namespace fw
} // namespace corva

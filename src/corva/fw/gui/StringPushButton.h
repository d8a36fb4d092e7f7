#pragma once
// A text button that renders its label once into four images, one per look, blits the image of
// the current look and sizes itself to its label. It always switches the cursor itself, so the
// hand shows only over its hit area.

#include "corva/fw/gui/BasicButton.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace Pax {
class Color;
class Font;
class MemoryImage;
} // namespace Pax

namespace corva {
namespace fw {

class StringPushButton_Impl_;

class StringPushButton : public BasicButton {
public:
    // Nothing is loaded or rendered: the owner gives fonts, colours and label through the setters.
    explicit StringPushButton(Control* parent);
    StringPushButton(Control* parent, const std::string& path);
    StringPushButton(Control* parent, const std::string& path, const std::string& style);
    StringPushButton(Control* parent, const std::string& path, const std::string& style,
                     const std::string& text_path);
    ~StringPushButton() override;

    // Each setter renders the four images again.
    void set_normal_font(const boost::shared_ptr<Pax::Font>& font);
    void set_active_font(const boost::shared_ptr<Pax::Font>& font);
    void set_selected_font(const boost::shared_ptr<Pax::Font>& font);
    void set_disabled_font(const boost::shared_ptr<Pax::Font>& font);
    void set_normal_color(const Pax::Color& color);
    void set_active_color(const Pax::Color& color);
    void set_selected_color(const Pax::Color& color);
    void set_disabled_color(const Pax::Color& color);
    void set_select_scale(float scale);
    void set_label(const std::wstring& label);

    // The rendered looks (null before the first render) and the one drawn.
    Pax::MemoryImage* normal_image() const;
    Pax::MemoryImage* active_image() const;
    Pax::MemoryImage* selected_image() const;
    Pax::MemoryImage* disabled_image() const;
    Pax::MemoryImage* current_image() const;

    bool is_property_editable() const override { return true; }

protected:
    void on_draw(Pax::Graphics* g) override;
    void on_selected() override;
    void on_deselected() override;
    void on_activated() override;
    void on_deactivated() override;

private:
    void apply_style(const std::string& path, const std::string& style);
    void render();

    StringPushButton_Impl_* impl_;
};

} // namespace fw
} // namespace corva

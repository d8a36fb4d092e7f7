#pragma once
// The text button of menus and dialogs: an optional back image and a text label whose font and
// colour follow the button's state, the label shrunk while the button is held and optionally
// turned by an angle. Its layout and looks are properties of its path and of a shared button
// style, each bound to an updater so an edit shows at once.

#include "corva/fw/gui/BasicButton.h"

#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>

namespace Pax {
class Color;
class Font;
class Image;
} // namespace Pax

namespace corva {
namespace fw {

class RectanglePropertyHolder;
class StringButton;
class StringButton_Impl_;

// Turns font ids into fonts and hands them, found or not, to the button's font setters.
class StringButtonFontLoader {
public:
    explicit StringButtonFontLoader(StringButton* button) : button_(button) {}
    virtual ~StringButtonFontLoader() = default;
    virtual void load_normal_font(const std::string& id) const = 0;
    virtual void load_active_font(const std::string& id) const = 0;
    virtual void load_disabled_font(const std::string& id) const = 0;
    StringButton* button() const { return button_; }

private:
    StringButton* button_;
};

class StringButton : public BasicButton {
public:
    // The form the screens use; an empty loader takes fonts from the main skin by id.
    StringButton(Control* parent, const std::string& path, const std::string& style,
                 boost::shared_ptr<StringButtonFontLoader> loader);
    // The style is the skin's "button_style" of the path; the label follows a localized text.
    StringButton(Control* parent, const std::string& path, const std::wstring& text_path);
    ~StringButton() override;

    void set_text(const std::wstring& text);
    const std::wstring& text() const;
    void set_text_path(const std::string& text_path);
    const std::string& text_path() const;

    void set_back_image(boost::shared_ptr<Pax::Image> image);
    math::Vector2<int>& back_offset();
    void set_select_scale(float scale);
    void set_normal_font(boost::shared_ptr<Pax::Font> font);
    void set_active_font(boost::shared_ptr<Pax::Font> font);
    void set_disabled_font(boost::shared_ptr<Pax::Font> font);
    void set_normal_color(const Pax::Color& color);
    void set_active_color(const Pax::Color& color);
    void set_disabled_color(const Pax::Color& color);
    // "left", "center" or "right"; other words keep the alignment but are stored.
    void set_align(const std::string& align);
    const std::string& align_text() const { return align_text_; }
    float angle() const { return angle_; }

    int edit_caret_index() const { return edit_caret_index_; }
    void set_edit_caret_index(int index) { edit_caret_index_ = index; }
    bool has_edit_caret() const { return edit_caret_; }
    void set_edit_caret(bool on) { edit_caret_ = on; }

    // The holder of the button's path in the language scope, which the developer overlay uses
    // to place, outline and pick the button.
    RectanglePropertyHolder& rectangle_holder();

    bool hit_test(const math::Point2<int>& window_point) override;

protected:
    void on_draw(Pax::Graphics* g) override;
    void on_selected() override;
    void on_deselected() override;
    void on_activated() override;
    void on_deactivated() override;

private:
    friend class StringButton_Impl_;
    void refresh_text_from_path();
    void remove_edit_caret();

    StringButton_Impl_* impl_;
    std::string align_text_;
    float angle_ = 0.0f;
    std::string text_path_;
    int edit_caret_index_ = -1;
    bool edit_caret_ = false;
};

} // namespace fw
} // namespace corva

#pragma once
// The single-line text entry of the GUI layer: the framework's edit widget with a skinned look,
// a background image, and handlers for Enter, text changes and a character filter. A screen
// makes it with a parent container, which the box adds itself to and leaves when destroyed.

#include "corva/fw/gui/WidgetRegistry.h"
#include "framework/widgets/EditWidget.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>

namespace Pax {
class Color;
class Font;
class Graphics;
class Image;
class WidgetContainer;
} // namespace Pax

namespace corva {
namespace fw {

class EditBox;

namespace impl {

// Passes the framework's edit reports on to the box with the reported id.
class EBListener : public Pax::EditListener {
public:
    void TextEntered(int id, const std::wstring& text) override;
    bool AcceptKey(int id, int key) override;
    bool AcceptChar(int id, wchar_t c) override;
    bool AcceptText(int id, const std::wstring& text) override;
};

typedef WidgetRegistry<EditBox, EBListener> EditBoxRegistry;

} // namespace impl

class EditBox : public Pax::EditWidget {
public:
    class Impl;

    // Reads the looks of the skin path from the main skin.
    EditBox(Pax::WidgetContainer* parent, const std::string& skin_path);
    // The framework's default geometry and colours.
    explicit EditBox(Pax::WidgetContainer* parent);
    ~EditBox() override;

    const std::wstring& text() const { return mString; }
    void set_text(const std::wstring& text);
    // -1: no limit.
    void set_max_chars(int count);
    // In pixels of the box's font; -1: no limit.
    void set_max_width(int width);
    void set_focus();

    void set_font(const boost::shared_ptr<Pax::Font>& font);
    void set_background_image(const boost::shared_ptr<Pax::Image>& image);
    void set_background_color(const Pax::Color& color);
    void set_border_color(const Pax::Color& color);
    void set_text_color(const Pax::Color& color);
    void set_hilite_color(const Pax::Color& color);
    void set_hilite_text_color(const Pax::Color& color);

    void set_text_entered_handler(const boost::function<void(const std::wstring&)>& handler);
    void set_text_changed_handler(const boost::function<void()>& handler);
    void set_char_filter(const boost::function<bool(wchar_t)>& filter);
    // Calls the text-entered handler with the current text.
    void on_text_entered();

    void Update() override;
    void Draw(Pax::Graphics* g) override;
    void KeyChar(wchar_t c) override;

    virtual bool allow_key(int key);
    virtual bool allow_char(wchar_t c);
    virtual bool allow_text(const std::wstring& text);

    Impl* impl() const { return impl_.get(); }

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace fw
} // namespace corva

#pragma once
// Tooltips: a framed box around one content control, shown by the screen system as the widget
// manager's popup widget. The frame is a nine-piece cut of a skin image drawn as a small 3D
// animation, so the whole frame can be mirrored horizontally and vertically (speech balloons
// whose tail must point the other way near the screen edges). `TextTooltip` holds a static text.

#include "corva/fw/gui/Control.h"

#include "c/g/d3d/Math.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>

namespace Pax {
class Font;
class Graphics;
class Image;
} // namespace Pax

namespace corva {
namespace fw {

namespace a3d {
class Animation;
}

class StaticText;

class Tooltip : public Control {
public:
    Tooltip(const std::string& skin_path, const std::string& property_manager_id);
    Tooltip(const std::string& skin_path, const boost::shared_ptr<Control>& content,
            const std::string& property_manager_id);
    ~Tooltip() override;

    // Makes the control the tooltip's only content (re-parented from any old parent), then lays out.
    void set_content(const boost::shared_ptr<Control>& content);
    Control* content() const;
    // Puts the content at the paddings and sizes the tooltip around it (at least the border).
    void layout();
    math::Dimensions2<int> preferred_dimensions() const;

    // Mirrors the frame about the tooltip's centre; the paddings are exchanged at once.
    void flip_horizontal();
    void flip_vertical();
    bool is_flipped_horizontal() const;
    bool is_flipped_vertical() const;

    float border_left() const;
    float border_top() const;
    float border_right() const;
    float border_bottom() const;
    int padding_left() const;
    int padding_top() const;
    int padding_right() const;
    int padding_bottom() const;

    // Subtracted by the screen system from the point where it places the tooltip.
    math::Vector2<int>& offset();
    void set_offset(const math::Vector2<int>& offset);

    // Builds the frame from the image at once.
    void set_border_image(const boost::shared_ptr<Pax::Image>& image);

    // Whether the tooltip's widget is its widget manager's popup widget.
    bool is_shown() const;
    // Has the widget manager remove its popup widget (no `on_hide`).
    void close();

    void on_draw(Pax::Graphics* g) override;
    // Called by the screen system when it closes the tooltip.
    virtual void on_hide() {}

    // Where the tooltip goes relative to an anchor: above it, the right edge `shift` pixels to the
    // right of it; each flip moves it to the other side.
    math::Vector2<int> frame_anchor_offset(int shift) const;
    static void place_at_anchor(const boost::shared_ptr<Tooltip>& tooltip, const math::Point2<int>& anchor,
                                int shift);

    // The frame's world transform (identity or a mirror) and the frame animation (null without a
    // border image), as the last refresh left them.
    const math::Matrix4<float>& transform() const;
    const boost::shared_ptr<a3d::Animation>& frame() const;
    // Brings the frame up to date as a draw does, without drawing.
    void refresh_frame();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class TextTooltip : public Tooltip {
public:
    TextTooltip(const std::string& skin_path, const std::wstring& text);
    TextTooltip(const std::string& skin_path, const boost::shared_ptr<Pax::Font>& font, const std::wstring& text);
    ~TextTooltip() override;

    void set_text(const std::wstring& text);
    const std::wstring& text() const;
    // 0 lays the text out a third of the application's width wide.
    void set_width(int width);
    void set_margins(int left, int top, int right, int bottom);
    void set_click_handler(const boost::function<void()>& handler);
    StaticText* static_text() const;

    EventWanted test_event(const events::Event& e) override;
    EventHandled process_event(const events::Event& e) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

boost::shared_ptr<TextTooltip> make_text_tooltip(const std::string& skin_path, const std::wstring& text);
boost::shared_ptr<TextTooltip> make_text_tooltip_with_font(const std::string& skin_path,
                                                           const boost::shared_ptr<Pax::Font>& font,
                                                           const std::wstring& text);

} // namespace fw
} // namespace corva

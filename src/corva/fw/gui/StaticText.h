#pragma once
// A static control that shows one text spot, with an optional typing effect: every period
// another step of characters appears while the next step fades in.

#include "corva/fw/gui/BasicStatic.h"

#include "framework/graphics/Color.h"

#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>

namespace Pax {
class Font;
class Graphics;
} // namespace Pax

namespace corva {
namespace fw {

class TextSpot;

class StaticText : public BasicStatic {
public:
    StaticText();
    explicit StaticText(Control* parent);
    StaticText(Control* parent, const std::string& skin_path);
    explicit StaticText(const std::string& skin_path);
    ~StaticText() override;

    void set_text(const std::wstring& text);
    void set_font(const boost::shared_ptr<Pax::Font>& font);
    void set_color(const Pax::Color& color);
    const std::wstring& text() const;
    const boost::shared_ptr<Pax::Font>& font() const;
    TextSpot& text_spot();

    // Lays the text out for the current width and takes the laid-out size.
    void fit_to_text();

    // Typing is on for a period above 0; a period of 0 or less switches it off.
    void set_typing(int step, float period);
    void restart_typing();
    void advance_typing(float dt);
    bool is_typing_finished() const;
    void finish_typing();
    int revealed_count() const;

    void on_draw(Pax::Graphics* g) override;

protected:
    void correct_dimensions(math::Dimensions2<int>& d) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace fw
} // namespace corva

#pragma once
// The text engine of the GUI: a spot that breaks a wide text into lines at new-lines and at its
// width, aligns them, and can draw only a leading part in full colour with the next part faded.

#include "corva/fw/gui/BasicSpot.h"

#include "framework/graphics/Color.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>
#include <vector>

namespace Pax {
class Font;
}

namespace corva {
namespace fw {

class TextSpot : public BasicSpot {
public:
    struct Line {
        std::wstring text;
        int indent;
        int gap;  // extra space above the line
    };

    TextSpot();
    ~TextSpot() override;

    // Converts backslash-n to a new-line, "&quot;" to a double quote and backslash-t to four
    // spaces; an equal text changes nothing.
    void set_text(const std::wstring& text);
    void set_font(const boost::shared_ptr<Pax::Font>& font);
    void set_color(const Pax::Color& color);
    // 0 left, 1 centre, any other value right.
    void set_alignment(int alignment);
    // With left alignment only: 1 centres the block of lines, 2 puts it at the right.
    void set_block_alignment(int alignment);
    // 1 centre, 2 bottom, anything else top.
    void set_vertical_alignment(int alignment);
    void set_word_break(bool on);
    // The indent of every paragraph's first line and the extra space above every paragraph
    // after the first.
    void set_paragraph_offset(int indent, int spacing);
    void set_revealed_count(int count);
    void set_fade(int count, float fraction);
    void set_on_text_changed(const boost::function<void()>& callback);

    const std::wstring& text() const;
    const boost::shared_ptr<Pax::Font>& font() const;
    const Pax::Color& color() const;

    unsigned line_count();
    std::wstring line_text(unsigned i);
    // (indent, gap) of a line; (0, 0) out of range.
    std::pair<int, int> line_offsets(unsigned i);
    math::Dimensions2<int> text_dimensions();
    void fit_to_text();

protected:
    void on_draw(Pax::Graphics* g) override;
    void on_resized() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace fw
} // namespace corva

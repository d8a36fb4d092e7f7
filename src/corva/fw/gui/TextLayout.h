#pragma once
// The text spot's line breaking: a text broken at new-lines and wherever the growing line plus
// its indent measures wider than the width, at the last space when there is one, else (with word
// break on) before the character that passes the width.
//
// Two forms give the same lines: the plain one measures the whole growing line at every
// character; the fast one measures each character once, as its advance over the one before, and
// adds. They agree for every font whose string width is the first character's CharWidth plus each
// next character's CharAdvance over the one before (every font of the framework); the plain form
// runs when the process's vector level is plain (CORVA_SIMD=0).

#include "corva/fw/gui/TextSpot.h"

#include <string>
#include <vector>

namespace Pax {
class Font;
}

namespace corva {
namespace fw {

struct TextLayoutInput {
    const std::wstring& text;
    int width;
    bool word_break;
    int paragraph_indent;   // indent of every paragraph's first line
    int paragraph_spacing;  // extra space above every paragraph after the first
};

struct TextLayoutResult {
    std::vector<TextSpot::Line> lines;
    math::Dimensions2<int> size;  // widest indent plus line width, and the height of the lines
};

TextLayoutResult layout_text_plain(Pax::Font& font, const TextLayoutInput& in);
TextLayoutResult layout_text_fast(Pax::Font& font, const TextLayoutInput& in);
// The fast form, or the plain one when the vector level is plain.
TextLayoutResult layout_text(Pax::Font& font, const TextLayoutInput& in);

} // namespace fw
} // namespace corva

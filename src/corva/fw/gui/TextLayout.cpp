#include "corva/fw/gui/TextLayout.h"

#include "c/g/VectorLevel.h"
#include "framework/graphics/Font.h"

#include <algorithm>
#include <cstdint>

namespace corva {
namespace fw {

namespace {

// Characters first .. last inclusive; empty when last < first.
std::wstring span(const std::wstring& text, int first, int last)
{
    if (last < first)
        return std::wstring();
    return text.substr(size_t(first), size_t(last - first + 1));
}

// The break rule, shared by both forms. measure(first, last) is the width of the characters
// first .. last (never asked for an empty span); each line is reported with its first index.
template <class Measure>
void break_lines(const TextLayoutInput& in, Measure measure, std::vector<TextSpot::Line>& lines,
                 std::vector<int>* firsts)
{
    const std::wstring& text = in.text;
    const int n = int(text.size());
    int indent = in.paragraph_indent, gap = 0;
    int start = -1, last_space = -1, consumed = 0;
    auto append = [&](int first, int last) {
        lines.push_back(TextSpot::Line{span(text, first, last), indent, gap});
        if (firsts)
            firsts->push_back(first);
        return int(lines.back().text.size());
    };
    for (int i = 0; i < n; ++i) {
        const wchar_t c = text[size_t(i)];
        if (c == L' ')
            last_space = i;
        if (c == L'\n') {
            consumed += append(start + 1, i - 1) + 1;
            start = i;
            last_space = -1;
            indent = in.paragraph_indent;
            gap = in.paragraph_spacing;
            continue;
        }
        if (measure(start + 1, i) + indent > in.width) {
            if (last_space != -1) {
                consumed += append(start + 1, last_space - 1) + 1;
                start = last_space;
                last_space = -1;
                indent = 0;
                gap = 0;
            } else if (in.word_break) {
                consumed += append(start + 1, i - 1);
                start = i - 1;
                indent = 0;
                gap = 0;
            }
        } else if (i == n - 1) {
            consumed += append(start + 1, i);
            indent = 0;
            gap = 0;
        }
    }
    // The text after a break made at the last character, not measured again.
    if (consumed < n)
        append(consumed, n - 1);
}

math::Dimensions2<int> lines_size(Pax::Font& font, const std::vector<TextSpot::Line>& lines, int widest)
{
    if (lines.empty())
        return math::Dimensions2<int>(0, 0);
    int height = 0;
    for (const TextSpot::Line& line : lines)
        height += font.GetHeight() + line.gap;
    height += int(lines.size() - 1) * font.GetLineSpacingOffset();
    return math::Dimensions2<int>(widest, height);
}

} // namespace

TextLayoutResult layout_text_plain(Pax::Font& font, const TextLayoutInput& in)
{
    TextLayoutResult out;
    break_lines(in, [&](int first, int last) { return font.StringWidth(span(in.text, first, last)); }, out.lines,
                nullptr);
    int widest = 0;
    for (const TextSpot::Line& line : out.lines)
        widest = std::max(widest, line.indent + font.StringWidth(line.text));
    out.size = lines_size(font, out.lines, widest);
    return out;
}

TextLayoutResult layout_text_fast(Pax::Font& font, const TextLayoutInput& in)
{
    TextLayoutResult out;
    const std::wstring& text = in.text;
    const size_t n = text.size();
    // advances[i]: the sum of each character's advance over the one before, from the second
    // character to character i. A line never holds a new-line, so the advances into and out of
    // one are never used and never asked of the font.
    std::vector<int64_t> advances(n, 0);
    size_t summed = 0;  // advances [0, summed) are known
    auto sum_to = [&](size_t last) {
        for (; summed <= last; ++summed) {
            int64_t step = 0;
            if (summed > 0 && text[summed] != L'\n' && text[summed - 1] != L'\n')
                step = font.CharAdvance(text[summed], text[summed - 1]);
            advances[summed] = (summed > 0 ? advances[summed - 1] : 0) + step;
        }
    };
    int first_at = -1;  // the last line start measured, and its first character's width
    int64_t first_width = 0;
    auto measure = [&](int first, int last) -> int64_t {
        if (last < first)
            return 0;
        sum_to(size_t(last));
        if (first != first_at) {
            first_at = first;
            first_width = font.CharWidth(text[size_t(first)]);
        }
        return first_width + advances[size_t(last)] - advances[size_t(first)];
    };
    std::vector<int> firsts;
    break_lines(in, measure, out.lines, &firsts);
    int64_t widest = 0;
    for (size_t k = 0; k < out.lines.size(); ++k) {
        const TextSpot::Line& line = out.lines[k];
        widest = std::max(widest, line.indent + measure(firsts[k], firsts[k] + int(line.text.size()) - 1));
    }
    out.size = lines_size(font, out.lines, int(widest));
    return out;
}

TextLayoutResult layout_text(Pax::Font& font, const TextLayoutInput& in)
{
    if (g::vector_level() == g::VectorLevel::scalar)
        return layout_text_plain(font, in);
    return layout_text_fast(font, in);
}

} // namespace fw
} // namespace corva

/*
 * Stores a text with its style and turns it into lines only when something asks for them. Setting
 * the text, setting the font or resizing empties the list of lines, and the next measuring call or
 * draw fills it again through layout_text at the spot's current width. Drawing walks the lines
 * from top to bottom and spends two character budgets on them, first the revealed count in full
 * colour, then the faded count in a weaker alpha. Both budgets run on across line ends.
 */
#include "corva/fw/gui/TextSpot.h"

#include "corva/Profiler.h"
#include "corva/fw/gui/TextLayout.h"

#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"

#include <algorithm>

namespace corva {
namespace fw {

namespace {

// Continues after the inserted text, so a replacement that contains the searched string is not
// replaced again. The searched string must not be empty, since an empty one matches at every
// position and the loop would not end.
void replace_all(std::wstring& text, const std::wstring& from, const std::wstring& to)
{
    std::wstring::size_type at = 0;
    while ((at = text.find(from, at)) != std::wstring::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

} // namespace

struct TextSpot::Impl {
    explicit Impl(TextSpot* o) : owner(o) {}

    void layout();
    void ensure_lines()
    {
        // An empty list is the mark for "not laid out". A spot without text or font has no lines
        // after layout either, so it goes through layout on each call.
        if (lines.empty())
            layout();
    }

    TextSpot* owner;
    std::wstring text;
    boost::shared_ptr<Pax::Font> font;
    Pax::Color color = Pax::Color(0, 0, 0, 255);
    int alignment = 0;
    int block_alignment = 0;
    int vertical_alignment = 0;
    int revealed = 0;
    int faded = 0;
    float fade_fraction = 0.5f;
    // Size of the lines as of the last layout. Emptying the list of lines leaves it as it was, so
    // it is current only after ensure_lines.
    math::Dimensions2<int> laid_out;
    bool word_break = true;
    int paragraph_indent = 0;
    int paragraph_spacing = 0;
    boost::function<void()> on_text_changed;
    std::vector<Line> lines;
};

void TextSpot::Impl::layout()
{
    lines.clear();
    laid_out = math::Dimensions2<int>(0, 0);
    // Without a font nothing can be measured: the list stays empty and the size (0, 0).
    if (!font)
        return;
    TextLayoutResult result = layout_text(
        *font, TextLayoutInput{text, owner->dimensions().width, word_break, paragraph_indent, paragraph_spacing});
    lines = std::move(result.lines);
    laid_out = result.size;
}

TextSpot::TextSpot() : impl_(new Impl(this)) {}

TextSpot::~TextSpot() {}

void TextSpot::set_text(const std::wstring& text)
{
    if (text == impl_->text)
        return;
    std::wstring converted = text;
    replace_all(converted, L"\\n", L"\n");
    replace_all(converted, L"&quot;", L"\"");
    replace_all(converted, L"\\t", L"    ");
    impl_->text = converted;
    impl_->lines.clear();
    // A new text starts fully revealed, so a partial count has to be set after the text. The count
    // includes characters that no line holds: "ab", a new-line and "cd" give 5, while the two
    // lines hold 4.
    impl_->revealed = int(converted.size());
    // The callback runs last and so finds the new text in place. Calling an empty boost::function
    // would throw.
    if (!impl_->on_text_changed.empty())
        impl_->on_text_changed();
}

void TextSpot::set_font(const boost::shared_ptr<Pax::Font>& font)
{
    impl_->font = font;
    impl_->lines.clear();
}

void TextSpot::set_color(const Pax::Color& color)
{
    ProfileScope scope("TextSpotProp::set_color");
    impl_->color = color;
}

void TextSpot::set_alignment(int alignment) { impl_->alignment = alignment; }
void TextSpot::set_block_alignment(int alignment) { impl_->block_alignment = alignment; }
void TextSpot::set_vertical_alignment(int alignment) { impl_->vertical_alignment = alignment; }
void TextSpot::set_word_break(bool on) { impl_->word_break = on; }

void TextSpot::set_paragraph_offset(int indent, int spacing)
{
    impl_->paragraph_indent = indent;
    impl_->paragraph_spacing = spacing;
}

void TextSpot::set_revealed_count(int count) { impl_->revealed = count; }

void TextSpot::set_fade(int count, float fraction)
{
    impl_->faded = count;
    impl_->fade_fraction = fraction;
}

void TextSpot::set_on_text_changed(const boost::function<void()>& callback) { impl_->on_text_changed = callback; }

const std::wstring& TextSpot::text() const { return impl_->text; }
const boost::shared_ptr<Pax::Font>& TextSpot::font() const { return impl_->font; }
const Pax::Color& TextSpot::color() const { return impl_->color; }

unsigned TextSpot::line_count()
{
    if (impl_->lines.empty() && !impl_->text.empty())
        impl_->layout();
    return unsigned(impl_->lines.size());
}

std::wstring TextSpot::line_text(unsigned i)
{
    line_count();
    return i < impl_->lines.size() ? impl_->lines[i].text : std::wstring();
}

std::pair<int, int> TextSpot::line_offsets(unsigned i)
{
    line_count();
    if (i >= impl_->lines.size())
        return std::make_pair(0, 0);
    return std::make_pair(impl_->lines[i].indent, impl_->lines[i].gap);
}

math::Dimensions2<int> TextSpot::text_dimensions()
{
    impl_->ensure_lines();
    return impl_->laid_out;
}

void TextSpot::fit_to_text()
{
    impl_->ensure_lines();
    set_dimensions(impl_->laid_out);
}

void TextSpot::on_resized() { impl_->lines.clear(); }

void TextSpot::on_draw(Pax::Graphics* g)
{
    ProfileScope scope("TextSpot::on_draw");
    Impl& d = *impl_;
    if (d.text.empty() || !d.font || !g)
        return;
    d.ensure_lines();
    Pax::Font& font = *d.font;
    const math::Rect2<int>& r = rect();
    const int L = r.left, T = r.top, W = r.right - r.left, H = r.bottom - r.top;

    int y = T + font.GetAscent();
    if (d.vertical_alignment == 1)
        y += (H - d.laid_out.height) / 2;
    else if (d.vertical_alignment == 2)
        y += H - d.laid_out.height;

    const Pax::Color faded_color(d.color.mRed, d.color.mGreen, d.color.mBlue,
                                 int(d.fade_fraction * float(d.color.mAlpha)));
    // The clip rectangle includes the translation of the graphics object, while the x and y given
    // to DrawString do not.
    const Pax::Rect clip(int(g->mTransX + float(L)), int(g->mTransY + float(T)), W + 1, H + 1);

    int revealed = d.revealed, faded = d.faded;
    for (const Line& line : d.lines) {
        if (revealed == 0 && faded == 0)
            break;
        const int length = int(line.text.size());
        int x;
        if (d.alignment == 1) {
            x = L + (W - font.StringWidth(line.text)) / 2;
        } else if (d.alignment == 0) {
            // The block moves by its widest line, so the lines keep a common left edge. With a
            // width of 200 and a widest line of 120, x grows by 40 or 80.
            x = L;
            if (d.block_alignment == 1)
                x += (W - d.laid_out.width) / 2;
            else if (d.block_alignment == 2)
                x += W - d.laid_out.width;
        } else {
            x = L + W - font.StringWidth(line.text);
        }
        x += line.indent;
        y += line.gap;

        int done = 0;  // characters of this line already drawn
        // With the lines "abc" and "def", 4 revealed and 3 faded, "abc" uses up 3, "d" the last
        // one, and "ef" is drawn faded. A line that fits the budget exactly is taken here, so the
        // branch below has at least one character on either side of the split.
        if (revealed > 0 && revealed >= length) {
            font.DrawString(g, x, y, line.text, d.color, clip);
            revealed -= length;
            done = length;
        } else if (revealed > 0) {
            const std::wstring head = line.text.substr(0, size_t(revealed));
            font.DrawString(g, x, y, head, d.color, clip);
            const wchar_t next = line.text[size_t(revealed)];
            // Moves to where the next character stands in the unsplit line, keeping its spacing to
            // the one before. With a head 20 wide, an advance of 9 and a character width of 10, x
            // moves by 19.
            x += font.StringWidth(head) + font.CharAdvance(next, head.back()) - font.CharWidth(next);
            done = revealed;
            revealed = 0;
        }
        if (revealed == 0 && faded > 0 && done < length) {
            const int count = std::min(faded, length - done);
            font.DrawString(g, x, y, line.text.substr(size_t(done), size_t(count)), faded_color, clip);
            faded -= count;
        }
        y += font.GetHeight() + font.GetLineSpacingOffset();
    }
}

} // namespace fw
} // namespace corva

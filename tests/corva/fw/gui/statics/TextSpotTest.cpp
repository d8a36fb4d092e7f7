// The text spot's escapes, line breaking, alignment and partial drawing, and the static text's
// typing, with a font of fixed 8-pixel advances.

#include "tests/corva/fw/gui/statics/FixedFont.h"

#include "corva/fw/gui/StaticText.h"
#include "corva/fw/gui/TextSpot.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using corva::fw::StaticText;
using corva::fw::TextSpot;
using corva::math::Dimensions2;
using corva::math::Point2;
using corva::math::Rect2;
using statics_test::FixedFont;

namespace {

// Checks how TextSpot turns a string into lines and draws them, and how StaticText reveals its
// text over time. The tests share a font that is 8 wide per character and records what it draws. A
// line is 14 high and the next starts 16 below it, so n lines take 14n + 2(n - 1) and the expected
// sizes can be worked out by hand. Layout tests read lines and sizes back from the spot, while
// drawing tests read the font's record after a draw.
typedef std::vector<std::wstring> Lines;

// Copies the lines out one by one so that a test can compare the whole list, and with it the line
// count, in one step.
Lines lines_of(TextSpot& s)
{
    Lines out;
    for (unsigned i = 0; i < s.line_count(); ++i)
        out.push_back(s.line_text(i));
    return out;
}

boost::shared_ptr<FixedFont> fixed_font() { return boost::shared_ptr<FixedFont>(new FixedFont); }

TEST(TextSpot, LayoutBreaksAtNewLinesSpacesAndWidth)
{
    // In "abc  def" the break takes one space and leaves "abc ", so the text is 4 * 8 = 32 wide
    // and 14 + 2 + 14 = 30 high. At width 0 an empty line comes first and each character still
    // gets its own, so 4 lines make 4 * 14 + 3 * 2 = 62.
    struct Case {
        const char* name;
        std::wstring text;
        int width;
        bool word_break;
        Lines want;
        Dimensions2<int> size;
    } cases[] = {
        {"backslash n is a new-line", L"a\\nb", 100, true, {L"a", L"b"}, {8, 30}},
        {"width 0 breaks before every character", L"abc", 0, true, {L"", L"a", L"b", L"c"}, {8, 62}},
        {"word break off keeps the word whole", L"abcdef", 20, false, {L"abcdef"}, {48, 14}},
        {"trailing new-line adds no line", L"ab\n", 100, true, {L"ab"}, {16, 14}},
        {"two new-lines make an empty line", L"ab\n\n", 100, true, {L"ab", L""}, {16, 30}},
        {"the break space belongs to no line", L"abc def", 40, true, {L"abc", L"def"}, {24, 30}},
        {"of two spaces one stays", L"abc  def", 40, true, {L"abc ", L"def"}, {32, 30}},
        {"long word is cut at the width", L"abcdefg", 24, true, {L"abc", L"def", L"g"}, {24, 46}},
        {"tab is four spaces", L"a\\tb", 100, true, {L"a    b"}, {48, 14}},
        {"quote entity", L"&quot;hi&quot; &amp;", 200, true, {L"\"hi\" &amp;"}, {80, 14}},
        {"text fits exactly", L"abcde", 40, true, {L"abcde"}, {40, 14}},
    };
    for (const Case& c : cases) {
        TextSpot s;
        s.set_font(fixed_font());
        s.set_word_break(c.word_break);
        s.set_dimensions(Dimensions2<int>(c.width, 100));
        s.set_text(c.text);
        EXPECT_EQ(lines_of(s), c.want) << c.name;
        EXPECT_EQ(s.text_dimensions(), c.size) << c.name;
    }
}

TEST(TextSpot, ParagraphOffsetsIndentAndSpaceParagraphs)
{
    TextSpot s;
    s.set_font(fixed_font());
    s.set_dimensions(Dimensions2<int>(40, 100));
    s.set_paragraph_offset(16, 5);
    s.set_text(L"ab cd ef\\ngh");
    // "ab c" plus the indent of 16 passes 40: broken at the space.
    EXPECT_EQ(lines_of(s), (Lines{L"ab", L"cd ef", L"gh"}));
    EXPECT_EQ(s.line_offsets(0), std::make_pair(16, 0));
    // Only a paragraph's first line is indented, so "cd ef" has the full 40 for its 5 * 8 = 40 and
    // just fits.
    EXPECT_EQ(s.line_offsets(1), std::make_pair(0, 0));
    EXPECT_EQ(s.line_offsets(2), std::make_pair(16, 5));
    // An index past the last line gives zero offsets and an empty text.
    EXPECT_EQ(s.line_offsets(9), std::make_pair(0, 0));
    EXPECT_EQ(s.line_text(9), L"");
    // Widest 0 + 40, height 3 * 14 + 5 + 2 * 2.
    EXPECT_EQ(s.text_dimensions(), Dimensions2<int>(40, 51));
}

TEST(TextSpot, SettingTextTwiceAndTheCallback)
{
    TextSpot s;
    int called = 0;
    s.set_on_text_changed([&] { ++called; });
    s.set_text(L"plain");
    EXPECT_EQ(called, 1);
    s.set_revealed_count(2);
    s.set_text(L"plain");  // equal: nothing
    EXPECT_EQ(called, 1);
    s.set_text(L"a\\nb");  // holds an escape: never equal to the stored text
    s.set_revealed_count(1);
    s.set_text(L"a\\nb");
    // One call for the plain text and one for each of the two escaped texts, although those two
    // are the same.
    EXPECT_EQ(called, 3);
    EXPECT_EQ(s.text(), std::wstring(L"a\nb"));
}

TEST(TextSpot, WithoutAFontNothingIsLaidOutOrDrawn)
{
    TextSpot s;
    s.set_dimensions(Dimensions2<int>(100, 100));
    s.set_text(L"abc");
    EXPECT_EQ(s.text_dimensions(), Dimensions2<int>(0, 0));
    EXPECT_EQ(s.line_count(), 0u);
    Pax::Graphics g;
    // Drawing without a font only has to return; there is no result to compare.
    s.draw(&g);
}

TEST(TextSpot, ResizeRelaysTheText)
{
    TextSpot s;
    s.set_font(fixed_font());
    s.set_dimensions(Dimensions2<int>(100, 100));
    s.set_text(L"abc def");
    EXPECT_EQ(s.line_count(), 1u);
    // Only three characters fit in 30, so the line of 56 breaks at its space without the text
    // being set again.
    s.set_dimensions(Dimensions2<int>(30, 100));
    EXPECT_EQ(s.line_count(), 2u);
    s.set_dimensions(Dimensions2<int>(100, 100));
    // At width 100 the text is back on one line, so the fit takes 7 * 8 = 56 by 14.
    s.fit_to_text();
    EXPECT_EQ(s.dimensions(), Dimensions2<int>(56, 14));
}

// One string the font was asked to draw, cut down to what the table compares: the clip and the
// other colour channels are left out.
struct Drawn {
    int x, y;
    std::wstring text;
    int alpha;
};

// The font passed in must be the one set on the spot, since the result is read from its record.
// The record is emptied first so that strings of an earlier draw are not counted.
std::vector<Drawn> draw(TextSpot& s, FixedFont& font, Pax::Graphics& g)
{
    font.drawn.clear();
    s.draw(&g);
    std::vector<Drawn> out;
    for (const statics_test::DrawnString& d : font.drawn)
        out.push_back(Drawn{d.x, d.y, d.text, d.color.mAlpha});
    return out;
}

void expect_drawn(const std::vector<Drawn>& got, const std::vector<Drawn>& want, const char* name)
{
    // On a mismatch this leaves the helper before the loop can index past the end of want; the
    // caller still goes on to its next case.
    ASSERT_EQ(got.size(), want.size()) << name;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].x, want[i].x) << name << " #" << i;
        EXPECT_EQ(got[i].y, want[i].y) << name << " #" << i;
        EXPECT_EQ(got[i].text, want[i].text) << name << " #" << i;
        EXPECT_EQ(got[i].alpha, want[i].alpha) << name << " #" << i;
    }
}

TEST(TextSpot, DrawingAlignsAndRevealsTheText)
{
    // Spot at (10, 20), 100 by 60; colour alpha 200, faded 0.5 -> 100. Line pitch 16.
    struct Case {
        const char* name;
        std::wstring text;
        // A revealed value of -1 leaves the count unset, and the whole text is drawn. Block
        // alignment shifts all lines by the widest one: "abcd" is 32 wide, so both lines start at
        // 10 + (100 - 32) / 2 = 44. A new-line does not count as a character: with 1 revealed and
        // 3 faded, the faded ones are b, c and d.
        int align, block, vertical, revealed, faded;
        std::vector<Drawn> want;
    } cases[] = {
        {"left", L"abc", 0, 0, 0, -1, 0, {{10, 30, L"abc", 200}}},
        {"centre", L"abc", 1, 0, 0, -1, 0, {{48, 30, L"abc", 200}}},  // 10 + (100 - 24) / 2
        {"right", L"abc", 2, 0, 0, -1, 0, {{86, 30, L"abc", 200}}},
        {"alignment 5 is right", L"abc", 5, 0, 0, -1, 0, {{86, 30, L"abc", 200}}},
        {"block centre", L"abcd\\nab", 0, 1, 0, -1, 0, {{44, 30, L"abcd", 200}, {44, 46, L"ab", 200}}},
        {"block right", L"abcd\\nab", 0, 2, 0, -1, 0, {{78, 30, L"abcd", 200}, {78, 46, L"ab", 200}}},
        {"block ignored when centred", L"abcd\\nab", 1, 2, 0, -1, 0, {{44, 30, L"abcd", 200}, {52, 46, L"ab", 200}}},
        {"vertical centre", L"abc", 0, 0, 1, -1, 0, {{10, 53, L"abc", 200}}},  // 30 + (60 - 14) / 2
        {"vertical bottom", L"abc", 0, 0, 2, -1, 0, {{10, 76, L"abc", 200}}},
        {"revealed 3 faded 2", L"abcde", 0, 0, 0, 3, 2, {{10, 30, L"abc", 200}, {34, 30, L"de", 100}}},
        {"fade at a line's end begins on the next", L"abcde\\nfghij", 0, 0, 0, 5, 2,
         {{10, 30, L"abcde", 200}, {10, 46, L"fg", 100}}},
        {"fade runs over lines", L"ab\\ncdef", 0, 0, 0, 1, 3, {{10, 30, L"a", 200}, {18, 30, L"b", 100}, {10, 46, L"cd", 100}}},
        {"nothing revealed, nothing faded", L"abcde", 0, 0, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        boost::shared_ptr<FixedFont> font = fixed_font();
        TextSpot s;
        s.set_font(font);
        s.set_color(Pax::Color(1, 2, 3, 200));
        s.set_rect(Rect2<int>(10, 20, 110, 80));
        s.set_text(c.text);
        s.set_alignment(c.align);
        s.set_block_alignment(c.block);
        s.set_vertical_alignment(c.vertical);
        if (c.revealed >= 0)
            s.set_revealed_count(c.revealed);
        // The faded characters are the ones right after the revealed ones: with 3 revealed and 2
        // faded, "de" starts at 10 + 3 * 8 = 34.
        s.set_fade(c.faded, 0.5f);
        Pax::Graphics g;
        expect_drawn(draw(s, *font, g), c.want, c.name);
    }
}

TEST(TextSpot, ClipIsTheTranslatedRectangleOneLarger)
{
    boost::shared_ptr<FixedFont> font = fixed_font();
    TextSpot s;
    s.set_font(font);
    s.set_rect(Rect2<int>(10, 20, 110, 80));
    s.set_text(L"x");
    Pax::Graphics g;
    g.mTransX = 5.7f;
    g.mTransY = 3.0f;
    s.draw(&g);
    ASSERT_EQ(font->drawn.size(), 1u);
    // Left is 10 + 5.7 with the fraction dropped, top is 20 + 3, and width and height are 100 + 1
    // and 60 + 1.
    EXPECT_EQ(font->drawn[0].clip, Pax::Rect(15, 23, 101, 61));
    // No colour was set, so this is the default: opaque black.
    EXPECT_EQ(font->drawn[0].color, Pax::Color(0, 0, 0, 255));
}

TEST(StaticText, TypingRevealsStepsAndFadesTheNext)
{
    StaticText t;
    t.set_font(fixed_font());
    t.set_dimensions(Dimensions2<int>(200, 50));
    t.set_text(L"abcdefghij");
    t.set_typing(2, 0.1f);
    // Switching typing on starts with nothing revealed, although the text was set before it.
    EXPECT_EQ(t.revealed_count(), 0);
    EXPECT_FALSE(t.is_typing_finished());
    t.advance_typing(0.25f);  // two whole periods
    // Two steps of 2 characters; the 0.05 s left over is carried into the next call.
    EXPECT_EQ(t.revealed_count(), 4);
    t.advance_typing(0.6f);
    // The count is not held to the text's length of 10: 4 + 6 * 2 = 16, and typing counts as
    // finished.
    EXPECT_EQ(t.revealed_count(), 16);  // 0.65 s: six more steps
    EXPECT_TRUE(t.is_typing_finished());
    t.set_text(L"new text");  // restarts while typing is on
    EXPECT_EQ(t.revealed_count(), 0);
    t.finish_typing();
    // Finishing sets the count to the length of the text, here 8, rather than to a multiple of the
    // step.
    EXPECT_EQ(t.revealed_count(), 8);
    EXPECT_TRUE(t.is_typing_finished());
}

TEST(StaticText, TypingWithoutAPositivePeriodIsOff)
{
    // Taking a period of zero or less off the elapsed time again and again would never use it up,
    // so such a period has to leave the count at 0.
    for (float period : {0.0f, -0.5f, -1e-6f}) {
        StaticText t;
        t.set_text(L"abcdef");
        t.set_typing(1, period);
        t.advance_typing(0.5f);  // must return: typing is off
        EXPECT_EQ(t.revealed_count(), 0) << period;
        EXPECT_EQ(t.text_spot().line_count(), 0u) << period;  // no font
    }
}

TEST(StaticText, SizeGoesToTheSpotAndFitTakesTheText)
{
    StaticText t;
    t.set_font(fixed_font());
    t.set_dimensions(Dimensions2<int>(200, 40));
    EXPECT_EQ(t.text_spot().dimensions(), Dimensions2<int>(200, 40));
    t.set_text(L"fifteen letters");  // 15 * 8 = 120
    t.fit_to_text();
    EXPECT_EQ(t.dimensions(), Dimensions2<int>(120, 14));
    // The fit has to reach both the control and the spot inside it, or the text would be laid out
    // for another width than the control has.
    EXPECT_EQ(t.text_spot().dimensions(), Dimensions2<int>(120, 14));
    EXPECT_EQ(t.text_spot().rect().left, 0);
}

} // namespace

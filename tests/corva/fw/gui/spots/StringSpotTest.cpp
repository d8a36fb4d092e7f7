// String spots: the text size with its margins, where the cached string lands, when the cache
// is rebuilt; string tables: rows and cells after resizing, the setters' index rules and where
// each cell's text is drawn; the static string's sizing.

#include "tests/corva/fw/gui/spots/SpotSupport.h"

#include "corva/fw/gui/StringSpot.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace corva::fw;
using corva::math::Dimensions2;
using corva::math::Point2;
using spots_test::Box;
using spots_test::Picture;
using spots_test::TenFont;

namespace {

// As an index this stands for every column in set_column_width and for every row in set_row_height
// and in the row argument of set_cell_alignment. A cell's text has no such form: set_cell_text
// treats it as out of range, and so does the column argument of set_cell_alignment.
const unsigned all = StringTableSpot::all;

TEST(StringSpot, TextSizeIsTheTextWidthPlusTwentyByTheFontHeight)
{
    boost::shared_ptr<TenFont> font(new TenFont);
    StringSpot s;
    // The size stays 0 by 0 until there is both a non-empty text and a font, whichever is set
    // first.
    EXPECT_EQ(s.text_dimensions(), Dimensions2<int>(0, 0));
    s.set_text(L"ABCDEFGHIJ");
    EXPECT_EQ(s.text_dimensions(), Dimensions2<int>(0, 0)) << "no font yet";
    s.set_font(font);
    // Ten characters of 10 pixels are 100, plus a margin of 10 on each side; 14 is the font's
    // height.
    EXPECT_EQ(s.text_dimensions(), Dimensions2<int>(120, 14));
    s.set_text(L"AB");
    EXPECT_EQ(s.text_dimensions(), Dimensions2<int>(40, 14));
    // An empty text gets no margins either: the result is 0 by 0, not 20 by 14.
    s.set_text(L"");
    EXPECT_EQ(s.text_dimensions(), Dimensions2<int>(0, 0));
}

// A 100-pixel text: the cache is 120 wide with the text from its column 10; each character
// paints columns 0..8 of its 10.
TEST(StringSpot, DrawsTheCacheFromItsLeftOrCentredOnIt)
{
    struct Case {
        bool centered;
        int left, width;
        int first_x, last_x;  // painted columns
    } cases[] = {
        {false, 200, 300, 210, 308},  // whole text from left + 10
        {true, 200, 300, 150, 248},   // cache from 200 - 120 / 2 = 140
        {false, 200, 60, 210, 258},   // only the cache's first 60 columns: characters 0..4
        {true, 200, 60, 180, 228},    // 60 columns from 200 - 30 = 170
        {false, 200, 15, 210, 214},   // a spot narrower than the margin and one character
    };
    for (const Case& c : cases) {
        // A new font for each case, so that its record holds this case's single rendering and
        // nothing from the case before.
        boost::shared_ptr<TenFont> font(new TenFont);
        StringSpot s;
        s.set_font(font);
        s.set_color(Pax::Color(255, 255, 255));
        s.set_text(L"ABCDEFGHIJ");
        // The rectangle's width limits how many cache columns are shown: min(120, width). Its
        // height of 30 exceeds the cache's 14, so nothing is cut vertically.
        s.set_rect(corva::math::Rect2<int>(c.left, 50, c.left + c.width, 80));
        // Once centred, the spot's left edge is read as the middle of what is shown. At width 60
        // the shown part starts at 200 - 30 = 170; its characters 0 to 4 begin at cache column 10
        // and end at column 58, which gives 180 to 228.
        if (c.centered)
            s.set_centered();
        Picture p;
        Pax::Graphics g(&p.image);
        s.draw(&g);
        const Box b = spots_test::changed_box(p);
        EXPECT_EQ(b.left, c.first_x) << c.centered << " " << c.width;
        EXPECT_EQ(b.right, c.last_x) << c.centered << " " << c.width;
        // The baseline lies 10 below the cache's top, so the glyph boxes fill rows 0 to 9 of its
        // 14 and the last four rows stay unpainted.
        EXPECT_EQ(b.top, 50);
        EXPECT_EQ(b.bottom, 59);
        EXPECT_EQ(p.at(c.first_x, 50), 0xFFFFFFFFu);
        ASSERT_EQ(font->drawn.size(), 1u);
        // These are coordinates inside the cache, which is why they are the same for every case,
        // whatever the spot's position, width or centring.
        EXPECT_EQ(font->drawn[0].x, 10);
        EXPECT_EQ(font->drawn[0].y, 10);
    }
}

TEST(StringSpot, CacheIsRebuiltOnlyAfterARealChange)
{
    boost::shared_ptr<TenFont> font(new TenFont);
    StringSpot s;
    s.set_dimensions(Dimensions2<int>(300, 20));
    s.set_font(font);
    s.set_text(L"abc");
    Picture p;
    Pax::Graphics g(&p.image);
    // Applies a change, draws once and returns how many times the font was asked to render during
    // that. The spot keeps its state from one check to the next, so the order of the checks below
    // matters.
    auto builds_after = [&](const std::function<void()>& change) {
        const size_t before = font->drawn.size();
        change();
        s.draw(&g);
        return font->drawn.size() - before;
    };
    EXPECT_EQ(builds_after([] {}), 1u) << "first draw renders";
    EXPECT_EQ(builds_after([] {}), 0u);
    // Opaque black is the colour the spot starts with, so setting it changes nothing.
    EXPECT_EQ(builds_after([&] { s.set_color(Pax::Color(0, 0, 0, 255)); }), 0u) << "same colour";
    EXPECT_EQ(builds_after([&] { s.set_font(font); }), 0u) << "same font object";
    EXPECT_EQ(builds_after([&] { s.set_text(L"abc"); }), 0u) << "same text";
    // The angle is applied when the cache is drawn onto the destination, so the rendered text can
    // be reused.
    EXPECT_EQ(builds_after([&] { s.set_angle(0.3f); }), 0u) << "the angle keeps the cache";
    EXPECT_EQ(builds_after([&] { s.set_color(Pax::Color(9, 9, 9)); }), 1u);
    EXPECT_EQ(font->drawn.back().color, Pax::Color(9, 9, 9));
    // The text stays at four characters from here on, so the cache rendered with the next font is
    // 4 * 10 + 20 = 60 wide.
    EXPECT_EQ(builds_after([&] { s.set_text(L"abcd"); }), 1u);
    // The replacement font has a record of its own, which builds_after does not watch, so this
    // change is counted by hand.
    boost::shared_ptr<TenFont> other(new TenFont);
    const size_t before = other->drawn.size();
    s.set_font(other);
    s.draw(&g);
    EXPECT_EQ(other->drawn.size(), before + 1);
    // The text is rendered into the cache with the clip of the cache.
    EXPECT_EQ(other->drawn.back().clip, Pax::Rect(0, 0, 60, 14));
}

TEST(StringSpot, NothingIsDrawnWithoutTextOrFont)
{
    boost::shared_ptr<TenFont> font(new TenFont);
    // Each spot lacks just one of the two things needed and has a real size, so the missing part
    // alone accounts for nothing being drawn.
    StringSpot no_font, no_text;
    no_font.set_text(L"abc");
    no_font.set_dimensions(Dimensions2<int>(100, 20));
    no_text.set_font(font);
    no_text.set_dimensions(Dimensions2<int>(100, 20));
    Picture p;
    Pax::Graphics g(&p.image);
    no_font.draw(&g);
    no_text.draw(&g);
    EXPECT_TRUE(spots_test::changed_box(p).empty());
    // The font is not even asked to render an empty text, so no cache is built for it.
    EXPECT_TRUE(font->drawn.empty());
}

TEST(StringSpot, RotatedStringIsNotCutToTheSpot)
{
    boost::shared_ptr<TenFont> font(new TenFont);
    StringSpot s;
    s.set_font(font);
    s.set_color(Pax::Color(255, 255, 255));
    s.set_text(L"ABCDEFGHIJ");
    // The spot is 20 wide, so without an angle only the first 20 of the cache's 120 columns would
    // show.
    s.set_rect(corva::math::Rect2<int>(200, 200, 220, 230));
    s.set_angle(0.5f);
    Picture p;
    Pax::Graphics g(&p.image);
    s.draw(&g);
    // Turned by 0.5, the painted columns still span about 98 * cos(0.5) = 86 pixels, so the bound
    // of 70 below leaves room for edge pixels and still rules out a cut to 20.
    const Box b = spots_test::changed_box(p);
    ASSERT_FALSE(b.empty());
    // The 98 painted columns turned by half a radian still span far more than the 20 of the spot.
    EXPECT_GT(b.width(), 70);
    // Turned about the cache's centre (260, 207).
    EXPECT_NEAR((b.left + b.right) / 2.0, 260, 4);
    // The tolerance covers more than rounding: the painted part is columns 10 to 108 and rows 0 to
    // 9, so its middle lies about 2.7 pixels from the cache's centre, which is the point it turns
    // about.
    EXPECT_NEAR((b.top + b.bottom) / 2.0, 207, 4);
}

// ---------------------------------------------------------------------------------------------

std::vector<size_t> row_sizes(const StringTableSpot& t)
{
    // One length per row, because rows of the same table may hold different numbers of cells.
    std::vector<size_t> out;
    for (const StringTableSpot::Row& r : t.rows())
        out.push_back(r.size());
    return out;
}

TEST(StringTableSpot, ResizeKeepsRowsAndTheirCells)
{
    StringTableSpot t;
    struct Step {
        int rows, columns;
        std::vector<size_t> sizes;
    } steps[] = {
        {6, 2, {2, 2, 2, 2, 2, 2}},
        {3, 5, {2, 2, 2}},
        {4, 5, {2, 2, 2, 5}},
        {0, 3, {}},
    };
    // The steps run on one table, each starting from the result of the last. Going from 6x2 to 3x5
    // leaves the surviving rows at 2 cells; the column count only shapes rows that are added, such
    // as the 5-cell row that 4x5 appends.
    for (const Step& s : steps) {
        t.resize(s.rows, s.columns);
        EXPECT_EQ(row_sizes(t), s.sizes) << s.rows << "x" << s.columns;
    }
}

TEST(StringTableSpot, CellsTakeTheTableFontAndColourOfTheirMaking)
{
    boost::shared_ptr<TenFont> first(new TenFont), second(new TenFont);
    StringTableSpot t;
    t.set_font(first);
    t.set_color(Pax::Color(1, 2, 3));
    // Cells take over the table's font and colour when they are created. Setting either on the
    // table later does not reach cells that already exist.
    t.resize(1, 2);
    t.set_font(second);
    t.set_color(Pax::Color(4, 5, 6));
    // Only row 1 is new here, so it alone gets the second font and colour.
    t.resize(2, 2);
    EXPECT_EQ(t.rows()[0][1].font, first);
    EXPECT_EQ(t.rows()[0][1].color, Pax::Color(1, 2, 3));
    EXPECT_EQ(t.rows()[1][0].font, second);
    EXPECT_EQ(t.rows()[1][0].color, Pax::Color(4, 5, 6));
    EXPECT_EQ(t.rows()[1][0].width, 0);
    EXPECT_EQ(t.rows()[1][0].alignment, 0);
}

TEST(StringTableSpot, ColumnWidthsAndRowHeights)
{
    StringTableSpot t;
    t.resize(6, 2);
    t.set_column_width(1, 80);
    for (const StringTableSpot::Row& r : t.rows()) {
        EXPECT_EQ(r[0].width, 0);
        EXPECT_EQ(r[1].width, 80);
    }
    // Column 2 is one past the end of two-cell rows.
    EXPECT_THROW(t.set_column_width(2, 80), std::out_of_range);
    // Both columns become 7, including the one set to 80 before, hence the sum of 14.
    t.set_column_width(all, 7);
    for (const StringTableSpot::Row& r : t.rows())
        EXPECT_EQ(r[0].width + r[1].width, 14);

    // Rows of 5 then 2 cells: column 3 changes the first row, then throws at the second.
    StringTableSpot mixed;
    mixed.resize(1, 5);
    mixed.resize(3, 2);
    // The rows are changed in order and nothing is rolled back, so a caller that catches the
    // exception has a partly changed table.
    EXPECT_THROW(mixed.set_column_width(3, 50), std::out_of_range);
    EXPECT_EQ(mixed.rows()[0][3].width, 50);

    // A row's height reaches no further than the first row's cells.
    StringTableSpot narrow_first;
    narrow_first.resize(1, 2);
    narrow_first.resize(2, 5);
    // Row 0 has 2 cells, so only cells 0 and 1 of the five in row 1 are set; cells 2 to 4 keep
    // height 0.
    narrow_first.set_row_height(1, 30);
    const StringTableSpot::Row& second = narrow_first.rows()[1];
    EXPECT_EQ(second[0].height, 30);
    EXPECT_EQ(second[1].height, 30);
    EXPECT_EQ(second[2].height, 0);
    EXPECT_EQ(narrow_first.rows()[0][0].height, 0);
    EXPECT_THROW(narrow_first.set_row_height(2, 30), std::out_of_range);
    // With all, the first row's length no longer limits the others: cells 2 to 4 of row 1 get the
    // height too.
    narrow_first.set_row_height(all, 9);
    for (const StringTableSpot::Row& r : narrow_first.rows())
        for (const StringTableSpot::Cell& c : r)
            EXPECT_EQ(c.height, 9);
    // A first row longer than a later one stops at the later row's end.
    StringTableSpot wide_first;
    // Here the limit is the smaller count, min(5, 2) = 2, so cells 2 to 4 are not looked up in the
    // shorter row and nothing throws.
    wide_first.resize(1, 5);
    wide_first.resize(2, 2);
    wide_first.set_row_height(1, 30);
    EXPECT_EQ(wide_first.rows()[1][1].height, 30);
}

TEST(StringTableSpot, AlignmentsAndTextsCheckTheirCells)
{
    StringTableSpot t;
    t.resize(3, 2);
    t.set_cell_alignment(all, 1, 2);
    for (const StringTableSpot::Row& r : t.rows()) {
        EXPECT_EQ(r[0].alignment, 0);
        EXPECT_EQ(r[1].alignment, 2);
    }
    t.set_cell_alignment(2, 0, 1);
    EXPECT_EQ(t.rows()[2][0].alignment, 1);
    t.set_cell_text(1, 1, L"value");
    EXPECT_EQ(t.rows()[1][1].text, L"value");
    struct Bad {
        unsigned row, column;
    } bad[] = {{3, 0}, {0, 2}, {all, 0}, {0, all}};
    for (const Bad& b : bad) {
        EXPECT_THROW(t.set_cell_text(b.row, b.column, L"x"), std::out_of_range) << b.row << "," << b.column;
        // all is a valid row for the alignment, so that pair is left out here. As a column it must
        // still throw, which {0, all} checks.
        if (b.row != all) {
            EXPECT_THROW(t.set_cell_alignment(b.row, b.column, 1), std::out_of_range) << b.row << "," << b.column;
        }
    }
    // Addressing all rows does not skip the column check: column 2 is past the end of every row.
    EXPECT_THROW(t.set_cell_alignment(all, 2, 1), std::out_of_range);
}

TEST(StringTableSpot, WithoutRowsOnlyTheCellTextThrows)
{
    StringTableSpot t;
    // The three layout setters have no row to check an index against, so even 5 passes without
    // effect. set_cell_text must reach one particular cell and therefore fails for every index.
    for (unsigned i : {0u, 1u, 5u, all}) {
        EXPECT_NO_THROW(t.set_column_width(i, 10)) << i;
        EXPECT_NO_THROW(t.set_row_height(i, 10)) << i;
        EXPECT_NO_THROW(t.set_cell_alignment(i, i, 1)) << i;
        EXPECT_THROW(t.set_cell_text(i, i, L"x"), std::out_of_range) << i;
    }
}

// A cell 100 wide with a 40-pixel text, at (30, 50) in a context translated by nothing.
TEST(StringTableSpot, CellTextsArePlacedByTheirAlignment)
{
    struct Case {
        int alignment;
        int x;
    } cases[] = {
        {0, 30},
        {1, 30 + 100 - 20},  // centred on the cell's right edge
        {2, 30 + 100 - 40},
        {3, 30},
        {-1, 30},
    };
    // Alignments other than 1 and 2, such as 3 and -1, place the text at the cell's left edge just
    // as 0 does.
    for (const Case& c : cases) {
        boost::shared_ptr<TenFont> font(new TenFont);
        StringTableSpot t;
        // Font and colour have to be set before resize, because the cells take them over when they
        // are made; cells made without a font are not drawn.
        t.set_font(font);
        t.set_color(Pax::Color(200, 0, 0));
        t.resize(1, 2);
        t.set_position(Point2<int>(30, 50));
        t.set_column_width(0, 100);
        t.set_cell_alignment(0, 0, c.alignment);
        t.set_cell_text(0, 0, L"abcd");
        Picture p;
        Pax::Graphics g(&p.image);
        t.draw(&g);
        ASSERT_EQ(font->drawn.size(), 2u) << "both cells are drawn, the empty one too";
        EXPECT_EQ(font->drawn[0].x, c.x) << c.alignment;
        // The table's top at 50 plus the font's ascent of 10: the text is placed by its baseline.
        EXPECT_EQ(font->drawn[0].y, 60);
        EXPECT_EQ(font->drawn[0].text, L"abcd");
        EXPECT_EQ(font->drawn[0].color, Pax::Color(200, 0, 0));
        // The second cell starts where the first one's width ends, 30 + 100, whatever the first
        // cell's alignment is.
        EXPECT_EQ(font->drawn[1].x, 130);
    }
}

TEST(StringTableSpot, RowsAdvanceByTheirFirstCellsHeight)
{
    boost::shared_ptr<TenFont> font(new TenFont);
    StringTableSpot t;
    // These two rows are made before the table has a font, so they draw no text but still take up
    // their height.
    t.resize(2, 2);
    t.set_font(font);
    t.resize(4, 2);  // only rows 2 and 3 have a font
    t.set_position(Point2<int>(0, 100));
    // The height for all rows has to come first, since it would overwrite the single heights set
    // after it. The rows end up 10, 30, 20 and 30 high.
    t.set_row_height(all, 30);
    t.set_row_height(0, 10);
    t.set_row_height(2, 20);
    Picture p;
    Pax::Graphics g(&p.image);
    t.draw(&g);
    // Two rows with a font times two cells. Entries 0 and 2 are the first cells of rows 2 and 3.
    ASSERT_EQ(font->drawn.size(), 4u);
    // Rows 0 (10) and 1 (30) add 40; row 2 adds 20.
    EXPECT_EQ(font->drawn[0].y, 100 + 40 + 10);
    EXPECT_EQ(font->drawn[2].y, 100 + 60 + 10);
}

// ---------------------------------------------------------------------------------------------

TEST(StaticString, SpotTakesTheTextSizeAndTheControlKeepsItsOwn)
{
    boost::shared_ptr<TenFont> font(new TenFont);
    StaticString s;
    s.set_font(font);
    s.set_text(L"ABCDEFGHIJ");
    // The control's size is not handed on to the spot, which keeps the text's 10 * 10 + 20 by 14.
    s.set_dimensions(Dimensions2<int>(300, 40));
    EXPECT_EQ(s.dimensions(), Dimensions2<int>(300, 40));
    EXPECT_EQ(s.string_spot().dimensions(), Dimensions2<int>(120, 14));
    EXPECT_EQ(s.text_dimensions(), Dimensions2<int>(120, 14));
    EXPECT_TRUE(s.is_property_editable());
    s.center_text();
    EXPECT_TRUE(s.string_spot().is_centered());
    // The middle of the control, 300 / 2. A centred spot reads its left edge as the centre, so
    // this centres the text in the control.
    EXPECT_EQ(s.string_spot().rect().left, 150);
}

} // namespace

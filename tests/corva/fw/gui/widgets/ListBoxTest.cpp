// The skinned list box: shortened lines, selection upkeep, the scroll bar made and dropped with
// the lines, the listener's clicks, and the looks read from the skin.

#include "tests/corva/fw/gui/widgets/WidgetsSupport.h"

#include "corva/fw/gui/ListBox.h"
#include "corva/fw/gui/ScrollBar.h"
#include "framework/graphics/Color.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using corva::fw::ListBox;

namespace {

// A box 200 wide and 100 high; the test font is 8 pixels a character and 14 high.
struct ListBoxSkin : widgets_test::SkinnedWidgets {
    void SetUp() override
    {
        widgets_test::SkinnedWidgets::SetUp();
        loaders->fonts = {"root/list/font"};
    }
    std::unique_ptr<ListBox> make(const std::string& extra = std::string())
    {
        make_skin("<root><list position=\"5,6\" dimensions=\"200,100\">" + extra +
                  "<scrollbar dimensions=\"16,100\"/></list></root>");
        return std::unique_ptr<ListBox>(new ListBox(&screen.wm, "root/list"));
    }
};

// The shown form of a text in a box of that width with characters of that advance: the whole
// text when it fits in width - 30, else the longest prefix that fits with "...".
std::wstring shortened(const std::wstring& text, int width, int advance)
{
    const int room = width - 30;
    if (static_cast<int>(text.size()) * advance <= room)
        return text;
    const int keep = room / advance - 3;
    return keep < 0 ? std::wstring(L"...") : text.substr(0, keep) + L"...";
}

} // namespace

TEST_F(ListBoxSkin, LongLinesAreShownShortenedWhileLineGivesTheWholeText)
{
    std::unique_ptr<ListBox> box = make();
    const std::wstring texts[] = {
        std::wstring(21, L'a'),  // 168 pixels: fits in 170
        std::wstring(22, L'b'),  // 176: cut
        L"The quick brown fox jumps over the lazy dog",
        L"",
    };
    int i = 0;
    for (const std::wstring& t : texts) {
        EXPECT_EQ(i, box->add_line(t));
        EXPECT_EQ(shortened(t, 200, 8), box->GetStringAt(i)) << i;
        EXPECT_EQ(t, box->line(i)) << i;
        ++i;
    }
    EXPECT_EQ(L"bbbbbbbbbbbbbbbbbb...", box->GetStringAt(1));
    EXPECT_EQ(4, box->line_count());
}

TEST_F(ListBoxSkin, ABoxTooNarrowForAnyPrefixShowsOnlyTheDots)
{
    make_skin("<root><list position=\"0,0\" dimensions=\"40,100\"/></root>");
    ListBox box(&screen.wm, "root/list");
    box.add_line(L"abc");
    EXPECT_EQ(L"...", box.GetStringAt(0));
    EXPECT_EQ(L"abc", box.line(0));
}

TEST_F(ListBoxSkin, RemovingLinesKeepsTheSelectionInside)
{
    struct Case {
        int lines, selected, removed, expected;
    } cases[] = {
        {3, 2, 2, 1},   // the selected last line: the new last line
        {1, 0, 0, -1},  // the only line
        {3, 0, 2, 0},   // another line: unchanged
        {3, -1, 1, -1},
        {3, 1, 7, 1},   // no such line: nothing removed
    };
    for (const Case& c : cases) {
        std::unique_ptr<ListBox> box = make();
        for (int i = 0; i < c.lines; ++i)
            box->add_line(L"line " + std::to_wstring(i));
        box->set_selection(c.selected);
        box->remove_line(c.removed);
        EXPECT_EQ(c.expected, box->selection()) << c.lines << " " << c.selected << " " << c.removed;
        const int left = c.removed < c.lines ? c.lines - 1 : c.lines;
        EXPECT_EQ(left, box->line_count());
        box.reset();
        corva::fw::Skin::destroy();
    }
}

TEST_F(ListBoxSkin, TheScrollBarComesWithTheFirstOverflowingLineAndGoesWhenCleared)
{
    std::unique_ptr<ListBox> box = make();
    // The optimal height is 14 per line plus 8: six lines need 92, seven 106 > 100.
    for (int i = 0; i < 6; ++i)
        box->add_line(L"x");
    EXPECT_EQ(nullptr, box->scroll_bar());
    EXPECT_EQ(nullptr, box->mScrollbar);
    box->add_line(L"x");
    corva::fw::ScrollBar* bar = box->scroll_bar();
    ASSERT_NE(nullptr, bar);
    EXPECT_EQ(bar, box->mScrollbar);
    EXPECT_TRUE(box->HasWidget(bar));
    EXPECT_EQ(box.get(), bar->list());
    EXPECT_EQ(7, bar->mMaxValue);
    box->add_line(L"x");
    EXPECT_EQ(bar, box->scroll_bar());
    EXPECT_EQ(8, bar->mMaxValue);
    box->clear_lines();
    EXPECT_EQ(nullptr, box->scroll_bar());
    EXPECT_EQ(nullptr, box->mScrollbar);
    EXPECT_TRUE(box->GetChildren().empty());
    // Removing lines one by one drops it too.
    for (int i = 0; i < 7; ++i)
        box->add_line(L"y");
    ASSERT_NE(nullptr, box->scroll_bar());
    box->remove_line(0);
    EXPECT_EQ(nullptr, box->scroll_bar());
}

TEST_F(ListBoxSkin, ClicksReachTheHandlersByCount)
{
    std::unique_ptr<ListBox> box = make();
    for (int i = 0; i < 4; ++i)
        box->add_line(L"line");
    auto* listener = corva::fw::impl::ListBoxRegistry::instance().listener();
    listener->LineClicked(box->mId, 2, 2);  // no handler: nothing
    std::vector<std::string> log;
    box->set_select_handler([&](int i) { log.push_back("select " + std::to_string(i)); });
    box->set_double_click_handler([&](int i) { log.push_back("double " + std::to_string(i)); });
    listener->LineClicked(box->mId, 1, 1);
    EXPECT_EQ(1, box->selection());
    listener->LineClicked(box->mId, 1, 2);
    listener->LineClicked(box->mId, 3, 3);
    listener->LineClicked(box->mId, 3, 0);
    listener->LineClicked(box->mId + 1000, 3, 1);
    EXPECT_EQ((std::vector<std::string>{"select 1", "double 1"}), log);
    EXPECT_EQ(1, box->selection());
}

TEST_F(ListBoxSkin, AMouseDoubleClickSelectsThenCallsTheHandlerOnce)
{
    std::unique_ptr<ListBox> box = make();
    for (int i = 0; i < 3; ++i)
        box->add_line(L"line");
    std::vector<int> doubles;
    box->set_double_click_handler([&](int i) { doubles.push_back(i); });
    // Line 1 lies from y 4 + 14 to 4 + 28 in the box.
    box->MouseMove(20, 25);
    box->MouseDown(20, 25, 0, 1);
    box->MouseDown(20, 25, 0, 2);
    EXPECT_EQ(1, box->selection());
    EXPECT_EQ(std::vector<int>{1}, doubles);
}

TEST_F(ListBoxSkin, AMissingFontThrowsAndLeavesNothingBehind)
{
    loaders->fonts.clear();
    make_skin("<root><list position=\"0,0\" dimensions=\"100,100\"/></root>");
    EXPECT_THROW(ListBox(&screen.wm, "root/list"), std::runtime_error);
    EXPECT_TRUE(screen.wm.GetChildren().empty());
}

TEST_F(ListBoxSkin, LooksComeFromTheSkin)
{
    const Pax::Color clear(0, 0, 0, 0);
    const std::string colours = "<background color=\"1,1,1\"/><border color=\"2,2,2\"/>"
                                "<text color=\"3,3,3\"/><hilite color=\"4,4,4\"/>"
                                "<select color=\"5,5,5\"/><select_text color=\"6,6,6\"/>";
    {
        std::unique_ptr<ListBox> box = make(colours);
        EXPECT_TRUE(screen.wm.HasWidget(box.get()));
        EXPECT_EQ(5, box->mX);
        EXPECT_EQ(6, box->mY);
        EXPECT_EQ(200, box->mWidth);
        EXPECT_EQ(100, box->mHeight);
        EXPECT_EQ(6, box->mPageSize);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(Pax::Color(i + 1, i + 1, i + 1), box->GetColor(i)) << i;
    }
    corva::fw::Skin::destroy();
    loaders->images["root/list/background"] = {200, 100};
    std::unique_ptr<ListBox> box = make(colours);
    EXPECT_EQ(clear, box->GetColor(0));
    EXPECT_EQ(clear, box->GetColor(1));
    EXPECT_EQ(Pax::Color(3, 3, 3), box->GetColor(2));
}

namespace {

// A box of the game's kind that closes what holds it when the cursor leaves its lines.
class ClosingListBox : public ListBox {
public:
    using ListBox::ListBox;
    void on_hilite_changed(int old_index, int new_index) override
    {
        ListBox::on_hilite_changed(old_index, new_index);
        if (new_index == -1 && close) {
            const std::function<void()> run = close;  // the box and its function may go
            run();
        }
    }
    std::function<void()> close;
};

} // namespace

TEST_F(ListBoxSkin, AHiliteReportMayDestroyTheBox)
{
    make_skin("<root><list position=\"5,6\" dimensions=\"200,100\"><scrollbar dimensions=\"16,100\"/></list></root>");
    std::unique_ptr<ClosingListBox> box(new ClosingListBox(&screen.wm, "root/list"));
    box->add_line(L"line");
    int closed = 0;
    box->close = [&] {
        box.reset();
        ++closed;
    };
    screen.wm.HandleMouseMove(20, 15);  // over line 0
    ASSERT_TRUE(box);
    EXPECT_EQ(0, box->mHiliteIdx);
    screen.wm.HandleMouseMove(600, 500);
    EXPECT_FALSE(box);
    EXPECT_EQ(1, closed);
    EXPECT_TRUE(screen.wm.GetChildren().empty());
}

// A "margin" under the skin's text holder keeps the lines that far from the box's left side, and
// a long line is cut to fit between that margin, the scroll bar's room and the margin on the
// right; without one the framework's 4 pixels stay.
TEST_F(ListBoxSkin, TheLinesStandAtTheSkinsMargin)
{
    const Pax::Color blue(0, 0, 255);
    for (int margin : {-1, 12}) {
        SCOPED_TRACE(margin);
        const int inset = margin == -1 ? 4 : margin;
        std::unique_ptr<ListBox> box =
            make("<text color=\"0,0,255\"" +
                 (margin == -1 ? std::string() : " margin=\"" + std::to_string(margin) + "\"") + "/>");
        box->add_line(L"ab");
        const std::wstring longest(22, L'b');
        box->add_line(longest);
        // Room for the text: 200 less 22 for the scroll bar and the margins on both sides.
        EXPECT_EQ(shortened(longest, 200 - 2 * (inset - 4), 8), box->GetStringAt(1));
        Pax::MemoryImage target;
        target.Create(200, 100);
        target.Clear();
        {
            Pax::Graphics g(&target);
            box->Draw(&g);
        }
        EXPECT_EQ(inset, widgets_test::first_column_of(target, blue));
        box.reset();
        corva::fw::Skin::destroy();
    }
}

// The skinned scroll bar: thumb length from the skin or the framework, one line per arrow press
// with clamping, the thumb's looks following the cursor, the skinned buttons as the only arrow
// buttons, and moving between lists.

#include "tests/corva/fw/gui/widgets/WidgetsSupport.h"

#include "corva/fw/gui/ListBox.h"
#include "corva/fw/gui/ScrollBar.h"
#include "framework/graphics/Graphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

using corva::fw::ListBox;
using corva::fw::ScrollBar;
using corva::fw::ScrollBarButton;

namespace {

// A list 200 by 100 (page of 6 lines of 14) with a bar 16 by 100: buttons of 16, track of 68.
struct ScrollBarSkin : widgets_test::SkinnedWidgets {
    // The skin registers what it reads as properties, which later look-ups of the same holder
    // read first: each case uses a holder of its own.
    void with_images(const std::string& name = "list")
    {
        const std::string bar = "root/" + name + "/scrollbar/";
        for (const char* image : {"thumb_normal", "thumb_active", "thumb_selected"})
            loaders->images[bar + image] = {16, 20};
        loaders->images[bar + "background"] = {16, 100};
        for (const char* button : {"up", "down"})
            for (const char* look : {"normal", "active", "selected"})
                loaders->images[bar + "buttons/" + button + "/" + look] = {16, 16};
    }
    ListBox* make(int lines, const std::string& thumb = std::string(), const std::string& name = "list")
    {
        loaders->fonts.insert("root/" + name + "/font");
        make_skin("<root><" + name + " position=\"0,0\" dimensions=\"200,100\"><scrollbar dimensions=\"16,100\">" +
                  thumb + "</scrollbar></" + name + "></root>");
        box.reset(new ListBox(&screen.wm, "root/" + name));
        for (int i = 0; i < lines; ++i)
            box->add_line(L"line " + std::to_wstring(i));
        return box.get();
    }
    void TearDown() override
    {
        second.reset();
        box.reset();
        widgets_test::SkinnedWidgets::TearDown();
    }
    std::unique_ptr<ListBox> box, second;
};

const char* const thumb20 = "<thumb dimensions=\"16,20\"/>";

// The framework's proportional thumb: track times page over maximum, rounded, at least 8.
int proportional(int track, int page, int maximum)
{
    return std::max(8, static_cast<int>(std::lround(static_cast<double>(track) * page / maximum)));
}

} // namespace

TEST_F(ScrollBarSkin, ThumbLengthFromTheSkinOrTheFramework)
{
    struct Case {
        bool skin_thumb;
        int lines, expected;
    } cases[] = {
        {true, 7, 20},
        {true, 500, 20},
        {false, 10, proportional(68, 6, 10)},
        {false, 20, proportional(68, 6, 20)},
        {false, 500, 8},
    };
    int n = 0;
    for (const Case& c : cases) {
        ListBox* list = make(c.lines, c.skin_thumb ? thumb20 : "", "list" + std::to_string(n++));
        ScrollBar* bar = list->scroll_bar();
        ASSERT_NE(nullptr, bar);
        EXPECT_EQ(c.expected, bar->GetThumbSize()) << c.skin_thumb << " " << c.lines;
        EXPECT_EQ(c.skin_thumb ? 20 : -1, bar->thumb_size());
        box.reset();
        corva::fw::Skin::destroy();
    }
}

TEST_F(ScrollBarSkin, TheBarSitsAtTheRightEdgeWithOnlyTheSkinnedButtons)
{
    with_images();
    ScrollBar* bar = make(10, thumb20)->scroll_bar();
    ASSERT_NE(nullptr, bar);
    EXPECT_EQ(184, bar->mX);
    EXPECT_EQ(0, bar->mY);
    EXPECT_EQ(16, bar->mWidth);
    EXPECT_EQ(100, bar->mHeight);
    // The framework's own pair is not made: the two children are the skinned buttons.
    ASSERT_EQ(2u, bar->GetChildren().size());
    ScrollBarButton* up = bar->up_button();
    ScrollBarButton* down = bar->down_button();
    EXPECT_EQ(up, bar->GetChildren().front());
    EXPECT_EQ(down, bar->GetChildren().back());
    EXPECT_EQ(1, up->direction());
    EXPECT_EQ(2, down->direction());
    EXPECT_EQ(0, up->mY);
    EXPECT_EQ(84, down->mY);
    EXPECT_EQ(16, down->mWidth);
    EXPECT_EQ(16, down->mHeight);
    EXPECT_EQ(up->normal_image(), up->current_image());
    EXPECT_NE(nullptr, up->current_image());
    EXPECT_EQ(bar->thumb_normal_image(), bar->current_thumb_image());
}

TEST_F(ScrollBarSkin, ArrowsStepOneLineAndStayClamped)
{
    with_images();
    ListBox* list = make(10, thumb20);
    ScrollBar* bar = list->scroll_bar();
    ASSERT_NE(nullptr, bar);
    ScrollBarButton* down = bar->down_button();
    down->MouseDown(2, 2, 1);
    EXPECT_EQ(1, bar->mValue);
    EXPECT_EQ(1, list->mPosition);
    EXPECT_EQ(down->selected_image(), down->current_image());
    down->MouseUp(2, 2);
    EXPECT_EQ(down->active_image(), down->current_image());
    // The last page starts at line 10 - 6.
    for (int i = 0; i < 10; ++i)
        down->MouseDown(2, 2, 1);
    EXPECT_EQ(4, bar->mValue);
    EXPECT_EQ(4, list->mPosition);
    bar->up_button()->MouseDown(2, 2, 1);
    EXPECT_EQ(3, bar->mValue);
    // Holding a button does not repeat.
    down->mIsDown = down->mIsOver = true;
    for (int i = 0; i < 100; ++i)
        down->Update();
    EXPECT_EQ(3, bar->mValue);
}

TEST_F(ScrollBarSkin, AButtonOfADetachedBarDoesNothing)
{
    with_images();
    make_skin("<root><list position=\"0,0\" dimensions=\"200,100\"><scrollbar dimensions=\"16,100\"/>"
              "</list></root>");
    ScrollBar bar("root/list/scrollbar");
    bar.SetMaxValue(10);
    bar.SetPageSize(2);
    bar.down_button()->MouseDown(2, 2, 1);
    EXPECT_EQ(0, bar.mValue);
}

TEST_F(ScrollBarSkin, TheThumbLooksFollowTheCursorOnlyWithASkinThumbSize)
{
    for (bool skin_thumb : {true, false}) {
        const std::string name = skin_thumb ? "with" : "without";
        with_images(name);
        ScrollBar* bar = make(10, skin_thumb ? thumb20 : "", name)->scroll_bar();
        ASSERT_NE(nullptr, bar);
        const int top = bar->GetThumbPosition();
        EXPECT_EQ(16, top);
        const ScrollBar::ImagePtr hovered = skin_thumb ? bar->thumb_active_image() : bar->thumb_normal_image();
        bar->MouseMove(5, top + 3);
        EXPECT_EQ(hovered, bar->current_thumb_image()) << skin_thumb;
        bar->MouseMove(5, top + 25);
        EXPECT_EQ(bar->thumb_normal_image(), bar->current_thumb_image()) << skin_thumb;
        // The release point is already the bar's own.
        bar->MouseUp(5, top + 1);
        EXPECT_EQ(hovered, bar->current_thumb_image()) << skin_thumb;
        bar->MouseLeave();
        EXPECT_EQ(bar->thumb_normal_image(), bar->current_thumb_image()) << skin_thumb;
        // Dragging the thumb.
        bar->MouseDown(5, top + 1, 1);
        bar->Update();
        EXPECT_EQ(skin_thumb ? bar->thumb_selected_image() : bar->thumb_normal_image(),
                  bar->current_thumb_image())
            << skin_thumb;
        box.reset();
        corva::fw::Skin::destroy();
    }
}

TEST_F(ScrollBarSkin, MissingThumbImagesStopAtTheFirstAndTheFrameworkThumbIsDrawn)
{
    loaders->images["root/list/scrollbar/thumb_normal"] = {16, 20};
    loaders->images["root/list/scrollbar/thumb_selected"] = {16, 20};
    loaders->images["root/list/scrollbar/background"] = {16, 100};
    ScrollBar* bar = make(10)->scroll_bar();
    ASSERT_NE(nullptr, bar);
    EXPECT_NE(nullptr, bar->thumb_normal_image());
    EXPECT_EQ(nullptr, bar->thumb_active_image());
    EXPECT_EQ(nullptr, bar->thumb_selected_image());
    EXPECT_EQ(nullptr, bar->current_thumb_image());
    EXPECT_EQ(nullptr, bar->up_button()->current_image());

    auto back = boost::static_pointer_cast<Pax::MemoryImage>(bar->background_image());
    back->FillRect(Pax::Rect(0, 0, 16, 100), Pax::Color(0, 128, 0), 0);
    Pax::MemoryImage target;
    target.Create(16, 100);
    Pax::Graphics g(&target);
    bar->Draw(&g);
    const int top = bar->GetThumbPosition();
    // Background above the thumb, the framework's light grey thumb body inside it.
    EXPECT_TRUE(widgets_test::near(Pax::Color(0, 128, 0), target.GetPixel(5, top - 2)));
    EXPECT_TRUE(widgets_test::near(Pax::Color(212, 212, 212), target.GetPixel(5, top + 5)));
}

TEST_F(ScrollBarSkin, AttachingToASecondListLeavesTheFirst)
{
    ListBox* first = make(10);
    corva::fw::Skin::destroy();
    loaders->fonts.insert("root/wide/font");
    make_skin("<root><wide position=\"0,0\" dimensions=\"300,100\"><scrollbar dimensions=\"16,100\"/>"
              "</wide></root>");
    second.reset(new ListBox(&screen.wm, "root/wide"));
    for (int i = 0; i < 20; ++i)
        second->add_line(L"z");
    ScrollBar* bar = first->scroll_bar();
    ASSERT_NE(nullptr, bar);
    ScrollBar* other = second->scroll_bar();
    // Give the first list's bar to the second list by hand.
    bar->set_list(second.get());
    EXPECT_EQ(nullptr, first->mScrollbar);
    EXPECT_FALSE(first->HasWidget(bar));
    EXPECT_EQ(bar, second->mScrollbar);
    EXPECT_TRUE(second->HasWidget(bar));
    EXPECT_EQ(284, bar->mX);
    EXPECT_EQ(20, bar->mMaxValue);
    // Put things back so each box frees its own bar.
    second->RemoveWidget(bar);
    second->mScrollbar = other;
    bar->set_list(first);
    EXPECT_EQ(bar, first->mScrollbar);
}

// The skinned edit box: ids of the process-wide registry, the character filter on typed and
// pasted text, the handlers, and the looks read from the skin.

#include "tests/corva/fw/gui/widgets/WidgetsSupport.h"

#include "corva/fw/gui/EditBox.h"
#include "framework/graphics/Color.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using corva::fw::EditBox;

namespace {

typedef widgets_test::SkinnedWidgets EditBoxSkin;

struct EditBoxInput : ::testing::Test {
    widget_test::ManagerFixture screen;
    std::unique_ptr<EditBox> box{new EditBox(&screen.wm)};
    void type(const std::wstring& text)
    {
        for (wchar_t c : text)
            box->KeyChar(c);
    }
    void paste(const std::string& text)
    {
        screen.host.clipboard = text;
        box->KeyChar(22);
    }
};

bool not_digit(wchar_t c) { return !(c >= L'0' && c <= L'9'); }

} // namespace

// Makes three boxes, destroying the first before the third; exits 0 when the ids are 1, 2, 3.
void make_three_boxes()
{
    widget_test::ManagerFixture screen;
    std::unique_ptr<EditBox> first(new EditBox(&screen.wm));
    EditBox second(&screen.wm);
    const int a = first->mId, b = second.mId;
    first.reset();
    EditBox third(&screen.wm);
    std::exit(a == 1 && b == 2 && third.mId == 3 ? 0 : 1);
}

// Runs in a fresh copy of the test program, so the registry starts there.
TEST(EditBoxIds, CountFromOneAndAreNeverReused)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(make_three_boxes(), ::testing::ExitedWithCode(0), "");
}

TEST(EditBoxIds, ListenerCallsForAGoneBoxDoNothing)
{
    widget_test::ManagerFixture screen;
    int entered = 0;
    int id = 0;
    {
        EditBox box(&screen.wm);
        box.set_text_entered_handler([&](const std::wstring&) { ++entered; });
        id = box.mId;
        EXPECT_TRUE(screen.wm.HasWidget(&box));
    }
    EXPECT_TRUE(screen.wm.GetChildren().empty());
    auto* listener = corva::fw::impl::EditBoxRegistry::instance().listener();
    listener->TextEntered(id, L"x");
    EXPECT_EQ(0, entered);
    EXPECT_FALSE(listener->AcceptKey(id, 65));
    EXPECT_FALSE(listener->AcceptChar(id, L'a'));
    EXPECT_FALSE(listener->AcceptText(id, L"a"));
}

TEST_F(EditBoxInput, AFilterBlocksTypedAndPastedCharacters)
{
    struct Case {
        bool filter;
        const wchar_t* typed;
        const char* pasted;
        const wchar_t* expected;
    } cases[] = {
        {false, L"a1b2", "c3", L"a1b2c3"},
        {true, L"a1b2", "c3d", L"abcd"},
        {true, L"123", "456", L""},
    };
    for (const Case& c : cases) {
        box->set_text(L"");
        box->set_char_filter(c.filter ? boost::function<bool(wchar_t)>(not_digit)
                                      : boost::function<bool(wchar_t)>());
        type(c.typed);
        paste(c.pasted);
        EXPECT_EQ(std::wstring(c.expected), box->text()) << c.typed << " " << c.pasted;
    }
}

TEST_F(EditBoxInput, TextChangesBetweenUpdatesCallTheHandlerOnce)
{
    int changes = 0;
    box->set_text_changed_handler([&] { ++changes; });
    box->Update();
    EXPECT_EQ(0, changes);
    type(L"abc");
    box->Update();
    EXPECT_EQ(1, changes);
    box->Update();
    EXPECT_EQ(1, changes);
    box->set_text(L"xyz");
    box->Update();
    EXPECT_EQ(2, changes);
    box->set_text_changed_handler(boost::function<void()>());
    type(L"q");
    box->Update();
    EXPECT_EQ(2, changes);
}

TEST_F(EditBoxInput, EnterCallsTheHandlerWithTheWholeText)
{
    box->KeyDown(13);  // no handler: nothing happens
    std::vector<std::wstring> entered;
    box->set_text_entered_handler([&](const std::wstring& t) { entered.push_back(t); });
    type(L"player one");
    box->KeyDown(13);
    EXPECT_EQ(std::vector<std::wstring>{L"player one"}, entered);
}

// A handler may destroy its box (a name dialog closed when the name is entered): the box is not
// touched afterwards, and the entered text stays readable in the handler.
TEST_F(EditBoxInput, HandlersMayDestroyTheBox)
{
    for (bool on_enter : {true, false}) {
        SCOPED_TRACE(on_enter ? "entered" : "changed");
        box.reset(new EditBox(&screen.wm));
        screen.wm.SetFocus(box.get());
        std::wstring seen;
        int calls = 0;
        if (on_enter) {
            box->set_text_entered_handler([&](const std::wstring& text) {
                box.reset();
                seen = text;
                ++calls;
            });
        } else {
            box->set_text_changed_handler([&] {
                seen = box->text();
                box.reset();
                ++calls;
            });
        }
        type(L"name");
        if (on_enter)
            screen.wm.HandleKeyDown(13);
        else
            screen.wm.UpdateFrame();
        EXPECT_FALSE(box);
        EXPECT_EQ(1, calls);
        EXPECT_EQ(L"name", seen);
        EXPECT_TRUE(screen.wm.GetChildren().empty());
    }
}

TEST_F(EditBoxInput, MaximumCharactersKeepsTheFirstOnes)
{
    box->set_max_chars(8);
    type(L"abcdefghij");
    EXPECT_EQ(L"abcdefgh", box->text());
}

TEST_F(EditBoxSkin, LooksComeFromTheSkin)
{
    const Pax::Color clear(0, 0, 0, 0);
    struct Case {
        bool image;
        bool colours;
        Pax::Color fill, outline, text;
    } cases[] = {
        // With an image the fill and outline stay clear; the text colour still applies.
        {true, true, clear, clear, Pax::Color(3, 3, 3)},
        {false, true, Pax::Color(1, 1, 1), Pax::Color(2, 2, 2), Pax::Color(3, 3, 3)},
        // Without colours in the skin: clear fill and outline, the framework's text colour.
        {false, false, clear, clear, Pax::Color(0, 0, 0)},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A holder per case: what the skin gave is registered and read first next time.
        const std::string name = "name" + std::to_string(n++);
        const std::string path = "root/" + name;
        std::string body = "<root><" + name + " position=\"10,20\" dimensions=\"150,30\">";
        if (c.colours)
            body += "<background color=\"1,1,1\"/><border color=\"2,2,2\"/><text color=\"3,3,3\"/>"
                    "<hilite color=\"4,4,4\"/><hilite_text color=\"5,5,5\"/>";
        make_skin(body + "</" + name + "></root>");
        if (c.image)
            loaders->images[path] = {150, 30};
        loaders->fonts = {path + "/font"};
        EditBox box(&screen.wm, path);
        EXPECT_TRUE(screen.wm.HasWidget(&box));
        EXPECT_EQ(10, box.mX);
        EXPECT_EQ(20, box.mY);
        EXPECT_EQ(150, box.mWidth);
        EXPECT_EQ(30, box.mHeight);
        ASSERT_NE(nullptr, box.mFont);
        EXPECT_EQ(14, box.mFont->GetHeight());
        EXPECT_EQ(c.fill, box.GetColor(0)) << c.image << c.colours;
        EXPECT_EQ(c.outline, box.GetColor(1)) << c.image << c.colours;
        EXPECT_EQ(c.text, box.GetColor(2)) << c.image << c.colours;
        if (c.colours) {
            EXPECT_EQ(Pax::Color(4, 4, 4), box.GetColor(3));
            EXPECT_EQ(Pax::Color(5, 5, 5), box.GetColor(4));
        }
        corva::fw::Skin::destroy();
    }
}

TEST_F(EditBoxSkin, AMissingFontLeavesTheBoxWithoutOne)
{
    make_skin("<root><name position=\"0,0\" dimensions=\"100,20\"/></root>");
    EditBox box(&screen.wm, "root/name");
    EXPECT_EQ(nullptr, box.mFont);
}

TEST_F(EditBoxSkin, TheBackgroundImageIsDrawnUnderTheText)
{
    make_skin("<root><name position=\"0,0\" dimensions=\"40,20\"><text color=\"0,0,255\"/></name></root>");
    loaders->images["root/name"] = {40, 20};
    loaders->fonts = {"root/name/font"};
    auto back = boost::static_pointer_cast<Pax::MemoryImage>(
        loaders->image_by_id(nullptr, "root/name", true));
    back->FillRect(Pax::Rect(0, 0, 40, 20), Pax::Color(255, 0, 0), 0);
    EditBox box(&screen.wm, "root/name");
    box.set_text(L"ab");
    Pax::MemoryImage target;
    target.Create(40, 20);
    Pax::Graphics g(&target);
    box.Draw(&g);
    // The image shows where no text is; the first glyph box starts at x 4.
    EXPECT_TRUE(widgets_test::near(Pax::Color(255, 0, 0), target.GetPixel(1, 1)));
    EXPECT_TRUE(widgets_test::near(Pax::Color(0, 0, 255), target.GetPixel(5, 8)));
}

// A "margin" under the skin's text holder keeps the text that far from the box's left side, and
// a click finds the character drawn under it; without one the framework's 4 pixels stay.
TEST_F(EditBoxSkin, TheTextStandsAtTheSkinsMargin)
{
    const Pax::Color blue(0, 0, 255);
    for (int margin : {-1, 12}) {
        SCOPED_TRACE(margin);
        const int inset = margin == -1 ? 4 : margin;
        make_skin("<root><name position=\"0,0\" dimensions=\"100,20\"><text color=\"0,0,255\"" +
                  (margin == -1 ? std::string() : " margin=\"" + std::to_string(margin) + "\"") +
                  "/></name></root>");
        loaders->fonts = {"root/name/font"};
        EditBox box(&screen.wm, "root/name");
        box.set_text(L"abc");
        Pax::MemoryImage target;
        target.Create(100, 20);
        target.Clear();
        {
            Pax::Graphics g(&target);
            box.Draw(&g);
        }
        EXPECT_EQ(inset, widgets_test::first_column_of(target, blue));
        // Characters 8 wide from the margin: a click past the middle of one (and a pixel more)
        // puts the cursor after it.
        const struct {
            int x, index;
        } clicks[] = {{inset + 2, 0}, {inset + 6, 1}, {inset + 11, 1}, {inset + 14, 2}, {inset + 22, 3}};
        for (const auto& c : clicks)
            EXPECT_EQ(c.index, box.GetCharAt(c.x, 10)) << c.x;
        corva::fw::Skin::destroy();
    }
}

// The push buttons drawn from images: the string push button's four rendered looks (the
// selected one scaled about its centre), its size and the look drawn; the image push button's
// looks and stretched drawing; the check button's flips and looks.

#include "tests/corva/fw/gui/controls/ButtonFixtures.h"

#include <gtest/gtest.h>

#include <cctype>
#include <stdexcept>
#include <string>
#include <vector>

using namespace corva::fw;
using controls_test::move_to;
using controls_test::offer;
using corva::math::Dimensions2;
using corva::math::Point2;

namespace {

// Each test builds buttons on a skin made afresh, sends cursor and click events to them through
// the helpers, and compares the look shown with the one expected. Rendered looks are compared by
// pixel, looks loaded from images by pointer, since a button shows the very image its loader
// handed out. One Input serves the whole test, so cursor and button state pass from step to step,
// also across the buttons a loop builds. The loaders go in after the base scopes open and come out
// before they close. Tests that register fonts or images of their own do so before building the
// button that needs them.
struct PictureButtons : skin_test::SkinScopes {
    void SetUp() override
    {
        skin_test::SkinScopes::SetUp();
        loaders = std::make_shared<controls_test::ButtonLoaders>();
        // The loaders are in place before the skin is made. The pictures are added to the same
        // object afterwards, so they are there by the time a test builds a button.
        set_skin_loaders(loaders);
        make_skin(controls_test::button_skin_xml());
        controls_test::add_button_images(*loaders);
    }
    void TearDown() override
    {
        // Uninstalled before the base scopes close, so the next test cannot pick up this test's
        // images. The fixture's own pointer keeps the loaders alive until then.
        set_skin_loaders(nullptr);
        skin_test::SkinScopes::TearDown();
    }
    // The plain pointer serves as an identity to compare with current_image(). This works because
    // the loaders return the same object each time an id is asked for.
    Pax::Image* image(const std::string& id) { return loaders->image(id).get(); }
    std::shared_ptr<controls_test::ButtonLoaders> loaders;
    Input input;
};

// Whether a state event reached the handler: its bare name, or a sound path naming it ("deselected"
// is not "selected").
bool names_event(const std::string& text, const std::string& event)
{
    // A match in the middle of a word does not end the search, as a proper one may follow. For
    // "deselected" and "selected" the match at 2 follows an 'e', the search goes on from 3, finds
    // nothing and the result is false. Testing at == 0 first keeps text[at - 1] in range, and the
    // cast keeps isalpha defined for negative chars. What follows the name is not looked at.
    for (std::string::size_type at = text.find(event); at != std::string::npos; at = text.find(event, at + 1))
        if (at == 0 || !std::isalpha(static_cast<unsigned char>(text[at - 1])))
            return true;
    return false;
}

// Rows lie one after another, GetWidth() pixels each, as 0xAARRGGBB, so a shift right by 24 leaves
// the alpha. Nothing checks x and y: callers must stay inside the image.
uint32_t pixel(Pax::MemoryImage* image, int x, int y) { return image->GetBits()[y * image->GetWidth() + x]; }

// A label of 25 blocks 8 wide and 40 high makes looks of 200 by 40, fully covered. Scaled by s
// about the centre, the selected look covers [100 - 100 s, 100 + 100 s) by [20 - 20 s, 20 + 20 s):
// checked two pixels inside (the active colour) and two pixels outside (transparent).
TEST_F(PictureButtons, SelectedLookIsTheActiveLookScaledAboutItsCentre)
{
    // At 0.95 the scaled look covers columns 5 to 194 and rows 1 to 38; at 0.5 it covers columns
    // 50 to 149 and rows 10 to 29.
    for (float scale : {0.95f, 0.5f}) {
        SCOPED_TRACE(scale);
        boost::shared_ptr<Pax::Font> font(new controls_test::BlockFont(8, 30, 40));
        StringPushButton b(nullptr);
        b.set_normal_font(font);
        b.set_active_color(Pax::Color(255, 220, 0));
        b.set_select_scale(scale);
        b.set_label(std::wstring(25, L'x'));
        ASSERT_EQ(Dimensions2<int>(200, 40), b.dimensions());
        Pax::MemoryImage* selected = b.selected_image();
        // Asserted rather than expected, because the pixel reads below go straight through this
        // pointer.
        ASSERT_NE(nullptr, selected);
        ASSERT_EQ(200, selected->GetWidth());
        const float left = 100 - 100 * scale, right = 100 + 100 * scale;
        const float top = 20 - 20 * scale, bottom = 20 + 20 * scale;
        // The active colour (255, 220, 0) with full alpha: 220 is 0xDC.
        const uint32_t active = 0xFFFFDC00u;
        EXPECT_EQ(active, pixel(b.active_image(), 0, 0));
        // Staying two pixels inside avoids edge pixels that scaling may blend, and absorbs the
        // rounding of int(). The right and bottom bounds are exclusive, hence 3 there: at 0.95 the
        // columns read are 7 and 192, the last covered one being 194.
        EXPECT_TRUE(controls_test::near_argb(active, pixel(selected, int(left) + 2, 20)));
        EXPECT_TRUE(controls_test::near_argb(active, pixel(selected, int(right) - 3, 20)));
        EXPECT_TRUE(controls_test::near_argb(active, pixel(selected, 100, int(top) + 2)));
        EXPECT_TRUE(controls_test::near_argb(active, pixel(selected, 100, int(bottom) - 3)));
        // Keeps the column left of the look from going negative. Both scales pass, with left at 5
        // and 50, so a scale nearer to 1 could be added without a read outside the image.
        if (left >= 2) {
            EXPECT_EQ(0u, pixel(selected, int(left) - 2, 20) >> 24);
            EXPECT_EQ(0u, pixel(selected, int(right) + 1, 20) >> 24);
        }
        // At 0.95 there is a single free row above and below, too few for the two-pixel margin, so
        // the outermost rows 0 and 39 are read instead.
        EXPECT_EQ(0u, pixel(selected, 100, 0) >> 24);
        EXPECT_EQ(0u, pixel(selected, 100, 39) >> 24);
    }
}

TEST_F(PictureButtons, LooksAreRenderedInTheirColoursWithTheNormalFontByDefault)
{
    // No active, selected or disabled font is set in this test, so the looks read below must fall
    // back on the normal one.
    boost::shared_ptr<controls_test::BlockFont> font(new controls_test::BlockFont(8, 10, 14));
    StringPushButton b(nullptr);
    b.set_normal_color(Pax::Color(10, 20, 30));
    b.set_active_color(Pax::Color(40, 50, 60));
    b.set_disabled_color(Pax::Color(70, 80, 90));
    b.set_label(L"Push");
    EXPECT_EQ(nullptr, b.normal_image());  // nothing renders without a normal font
    // The label came first, so setting the font has to render the looks on its own; the size and
    // pixels below would be missing if only set_label did so.
    b.set_normal_font(font);
    // Four letters of width 8 give 32; the height is the font's 14.
    EXPECT_EQ(Dimensions2<int>(32, 14), b.dimensions());
    // The three colours share no channel value, so a mixed-up look or swapped channels would show.
    // Here (10, 20, 30) reads as 0A, 14, 1E.
    EXPECT_EQ(0xFF0A141Eu, pixel(b.normal_image(), 3, 3));
    EXPECT_EQ(0xFF28323Cu, pixel(b.active_image(), 3, 3));
    EXPECT_EQ(0xFF46505Au, pixel(b.disabled_image(), 3, 3));
    EXPECT_EQ(b.normal_image(), b.current_image());

    b.set_label(L"");
    // An empty label has no width but keeps the height of a line. No pixel is read, as there is
    // none.
    EXPECT_EQ(Dimensions2<int>(0, 14), b.dimensions());
}

TEST_F(PictureButtons, SelectedFontDrawsTheSelectedLookInItsOwnColour)
{
    boost::shared_ptr<Pax::Font> font(new controls_test::BlockFont(8, 10, 14));
    StringPushButton b(nullptr);
    b.set_normal_font(font);
    // With a font of its own the selected look is rendered from the label instead of being scaled
    // from the active look. Both fonts are the same object, so the colour alone tells the two ways
    // apart.
    b.set_selected_font(font);
    // At scale 1 the pixel read at (3, 3) is inside the first letter whichever way the look is
    // made.
    b.set_select_scale(1.0f);
    b.set_label(L"Push");
    EXPECT_EQ(0xFFFFFFFFu, pixel(b.selected_image(), 3, 3));  // the selected colour's default
}

TEST_F(PictureButtons, PushButtonShowsTheLookOfEachStep)
{
    boost::shared_ptr<Pax::Font> font(new controls_test::BlockFont(8, 10, 14));
    StringPushButton b(nullptr);
    b.set_normal_font(font);
    b.set_label(L"Push");
    // The label is 32 by 14, so the first point is over the button and the second well away from
    // it.
    const Point2<int> in(5, 5), out(100, 100);
    move_to(b, input, in);
    EXPECT_EQ(b.active_image(), b.current_image());
    offer<SelectPressEvent>(b, input, in);
    EXPECT_EQ(b.selected_image(), b.current_image());
    offer<SelectReleaseEvent>(b, input, in);
    // The cursor is still over the button after the release, so the look goes back to active and
    // not to normal.
    EXPECT_EQ(b.active_image(), b.current_image());
    move_to(b, input, out);
    EXPECT_EQ(b.normal_image(), b.current_image());
    // A new label shows the normal look even while hovered.
    move_to(b, input, in);
    // Five letters make the button 40 by 14, so the cursor at (5, 5) is still over it when the
    // look falls back to normal. The look pointers are fetched again after the change, as
    // relabelling renders them anew.
    b.set_label(L"Again");
    EXPECT_EQ(b.normal_image(), b.current_image());
}

TEST_F(PictureButtons, DisabledPushButtonDrawsItsDisabledLook)
{
    boost::shared_ptr<Pax::Font> font(new controls_test::BlockFont(8, 10, 14));
    StringPushButton b(nullptr);
    b.set_normal_font(font);
    b.set_normal_color(Pax::Color(255, 0, 0));
    b.set_disabled_color(Pax::Color(0, 0, 255));
    b.set_label(L"P");
    // Disabled comes first, so the second round also shows that enabling the button again brings
    // back its normal look.
    for (bool enabled : {false, true}) {
        b.set_enabled(enabled);
        Pax::MemoryImage dest;
        dest.Create(20, 20);
        Pax::Graphics g(&dest);
        controls_test::draw_control(b, g);
        // The single letter covers 8 by 14 pixels from the corner, so (2, 2) lies well inside it.
        // Drawing goes through Graphics, hence a near match instead of an equal one.
        EXPECT_TRUE(controls_test::near_argb(enabled ? 0xFFFF0000u : 0xFF0000FFu, pixel(&dest, 2, 2))) << enabled;
    }
}

TEST_F(PictureButtons, PushButtonFromTheSkinStyle)
{
    boost::shared_ptr<Pax::Font> font(new controls_test::BlockFont(8, 10, 14));
    // Registered before the button is built: the constructor looks the font up under the style
    // path plus "/font" and throws when there is none.
    loaders->fonts[controls_test::push_style_path + "/font"] = font;
    StringPushButton b(nullptr, controls_test::push_button_path, controls_test::push_style_path);
    b.set_label(L"Go");
    EXPECT_EQ(Dimensions2<int>(16, 14), b.dimensions());
    // No colour is set here, so these three come from the style: white, (255, 220, 0) and a grey
    // of 128.
    EXPECT_EQ(0xFFFFFFFFu, pixel(b.normal_image(), 1, 1));
    EXPECT_EQ(0xFFFFDC00u, pixel(b.active_image(), 1, 1));
    EXPECT_EQ(0xFF808080u, pixel(b.disabled_image(), 1, 1));
}

TEST_F(PictureButtons, PushButtonWithoutItsFontFailsCleanly)
{
    try {
        // No font is registered for this style, so the constructor itself must throw. If it
        // returns, FAIL ends the test.
        StringPushButton b(nullptr, controls_test::push_button_path, "root/button_styles/none");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        // Just the fixed start of the message is pinned, leaving the rest of the wording free.
        EXPECT_NE(std::string::npos, std::string(e.what()).find("Font resource not found: "));
    }
}

TEST_F(PictureButtons, ImagePushButtonLooksFollowTheCursor)
{
    ImagePushButton b(nullptr, controls_test::image_button_path, names::lang_property_manager_id);
    // The size is set by hand so that (5, 5) is inside and (100, 100) outside.
    b.set_dimensions(Dimensions2<int>(60, 24));
    const std::string p = controls_test::image_button_path;
    const Point2<int> in(5, 5), out(100, 100);
    EXPECT_EQ(image(p + "/normal"), b.current_image().get());
    struct Step {
        char kind;
        bool inside;
        const char* look;
    };
    // The steps run on one button, so each look depends on those before it. Leaving while pressed
    // shows the normal look at once, and the release that follows outside changes nothing.
    const std::vector<Step> steps = {{'m', true, "/active"},  {'p', true, "/selected"}, {'r', true, "/active"},
                                     {'m', false, "/normal"}, {'m', true, "/active"},   {'p', true, "/selected"},
                                     {'m', false, "/normal"}, {'r', false, "/normal"}};
    for (size_t i = 0; i < steps.size(); ++i) {
        const Point2<int> at = steps[i].inside ? in : out;
        if (steps[i].kind == 'm')
            move_to(b, input, at);
        else if (steps[i].kind == 'p')
            offer<SelectPressEvent>(b, input, at);
        else
            offer<SelectReleaseEvent>(b, input, at);
        EXPECT_EQ(image(p + steps[i].look), b.current_image().get()) << "step " << i;
    }
}

TEST_F(PictureButtons, ImagePushButtonStretchesItsImageOverTheControl)
{
    // The images must be registered before loaders->image() is asked for them below. This button
    // is built without a skin path and gets its looks from the setters alone.
    loaders->images["small"] = {30, 12, 0xFF00FF00u};
    loaders->images["small_disabled"] = {30, 12, 0xFFFF0000u};
    ImagePushButton b;
    b.set_normal_image(loaders->image("small"));
    b.set_disabled_image(loaders->image("small_disabled"));
    b.set_dimensions(Dimensions2<int>(60, 24));
    for (bool enabled : {true, false}) {
        b.set_enabled(enabled);
        Pax::MemoryImage dest;
        dest.Create(80, 40);
        Pax::Graphics g(&dest);
        controls_test::draw_control(b, g);
        const uint32_t colour = enabled ? 0xFF00FF00u : 0xFFFF0000u;
        // The image is 30 by 12 and the control 60 by 24. Pixel (58, 22) lies beyond the
        // unstretched image, so it has colour only if the image was doubled both ways.
        EXPECT_TRUE(controls_test::near_argb(colour, pixel(&dest, 58, 22))) << enabled;
        // The control ends at column 59, so column 61 must stay transparent. The target is wider
        // than the control to make room for this.
        EXPECT_EQ(0u, pixel(&dest, 61, 10) >> 24) << enabled;
    }
}

struct CheckCase {
    const char* name;
    // Set through set_checked after the handler is installed, so such a case has a leading true in
    // its calls.
    bool start_checked;
    std::string steps;  // m/M move in/out, p/P press in/out, r/R release in/out
    bool checked;
    // The values given to the check handler, in order; the length shows how often it ran.
    std::vector<bool> calls;
    const char* look;
};

TEST_F(PictureButtons, CheckButtonFlipsOncePerCompletedClick)
{
    // A press counts only once the button has been hovered: "pr" alone does nothing. In "mpMR"
    // moving out drops the press, so the release flips nothing. In "mprpr" the second click needs
    // no new move, as the cursor never left, and the calls are true, then false.
    const CheckCase cases[] = {
        {"click", false, "mpr", true, {true}, "/checked-active"},
        {"click without a hover first", false, "pr", false, {}, "/normal"},
        {"two clicks", false, "mprpr", false, {true, false}, "/active"},
        {"press dragged out and released", false, "mpMR", false, {}, "/normal"},
        {"checked: hover", true, "m", true, {true}, "/checked-active"},
        {"checked: press", true, "mp", true, {true}, "/checked-selected"},
        {"checked: click then leave", true, "mprM", false, {true, false}, "/normal"},
        {"hover then leave", false, "mM", false, {}, "/normal"},
    };
    const std::string p = controls_test::check_button_path;
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new button for each case, so neither hover nor checked state carries over from the
        // last one.
        ImageCheckButton b(nullptr, p);
        b.set_dimensions(Dimensions2<int>(24, 24));
        std::vector<bool> calls;
        b.set_check_handler([&calls](bool v) { calls.push_back(v); });
        if (c.start_checked)
            b.set_checked(true);
        for (char s : c.steps) {
            // The case of the letter picks the point, inside or outside the 24 by 24 button; the
            // letter itself picks the event.
            const Point2<int> at = std::islower(s) ? Point2<int>(5, 5) : Point2<int>(50, 50);
            switch (std::tolower(s)) {
            case 'm': move_to(b, input, at); break;
            case 'p': offer<SelectPressEvent>(b, input, at); break;
            case 'r': offer<SelectReleaseEvent>(b, input, at); break;
            }
        }
        EXPECT_EQ(c.checked, b.is_checked());
        EXPECT_EQ(c.calls, calls);
        EXPECT_EQ(image(p + c.look), b.current_image().get());
    }
}

TEST_F(PictureButtons, SetCheckedCallsOnlyOnAChangeAndTakesHoverIntoAccount)
{
    const std::string p = controls_test::check_button_path;
    ImageCheckButton b(nullptr, p);
    b.set_dimensions(Dimensions2<int>(24, 24));
    std::vector<bool> calls;
    b.set_check_handler([&calls](bool v) { calls.push_back(v); });
    b.set_checked(false);
    // The button starts unchecked, so setting false is no change and the handler stays silent.
    EXPECT_TRUE(calls.empty());
    b.set_checked(true);
    EXPECT_EQ(image(p + "/checked-normal"), b.current_image().get());
    move_to(b, input, Point2<int>(5, 5));
    b.set_checked(false);
    // The cursor is still over the button, so unchecking gives the active look rather than the
    // normal one.
    EXPECT_EQ(image(p + "/active"), b.current_image().get());
    // The extra parentheses are needed: braces do not hide the comma in the list from the macro.
    EXPECT_EQ((std::vector<bool>{true, false}), calls);
}

TEST_F(PictureButtons, DisabledCheckButtonDrawsTheDisabledLookOfItsState)
{
    const std::string p = controls_test::check_button_path;
    for (bool checked : {false, true}) {
        ImageCheckButton b(nullptr, p);
        b.set_dimensions(Dimensions2<int>(24, 24));
        b.set_checked(checked);
        // Disabled after the state is set, so the look drawn must combine both.
        b.disable();
        Pax::MemoryImage dest;
        dest.Create(30, 30);
        Pax::Graphics g(&dest);
        controls_test::draw_control(b, g);
        EXPECT_TRUE(controls_test::near_argb(checked ? 0xFF302020u : 0xFF404040u, pixel(&dest, 5, 5))) << checked;
    }
}

// A handler may destroy its button, or the panel that owns it: the game rebuilds its button lists
// and closes panels from handlers. The event then ends for the button and nothing of it is read
// again (the sanitized build reports any such read).
TEST_F(PictureButtons, HandlersMayDestroyTheirButtonOrItsPanel)
{
    enum Kind { string_button, push_button, image_button, check_button };
    enum Handler { on_press, on_open, on_enter, on_leave, on_state, on_check };
    // Each row names a button, the handler that destroys it and the steps that lead there. Steps
    // left over after the destruction are not sent: with on_press and "mpr" the loop ends as soon
    // as the button is gone.
    struct Case {
        const char* name;
        Kind kind;
        Handler handler;
        const char* event; // for on_state, the state event that destroys
        bool whole_panel;
        // m move over, M move away, p press, r release over, R release away, o double-click press,
        // s programmatic click, d disable
        const char* steps;
    } cases[] = {
        {"string button pressed", string_button, on_press, "", false, "mpr"},
        {"push button pressed", push_button, on_press, "", false, "mpr"},
        {"image button pressed", image_button, on_press, "", false, "mpr"},
        {"check button pressed", check_button, on_press, "", false, "mpr"},
        {"push button pressed closes its panel", push_button, on_press, "", true, "mpr"},
        {"check button pressed closes its panel", check_button, on_press, "", true, "mpr"},
        {"check button flipped", check_button, on_check, "", false, "mpr"},
        {"check button flipped closes its panel", check_button, on_check, "", true, "mpr"},
        {"image button double click", image_button, on_open, "", false, "o"},
        {"programmatic click", push_button, on_press, "", false, "s"},
        {"push button hovered", push_button, on_enter, "", false, "m"},
        {"string button left", string_button, on_leave, "", false, "mM"},
        {"check button hovered", check_button, on_enter, "", false, "m"},
        {"image button disabled while hovered", image_button, on_leave, "", false, "md"},
        {"image button deselected sound", image_button, on_state, "deselected", false, "mpR"},
        {"push button selected sound", push_button, on_state, "selected", false, "mp"},
        {"check button activated sound", check_button, on_state, "activated", true, "m"},
        {"string button deselected sound", string_button, on_state, "deselected", false, "mpr"},
    };
    boost::shared_ptr<Pax::Font> font(new controls_test::BlockFont(8, 10, 14));
    // Members are destroyed in reverse order, so the button goes before the root it is a child of.
    struct Panel {
        Control root;
        std::unique_ptr<BasicButton> button;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Panel> panel(new Panel);
        // Children hit only inside their parent.
        panel->root.set_dimensions(Dimensions2<int>(800, 600));
        controls_test::ButtonSet set = controls_test::make_buttons(&panel->root, *loaders, font, Point2<int>(10, 10));
        switch (c.kind) {
        case string_button: panel->button = std::move(set.string_button); break;
        case push_button: panel->button = std::move(set.push_button); break;
        case image_button: panel->button = std::move(set.image_button); break;
        case check_button: panel->button = std::move(set.check_button); break;
        }
        // Drops the three buttons not under test, leaving the panel with just the one moved out
        // above.
        set = controls_test::ButtonSet();
        BasicButton* b = panel->button.get();
        // Taken now, because the button can no longer be asked for its place once a handler has
        // run.
        const Point2<int> over = controls_test::centre(*b), away(500, 500);
        int calls = 0;
        const bool whole_panel = c.whole_panel;
        // The reset comes last: it may destroy the button that holds this very closure, so the
        // count and the captured flag are used before it.
        auto destroy = [&panel, &calls, whole_panel] {
            ++calls;
            if (whole_panel)
                panel.reset();
            else
                panel->button.reset();
        };
        const std::string event = c.event;
        switch (c.handler) {
        case on_press: b->set_pressed_handler(destroy); break;
        case on_open: b->set_opened_handler(destroy); break;
        case on_enter: b->set_activation_handler([destroy](bool in) { if (in) destroy(); }); break;
        case on_leave: b->set_activation_handler([destroy](bool in) { if (!in) destroy(); }); break;
        case on_state:
            // The handler touches nothing after destroy(), since its own captures may be gone by
            // then.
            b->set_state_event_handler([destroy, event](const std::string& e) {
                if (names_event(e, event))
                    destroy();
            });
            break;
        // The cast holds because the rows with on_check all use the check button.
        case on_check: static_cast<ImageCheckButton*>(b)->set_check_handler([destroy](bool) { destroy(); }); break;
        }
        // The panel is tested first, as its button can be read only while the panel exists.
        auto gone = [&] { return !panel || !panel->button; };
        for (const char* s = c.steps; *s && !gone(); ++s) {
            switch (*s) {
            case 'm': move_to(*b, input, over); break;
            case 'M': move_to(*b, input, away); break;
            case 'p': offer<SelectPressEvent>(*b, input, over); break;
            case 'r': offer<SelectReleaseEvent>(*b, input, over); break;
            case 'R': offer<SelectReleaseEvent>(*b, input, away); break;
            case 'o': offer<OpenEventA>(*b, input, over); break;
            case 's': b->set_selected(true); break;
            case 'd': b->disable(); break;
            }
        }
        EXPECT_TRUE(gone());
        // Exactly one call: a second would mean the event went on to the handler after the button
        // was destroyed.
        EXPECT_EQ(1, calls);
        // Tells the two kinds of case apart: the panel survives when the button alone was to go.
        EXPECT_EQ(whole_panel, panel == nullptr);
    }
}

// The set every picture of buttons uses: each kind builds on the test skin and draws something
// in each of its four looks.
TEST_F(PictureButtons, EveryKindDrawsInEachLook)
{
    boost::shared_ptr<Pax::Font> font(new controls_test::BlockFont(8, 10, 14));
    for (int look = 0; look < 4; ++look) {
        SCOPED_TRACE(look);
        // Fresh buttons for each look, so that show_look starts from an untouched state.
        controls_test::ButtonSet set = controls_test::make_buttons(nullptr, *loaders, font, Point2<int>(10, 10));
        BasicButton* buttons[] = {set.string_button.get(), set.push_button.get(), set.image_button.get(),
                                  set.check_button.get()};
        for (BasicButton* b : buttons) {
            controls_test::show_look(*b, look, input);
            // The look numbers 0 to 3 are the values of state() itself.
            EXPECT_EQ(look, b->state());
            Pax::MemoryImage dest;
            dest.Create(200, 200);
            Pax::Graphics g(&dest);
            controls_test::draw_control(*b, g);
            const Point2<int> c = controls_test::centre(*b);
            bool painted = false;
            // Twice the centre minus the position gives the far edge: a control at 10 that is 60
            // wide has its centre at 40, and 80 - 10 = 70. The inner break leaves just the row, so
            // the outer condition tests painted as well.
            for (int y = b->absolute_position().y; y < c.y * 2 - b->absolute_position().y && !painted; ++y)
                for (int x = b->absolute_position().x; x < c.x * 2 - b->absolute_position().x; ++x)
                    if (pixel(&dest, x, y) >> 24) {
                        painted = true;
                        break;
                    }
            EXPECT_TRUE(painted);
        }
    }
}

} // namespace

// The button family: the state machine's hooks for each sequence of cursor events, state sounds,
// the clickable area of masks with the hand cursor, the check button's flips, the push button's
// rendered looks and the string button's looks and back-image hits.

#include "tests/corva/fw/gui/controls/ButtonFixtures.h"
#include "tests/corva/fw/gui/statics/FixedFont.h"
#include "tests/framework/app/AppTestSupport.h"

#include "corva/fw/gui/RectanglePropertyHolders.h"
#include "corva/fw/properties/Property.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace corva::fw;
using corva::math::Dimensions2;
using corva::math::Point2;
using controls_test::offer;
using controls_test::move_to;

namespace {

// Hook names, or the strings a handler received, in call order. Comparing whole vectors checks the
// order and the number of calls, and an unexpected extra call fails too.
typedef std::vector<std::string> Trace;

// A basic button that writes the name of every hook it runs.
class RecordingButton : public BasicButton {
public:
    // Keeps a reference to the caller's trace, so the trace has to be declared before the button
    // and outlive it. The button covers x 10 to 49 and y 10 to 29; the points in the tests are
    // chosen against this rectangle.
    explicit RecordingButton(Trace& trace_) : trace(trace_)
    {
        set_position(Point2<int>(10, 10));
        set_dimensions(Dimensions2<int>(40, 20));
    }
    Trace& trace;

protected:
    void on_selected() override
    {
        // The name is written before the base hook is called, so if the base hook sets off another
        // hook, that one appears after this name in the trace.
        trace.push_back("selected");
        BasicButton::on_selected();
    }
    // The suffix shows which path led here. A release runs the hook while is_selected() is still
    // true and records plain "deselected". A second press or a call of deselect() clears the flag
    // first and records "deselected (flag clear)".
    void on_deselected() override
    {
        // The hook still sees the button selected during a release.
        trace.push_back(std::string("deselected") + (is_selected() ? "" : " (flag clear)"));
        BasicButton::on_deselected();
    }
    void on_activated() override
    {
        trace.push_back("activated");
        BasicButton::on_activated();
    }
    void on_deactivated() override
    {
        trace.push_back("deactivated");
        BasicButton::on_deactivated();
    }
    // With the cursor this hook belongs to the release: a press and release inside record
    // "selected", "pressed", "deselected", while a release outside or one taken by another control
    // leaves "pressed" out.
    void on_pressed() override
    {
        trace.push_back("pressed");
        BasicButton::on_pressed();
    }
    void on_opened() override
    {
        trace.push_back("opened");
        BasicButton::on_opened();
    }
};

// Inside is 10 pixels right of and below the corner of RecordingButton; outside lies beyond both
// its edges at 50 and 30. Moving that button's rectangle means checking both points again.
const Point2<int> kInside(20, 20);
const Point2<int> kOutside(100, 100);

// One step: m move, p select press, r select release, o double-click press, c context press,
// d disable, e enable, h hide, s show. `taken`: another control handled the event first.
struct Step {
    char kind;
    // Chooses kInside or kOutside. The steps d, e, h and s send no event, so for them the value
    // has no bearing on what is handled.
    bool inside;
    bool taken;
    // The expected answer of process_event. The steps d, e, h and s have to say false here,
    // because run_step returns false for them.
    bool handled;
};

struct SequenceCase {
    const char* name;
    std::vector<Step> steps;
    Trace hooks;
    // Compared with state() once, after the last step: 0 normal, 1 active, 2 selected, 3 disabled.
    // A state passed through on the way shows up in the hooks alone.
    int final_state;
};

// Plays one step on the button and returns whether its event was handled. The cursor is placed
// before the event is built, since the event is made from the same Input and carries no point of
// its own here.
bool run_step(BasicButton& b, Input& input, const Step& s, BasicButton& other)
{
    const Point2<int> p = s.inside ? kInside : kOutside;
    input.set_cursor(p.x, p.y);
    // Marks the event as received by the other button when the step says so, and does it before
    // delivery, because the button under test has to see the receiver already set while it
    // processes the event.
    auto deliver = [&](const events::Event& e) {
        if (s.taken)
            e.set_receiver(&other);
        return b.process_event(e).handled();
    };
    switch (s.kind) {
    case 'm': {
        PositionEvent e(&input, corva::math::Vector2<int>(1, 1));
        return deliver(e);
    }
    case 'p': {
        SelectPressEvent e(&input);
        return deliver(e);
    }
    case 'r': {
        SelectReleaseEvent e(&input);
        return deliver(e);
    }
    case 'o': {
        OpenEventA e(&input);
        return deliver(e);
    }
    case 'c': {
        ContextPressEvent e(&input);
        return deliver(e);
    }
    case 'd': b.disable(); return false;
    case 'e': b.set_enabled(true); return false;
    case 'h': b.hide(); return false;
    case 's': b.set_visible(true); return false;
    }
    // Reached for a kind that has no case above: nothing is done to the button and the step counts
    // as not handled.
    return false;
}

TEST(ButtonStateMachine, EventSequencesRunTheHooksInOrder)
{
    // Each step reads kind, inside, taken, handled. In "press inside, drag out, release outside"
    // the first move activates and the press selects. The move out deactivates and is not handled,
    // yet the button stays selected, so it still handles the release outside and deselects without
    // "pressed". In "double click" the last release finds nothing selected and is therefore not
    // handled. In "second press while the release was missed" the new press ends the old selection
    // and does not start another.
    const SequenceCase cases[] = {
        {"press and release inside",
         {{'p', true, false, true}, {'r', true, false, true}},
         {"selected", "pressed", "deselected"},
         0},
        {"hover, press, release inside",
         {{'m', true, false, true}, {'p', true, false, true}, {'r', true, false, true}},
         {"activated", "selected", "pressed", "deselected"},
         1},
        {"press inside, release outside",
         {{'p', true, false, true}, {'r', false, false, true}},
         {"selected", "deselected"},
         0},
        {"press inside, drag out, release outside",
         {{'m', true, false, true}, {'p', true, false, true}, {'m', false, false, false}, {'r', false, false, true}},
         {"activated", "selected", "deactivated", "deselected"},
         0},
        {"press taken by another control",
         {{'p', true, true, false}, {'r', true, false, false}},
         {},
         0},
        {"release taken by another control",
         {{'p', true, false, true}, {'r', true, true, false}},
         {"selected", "deselected"},
         0},
        {"double click",
         {{'p', true, false, true}, {'r', true, false, true}, {'o', true, false, true}, {'r', true, false, false}},
         {"selected", "pressed", "deselected", "opened"},
         0},
        {"double click outside or taken",
         {{'o', false, false, false}, {'o', true, true, false}},
         {},
         0},
        {"second press while the release was missed",
         {{'p', true, false, true}, {'p', true, false, true}},
         {"selected", "deselected (flag clear)"},
         0},
        {"another control takes the hover",
         {{'m', true, true, false}, {'m', true, false, true}, {'m', true, false, true}, {'m', true, true, false}},
         {"activated", "deactivated"},
         0},
        {"held and dragged outside stays selected",
         {{'m', true, false, true}, {'p', true, false, true}, {'m', false, false, false}},
         {"activated", "selected", "deactivated"},
         2},
        {"context press is offered but not handled",
         {{'c', true, false, false}},
         {},
         0},
        {"disabled while held stays selected; the next press unselects",
         {{'m', true, false, true}, {'p', true, false, true}, {'d', false, false, false}, {'e', false, false, false}, {'p', true, false, true}},
         {"activated", "selected", "deactivated", "deselected (flag clear)"},
         0},
        {"disabled without hover",
         {{'d', false, false, false}},
         {},
         3},
        {"hovered and hidden: no hook",
         {{'m', true, false, true}, {'p', true, false, true}, {'h', false, false, false}, {'s', false, false, false}},
         {"activated", "selected"},
         0},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        Trace trace;
        // Trace, button and input are made anew for each case, so a hover or selection left by one
        // sequence cannot change the hooks of the next.
        RecordingButton button(trace);
        // Takes no events itself; it serves as the receiver that run_step writes into events
        // marked as taken.
        BasicButton other;
        Input input;
        for (size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_EQ(c.steps[i].handled, run_step(button, input, c.steps[i], other)) << "step " << i;
        EXPECT_EQ(c.hooks, trace);
        EXPECT_EQ(c.final_state, button.state());
    }
}

// The wheel is accepted along with moves, while key presses and characters are refused, so a
// button cannot be operated from the keyboard through this path.
TEST(ButtonStateMachine, OnlyCursorEventsAreWanted)
{
    BasicButton b;
    Input input;
    PositionEvent position(&input, corva::math::Vector2<int>(0, 0));
    WheelEvent wheel(&input, 120);
    KeyPressEvent key(&input, 13);
    CharEvent character(&input, 'a', true);
    EXPECT_TRUE(b.test_event(position).accepted());
    EXPECT_TRUE(b.test_event(wheel).accepted());
    EXPECT_FALSE(b.test_event(key).accepted());
    EXPECT_FALSE(b.test_event(character).accepted());
}

// Selecting from code runs "pressed" directly after "selected", where a cursor press would wait
// for the release. Repeating set_selected(true) or deselect() adds nothing to the trace, so both
// can be called without checking the state first.
TEST(ButtonStateMachine, ProgrammaticSelectionAndStateNames)
{
    Trace trace;
    RecordingButton b(trace);
    b.set_selected(true);
    b.set_selected(true);
    EXPECT_EQ((Trace{"selected", "pressed"}), trace);
    EXPECT_EQ(2, b.state());
    b.deselect();
    b.deselect();
    EXPECT_EQ((Trace{"selected", "pressed", "deselected (flag clear)"}), trace);

    // The valid states are 0 to 3; 4 and -1 are the nearest numbers on either side, so both ends
    // of the range check are covered.
    const std::pair<int, const char*> names[] = {{0, "normal"}, {1, "active"}, {2, "selected"},
                                                 {3, "disabled"}, {4, ""}, {-1, ""}};
    for (const auto& n : names)
        EXPECT_EQ(n.second, BasicButton::state_name(n.first)) << n.first;
}

// What the state-event handler and the activation handler receive over hover, click and leave.
TEST(ButtonSound, TheStateHandlerGetsTheEventNameOrTheSubstitutedPath)
{
    struct Case {
        const char* sound;
        Trace expected;
    };
    // Where the path contains %state%, the event name replaces it, so hovering with
    // "data/sounds/b_%state%" gives "data/sounds/b_activated". A path without the mark arrives
    // unchanged for all four events.
    const Case cases[] = {
        {"", {"activated", "selected", "deselected", "deactivated"}},
        {"data/sounds/b_%state%",
         {"data/sounds/b_activated", "data/sounds/b_selected", "data/sounds/b_deselected",
          "data/sounds/b_deactivated"}},
        {"data/sounds/click", {"data/sounds/click", "data/sounds/click", "data/sounds/click", "data/sounds/click"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sound);
        Trace trace;
        RecordingButton b(trace);
        Trace heard;
        std::vector<bool> activations;
        int pressed = 0;
        b.set_sound(c.sound);
        b.set_state_event_handler([&heard](const std::string& s) { heard.push_back(s); });
        b.set_activation_handler([&activations](bool on) { activations.push_back(on); });
        b.set_pressed_handler([&pressed] { ++pressed; });
        Input input;
        move_to(b, input, kInside);
        offer<SelectPressEvent>(b, input, kInside);
        offer<SelectReleaseEvent>(b, input, kInside);
        move_to(b, input, kOutside);
        // Four strings are heard although five hooks run: "pressed" is not passed to the state
        // handler and has its own handler, counted below.
        EXPECT_EQ(c.expected, heard);
        // The activation handler follows the hover alone: true on entering, false on leaving. The
        // press and the release in between do not call it.
        EXPECT_EQ((std::vector<bool>{true, false}), activations);
        EXPECT_EQ(1, pressed);
    }
}

// Hiding clears the hover flag without a matching "deactivated" or an activation call with false.
// Code that pairs the two calls, for example to stop something begun on hover, cannot rely on the
// second one when a button is hidden.
TEST(ButtonSound, HidingAHoveredButtonCallsNoHandler)
{
    Trace trace;
    RecordingButton b(trace);
    Trace heard;
    int activations = 0;
    b.set_state_event_handler([&heard](const std::string& s) { heard.push_back(s); });
    // Counts calls with true and with false alike, so a total of 1 after hiding shows that no call
    // with false followed the hover.
    b.set_activation_handler([&activations](bool) { ++activations; });
    Input input;
    move_to(b, input, kInside);
    b.hide();
    EXPECT_EQ(Trace{"activated"}, heard);
    EXPECT_EQ(1, activations);
    EXPECT_FALSE(b.is_hovered());
}

// A skin with the button images and a string-button style, over the two property scopes.
struct ButtonSkin : skin_test::SkinScopes {
    void SetUp() override
    {
        skin_test::SkinScopes::SetUp();
        loaders = std::make_shared<controls_test::ButtonLoaders>();
        // The loaders go in before the skin is made, so that images and fonts looked up by the
        // skin or by its buttons come from the maps of this fixture.
        set_skin_loaders(loaders);
        make_skin(controls_test::button_skin_xml());
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the loaders are taken out first, then the base fixture ends its
        // scopes.
        set_skin_loaders(nullptr);
        skin_test::SkinScopes::TearDown();
    }
    // The same object that is installed, so a test can add images and fonts after SetUp. An image
    // is built at its first request and kept in `made`; changing the `images` entry of an id
    // already requested has no effect.
    std::shared_ptr<controls_test::ButtonLoaders> loaders;
    Input input;
};

// Neither this test nor the skin made in SetUp names a sound, so the path heard here is the
// default that comes with the style, with %state% already replaced.
TEST_F(ButtonSkin, DefaultStyleSoundNamesTheStateOnHover)
{
    StringButton b(nullptr, "root/buttons/ok", "root/button_styles/normal", nullptr);
    b.set_position(Point2<int>(0, 0));
    b.set_dimensions(Dimensions2<int>(80, 30));
    Trace heard;
    b.set_state_event_handler([&heard](const std::string& s) { heard.push_back(s); });
    move_to(b, input, Point2<int>(10, 10));
    move_to(b, input, Point2<int>(200, 10));
    EXPECT_EQ((Trace{"data/sounds/buttons/simple_button_activated", "data/sounds/buttons/simple_button_deactivated"}),
              heard);
}

TEST_F(ButtonSkin, TwoButtonsOfOneStyleShareItsSound)
{
    StringButton a(nullptr, "root/buttons/a", "root/button_styles/menu", nullptr);
    StringButton b(nullptr, "root/buttons/b", "root/button_styles/menu", nullptr);
    // The buttons have different paths of their own but the same style path, and properties are
    // found by path, so one set of style properties serves both.
    corva::properties::Properties* style =
        selecter->manager(lang_property_manager_id)->properties("root/button_styles/menu");
    ASSERT_NE(nullptr, style);
    ASSERT_NE(nullptr, style->property("sound_path"));
    // Changed after both buttons exist. The test passes only if they follow the style's current
    // value, not one copied when they were built.
    style->property("sound_path")->set_value("data/menu_%state%");
    Trace heard;
    for (StringButton* button : {&a, &b}) {
        button->set_dimensions(Dimensions2<int>(80, 30));
        button->set_state_event_handler([&heard](const std::string& s) { heard.push_back(s); });
        move_to(*button, input, Point2<int>(10, 10));
    }
    EXPECT_EQ((Trace{"data/menu_activated", "data/menu_activated"}), heard);
}

TEST_F(ButtonSkin, SkinSoundElementGivesTheSoundPath)
{
    // Replaces the skin made in SetUp, and has to come before the button, whose sound is looked up
    // under its own path. The skin says "sounds/loud_%state%"; the handler hears it with "data/"
    // put in front.
    make_skin("<root><buttons><loud><sound path=\"sounds/loud_%state%\"/></loud></buttons></root>");
    BasicButton b(nullptr, "root/buttons/loud", lang_property_manager_id);
    b.set_dimensions(Dimensions2<int>(10, 10));
    Trace heard;
    b.set_state_event_handler([&heard](const std::string& s) { heard.push_back(s); });
    move_to(b, input, Point2<int>(5, 5));
    EXPECT_EQ(Trace{"data/sounds/loud_activated"}, heard);
}

// Hits of a string button with a 10 by 10 back image whose first column is transparent, in a
// control 50 by 50 at (100, 200): with "use_by_mask" only the image's own opaque pixels hit.
TEST_F(ButtonSkin, UseByMaskReadsOnlyTheBackImagesOwnPixels)
{
    loaders->images["back10"] = {10, 10, 0xFF00FF00u};
    // The loader hands out one kept image per id, so the pixels edited here belong to the image
    // the button gets later through its "back_image" property.
    boost::shared_ptr<Pax::MemoryImage> back =
        boost::static_pointer_cast<Pax::MemoryImage>(loaders->image("back10"));
    // Index y * 10 is the first pixel of row y in an image 10 wide. The alpha byte becomes 0 while
    // the colour stays white, so a test that looked at colour and not at alpha would still count a
    // hit.
    for (int y = 0; y < 10; ++y)
        back->GetBits()[y * 10] = 0x00FFFFFFu;
    back->OnBitsChanged();

    StringButton b(nullptr, "root/buttons/masked", "root/button_styles/normal", nullptr);
    b.set_position(Point2<int>(100, 200));
    // These are the button's own properties, kept under its path; values are set as text, just as
    // a skin would give them. The check of dimensions() below proves that the control follows
    // them.
    corva::properties::Properties* own = b.rectangle_holder().properties();
    ASSERT_NE(nullptr, own);
    own->property("dimensions")->set_value("50,50");
    own->property("back_image")->set_value("back10");
    ASSERT_EQ(Dimensions2<int>(50, 50), b.dimensions());

    struct Case {
        int x, y;
        bool with_mask, without_mask;
    };
    // Points are in window coordinates; subtracting (100, 200) gives the image pixel. So (102,
    // 205) is pixel (2, 5), (120, 205) is column 20 of an image 10 wide, and (149, 249) is pixel
    // (49, 49), the last one of the control.
    const Case cases[] = {
        {102, 205, true, true},    // opaque pixel of the image
        {100, 205, false, true},   // transparent first column
        {120, 205, false, true},   // right of the image, inside the control
        {105, 220, false, true},   // below the image
        {149, 249, false, true},   // last pixel of the control
        {150, 205, false, false},  // right of the control
        {99, 205, false, false},   // left of the control
    };
    // The property is switched on the same live button, so the mask has to be consulted at each
    // hit test and not fixed at construction.
    for (bool mask : {true, false}) {
        own->property("use_by_mask")->set_value(mask ? "true" : "false");
        for (const Case& c : cases)
            EXPECT_EQ(mask ? c.with_mask : c.without_mask, b.hit_test(Point2<int>(c.x, c.y)))
                << c.x << "," << c.y << " mask " << mask;
    }
    // A transparent point neither activates nor presses the button.
    own->property("use_by_mask")->set_value("true");
    int pressed = 0;
    b.set_pressed_handler([&pressed] { ++pressed; });
    EXPECT_FALSE(move_to(b, input, Point2<int>(100, 205)).handled());
    EXPECT_FALSE(offer<SelectPressEvent>(b, input, Point2<int>(100, 205)).handled());
    EXPECT_EQ(0, b.state());
    EXPECT_EQ(0, pressed);
}

// The label's font and colour in each look of a string button whose style gives only a normal
// font: every look uses it, each with its own colour (the selected one the active colour).
TEST_F(ButtonSkin, StringButtonDrawsItsLabelInTheColourOfTheLook)
{
    const Pax::Color normal(255, 255, 255), active(255, 220, 0), disabled(128, 128, 128);
    struct Case {
        int look;
        Pax::Color colour;
    };
    const Case cases[] = {{0, normal}, {1, active}, {2, active}, {3, disabled}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.look);
        boost::shared_ptr<statics_test::FixedFont> font(new statics_test::FixedFont);
        // Each look gets a path of its own. Properties are kept by path, so a shared path could
        // carry values from one case into the next.
        StringButton b(nullptr, "root/buttons/look" + std::to_string(c.look), "root/button_styles/normal", nullptr);
        b.set_normal_font(font);
        b.set_normal_color(normal);
        b.set_active_color(active);
        b.set_disabled_color(disabled);
        b.set_text(L"Ok");
        b.set_dimensions(Dimensions2<int>(80, 30));
        // Comes after the size is set, because show_look aims its events at the centre computed
        // from the position and dimensions.
        controls_test::show_look(b, c.look, input);
        ASSERT_EQ(c.look, b.state());
        Pax::MemoryImage dest;
        dest.Create(100, 50);
        Pax::Graphics g(&dest);
        controls_test::draw_control(b, g);
        // Stops the test here if nothing was drawn, since back() on an empty vector is undefined.
        ASSERT_FALSE(font->drawn.empty());
        EXPECT_EQ(L"Ok", font->drawn.back().text);
        EXPECT_EQ(c.colour, font->drawn.back().color);
    }
}

// Labels from the localized texts: the skin path's "@label", a text path that takes over, the
// style named in the skin, and the edit caret taken out of the text when the button goes.
TEST_F(ButtonSkin, LabelsComeFromTheLocalizedTexts)
{
    // The texts are written before the skin is made again, so that the new skin reads this file.
    // The two buttons below find their labels under their own paths.
    write_file(folder + "/en.xml",
               "<root><texts ok=\"O|K\"/><buttons><ok label=\"Fine\"/><go label=\"Go\"/></buttons></root>");
    make_skin("<root><buttons><menu_ok button_style=\"root/button_styles/menu\"/></buttons></root>");
    {
        StringButton styled(nullptr, "root/buttons/ok", "root/button_styles/normal", nullptr);
        EXPECT_EQ(L"Fine", styled.text());
        // The font has to be registered before the push button is built, because the button takes
        // its size from the measured label.
        loaders->fonts[controls_test::push_style_path + "/font"].reset(new controls_test::BlockFont(8, 10, 14));
        StringPushButton push(nullptr, "root/buttons/go", controls_test::push_style_path, "root/buttons/go");
        EXPECT_EQ(Dimensions2<int>(16, 14), push.dimensions());  // "Go" in blocks of 8 by 14
    }
    // Made with new so that the test decides when the button goes: the localized text is checked
    // right after the delete. The wide string passed here is a path to a text, not a style path.
    StringButton* by_path = new StringButton(nullptr, "root/buttons/menu_ok", L"root/texts/@ok");
    EXPECT_EQ(L"O|K", by_path->text());
    EXPECT_EQ("root/button_styles/menu",
              by_path->rectangle_holder().properties()->property("button_style")->value());
    // Index 1 is the place between O and K, where the bar stands in the text. Once the button is
    // deleted, the text read back through the skin is "OK", so the clean-up reaches the shared
    // text and not just the button's copy.
    by_path->set_edit_caret_index(1);
    by_path->set_edit_caret(true);
    delete by_path;
    EXPECT_EQ(L"OK", skin()->text("root/texts/@ok"));
}

// A label of ten blocks filling an 80 by 20 button at (100, 100), drawn held down or turned:
// through the label image scaled about its centre (by 0.5: x 20..60, y 5..15 of the button),
// directly at scale 1, and turned half a turn, which the image's transform does about the
// label's top-left corner (x -80..0, y -20..0 of the button). Points are relative to the button.
TEST_F(ButtonSkin, StringButtonScalesAndTurnsItsLabel)
{
    struct Case {
        const char* name;
        int look;
        float scale;
        // The angle in radians, as text, because it is set through the button's property.
        const char* angle;
        std::vector<std::pair<Point2<int>, bool>> painted;
    };
    // In "normal" the scale is 0.5, yet points near the corners are painted: the scale applies
    // only while the button is held. Half a turn about the top-left corner sends (x, y) to (-x,
    // -y), so (50, 10) of the label lands on (-50, -10). Points stay at least 2 pixels from an
    // edge, such as 18 and 22 around 20, so that smoothing at the border cannot decide the result.
    const Case cases[] = {
        {"normal", 0, 0.5f, "0", {{{2, 2}, true}, {{77, 17}, true}}},
        {"held, scale 0.5", 2, 0.5f, "0",
         {{{2, 10}, false}, {{18, 10}, false}, {{22, 10}, true}, {{57, 10}, true}, {{62, 10}, false},
          {{40, 3}, false}, {{40, 7}, true}, {{40, 12}, true}, {{40, 17}, false}}},
        {"held, scale 1", 2, 1.0f, "0", {{{2, 2}, true}, {{77, 17}, true}}},
        {"turned half a turn", 0, 1.0f, "3.1415927",
         {{{5, 5}, false}, {{40, 10}, false}, {{-50, -10}, true}, {{-75, -17}, true}, {{-5, -3}, true},
          {{-50, -25}, false}, {{-85, -10}, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StringButton b(nullptr, std::string("root/buttons/turn_") + c.name, "root/button_styles/normal", nullptr);
        b.rectangle_holder().properties()->property("dimensions")->set_value("80,20");
        b.rectangle_holder().properties()->property("angle")->set_value(c.angle);
        b.set_select_scale(c.scale);
        // Ten characters of 8 pixels make 80 and the height is 20, so the blocks cover the button
        // exactly and each bound in the cases follows from its size.
        b.set_normal_font(boost::shared_ptr<Pax::Font>(new controls_test::BlockFont(8, 14, 20)));
        b.set_active_color(Pax::Color(0, 255, 0));
        b.set_text(L"abcdefghij");
        controls_test::show_look(b, c.look, input);
        // Moved after the look has been reached. The turned label extends 80 pixels left of and 20
        // above the corner, so at (100, 100) it still lies within the 200 by 200 picture.
        b.set_position(Point2<int>(100, 100));
        Pax::MemoryImage dest;
        dest.Create(200, 200);
        Pax::Graphics g(&dest);
        controls_test::draw_control(b, g);
        // Points are shifted by 100 to become pixels of the picture: (-85, -10) is column 15 of
        // row 90. A non-zero alpha counts as painted, whatever the colour.
        for (const auto& p : c.painted)
            EXPECT_EQ(p.second, (dest.GetBits()[(p.first.y + 100) * 200 + p.first.x + 100] >> 24) != 0)
                << p.first.x << "," << p.first.y;
    }
}

TEST_F(ButtonSkin, StringButtonWithoutFontDrawsOnlyItsBackImage)
{
    loaders->images["back"] = {20, 10, 0xFF0000FFu};
    StringButton b(nullptr, "root/buttons/bare", "root/button_styles/normal", nullptr);
    b.set_back_image(loaders->image("back"));
    // A text is set although there is no font, so drawing has to skip the label and still paint
    // the back image.
    b.set_text(L"Ok");
    Pax::MemoryImage dest;
    dest.Create(60, 60);
    Pax::Graphics g(&dest);
    controls_test::draw_control(b, g);
    // Pixel (5, 5) lies in the 20 by 10 image and is blue. Pixel (25, 5), checked next, is past
    // its right edge and stays transparent, so the image is not stretched and no label appears.
    EXPECT_TRUE(controls_test::near_argb(0xFF0000FFu, dest.GetBits()[5 * 60 + 5]));
    EXPECT_EQ(0u, dest.GetBits()[5 * 60 + 25] >> 24);
}

// A headless application for the cursor kinds the buttons set.
struct HeadlessApp {
    HeadlessApp()
    {
        // The window system is installed before the application is created, so the application
        // finds it from its constructor on.
        platform::set_window_system(&ws);
        ws.set_time(5000);
        Pax::PaxAppBase::SetCommandLineText("buttons_test");
        app.reset(new apptest::TestApp);
    }
    ~HeadlessApp()
    {
        // The application goes first, while the window system is still installed, and only then is
        // the global pointer cleared.
        app.reset();
        platform::set_window_system(nullptr);
    }
    // Declared before the application, so it is destroyed after it.
    platform::HeadlessWindowSystem ws;
    std::unique_ptr<apptest::TestApp> app;
};

struct CursorButtons : ::testing::Test {
    HeadlessApp headless;
    // Borrowed from `headless`, which has to stay declared above, since members are initialized in
    // order of declaration.
    apptest::TestApp* app = headless.app.get();
    Input input;
};

// A mask 40 by 20 whose left half is transparent, over a button 40 by 20 at (10, 10).
boost::shared_ptr<Pax::Image> half_mask()
{
    boost::shared_ptr<Pax::MemoryImage> mask(new Pax::MemoryImage);
    mask->Create(40, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            mask->GetBits()[y * 40 + x] = x < 20 ? 0x00FFFFFFu : 0xFFFFFFFFu;
    mask->OnBitsChanged();
    return mask;
}

TEST_F(CursorButtons, MaskDecidesActivationAndTheHandCursor)
{
    struct Case {
        const char* name;
        Point2<int> point;
        bool hit;
    };
    // Subtracting the button's corner (10, 10) gives the mask pixel: (15, 20) is column 5, in the
    // transparent half; (40, 20) is column 30, opaque; (49, 29) is the last pixel, (39, 19); (50,
    // 20) is column 40, past the mask.
    const Case cases[] = {
        {"transparent pixel", {15, 20}, false},
        {"opaque pixel", {40, 20}, true},
        {"last opaque pixel", {49, 29}, true},
        {"outside the rectangle", {50, 20}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Trace trace;
        RecordingButton b(trace);
        b.set_button_mask(half_mask());
        // The application is shared by all the cases, so the cursor goes back to the pointer, kind
        // 0, before each; otherwise a hand, kind 1, from an earlier case could pass for this
        // one's.
        app->SetCursorKind(0);
        EXPECT_EQ(c.hit, move_to(b, input, c.point).handled());
        EXPECT_EQ(c.hit, b.is_hovered());
        EXPECT_EQ(c.hit ? 1 : 0, app->GetCursorKind());
        EXPECT_EQ(c.hit, offer<SelectPressEvent>(b, input, c.point).handled());
        EXPECT_EQ(c.hit ? (Trace{"activated", "selected"}) : Trace{}, trace);
    }
}

// The mask covers x and y from 10 to 19 of the window. (20, 15) and (15, 20) are inside the button
// but one pixel past the mask, and a point the mask does not cover counts as a miss. (9, 15) would
// be mask column -1.
TEST_F(CursorButtons, MaskSmallerThanTheButtonLimitsHitsToItsOwnArea)
{
    boost::shared_ptr<Pax::MemoryImage> mask(new Pax::MemoryImage);
    mask->Create(10, 10);
    for (int i = 0; i < 100; ++i)
        mask->GetBits()[i] = 0xFF000000u;
    mask->OnBitsChanged();
    Trace trace;
    RecordingButton b(trace);
    b.set_button_mask(mask);
    EXPECT_TRUE(b.hit_test(Point2<int>(19, 19)));
    EXPECT_FALSE(b.hit_test(Point2<int>(20, 15)));
    EXPECT_FALSE(b.hit_test(Point2<int>(15, 20)));
    EXPECT_FALSE(b.hit_test(Point2<int>(9, 15)));
}

TEST_F(CursorButtons, OwnCursorIsPutBackOnlyByTheButtonThatSetIt)
{
    Trace trace;
    RecordingButton b(trace);
    b.use_own_hand_cursor();
    // Kind 3 stands for a cursor set by someone else. A move outside leaves it alone, because this
    // button has not set the hand.
    app->SetCursorKind(3);
    move_to(b, input, kOutside);
    EXPECT_EQ(3, app->GetCursorKind());
    move_to(b, input, kInside);
    EXPECT_EQ(1, app->GetCursorKind());
    move_to(b, input, kOutside);
    // Leaving gives the pointer, kind 0, and not the kind 3 that was there before: the earlier
    // cursor is not remembered.
    EXPECT_EQ(0, app->GetCursorKind());
    // A hand that another control replaced is set again on the next move over the button.
    move_to(b, input, kInside);
    app->SetCursorKind(0);
    move_to(b, input, kInside);
    EXPECT_EQ(1, app->GetCursorKind());
    // Disabling and hiding put the pointer back.
    b.disable();
    EXPECT_EQ(0, app->GetCursorKind());
    b.set_enabled(true);
    // Enabling does not bring the hover back by itself; it takes another move over the button
    // before hiding has a hand to put back.
    move_to(b, input, kInside);
    b.hide();
    EXPECT_EQ(0, app->GetCursorKind());
}

TEST_F(ButtonSkin, SkinInputMaskIsReadThroughACopy)
{
    // ButtonSkin has no application of its own, and the cursor checks at the end need one.
    HeadlessApp headless;
    // The mask is found under the button's path plus "/input_mask", so the image has to be
    // registered before the button is built.
    loaders->images["root/buttons/round/input_mask"] = {20, 20, 0x00000000u};
    {
        BasicButton transparent(nullptr, "root/buttons/round", lang_property_manager_id);
        transparent.set_dimensions(Dimensions2<int>(20, 20));
        EXPECT_FALSE(transparent.hit_test(Point2<int>(5, 5)));
    }
    loaders->images["root/buttons/square/input_mask"] = {20, 20, 0xFF000000u};
    BasicButton opaque(nullptr, "root/buttons/square", lang_property_manager_id);
    // The button is larger than its 20 by 20 mask on purpose: (25, 5) lies in the button but
    // beyond the mask and misses.
    opaque.set_dimensions(Dimensions2<int>(30, 30));
    EXPECT_TRUE(opaque.hit_test(Point2<int>(5, 5)));
    EXPECT_FALSE(opaque.hit_test(Point2<int>(25, 5)));
    // A mask from the skin leaves the widget's hand cursor in charge.
    headless.app->SetCursorKind(0);
    move_to(opaque, input, Point2<int>(5, 5));
    // A mask given through set_button_mask turns the cursor into the hand on the same kind of
    // move; with a skin mask the kind stays 0.
    EXPECT_EQ(0, headless.app->GetCursorKind());
}

} // namespace

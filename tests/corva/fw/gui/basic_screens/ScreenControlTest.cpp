// The root control of a basic screen: its background from the skins, its size, the screen's key and
// click hooks, input kept from screens below, the modal fader, heatmaps and the debug fill.

#include "ScreensSupport.h"
#include "tests/corva/fw/gui/widgets/WidgetsSupport.h"

#include "animation/a3d/AnimationRender.h"
#include "corva/fw/gui/ScreenControl.h"
#include "framework/graphics/Graphics.h"
#include "framework/widgets/WidgetManager.h"
#include "framework/widgets/WidgetsFaderEffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>

using namespace corva::fw;
using corva::math::Dimensions2;
using corva::math::Point2;
using screens_test::ScreensFixture;
using screens_test::TraceScreen;
using screens_test::Trace;

namespace {

// Adds to ScreensFixture what the root control's tests need: no resource manager on the
// application, and real files on disk for the background paths that the skins name.
struct ScreenControls : ScreensFixture {
    // The base SetUp has to run first, because it creates the application and points it at the
    // group manager. Clearing the application's pointer afterwards leaks nothing, since the base
    // TearDown deletes the manager through its own groups member.
    void SetUp() override
    {
        ScreensFixture::SetUp();
        // The skins' own 3D animation look-ups find no resource manager; the loaders answer.
        app->mTypedResourceManager = nullptr;
    }
    // Writes a one-byte file into the test folder and returns its full path. The content is never
    // parsed: PathLoaders makes pictures from its images map and animations from the ".a3d"
    // ending, so the file matters for its existence alone.
    std::string file(const std::string& name)
    {
        const std::string path = folder + "/" + name;
        write_file(path, "x");
        return path;
    }
};

} // namespace

// Each case writes a pair of skins, lets load_background choose, and then checks whether the
// animation holder has an animation and which file path the background image carries.
TEST_F(ScreenControls, BackgroundComesFromTheSkinsInTheirOrder)
{
    const std::string pic = file("pic.png");
    const std::string anim = file("anim.a3d");
    // The path is kept without its extension while the file made next is waves.a3d, so the control
    // has to add ".a3d" by itself to find it.
    const std::string only_a3d = folder + "/waves";
    file("waves.a3d");
    const std::string missing = folder + "/missing.png";
    struct Case {
        const char* name;
        std::string a3d_path;      // "path" under backgroundA3D-image of the common skin; none when empty
        std::string image_path;    // "path" under background-image of the main skin; none when empty
        std::string animation;     // the 3D animation file loaded; empty for a still background
        std::string image;         // the background image's file path; empty for none
    } cases[] = {
        {"a path without extension where only its .a3d exists", only_a3d, "", only_a3d + ".a3d", ""},
        {"an existing .a3d file", anim, "", anim, ""},
        {"an existing picture", pic, "", "", pic},
        {"a missing picture is asked for anyway", missing, "", "", missing},
        {"the A3D path comes before the main skin's image", pic, "bg.png", "", pic},
        {"the main skin's background image", "", "bg.png", "", "data/bg.png"},
        {"the image of the background id", "", "", "", "root/m6/background"},
    };
    // PathLoaders returns null for a key not listed here, so each picture a case expects needs an
    // entry. The main skin's "bg.png" is looked up as "data/bg.png". The last key depends on case
    // order: the seventh case gets n = 6, hence section m6, so a case inserted before it means
    // changing the key.
    loaders->images = {{pic, {40, 30}}, {missing, {4, 3}}, {"data/bg.png", {80, 60}},
                       {"root/m6/background", {8, 6}}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A section of its own per case: values read once live on as properties.
        const std::string section = "m" + std::to_string(n++);
        std::string common = "<root><" + section + ">", main = "<root><" + section + ">";
        // The element is left out altogether when the case has no path, so the control meets a
        // missing entry and not an empty path attribute.
        if (!c.a3d_path.empty())
            common += "<backgroundA3D-image path=\"" + c.a3d_path + "\"/>";
        if (!c.image_path.empty())
            main += "<background-image path=\"" + c.image_path + "\"/>";
        // The main skin goes first and the common skin second, the order make_skins takes them in.
        // The A3D path belongs to the common skin and the plain image to the main one.
        make_skins(main + "</" + section + "></root>", common + "</" + section + "></root>");
        {
            // This inner block ends the screen's life before the skins it was built on are
            // destroyed further down.
            Trace trace;
            TraceScreen screen("a", trace, "root/" + section);
            // Cleared after the screen is built, so a request found below was made by
            // load_background and not by the constructor.
            loaders->requests.clear();
            screen.control()->load_background();
            const auto& render = screen.control()->background_animation();
            ASSERT_TRUE(render);
            EXPECT_EQ(!c.animation.empty(), render->has_animation());
            if (!c.animation.empty()) {
                // PathLoaders logs each animation load as "a3d " plus the path. The first case
                // therefore looks for the folder's waves.a3d, with the extension added.
                EXPECT_NE(loaders->requests.end(),
                          std::find(loaders->requests.begin(), loaders->requests.end(), "a3d " + c.animation));
                EXPECT_FALSE(screen.control()->background_image());
            }
            const auto& image = screen.control()->background_image();
            // PathLoaders stores the look-up key in mFilePath, which tells which source won. A
            // null image is compared as an empty string, matching the cases that expect none.
            EXPECT_EQ(c.image, image ? image->mFilePath : std::string());
        }
        corva::fw::Skin::destroy();
        corva::fw::Skin::destroy_common();
    }
}

// The images map stays empty here, so a look-up by background id yields null too. The check
// compares pointers: the very image set before must survive, not an equal copy.
TEST_F(ScreenControls, ImageSetBeforeStaysWhenTheSkinsNameNone)
{
    make_skins("<root><menu/></root>", "<root><menu/></root>");
    Trace trace;
    TraceScreen screen("a", trace, "root/menu");
    boost::shared_ptr<Pax::MemoryImage> mine(new Pax::MemoryImage);
    mine->Create(10, 10);
    screen.control()->set_background_image(mine);
    screen.control()->load_background();
    EXPECT_EQ(mine, screen.control()->background_image());
}

// Both sides must be zero for the background's size to be taken. 0x0 becomes 320x200, while 0x50
// stays as it is although its width is zero.
TEST_F(ScreenControls, ControlWithoutSizeTakesItsBackgroundsSizeWhenActivated)
{
    loaders->images = {{"root/menu/background", {320, 200}}};
    struct Case {
        Dimensions2<int> before, after;
    } cases[] = {
        {Dimensions2<int>(0, 0), Dimensions2<int>(320, 200)},
        {Dimensions2<int>(100, 50), Dimensions2<int>(100, 50)},
        {Dimensions2<int>(0, 50), Dimensions2<int>(0, 50)},
    };
    make_skins("<root><menu/></root>", "<root><menu/></root>");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.before.width) + "x" + std::to_string(c.before.height));
        Trace trace;
        TraceScreen screen("a", trace, "root/menu");
        screen.control()->set_dimensions(c.before);
        // No image is there before activation, so the size seen afterwards comes from a background
        // that activate itself loaded.
        EXPECT_FALSE(screen.control()->background_image());
        screen.control()->activate();
        EXPECT_EQ(c.after, screen.control()->dimensions());
    }
}

// Sends events through the system's dispatch with a child control over the whole root. The child
// either takes the event or leaves it, and the trace shows whether the root then ran a screen
// hook.
TEST_F(ScreenControls, TopScreenTurnsUntakenEventsIntoItsHooks)
{
    make_skins("<root/>", "<root/>");
    start_system();
    Trace trace;
    auto screen = boost::make_shared<TraceScreen>("a", trace);
    screen->control()->set_dimensions(Dimensions2<int>(800, 600));
    gui_test::RecordingControl focused("focused", trace);
    // The child shares the screen's trace, so its own event records are switched off to leave just
    // the hooks to compare.
    focused.trace_events = false;
    focused.set_dimensions(Dimensions2<int>(800, 600));
    screen->control()->add_control(&focused);
    system->push_screen(screen);
    // The push takes effect when a frame runs, so the screen is not on top for dispatch until this
    // call.
    frame();
    Input& input = system->input();
    enum Kind { press, key };
    struct Case {
        const char* name;
        Kind kind;
        int code;
        bool taken;  // a control below the root handles it first
        const char* hook;
    } cases[] = {
        {"Escape", key, 27, false, "a.on_escape"},
        {"Escape taken by a focused control", key, 27, true, nullptr},
        {"Enter", key, 13, false, "a.on_enter"},
        {"Enter taken", key, 13, true, nullptr},
        {"another key", key, 65, false, nullptr},
        {"a left press", press, 0, false, "a.on_background_click"},
        {"a left press on a button", press, 0, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trace.clear();
        focused.handles = c.taken;
        std::unique_ptr<events::Event> e;
        if (c.kind == key)
            e.reset(new KeyPressEvent(&input, c.code));
        else
            e.reset(new SelectPressEvent(&input));
        system->dispatch_event(*e);
        EXPECT_EQ(c.hook ? Trace{c.hook} : Trace{}, trace);
        // The root is the receiver of every event the child leaves, even of key 65, for which no
        // hook runs.
        EXPECT_EQ(c.taken ? static_cast<Control*>(&focused) : screen->control(), e->receiver());
    }
    // The child lives on the stack and dies before the screen does, so it must leave the root's
    // tree first.
    focused.remove_from_parent();
}

// Calls the two controls directly instead of going through dispatch, so the answers checked are
// their own and not the result of the system's routing.
TEST_F(ScreenControls, ActivePopupTakesEveryEventAndScreensBelowNone)
{
    make_skins("<root/>", "<root/>");
    start_system();
    Trace trace;
    auto below = boost::make_shared<TraceScreen>("below", trace);
    auto popup = boost::make_shared<TraceScreen>("popup", trace);
    system->push_screen(below);
    system->push_popup(popup);
    frame();
    // The rest rests on this state: the popup active and the screen below it inactive after one
    // frame.
    ASSERT_TRUE(popup->is_active());
    ASSERT_FALSE(below->is_active());
    Input& input = system->input();
    std::vector<std::unique_ptr<events::Event>> all;
    all.emplace_back(new SelectPressEvent(&input));
    all.emplace_back(new SelectReleaseEvent(&input));
    all.emplace_back(new ContextPressEvent(&input));
    all.emplace_back(new WheelEvent(&input, 120));
    all.emplace_back(new PositionEvent(&input, corva::math::Vector2<int>(3, 4)));
    all.emplace_back(new KeyPressEvent(&input, 27));
    all.emplace_back(new KeyPressEvent(&input, 13));
    all.emplace_back(new KeyReleaseEvent(&input, 27));
    // Drops the hooks written while the screens were pushed and shown. From here eight events pass
    // through both process_event and test_event, yet just three hooks are expected, in the order
    // of the list: the left press, then the Escape press, then the Enter press. Releases, wheel,
    // movement and the context press run none.
    trace.clear();
    for (const auto& e : all) {
        SCOPED_TRACE(gui_test::describe(*e));
        EXPECT_TRUE(popup->control()->process_event(*e).handled());
        EXPECT_FALSE(below->control()->process_event(*e).handled());
        EXPECT_TRUE(popup->control()->test_event(*e).accepted());
    }
    // Input stops at the popup; being the top screen, it still gets the
    // press no control took and the Escape and Enter keys.
    EXPECT_EQ((Trace{"popup.on_background_click", "popup.on_escape", "popup.on_enter"}), trace);
}

TEST_F(ScreenControls, ModalPopupInstallsTheFaderOnceAndAFullScreenRemovesIt)
{
    make_skins("<root/>", "<root/>");
    start_system();
    Trace trace;
    auto full = boost::make_shared<TraceScreen>("full", trace);
    auto popup = boost::make_shared<TraceScreen>("popup", trace);
    // Counts the factory's calls. Repeated updates must find the fader already in place and not
    // build another, so it stays at 1.
    int made = 0;
    popup->control()->set_fader_factory([&made] {
        ++made;
        return std::make_shared<Pax::BlackWidgetsFaderEffect>();
    });
    system->push_screen(full);
    system->push_popup(popup);
    frame();
    popup->control()->update_modal_fader();
    popup->control()->update_modal_fader();
    EXPECT_EQ(popup->control()->widget(), manager->mFaderWidget);
    EXPECT_EQ(1, made);
    // The screen below does not touch it.
    full->control()->update_modal_fader();
    EXPECT_EQ(popup->control()->widget(), manager->mFaderWidget);

    // A non-modal popup installs nothing; a modal full screen neither.
    manager->SetFaderEffect(nullptr, nullptr);
    // A control starts out modal, as the fader installed above without any setter shows, so the
    // flag has to be cleared to get the non-modal case.
    popup->control()->clear_modal();
    EXPECT_FALSE(popup->control()->is_modal());
    popup->control()->update_modal_fader();
    EXPECT_EQ(nullptr, manager->mFaderWidget);

    // A fader left by another widget: a modal full screen on top keeps it, a non-modal one
    // removes it.
    Pax::Widget other;
    manager->SetFaderEffect(&other, std::make_shared<Pax::BlackWidgetsFaderEffect>());
    // Once the frame has carried out the pop, the full screen is on top, and its updates may now
    // change the fader.
    system->pop_screen(nullptr);
    frame();
    full->control()->update_modal_fader();
    // Checked while the full screen is still modal. The order matters, because clearing the flag
    // makes the next update remove this same fader.
    EXPECT_EQ(&other, manager->mFaderWidget);
    full->control()->clear_modal();
    full->control()->update_modal_fader();
    EXPECT_EQ(nullptr, manager->mFaderWidget);
    EXPECT_EQ(nullptr, manager->mFaderEffect);
}

TEST_F(ScreenControls, LeftPressOnTheTopScreenIsAHeatmapEventInWindowCoordinates)
{
    make_skins("<root/>", "<root/>");
    start_system();
    std::vector<std::tuple<std::string, std::string, int, int>> got;
    // The recorder holds a reference to the local vector got, so it must be replaced at the end of
    // the test, before that vector goes away.
    set_heatmap_recorder([&got](const std::string& g, const std::string& l, int x, int y) {
        got.emplace_back(g, l, x, y);
    });
    // The offsets are added to the cursor position: 10 + 80 = 90 and 20 + 6 = 26, the pair
    // expected below.
    app->mAreaOffsetX = 80;
    app->mAreaOffsetY = 6;
    Trace trace;
    auto screen = boost::make_shared<TraceScreen>("a", trace);
    system->push_screen(screen);
    frame();
    Input& input = system->input();
    input.set_cursor(10, 20);
    SelectPressEvent press(&input);
    KeyPressEvent key(&input, 27);
    screen->control()->test_event(press);
    EXPECT_TRUE(got.empty());  // off while the location is empty
    screen->control()->set_heatmap("menu", "main");
    screen->control()->test_event(press);
    // The key press adds no entry, so the count of one that follows belongs to the left press
    // alone.
    screen->control()->test_event(key);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(std::make_tuple(std::string("menu"), std::string("main"), 90, 26), got[0]);
    // Not the top screen: nothing.
    system->push_screen(boost::make_shared<TraceScreen>("b", trace));
    frame();
    // The same press that was recorded before now adds nothing, because screen b covers this one.
    // The heatmap names are still set, so being covered is the sole difference.
    screen->control()->test_event(press);
    EXPECT_EQ(1u, got.size());
    set_heatmap_recorder(HeatmapRecorder());
}

TEST_F(ScreenControls, DebugDrawFillsTheScreenGrey)
{
    make_skins("<root/>", "<root/>");
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug);
        app->mDebugDraw = debug;
        Trace trace;
        TraceScreen screen("a", trace);
        screen.control()->set_dimensions(Dimensions2<int>(40, 30));
        Pax::MemoryImage dest(nullptr);
        // The target is 64x48, larger than the 40x30 control, which leaves black pixels to the
        // right and below that show whether the fill stops at the control's edge.
        std::vector<uint32_t> black(64 * 48, 0xFF000000u);
        dest.SetBits(black.data(), 64, 48, true);
        Pax::Graphics g(&dest);
        g.SetColor(Pax::Color(1, 2, 3, 4));
        screen.control()->draw(&g);
        // The draw must hand the graphics back with the caller's colour, whether or not the grey
        // was filled.
        EXPECT_EQ(Pax::Color(1, 2, 3, 4), g.GetColor());
        const uint32_t* bits = dest.GetBits();
        const uint32_t grey = 0xFF646464u;
        EXPECT_EQ(debug ? grey : 0xFF000000u, bits[0]);
        // Index 29 * 64 + 39 is the control's last pixel, x = 39 and y = 29. The two checks after
        // it step one pixel right and one row down, where the target must stay black.
        EXPECT_EQ(debug ? grey : 0xFF000000u, bits[29 * 64 + 39]);
        EXPECT_EQ(0xFF000000u, bits[29 * 64 + 40]);
        EXPECT_EQ(0xFF000000u, bits[30 * 64 + 39]);
    }
}

namespace {

// Draws one white pixel at its corner over whatever the background left.
class MarkingScreen : public TraceScreen {
public:
    using TraceScreen::TraceScreen;
    // Runs as part of the control's draw. White differs from the red background, so pixel 0 tells
    // which of the two was drawn last.
    void on_draw(Pax::Graphics* g) override
    {
        g->SetColor(Pax::Color(255, 255, 255, 255));
        g->FillRect(0, 0, 1, 1);
    }
};

} // namespace

// The three image sizes cover drawing at equal size, enlarging 4x3 tenfold, and halving 80x60. In
// each case the 40x30 control must be filled, and nothing beyond it.
TEST_F(ScreenControls, BackgroundFillsTheControlAndTheScreenDrawsOverIt)
{
    make_skins("<root/>", "<root/>");
    struct Case {
        int image_w, image_h;
    } cases[] = {{40, 30}, {4, 3}, {80, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.image_w) + "x" + std::to_string(c.image_h));
        Trace trace;
        MarkingScreen screen("a", trace);
        screen.control()->set_dimensions(Dimensions2<int>(40, 30));
        // One uniform colour keeps the expected result the same whatever the scaling does between
        // neighbouring pixels.
        std::vector<uint32_t> red(c.image_w * c.image_h, 0xFFFF0000u);
        boost::shared_ptr<Pax::MemoryImage> image(new Pax::MemoryImage(nullptr));
        image->SetBits(red.data(), c.image_w, c.image_h, true);
        screen.control()->set_background_image(image);
        Pax::MemoryImage dest(nullptr);
        std::vector<uint32_t> black(64 * 48, 0xFF000000u);
        dest.SetBits(black.data(), 64, 48, true);
        Pax::Graphics g(&dest);
        screen.control()->draw(&g);
        const uint32_t* bits = dest.GetBits();
        // Stretched drawing may lose one step of a channel.
        auto red_at = [&](int i) {
            return widgets_test::near(Pax::Color(255, 0, 0, 255), Pax::Color(bits[i]));
        };
        EXPECT_EQ(0xFFFFFFFFu, bits[0]);
        // The pixel beside the white mark is still red, so the mark covers just its own corner and
        // the background reaches the rest of the row's start.
        EXPECT_TRUE(red_at(1));
        EXPECT_TRUE(red_at(29 * 64 + 39));
        // The first pixel right of the control, and then the first one below it, stay black even
        // for the image that is larger than the control.
        EXPECT_EQ(0xFF000000u, bits[29 * 64 + 40]);
        EXPECT_EQ(0xFF000000u, bits[30 * 64 + 0]);
    }
}

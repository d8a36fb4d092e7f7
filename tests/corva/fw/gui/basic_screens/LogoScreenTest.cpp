// The logo screens frame by frame at 250 ms steps, each frame drawn into an 800x600 picture: an
// image logo's fades at the default times, its stretch to a window wider than the design area,
// the default screen's splash order and logo folders, skipping, and the user-data folder of two
// runs with the logo folder made by the first.

#include "FrameHost.h"

#include "corva/fw/UserPath.h"
#include "corva/fw/app/AppConfig.h"
#include "corva/fw/gui/Input.h"
#include "corva/fw/gui/LogoScreen.h"
#include "corva/fw/gui/ScreenControl.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using corva::fw::DefaultLogoScreen;
using corva::fw::LogoFaderScreen;
using frame_host::FrameHost;

namespace {

// An image of one colour per column band: `colours` split the width evenly.
std::shared_ptr<Pax::MemoryImage> banded(int w, int h, const std::vector<uint32_t>& colours)
{
    std::vector<uint32_t> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[size_t(y) * w + x] = colours[size_t(x) * colours.size() / size_t(w)];
    auto image = std::make_shared<Pax::MemoryImage>();
    image->SetBits(px.data(), w, h, true);
    return image;
}

void write_png(const std::string& path, uint32_t argb)
{
    fs::create_directories(fs::path(path).parent_path());
    ImageLib::Image image(40, 30);
    std::fill(image.mBits, image.mBits + 40 * 30, argb);
    ASSERT_TRUE(ImageLib::WritePNGImage(path, &image)) << path;
}

// A host with an 800x600 picture the screen on top is drawn into after every step.
struct LogoHost : FrameHost {
    LogoHost() : FrameHost(250) { canvas.Create(800, 600); }
    // One step and one drawing of the top screen.
    void step()
    {
        frame();
        canvas.FillRect(Pax::Rect(0, 0, 800, 600), Pax::Color(0x40, 0x40, 0x40, 255), 0);
        if (auto top = boost::dynamic_pointer_cast<corva::fw::BasicScreen>(system->top_screen())) {
            Pax::Graphics g(&canvas);
            top->control()->draw_at(&g, 0, 0);
        }
    }
    uint32_t pixel(int x, int y) { return canvas.GetBits()[y * 800 + x] & 0xFFFFFFu; }
    Pax::MemoryImage canvas;
};

// A logo screen that counts its finished calls and leaves when told.
template <typename Screen>
boost::shared_ptr<Screen> counted(int& finished)
{
    auto screen = boost::make_shared<Screen>();
    screen->set_finished_callback([&finished] { ++finished; });
    return screen;
}

int red(uint32_t rgb) { return int(rgb >> 16 & 0xFF); }
int green(uint32_t rgb) { return int(rgb >> 8 & 0xFF); }

// Runs inside a fresh folder of its own and goes back at the end.
struct InFolder {
    explicit InFolder(const std::string& name)
    {
        char here[4096];
        back = getcwd(here, sizeof here) ? here : ".";
        folder = back + "/" + name + "-" + std::to_string(getpid());
        fs::remove_all(folder);
        fs::create_directories(folder);
        EXPECT_EQ(chdir(folder.c_str()), 0);
    }
    ~InFolder()
    {
        EXPECT_EQ(chdir(back.c_str()), 0);
        fs::remove_all(folder);
    }
    std::string back, folder;
};

} // namespace

TEST(LogoScreen, ImageLogoFadesInStaysAndFadesOutAtTheDefaultTimes)
{
    LogoHost host;
    int finished = 0;
    auto screen = counted<LogoFaderScreen>(finished);
    // An image logo whose draws are recorded; it draws the picture it stands for too.
    struct Recording : corva::fw::ImageLogoFaderObject {
        using ImageLogoFaderObject::ImageLogoFaderObject;
        void draw(Pax::Graphics* g, float alpha) override
        {
            alphas.push_back(alpha);
            ImageLogoFaderObject::draw(g, alpha);
        }
        std::vector<float> alphas;
    };
    auto logo = boost::make_shared<Recording>(banded(400, 300, {0xFFFFFFFFu}));
    screen->add_logo(logo);
    host.system->push_screen(screen);

    // Default times: 2 s fading in, 2 s shown, 2 s fading out; -1: not drawn in that frame.
    struct Row {
        float seconds;
        float alpha;
        int finished;
    } rows[] = {
        {0.25f, 0.125f, 0}, {1.0f, 0.5f, 0}, {2.0f, 1.0f, 0},    {3.0f, 1.0f, 0},  {4.0f, 1.0f, 0},
        {5.0f, 0.5f, 0},    {5.75f, 0.125f, 0}, {6.0f, -1.0f, 1}, {6.25f, -1.0f, 2},
    };
    float now = 0.0f;
    for (const Row& row : rows) {
        while (now < row.seconds) {
            logo->alphas.clear();
            host.step();
            now += 0.25f;
        }
        SCOPED_TRACE("at " + std::to_string(row.seconds) + " s");
        if (row.alpha < 0) {
            EXPECT_TRUE(logo->alphas.empty());
        } else {
            ASSERT_EQ(logo->alphas.size(), 1u);
            EXPECT_FLOAT_EQ(logo->alphas[0], row.alpha);
        }
        // Fully shown, the white picture covers the black background; gone, only black is left.
        const uint32_t p = host.pixel(400, 300);
        if (row.alpha == 1.0f || row.alpha < 0) {
            EXPECT_NEAR(red(p), row.alpha == 1.0f ? 255 : 0, 1);
            EXPECT_EQ(host.pixel(10, 590), p);
        }
        EXPECT_EQ(finished, row.finished) << "called again every frame while the screen stays";
    }
}

// Each logo lasts its default times (2 s in, 2 s shown, 2 s out) on the clock, whatever the frame
// rate: the frames' update steps carry the time that passed (the update delta), several steps of
// the fixed frame time may come between two drawings, and the screen must end at 6 s a logo,
// within one frame.
TEST(LogoScreen, EachLogoLastsItsTimesAtAnyFrameRate)
{
    struct Rate {
        const char* name;
        std::vector<int> frame_ms;  // repeated
        int steps_per_frame;        // update steps in a frame, sharing its time
    } rates[] = {
        {"60 fps", {17, 17, 16}, 1},
        {"20 fps", {50}, 1},
        {"5 fps", {200}, 1},
        {"irregular", {16, 33, 7, 120, 45, 250, 16, 90, 3}, 1},
        {"fixed 10 ms steps, three to a drawn frame", {30}, 3},
    };
    for (const Rate& rate : rates)
        for (int logos : {1, 2}) {
            SCOPED_TRACE(std::string(rate.name) + ", " + std::to_string(logos) + " logos");
            LogoHost host;
            host.app->mFrameTime = 10;  // the game's fixed frame time
            int finished = 0;
            auto screen = counted<LogoFaderScreen>(finished);
            for (int i = 0; i < logos; ++i)
                screen->add_image_logo(banded(40, 30, {0xFFFFFFFFu}));
            host.system->push_screen(screen);
            int clock_ms = 0, longest = 0;
            for (size_t frame = 0; finished == 0 && clock_ms < 60000; ++frame) {
                const int ms = rate.frame_ms[frame % rate.frame_ms.size()];
                longest = std::max(longest, ms);
                clock_ms += ms;
                for (int step = 1; step < rate.steps_per_frame; ++step) {
                    host.app->mUpdateDelta = ms / rate.steps_per_frame;
                    host.frame();
                }
                host.app->mUpdateDelta = ms / rate.steps_per_frame;
                host.step();
            }
            EXPECT_EQ(finished, 1);
            EXPECT_NEAR(clock_ms, 6000 * logos, longest) << "ended at " << clock_ms << " ms";
        }
}

TEST(LogoScreen, WithoutCallbackTheScreenClosesItself)
{
    LogoHost host;
    auto screen = boost::make_shared<LogoFaderScreen>();
    host.system->push_screen(screen);
    // The empty queue closes the screen in its first step.
    host.step();
    EXPECT_TRUE(host.system->empty());
    EXPECT_TRUE(host.system->no_pending_commands());
}

TEST(LogoScreen, ImageIsStretchedToTheWindowAndCentredOnTheDesignArea)
{
    // Four bands: red, green, blue, white.
    const uint32_t bands[] = {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFFFFu};
    const int sizes[][2] = {{800, 600}, {1000, 700}, {1920, 1080}};
    for (const auto& size : sizes) {
        const int ww = size[0], wh = size[1];
        SCOPED_TRACE(std::to_string(ww) + "x" + std::to_string(wh));
        LogoHost host;
        host.app->mSavedWindowWidth = ww;
        host.app->mSavedWindowHeight = wh;
        int finished = 0;
        auto screen = counted<LogoFaderScreen>(finished);
        screen->add_image_logo(banded(100, 10, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu}));
        host.system->push_screen(screen);
        // Fully shown after 2 s.
        for (int i = 0; i < 8; ++i)
            host.step();
        // The picture spans the window's size from (800 - ww) / 2, so the design area shows its
        // middle part.
        const int left = (800 - ww) / 2;
        for (int x : {0, 160, 399, 401, 650, 799}) {
            SCOPED_TRACE(x);
            const int band = (x - left) * 4 / ww;
            const uint32_t p = host.pixel(x, 300);
            for (int shift : {0, 8, 16})
                EXPECT_NEAR(int(p >> shift & 0xFF), int(bands[band] >> shift & 0xFF), 1);
        }
    }
}

TEST(LogoScreen, DefaultScreenShowsTheSplashesThenTheLogoFolders)
{
    InFolder here("logos");
    // Splash 2 before splash 1; a file directly in the logo folder is an image, whatever its name,
    // and a 3D animation only in a subfolder.
    write_png("fsdata/splash1.png", 0xFF00FF00u);
    write_png("fsdata/splash2.png", 0xFFFF0000u);
    fs::create_directories("data/logo/studio");
    std::ofstream("data/logo/direct.a3d") << "not a picture";
    std::ofstream("data/logo/studio/intro.a3d") << "animation";

    LogoHost host;
    int finished = 0;
    auto screen = counted<DefaultLogoScreen>(finished);
    host.system->push_screen(screen);
    // Three seconds into each image: fully shown (2 s fading in, 2 s shown, 2 s fading out).
    for (int i = 0; i < 12; ++i)
        host.step();
    EXPECT_NEAR(red(host.pixel(400, 300)), 255, 1);
    EXPECT_EQ(green(host.pixel(400, 300)), 0);
    for (int i = 0; i < 24; ++i)
        host.step();
    EXPECT_EQ(red(host.pixel(400, 300)), 0);
    EXPECT_NEAR(green(host.pixel(400, 300)), 255, 1);
    for (int i = 0; i < 12; ++i)
        host.step();
    EXPECT_EQ(finished, 0);

    // The folders were listed into the screen's group with the kind each entry is taken as.
    std::set<std::string> keys;
    for (const auto& d : host.resources.group("default_logo_screen")->descriptors())
        keys.insert(d.key);
    using corva::resources::ResourceDesc;
    EXPECT_EQ(keys.count(ResourceDesc("a3d::animation", "data/logo/studio/intro.a3d", "").key), 1u);
    EXPECT_EQ(keys.count(ResourceDesc("pax::image", "data/logo/direct.a3d", "").key), 1u);
    EXPECT_EQ(keys.count(ResourceDesc("a3d::animation", "data/logo/direct.a3d", "").key), 0u);
    EXPECT_EQ(keys.count(ResourceDesc("pax::image", "data/logo/studio/intro.a3d", "").key), 0u);

    // Then the animation alone: the picture that is not one is dropped. The animation lasts
    // 1 s without fades: shown from its first frame, gone once its time has passed, which is
    // four frames of 250 ms (its fades of no time take none).
    int frames = 0;
    while (finished == 0 && frames < 40) {
        host.step();
        ++frames;
    }
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(frames, 4);
    EXPECT_TRUE(fs::is_directory("publisher/logo"));
}

TEST(LogoScreen, SkippingWaitsForTheExtraGroups)
{
    InFolder here("skip");
    write_png("fsdata/splash2.png", 0xFFFF0000u);
    write_png("extra/picture.png", 0xFF0000FFu);
    LogoHost host;
    int finished = 0;
    auto screen = counted<DefaultLogoScreen>(finished);
    screen->add_resource_group("extra");
    host.resources.group("extra")->add("pax::image", "extra/picture.png", "");
    host.system->push_screen(screen);
    // Fully shown after 2 s.
    for (int i = 0; i < 8; ++i)
        host.step();
    auto press = [&] {
        static_cast<corva::fw::PaxInputProcessor*>(host.manager.mInputProcessor.get())->MouseDown(10, 10, 1);
        static_cast<corva::fw::PaxInputProcessor*>(host.manager.mInputProcessor.get())->MouseUp(10, 10, 1);
    };
    press();
    host.step();
    EXPECT_EQ(finished, 0) << "a click while the extra group is loading does nothing";
    EXPECT_GT(red(host.pixel(400, 300)), 0);

    host.resources.load_resource(corva::resources::ResourceDesc("pax::image", "extra/picture.png", ""));
    ASSERT_TRUE(host.resources.is_group_loaded("extra"));
    host.step();
    press();
    EXPECT_EQ(finished, 1) << "once it is loaded a click ends the logos at once";
    host.step();
    EXPECT_EQ(red(host.pixel(400, 300)), 0);
}

TEST(LogoScreen, SecondRunKeepsTheUserFolderOfTheFirst)
{
    InFolder here("runs");
    const std::string share = here.folder + "/share";
    const char* old_home = std::getenv("XDG_DATA_HOME");
    const std::string saved = old_home ? old_home : "";
    setenv("XDG_DATA_HOME", share.c_str(), 1);
    auto run = [&](bool logos) {
        corva::fw::reset_user_paths();
        corva::fw::AppConfig config;
        config.product = "LogoRuns";
        config.work_folder = here.folder + "/";
        config.program_folder = here.folder + "/";
        // The start-up step that names the user-data folder (the settings files are left alone).
        config.read_publisher_file();
        corva::fw::set_user_postfix(config.company + "/" + config.product + "/" + config.publisher);
        const std::string folder = corva::fw::user_path("");
        if (logos) {
            LogoHost host;
            int finished = 0;
            host.system->push_screen(counted<DefaultLogoScreen>(finished));
            host.step();
            host.step();
            EXPECT_EQ(finished, 2);
        }
        return folder;
    };
    const std::string first = run(true);
    EXPECT_TRUE(fs::is_directory(here.folder + "/publisher/logo"));
    const std::string second = run(false);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.rfind(share, 0), 0u) << first;
    corva::fw::reset_user_paths();
    if (old_home)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

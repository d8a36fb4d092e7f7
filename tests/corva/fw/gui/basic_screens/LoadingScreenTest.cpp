// The loading screens. The manifest loading screen: items per frame within the budget, the progress
// it hands to its drawer, the finished callback, and the located error of a failing item. The
// group loading screen: closing at once over loaded groups, smoothing the shown progress without
// passing the real one, always closing (no time to fill, frames of no time, a loader that throws
// on a worker), the bars it draws, and the demo suspended while it is stacked.

#include "tests/framework/app/AppTestSupport.h"
#include "tests/framework/widgets/WidgetTestSupport.h"
#include "FrameHost.h"

#include "corva/fw/app/ResourceManager.h"
#include "corva/fw/gui/LoadingScreen.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenSystem.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "resources/GroupResourceManager.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace corva::fw;
using corva::resources::GroupResourceManager;
using corva::resources::Resource;
using corva::resources::ResourceLoader;

namespace {

// A manifest manager whose items load without files; an item with the path "bad" fails.
class ItemManager : public ResourceManager {
public:
    ItemManager() : ResourceManager(nullptr) {}
    ~ItemManager() override
    {
        for (auto& group : mResGroupMap)
            group.second.clear();
    }
    bool DoLoadImage(ImageRes* res) override
    {
        ++loads;
        if (res->mPath == "bad")
            return Fail("Failed to load image: bad");
        if (res->mPath == "throws")
            throw std::runtime_error("decoder stopped at row 3");
        if (res->mPath == "throws-int")
            throw 7;
        return true;
    }
    void add(const std::string& group, const std::string& path = "x")
    {
        owned.push_back(std::make_unique<ImageRes>());
        ImageRes* res = static_cast<ImageRes*>(owned.back().get());
        res->mResGroup = group;
        res->mPath = path;
        mResGroupMap[group].push_back(res);
    }
    int loads = 0;
    std::vector<std::unique_ptr<BaseRes>> owned;
};

struct ManifestFixture : ::testing::Test {
    ManifestFixture() : manager(&host), system(&manager, &items) {}
    boost::shared_ptr<LoadingScreen> make(const std::string& group, std::uint32_t budget)
    {
        return boost::make_shared<LoadingScreen>(
            &system, group,
            [this](Pax::Graphics*, float p) { drawn.push_back(p); },
            [this]() { ++finished; }, budget);
    }
    // The screen's look, as its root control draws it.
    void draw(LoadingScreen& s)
    {
        Pax::MemoryImage image;
        image.Create(4, 4);
        Pax::Graphics g(&image);
        s.control()->draw_at(&g, 0, 0);
    }
    ItemManager items;
    widget_test::FakeHost host;
    Pax::WidgetManager manager;
    ScreenSystem system;
    std::vector<float> drawn;
    int finished = 0;
};

TEST_F(ManifestFixture, ItemsPerFrameWithinTheBudget)
{
    struct Case {
        const char* name;
        int items;
        std::uint32_t budget_ms;
        int frames_to_done;
    } cases[] = {
        {"a budget of 0 still loads one item a frame", 3, 0, 4},
        {"a large budget loads the group in one frame", 3, 100000, 1},
        {"an empty group is done on its first frame", 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string group = std::string("g") + c.name;
        for (int i = 0; i < c.items; ++i)
            items.add(group);
        items.loads = 0;
        finished = 0;
        boost::shared_ptr<LoadingScreen> s = make(group, c.budget_ms);
        system.push_screen(s);
        int frames = 0;
        while (!s->done() && frames < 20) {
            system.calculate();
            ++frames;
            if (c.budget_ms == 0)
                EXPECT_EQ(items.loads, std::min(frames, c.items));
        }
        EXPECT_EQ(frames, c.frames_to_done);
        EXPECT_EQ(items.loads, c.items);
        EXPECT_EQ(finished, 0) << "finished follows on the next frame";
        system.calculate();
        system.calculate();
        EXPECT_EQ(finished, 2) << "called on every frame until the screen is popped";
        system.pop_all_screens();
        system.calculate();
    }
}

TEST_F(ManifestFixture, ProgressHandedToTheDrawer)
{
    for (int i = 0; i < 4; ++i)
        items.add("g");
    boost::shared_ptr<LoadingScreen> s = make("g", 0);
    draw(*s);
    system.push_screen(s);
    system.calculate(); // started, one item loaded
    draw(*s);
    system.calculate();
    system.calculate();
    system.calculate();
    draw(*s);
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0], 1.0f) << "nothing to count yet: 1";
    EXPECT_EQ(drawn[1], 0.25f);
    EXPECT_EQ(drawn[2], 1.0f);
}

// A failing item ends the frame with "Can't load resources: " and what failed: the manager's
// text for an item it could not load, or the message of what the item's loader threw (also
// when that is no std::exception). The same text goes to the log.
TEST_F(ManifestFixture, FailingItemRaisesTheLocatedError)
{
    struct Case {
        const char* path;
        const char* failure;
    } cases[] = {
        {"bad", "Failed to load image: bad"},
        {"throws", "decoder stopped at row 3"},
        {"throws-int", "unknown error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string group = std::string("g-") + c.path;
        items.add(group);
        items.add(group, c.path);
        finished = 0;
        boost::shared_ptr<LoadingScreen> s = make(group, 100000);
        system.push_screen(s);
        frame_host::LogMark mark;
        try {
            system.calculate();
            FAIL() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Can't load resources: ") + c.failure);
        } catch (...) {
            FAIL() << "not a std::runtime_error";
        }
        EXPECT_NE(mark.text().find(c.failure), std::string::npos) << mark.text();
        EXPECT_FALSE(s->done());
        EXPECT_EQ(finished, 0);
        system.pop_all_screens();
        system.calculate();
    }
}

// --- the group loading screen

// Records what the screen reports and opens its protected drawing.
class ProbeScreen : public GrmLoadingScreen {
public:
    void on_loading_started(float fill, std::int32_t jobs) override
    {
        started_fill.push_back(fill);
        started_jobs.push_back(jobs);
    }
    void on_progress_shown(float shown) override { shown_values.push_back(shown); }
    void draw(Pax::Graphics* g) { on_draw(g); }
    std::vector<float> started_fill;
    std::vector<std::int32_t> started_jobs;
    std::vector<float> shown_values;
};

// Loads nothing from disk; a path ending in "/bad" throws.
class JobLoader : public ResourceLoader {
public:
    std::shared_ptr<Resource> load(const std::string& path, const std::string& options) override
    {
        if (path.size() >= 4 && path.compare(path.size() - 4, 4, "/bad") == 0)
            throw std::runtime_error("broken file");
        return std::make_shared<Resource>(path, options);
    }
};

struct GroupFixture : apptest::AppFixture {
    void SetUp() override
    {
        apptest::AppFixture::SetUp();
        app.reset(new apptest::TestApp);
        app->mWidth = 800;
        app->mHeight = 600;
        grm.reset(new GroupResourceManager);
        grm->register_loader("t", std::make_shared<JobLoader>());
        app->mTypedResourceManager = grm.get();
        wm.reset(new Pax::WidgetManager(&host));
        system.reset(new ScreenSystem(wm.get(), nullptr));
    }
    void TearDown() override
    {
        system.reset();
        wm.reset();
        app->mTypedResourceManager = nullptr;
        grm.reset();
        app.reset();
        apptest::AppFixture::TearDown();
    }
    boost::shared_ptr<ProbeScreen> push(const std::set<std::string>& groups)
    {
        boost::shared_ptr<ProbeScreen> s = boost::make_shared<ProbeScreen>();
        s->set_groups(groups);
        s->set_on_loaded([this]() { ++loaded_calls; });
        system->push_screen(s);
        return s;
    }
    // Frames until the screen left the stack (at most `limit`).
    int run_until_closed(ProbeScreen& s, int limit)
    {
        int frames = 0;
        while (s.in_system() && frames < limit) {
            system->calculate();
            ++frames;
        }
        return frames;
    }
    std::unique_ptr<apptest::TestApp> app;
    std::unique_ptr<GroupResourceManager> grm;
    widget_test::FakeHost host;
    std::unique_ptr<Pax::WidgetManager> wm;
    std::unique_ptr<ScreenSystem> system;
    int loaded_calls = 0;
};

TEST_F(GroupFixture, LoadedGroupsCloseInTheStart)
{
    grm->group("ready"); // an empty group: nothing to load
    boost::shared_ptr<ProbeScreen> s = push({"ready"});
    system->calculate(); // pushed and started: closes there
    EXPECT_EQ(loaded_calls, 1);
    ASSERT_EQ(s->started_jobs.size(), 1u);
    EXPECT_EQ(s->started_jobs[0], 0);
    EXPECT_EQ(s->started_fill[0], 0.0f);
    system->calculate(); // the queued pop
    EXPECT_FALSE(s->in_system());
    EXPECT_EQ(loaded_calls, 1) << "called once";
    EXPECT_TRUE(s->shown_values.empty()) << "no progress frame";
}

TEST_F(GroupFixture, AlwaysClosesAndCallsBackOnce)
{
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        int workers;
        int frame_ms;
        float fill_time; // from the expected milliseconds: jobs / workers, whole
    } cases[] = {
        {"one job on four workers: no time to fill", {"a"}, 4, 10, 0.0f},
        {"no time to fill and frames of 0 ms", {"a"}, 4, 0, 0.0f},
        {"frames of 0 ms", {"a", "b", "c"}, 1, 0, 0.003f},
        {"a loader that throws on a worker", {"a", "bad"}, 1, 10, 0.002f},
        {"ordinary frames", {"a", "b"}, 1, 10, 0.002f},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Paths of their own per case: a key loaded before would be no job.
        std::vector<std::string> paths;
        for (const std::string& p : c.paths)
            paths.push_back("data/" + std::to_string(index) + "/" + p);
        ++index;
        loaded_calls = 0;
        grm->set_worker_count(c.workers);
        app->mFrameTime = c.frame_ms;
        const std::string name = std::string("g ") + c.name;
        for (const std::string& p : paths)
            grm->group(name)->add("t", p, "");
        boost::shared_ptr<ProbeScreen> s = push({name});
        system->calculate();
        ASSERT_EQ(s->started_fill.size(), 1u);
        EXPECT_FLOAT_EQ(s->started_fill[0], c.fill_time);
        EXPECT_EQ(s->started_jobs[0], int(c.paths.size()));
        // The workers' part, one job per frame.
        int frames = 0;
        while (s->in_system() && frames < 50) {
            grm->do_job();
            system->calculate();
            ++frames;
        }
        EXPECT_FALSE(s->in_system()) << "closed";
        EXPECT_EQ(loaded_calls, 1);
        for (float v : s->shown_values)
            ASSERT_FALSE(std::isnan(v));
        ASSERT_FALSE(s->shown_values.empty());
        EXPECT_GT(s->shown_values.back(), 0.9999f);
        for (const std::string& p : paths)
            EXPECT_TRUE(grm->is_loaded(corva::resources::ResourceDesc::make_key("t", p, "")));
        if (c.paths.back() == "bad")
            EXPECT_TRUE(grm->find_loaded(corva::resources::ResourceDesc::make_key("t", paths.back(), ""))->is_empty())
                << "the failed resource is kept empty";
    }
}

TEST_F(GroupFixture, ShownProgressNeverPassesTheRealOne)
{
    app->mFrameTime = 10;
    grm->set_worker_count(1);
    grm->group("g")->add("t", "data/a", "");
    grm->group("g")->add("t", "data/b", "");
    boost::shared_ptr<ProbeScreen> s = push({"g"});
    system->calculate();
    grm->do_job(); // half of the weight: the real progress stands at 0.5
    ASSERT_EQ(grm->progress(), 0.5f);
    const size_t before = s->shown_values.size();
    for (int i = 0; i < 5; ++i)
        system->calculate();
    ASSERT_EQ(s->shown_values.size(), before + 5);
    for (float v : s->shown_values)
        EXPECT_LE(v, 0.5f);
    EXPECT_EQ(s->shown_values.back(), 0.5f) << "stops at the real progress";
    EXPECT_TRUE(s->in_system());
    EXPECT_EQ(loaded_calls, 0);
}

TEST_F(GroupFixture, BarsOfShownAndRealProgress)
{
    app->mFrameTime = 10;
    grm->set_worker_count(1);
    grm->group("g")->add("t", "data/a", "");
    grm->group("g")->add("t", "data/b", "");
    boost::shared_ptr<ProbeScreen> s = push({"g"});
    system->calculate();
    grm->do_job();
    for (int i = 0; i < 3; ++i)
        system->calculate();
    ASSERT_EQ(s->shown_progress(), 0.5f);
    Pax::MemoryImage image;
    image.Create(800, 600);
    {
        Pax::Graphics g(&image);
        s->draw(&g);
    }
    const uint32_t* bits = image.GetBits();
    const uint32_t black = 0xFF000000u, white = 0xFFFFFFFFu, red = 0xFFFF0000u;
    struct Probe {
        int x, y;
        uint32_t colour;
    } probes[] = {
        {0, 0, white},   {399, 9, white},  {400, 0, black},  {0, 10, red},    {399, 29, red},
        {400, 10, black}, {0, 30, black},  {799, 599, black}, {400, 300, black},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(bits[p.y * 800 + p.x], p.colour) << p.x << "," << p.y;
}

TEST_F(GroupFixture, DemoSuspendedWhileStacked)
{
    grm->group("g")->add("t", "data/a", "");
    app->mFrameTime = 10;
    boost::shared_ptr<ProbeScreen> s = push({"g"});
    system->calculate();
    EXPECT_TRUE(app->mDemoSuspended.load());
    grm->do_job();
    run_until_closed(*s, 50);
    EXPECT_FALSE(s->in_system());
    EXPECT_FALSE(app->mDemoSuspended.load());
}

} // namespace

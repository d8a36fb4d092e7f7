// The change-screen effect driven by the GUI screen system frame by frame: a full change runs its
// four phases over a one-second animation at 250 ms frames and ends with the stack resumed; popup
// changes and quitting to an empty stack pass at once; the first phase can be skipped for one
// change; a disabled effect lets everything through.

#include "FrameHost.h"

#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/ChangeScreenEffect.h"
#include "corva/fw/gui/ScreenControl.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <string>
#include <vector>

using corva::fw::BasicScreen;
using corva::fw::ChangeScreenEffect;
using frame_host::FrameHost;
using frame_host::LogMark;

namespace {

const char* const start_line = "ChangeScreenEffect::Impl::before_change_effect_start()";
const char* const complete_line = "ChangeScreenEffect::Impl::before_change_effect_complete()";
const char* const after_line = "ChangeScreenEffect::Impl::after_change_effect_start()";
const char* const done_line = "ChangeScreenEffect::Impl::after_change_effect_completed";

// The effect's lines in the order the log got them.
std::vector<std::string> effect_lines(const std::string& log)
{
    std::vector<std::string> out;
    size_t at = 0;
    for (;;) {
        size_t best = std::string::npos;
        const char* found = nullptr;
        for (const char* line : {start_line, complete_line, after_line, done_line}) {
            const size_t p = log.find(line, at);
            if (p < best)
                best = p, found = line;
        }
        if (!found)
            return out;
        out.push_back(found);
        at = best + 1;
    }
}

size_t children(BasicScreen& s) { return s.control()->widget()->GetChildren().size(); }

struct EffectHost : FrameHost {
    explicit EffectHost(const std::string& animation = "fx/change.a3d") : FrameHost(250)
    {
        std::filesystem::create_directories("fx");
        std::ofstream("fx/change.a3d") << "animation";
        effect = boost::make_shared<ChangeScreenEffect>(system.get(), animation);
        system->set_change_screen_effect(effect);
        a = boost::make_shared<BasicScreen>();
        b = boost::make_shared<BasicScreen>();
        system->push_screen(a);
        frame();
        a_children = children(*a);
        b_children = children(*b);
    }
    boost::shared_ptr<ChangeScreenEffect> effect;
    boost::shared_ptr<BasicScreen> a, b;
    size_t a_children = 0, b_children = 0;
};

} // namespace

TEST(ChangeScreenEffect, FullChangeRunsFourPhasesAndResumesTheStack)
{
    EffectHost host;
    ASSERT_EQ(host.system->top_screen(), host.a) << "the first push meets an empty stack and passes";
    EXPECT_FALSE(host.effect->is_running());
    LogMark log;
    host.system->push_screen(host.b);
    EXPECT_TRUE(host.effect->would_start());

    // After each frame: 250 ms steps over an animation of 1 s; forward while time is not past the
    // length, backward from the length to exactly 0.
    struct Row {
        int phase;
        float progress;
        const char* top;
        const char* covered; // the screen the effect hangs over, "" for none
        bool top_active;
    } rows[] = {
        {1, 0.0f, "a", "a", false},  {1, 0.25f, "a", "a", false}, {1, 0.5f, "a", "a", false},
        {1, 0.75f, "a", "a", false}, {1, 1.0f, "a", "a", false},  {2, 1.0f, "a", "a", true},
        {3, 0.0f, "b", "b", false},  {3, 0.25f, "b", "b", false}, {3, 0.5f, "b", "b", false},
        {3, 0.75f, "b", "b", false}, {0, 0.0f, "b", "", true},
    };
    int frame = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE("frame " + std::to_string(++frame));
        host.frame();
        EXPECT_EQ(host.effect->phase(), row.phase);
        EXPECT_FLOAT_EQ(host.effect->progress(), row.progress);
        EXPECT_EQ(host.effect->is_running(), row.phase != 0);
        const bool on_b = std::string(row.top) == "b";
        EXPECT_EQ(host.system->top_screen(), on_b ? host.b : host.a);
        EXPECT_EQ(children(*host.a), host.a_children + (std::string(row.covered) == "a"));
        EXPECT_EQ(children(*host.b), host.b_children + (std::string(row.covered) == "b"));
        if (row.phase != 2) {
            EXPECT_EQ((on_b ? host.b : host.a)->is_active(), row.top_active);
        }
    }
    const std::vector<std::string> expected{start_line, complete_line, after_line, done_line};
    EXPECT_EQ(effect_lines(log.text()), expected);
    EXPECT_TRUE(host.system->no_pending_commands());

    // The stack runs again: a popup goes on at the next frame without the effect.
    auto popup = boost::make_shared<BasicScreen>();
    host.system->push_popup(popup);
    host.frame();
    EXPECT_EQ(host.system->top_screen(), popup);
    EXPECT_TRUE(popup->is_active());
    EXPECT_FALSE(host.effect->is_running());
}

TEST(ChangeScreenEffect, ChangesOfPopupsAndQuittingPassAtOnce)
{
    struct Case {
        const char* what;
        std::function<void(EffectHost&, boost::shared_ptr<BasicScreen>&, boost::shared_ptr<BasicScreen>&)> queue;
        size_t stack_after;
        bool would_start; // the queue replaces the full screen, though it needs no effect
    } cases[] = {
        {"a popup pushed",
         [](EffectHost& h, boost::shared_ptr<BasicScreen>& p, boost::shared_ptr<BasicScreen>&) {
             h.system->push_popup(p);
         },
         2, false},
        {"two popups pushed",
         [](EffectHost& h, boost::shared_ptr<BasicScreen>& p, boost::shared_ptr<BasicScreen>& q) {
             h.system->push_popup(p);
             h.system->push_popup(q);
         },
         3, false},
        {"a popup pushed and popped",
         [](EffectHost& h, boost::shared_ptr<BasicScreen>& p, boost::shared_ptr<BasicScreen>&) {
             h.system->push_popup(p);
             h.system->pop_current_screen();
         },
         1, false},
        {"everything popped", [](EffectHost& h, boost::shared_ptr<BasicScreen>&,
                                 boost::shared_ptr<BasicScreen>&) { h.system->pop_all_screens(); },
         0, true},
        {"the only screen popped", [](EffectHost& h, boost::shared_ptr<BasicScreen>&,
                                      boost::shared_ptr<BasicScreen>&) { h.system->pop_current_screen(); },
         0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EffectHost host;
        auto p = boost::make_shared<BasicScreen>();
        auto q = boost::make_shared<BasicScreen>();
        LogMark log;
        c.queue(host, p, q);
        EXPECT_EQ(host.effect->would_start(), c.would_start);
        host.frame();
        EXPECT_TRUE(host.system->no_pending_commands());
        EXPECT_EQ(host.system->stack().size(), c.stack_after);
        EXPECT_FALSE(host.effect->is_running());
        EXPECT_TRUE(effect_lines(log.text()).empty());
        if (!host.system->empty()) {
            EXPECT_TRUE(host.system->top_screen()->is_active());
        }
    }
}

TEST(ChangeScreenEffect, ChangeWithoutTheFirstPhase)
{
    EffectHost host;
    int called = 0;
    host.effect->set_before_change_callback([&] { ++called; });
    host.effect->set_play_before(false, true);

    LogMark log;
    host.system->push_screen(host.b);
    host.frame();
    // Idle to waiting in one step, the callback at once.
    EXPECT_EQ(host.effect->phase(), 2);
    EXPECT_EQ(called, 1);
    const std::vector<std::string> first_two{start_line, complete_line};
    EXPECT_EQ(effect_lines(log.text()), first_two);
    int frames = 1;
    while (host.effect->is_running() && frames < 20) {
        host.frame();
        ++frames;
    }
    // Applied, then four steps back over the second phase.
    EXPECT_EQ(frames, 6);
    EXPECT_EQ(host.system->top_screen(), host.b);
    EXPECT_TRUE(host.b->is_active());

    // The temporary setting is gone: the next change plays its first phase again.
    host.system->push_screen(host.a);
    host.frame();
    EXPECT_EQ(host.effect->phase(), 1);
    EXPECT_EQ(called, 1);
    for (int i = 0; i < 5; ++i)
        host.frame();
    EXPECT_EQ(host.effect->phase(), 2);
    EXPECT_EQ(called, 2);
}

TEST(ChangeScreenEffect, WithoutAnAnimationEachPhaseEndsOnItsFirstStep)
{
    EffectHost host("fx/missing.a3d");
    LogMark log;
    host.system->push_screen(host.b);
    const int phases[] = {1, 2, 3, 0};
    for (int phase : phases) {
        host.frame();
        EXPECT_EQ(host.effect->phase(), phase);
    }
    EXPECT_EQ(effect_lines(log.text()).size(), 4u);
    EXPECT_EQ(host.system->top_screen(), host.b);
    EXPECT_TRUE(host.b->is_active());
}

TEST(ChangeScreenEffect, DisabledEffectLetsEverythingThrough)
{
    {
        SCOPED_TRACE("disabled before the change");
        EffectHost host;
        host.effect->set_enabled(false);
        host.system->push_screen(host.b);
        EXPECT_FALSE(host.effect->would_start());
        host.frame();
        EXPECT_EQ(host.system->top_screen(), host.b);
        EXPECT_TRUE(host.b->is_active());
        EXPECT_FALSE(host.effect->is_running());
        EXPECT_EQ(children(*host.b), host.b_children);
    }
    {
        SCOPED_TRACE("disabled while the first phase plays");
        EffectHost host;
        host.system->push_screen(host.b);
        host.frame();
        host.frame();
        ASSERT_EQ(host.effect->phase(), 1);
        EXPECT_EQ(children(*host.a), host.a_children + 1);
        host.effect->set_enabled(false);
        // The effect leaves the screen and the held change goes through at the next frame.
        EXPECT_EQ(children(*host.a), host.a_children);
        host.frame();
        EXPECT_EQ(host.system->top_screen(), host.b);
        EXPECT_TRUE(host.b->is_active());
        EXPECT_FALSE(host.effect->is_running());
    }
}

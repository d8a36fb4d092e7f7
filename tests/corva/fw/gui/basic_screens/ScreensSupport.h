#pragma once
// Pieces shared by the basic screen tests: a bare application (screen offset, debug-draw flag and
// the group resource manager), a test skin and common skin with loaders that make images and 3D
// animations by path, a screen system over a widget manager of a fake host, and screens and
// effects that write their hooks into one trace.

#include "tests/corva/fw/gui/SkinSupport.h"
#include "tests/corva/fw/gui/screens/GuiTestSupport.h"

#include "animation/a3d/Animation.h"
#include "corva/fw/gui/ScreenEffects.h"
#include "corva/fw/gui/SkinLoaders.h"
#include "framework/app/PaxAppBase.h"
#include "framework/graphics/MemoryImage.h"
#include "platform/window/Headless.h"
#include "resources/GroupResourceManager.h"

#include <boost/make_shared.hpp>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace screens_test {

using gui_test::Trace;

// Images by path are plain images of the listed sizes; 3D animations load for every path ending
// in ".a3d". Every request is written into `requests`.
class PathLoaders : public corva::fw::SkinLoaders {
public:
    std::map<std::string, std::pair<int, int>> images;
    std::vector<std::string> requests;

    bool load_group(Pax::ResourceManager*, const std::string& group, std::string&) override
    {
        requests.push_back("group " + group);
        return true;
    }
    void unload_group(Pax::ResourceManager*, const std::string& group) override
    {
        requests.push_back("ungroup " + group);
    }
    ImagePtr image_by_id(Pax::ResourceManager*, const std::string& id, bool) override
    {
        requests.push_back("id " + id);
        return make(id);
    }
    ImagePtr load_image(const std::string& path) override
    {
        requests.push_back("image " + path);
        return make(path);
    }
    A3dPtr load_a3d(const std::string& path) override
    {
        requests.push_back("a3d " + path);
        if (path.size() < 4 || path.compare(path.size() - 4, 4, ".a3d") != 0)
            return A3dPtr();
        return boost::make_shared<corva::fw::a3d::Animation>();
    }

private:
    ImagePtr make(const std::string& key)
    {
        auto it = images.find(key);
        if (it == images.end())
            return ImagePtr();
        boost::shared_ptr<Pax::MemoryImage> image(new Pax::MemoryImage);
        image->Create(it->second.first, it->second.second);
        image->mFilePath = key;
        return image;
    }
};

// A basic screen that records its hooks; effects and groups are set per test.
class TraceScreen : public corva::fw::BasicScreen {
public:
    TraceScreen(const std::string& name_, Trace& trace_, const std::string& skin_path = "")
        : BasicScreen(nullptr, skin_path), name(name_), trace(trace_)
    {}

    corva::fw::ScreenEffect* create_push_effect() override { return push_effect; }
    corva::fw::ScreenEffect* create_pop_effect() override { return pop_effect; }
    void on_push_effect_finished() override { add("on_push_effect_finished"); }
    void on_pop_effect_finished() override { add("on_pop_effect_finished"); }
    void on_resources_loaded() override
    {
        add("on_resources_loaded");
        BasicScreen::on_resources_loaded();
    }
    void on_escape() override { add("on_escape"); }
    void on_enter() override { add("on_enter"); }
    void on_background_click() override { add("on_background_click"); }
    void collect_resource_groups(std::set<std::string>& groups) override
    {
        BasicScreen::collect_resource_groups(groups);
        groups.insert(extra_groups.begin(), extra_groups.end());
    }

    std::string name;
    Trace& trace;
    corva::fw::ScreenEffect* push_effect = nullptr;
    corva::fw::ScreenEffect* pop_effect = nullptr;
    std::set<std::string> extra_groups;

protected:
    void on_start() override
    {
        add("on_start");
        BasicScreen::on_start();
    }
    void on_show() override
    {
        add("on_show");
        BasicScreen::on_show();
    }
    void on_hide() override
    {
        add("on_hide");
        BasicScreen::on_hide();
    }
    void on_activate() override
    {
        add("on_activate");
        BasicScreen::on_activate();
    }
    void on_calculate() override
    {
        add("on_calculate");
        BasicScreen::on_calculate();
    }

private:
    void add(const std::string& what) { trace.push_back(name + "." + what); }
};

// An effect that stays in progress for a given number of its in_progress questions.
class CountingEffect : public corva::fw::PushScreenEffect {
public:
    CountingEffect(corva::fw::BasicScreen* screen, Trace& trace_, int frames_)
        : PushScreenEffect(screen), trace(trace_), frames(frames_)
    {}
    void on_start() override { trace.push_back("effect.on_start"); }
    void on_finish() override { trace.push_back("effect.on_finish"); }
    bool in_progress() override
    {
        trace.push_back("effect.in_progress");
        return frames < 0 || asked++ < frames;
    }
    void on_calculate(float) override { ++steps; }

    Trace& trace;
    int frames;  // negative: never ends by itself
    int asked = 0;
    int steps = 0;
};

// A bare application with a headless window system, a group resource manager and a screen
// system over a widget manager of a fake host, on a test skin.
struct ScreensFixture : skin_test::SkinScopes {
    void SetUp() override
    {
        skin_test::SkinScopes::SetUp();
        platform::set_window_system(&ws);
        app.reset(new Pax::PaxAppBase);
        groups = new corva::resources::GroupResourceManager;
        app->mTypedResourceManager = groups;
        loaders = std::make_shared<PathLoaders>();
        corva::fw::set_skin_loaders(loaders);
        corva::fw::Skin::set_design_size(800, 600);
    }
    void TearDown() override
    {
        system.reset();
        corva::fw::set_skin_loaders(nullptr);
        app->mTypedResourceManager = nullptr;
        delete groups;
        app.reset();
        platform::set_window_system(nullptr);
        skin_test::SkinScopes::TearDown();
    }

    // Writes both skin files and makes the skins.
    void make_skins(const std::string& main_body, const std::string& common_body)
    {
        write_file(folder + "/common_skin.xml", common_body);
        make_skin(main_body);
        corva::fw::Skin::create_common(nullptr);
    }
    void start_system()
    {
        system.reset();
        manager.reset(new Pax::WidgetManager(&host));
        system.reset(new corva::fw::ScreenSystem(manager.get(), nullptr));
    }
    // One frame: the screen commands and the screens' calculation, then the widget update.
    void frame()
    {
        system->calculate();
        manager->UpdateFrame();
    }
    bool in_tree(corva::fw::Control* c) const { return manager->HasWidget(c->widget()); }
    std::string current_group() const
    {
        return groups->current_group() ? groups->current_group()->name() : "(none)";
    }

    platform::HeadlessWindowSystem ws;
    std::unique_ptr<Pax::PaxAppBase> app;
    corva::resources::GroupResourceManager* groups = nullptr;
    std::shared_ptr<PathLoaders> loaders;
    widget_test::FakeHost host;
    std::unique_ptr<Pax::WidgetManager> manager;
    std::unique_ptr<corva::fw::ScreenSystem> system;
};

} // namespace screens_test

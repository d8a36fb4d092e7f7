#pragma once
// The screens shown while resources load. LoadingScreen loads one group of the resource manifest
// on the main thread, a budget of milliseconds per frame, and lets its creator draw the progress.
// GrmLoadingScreen waits for the background loading of the group resource manager for a screen
// whose groups are not in yet, shows the progress as bars and calls the screen back when done.

#include "corva/fw/gui/BasicScreen.h"

#include <boost/function.hpp>

#include <cstdint>
#include <set>
#include <string>

namespace Pax {
class Graphics;
}

namespace corva {
namespace resources {
class GroupResourceManager;
}

namespace fw {

class ManifestGroupLoading;
class ScreenSystem;

class LoadingScreen : public BasicScreen {
public:
    typedef boost::function<void(Pax::Graphics*, float)> DrawProgress;
    typedef boost::function<void()> Finished;

    // Loads `group` through the screen system's resource manager.
    LoadingScreen(ScreenSystem* system, const std::string& group, const DrawProgress& draw_progress,
                  const Finished& finished, std::uint32_t budget_ms);
    ~LoadingScreen() override;

    bool started() const { return started_; }
    bool done() const { return done_; }

protected:
    void on_activate() override;
    // Calls `finished` once the group is loaded (every frame until the screen is popped); before
    // that loads items until the budget is spent. A failing item throws std::runtime_error
    // "Can't load resources: " followed by the manager's error text, or by the message of what
    // the item's loader threw when the manager has none.
    void on_calculate() override;
    // The progress is loaded / total; 1 while the total is 0 (nothing to load, or not started).
    void on_draw(Pax::Graphics* g) override;

private:
    ManifestGroupLoading* resource_manager_;
    DrawProgress draw_progress_;
    Finished finished_;
    std::uint32_t budget_ms_;
    std::string group_;
    bool started_ = false;
    bool done_ = false;
};

class GrmLoadingScreen : public BasicScreen {
public:
    GrmLoadingScreen();
    ~GrmLoadingScreen() override;

    void set_groups(const std::set<std::string>& groups) { groups_ = groups; }
    void set_on_loaded(const boost::function<void()>& on_loaded) { on_loaded_ = on_loaded; }
    float shown_progress() const { return shown_; }
    float fill_time() const { return fill_time_; }

    // Told when loading begins (seconds the load is expected to take, jobs queued) and each frame
    // with the progress shown.
    virtual void on_loading_started(float, std::int32_t) {}
    virtual void on_progress_shown(float) {}

protected:
    void on_start() override;
    void on_push() override;
    void on_pop() override;
    void on_show() override;
    void on_calculate() override;
    // A white bar of the shown progress over a red bar of the real one, on black.
    void on_draw(Pax::Graphics* g) override;

private:
    // Pops the screen without an effect and calls the waiting screen back, once.
    void finish();

    boost::function<void()> on_loaded_;
    std::set<std::string> groups_;
    float fill_time_ = 3;
    float shown_ = 0;
    bool finished_ = false;
};

// The application's group resource manager; null without an application or when it has another
// kind of resource manager.
resources::GroupResourceManager* group_resource_manager();

} // namespace fw
} // namespace corva

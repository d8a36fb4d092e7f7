/*
 * Keeps a screen up while resources load, in two ways. LoadingScreen does the loading itself:
 * activation starts its group, each calculate step loads items until a time budget is spent, and
 * drawing hands the loaded fraction to a callback. GrmLoadingScreen only watches the group
 * resource manager: its start names the groups to wait for and begins the loading, and later steps
 * move a smoothed progress towards the real one until the load is complete. Each has a flag for
 * completion, done_ in the first and finished_ in the second, that later steps test first.
 */
#include "corva/fw/gui/LoadingScreen.h"

#include "corva/Log.h"
#include "corva/Throw.h"
#include "corva/fw/gui/ManifestGroupLoading.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/app/ResourceManager.h"

#include "c/g/d3d/Stopwatch.h"
#include "framework/app/PaxAppBase.h"
#include "framework/graphics/Graphics.h"
#include "resources/GroupResourceManager.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <thread>

namespace corva {
namespace fw {

namespace {

// Sizes the root control to the application's window area.
void size_to_application(ScreenControl* control)
{
    if (Pax::PaxAppBase* app = Pax::GetApp())
        control->set_dimensions(math::Dimensions2<int>(app->GetWidth(), app->GetHeight()));
}

} // namespace

resources::GroupResourceManager* group_resource_manager()
{
    Pax::PaxAppBase* app = Pax::GetApp();
    return app ? dynamic_cast<resources::GroupResourceManager*>(app->GetTypedResourceManager()) : nullptr;
}

// --- LoadingScreen

LoadingScreen::LoadingScreen(ScreenSystem* system, const std::string& group,
                             const DrawProgress& draw_progress, const Finished& finished,
                             std::uint32_t budget_ms)
    // Only the interface is used: the manager is reached through its virtual operations.
    : resource_manager_(system ? static_cast<ManifestGroupLoading*>(system->resource_manager()) : nullptr),
      draw_progress_(draw_progress), finished_(finished), budget_ms_(budget_ms), group_(group)
{
    size_to_application(control());
}

LoadingScreen::~LoadingScreen() = default;

void LoadingScreen::on_activate()
{
    BasicScreen::on_activate();
    // A repeated activation must not start the group again, so started_ lets only the first one
    // through.
    if (started_ || !resource_manager_)
        return;
    started_ = true;
    resource_manager_->start_loading(group_);
}

void LoadingScreen::on_calculate()
{
    // The step that finds the load complete only sets done_ and marks the control dirty; finished_
    // is called from the next step on, which leaves room for a drawing at full progress in
    // between.
    if (done_) {
        if (!finished_.empty())
            finished_();
        return;
    }
    if (!started_)
        return;
    const Stopwatch watch;
    // The budget is tested after an item, so even a budget of 0 loads one item per step and the
    // load moves on. An item is not interrupted: with a budget of 20 ms and items of 15 ms, a
    // second one starts at 15 ms and the step ends at about 30 ms.
    do {
        // Compared before loading, so a group with nothing left completes without a call of
        // load_next().
        if (resource_manager_->loaded_count() == resource_manager_->total_count()) {
            done_ = true;
            control()->mark_dirty();
            break;
        }
        // What failed: the manager's text for a failed item, otherwise the message of whatever
        // the item's loader threw.
        std::string failure;
        bool failed = false;
        try {
            resource_manager_->load_next();
        } catch (const std::exception& error) {
            failed = true;
            failure = resource_manager_->error_text();
            if (failure.empty())
                failure = error.what();
        } catch (...) {
            failed = true;
            failure = resource_manager_->error_text();
            if (failure.empty())
                failure = "unknown error";
        }
        // Both handlers end here, so the text is logged before the exception leaves the step.
        // done_ stays false, and finished_ is not called for this step.
        if (failed) {
            log_text(error_channel, failure);
            throw_runtime_error(SourceLocation{"fw\\gui\\LoadingScreen", 80, "corva::fw::LoadingScreen::on_calculate"},
                                "Can't load resources: " + failure);
        }
    } while (watch.elapsed_ms() < budget_ms_);
    control()->mark_dirty();
}

void LoadingScreen::on_draw(Pax::Graphics* g)
{
    if (draw_progress_.empty())
        return;
    float progress = 1.0f;
    // The test for 0 keeps the division defined, and the casts keep the fraction: 3 of 8 items
    // give 0.375, where integer division would give 0.
    if (resource_manager_ && resource_manager_->total_count() != 0)
        progress = static_cast<float>(resource_manager_->loaded_count()) /
                   static_cast<float>(resource_manager_->total_count());
    draw_progress_(g, progress);
}

// --- GrmLoadingScreen

GrmLoadingScreen::GrmLoadingScreen() { size_to_application(control()); }

GrmLoadingScreen::~GrmLoadingScreen() = default;

void GrmLoadingScreen::on_push()
{
    // Paired with the SuspendDemo(false) in on_pop().
    if (Pax::PaxAppBase* app = Pax::GetApp())
        app->SuspendDemo(true);
    BasicScreen::on_push();
}

void GrmLoadingScreen::on_pop()
{
    if (Pax::PaxAppBase* app = Pax::GetApp())
        app->SuspendDemo(false);
    BasicScreen::on_pop();
}

void GrmLoadingScreen::on_show() { BasicScreen::on_show(); }

void GrmLoadingScreen::finish()
{
    if (finished_)
        return;
    // Set before close() and the callback, so a call of finish() from inside either of them does
    // nothing.
    finished_ = true;
    close(true);
    // A screen may be pushed without a callback: nothing to call then.
    if (!on_loaded_.empty())
        on_loaded_();
}

void GrmLoadingScreen::on_start()
{
    resources::LoadingInfo info;
    if (resources::GroupResourceManager* grm = group_resource_manager()) {
        // Every group is named to the manager before begin_loading() fills in the job count and
        // the expected time.
        for (const std::string& name : groups_)
            grm->wait_group(name);
        grm->begin_loading(&info);
    }
    // There is no return after this: with no jobs the callback runs first, and
    // on_loading_started() is still told afterwards.
    if (!info.has_jobs)
        finish();
    fill_time_ = static_cast<float>(info.expected_ms) / 1000.0f;
    on_loading_started(fill_time_, info.job_count);
}

void GrmLoadingScreen::on_calculate()
{
    BasicScreen::on_calculate();
    // Closed already (its pop is queued): the waiting screen was called back once.
    if (finished_)
        return;
    resources::GroupResourceManager* grm = group_resource_manager();
    const float dt = step_seconds();
    const float p = grm ? grm->progress() : 1.0f;
    // The real progress is more than a fifth ahead, so the bar speeds up. With 0.5 shown and 0.7
    // real, 0.7 is above 0.6 and a fill time of 3.3 s drops to 3 s.
    if (p > shown_ * 1.2f)
        fill_time_ = fill_time_ / 1.1f;
    if (shown_ < p) {
        // With no time to fill (nothing expected) or a frame that took no time the shown progress
        // snaps to the real one: 0 / 0 would make it NaN, which never passes the end.
        if (fill_time_ > 0 && dt > 0)
            shown_ = shown_ + dt / fill_time_;
        else
            shown_ = p;
    }
    // The shown progress has overtaken the real one: it is set back to it, and the fill time grows
    // by a tenth so that the bar runs slower from now on.
    if (shown_ > p) {
        shown_ = p;
        fill_time_ = fill_time_ * 1.1f;
    }
    on_progress_shown(shown_);
    control()->mark_dirty();
    // The limit lies just below 1 to allow for float rounding. A full bar is not enough while a
    // manager still reports work; without a manager the bar alone decides.
    if (shown_ > 0.9999f && (!grm || grm->is_loading_complete())) {
        finish();
        return;
    }
    // Leaves processor time to the loading threads.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void GrmLoadingScreen::on_draw(Pax::Graphics* g)
{
    int width = 0, height = 0, x0 = 0;
    if (Pax::PaxAppBase* app = Pax::GetApp()) {
        width = app->GetWidth();
        height = app->GetHeight();
        int y0 = 0;
        app->GetScreenOffset(&x0, &y0);
    }
    resources::GroupResourceManager* grm = group_resource_manager();
    const float p = grm ? grm->progress() : 1.0f;
    // The colour is put back at the end, so later drawing with the same graphics does not inherit
    // the red of the second bar.
    const Pax::Color saved = g->GetColor();
    g->SetColor(Pax::Color(0, 0, 0, 255));
    g->FillRect(x0, 0, width, height);
    g->SetColor(Pax::Color(255, 255, 255, 255));
    // Adding 0.5 rounds to the nearest pixel: a width of 800 at 0.256 is 204.8 and gives 205.
    g->FillRect(x0, 0, static_cast<int>(width * shown_ + 0.5f), 10);
    g->SetColor(Pax::Color(255, 0, 0, 255));
    g->FillRect(x0, 10, static_cast<int>(width * p + 0.5f), 20);
    g->SetColor(saved);
}

} // namespace fw
} // namespace corva

/*
 * Serves a screen as its control: it loads and draws the background, turns unclaimed input into
 * the screen's hooks and sets the widget manager's fader. Activation loads the background,
 * on_calculate advances the animation and creates the inactive-screen drawer when one is wanted,
 * and draw updates the fader, paints the background and then lets the screen draw. The state sits
 * in ScreenControl_Impl_, whose screen may be null. The heatmap recorder is shared by all screen
 * controls and guarded by one mutex.
 */
#include "corva/fw/gui/ScreenControl.h"

#include "corva/Lookups.h"
#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/InactiveScreenDrawer.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/SkinLoaders.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"
#include "animation/a3d/AnimationRender.h"
#include "framework/app/PaxAppBase.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/util/StringUtil.h"
#include "framework/widgets/WidgetManager.h"
#include "framework/widgets/WidgetsFaderEffect.h"

#include <mutex>

namespace corva {
namespace fw {

namespace {

std::mutex& recorder_lock()
{
    static std::mutex lock;
    return lock;
}

HeatmapRecorder& recorder()
{
    static HeatmapRecorder r;
    return r;
}

math::Point2<int> screen_offset_of_app()
{
    int x = 0, y = 0;
    if (Pax::PaxAppBase* app = Pax::GetApp())
        app->GetScreenOffset(&x, &y);
    return math::Point2<int>(x, y);
}

} // namespace

void set_heatmap_recorder(const HeatmapRecorder& r)
{
    std::lock_guard<std::mutex> guard(recorder_lock());
    recorder() = r;
}

class ScreenControl_Impl_ {
public:
    ScreenControl_Impl_(ScreenControl* owner_, const std::string& skin_path_, BasicScreen* screen_)
        : owner(owner_), skin_path(skin_path_), screen(screen_),
          background_animation(new a3d::AnimationRender)
    {}

    // The manager of the screen's system comes first and the app's is the fallback; null comes
    // back when neither exists, so callers must check.
    Pax::WidgetManager* widget_manager() const
    {
        if (screen)
            if (ScreenSystem* s = screen->system())
                if (s->widget_manager())
                    return s->widget_manager();
        Pax::PaxAppBase* app = Pax::GetApp();
        return app ? app->mWidgetManager : nullptr;
    }

    ScreenControl* owner;
    std::string skin_path;
    BasicScreen* screen;
    std::string heatmap_group;
    // An empty location switches recording off in test_event.
    std::string heatmap_location;
    bool modal = true;
    boost::shared_ptr<Pax::Image> background_image;
    boost::shared_ptr<a3d::AnimationRender> background_animation;
    boost::shared_ptr<Pax::Image> loaded_image;
    boost::shared_ptr<Control> drawer;
    bool drawer_wanted = true;
    ScreenControl::FaderFactory fader_factory;
};

ScreenControl::ScreenControl(const std::string& skin_path, BasicScreen* screen)
    : Control(skin_path, lang_property_manager_id), impl_(new ScreenControl_Impl_(this, skin_path, screen))
{}

ScreenControl::ScreenControl(BasicScreen* screen)
    : Control(std::string(), lang_property_manager_id),
      impl_(new ScreenControl_Impl_(this, std::string(), screen))
{}

ScreenControl::~ScreenControl()
{
    delete impl_;
    impl_ = nullptr;
}

BasicScreen* ScreenControl::screen() const { return impl_->screen; }
const std::string& ScreenControl::skin_path() const { return impl_->skin_path; }

// Only the background lookup follows the new path; the path handed to Control at construction is
// not changed here.
void ScreenControl::set_skin_path(const std::string& skin_path)
{
    impl_->skin_path = skin_path;
    load_background();
}

bool ScreenControl::is_modal() const { return impl_->modal; }
void ScreenControl::set_modal(bool modal) { impl_->modal = modal; }

// Centres once, from the size the control has at this moment, so a later resize needs another
// call; false does not move it back. With a design width of 800, a control width of 300 and an app
// offset of 20, x is 400 - 150 - 20 = 230.
void ScreenControl::set_centered(bool centered)
{
    if (!centered)
        return;
    const Skin::IntPair& design = Skin::design_size();
    const math::Point2<int> offset = screen_offset_of_app();
    const math::Dimensions2<int> d = dimensions();
    set_position(math::Point2<int>(design.first / 2 - d.width / 2 - offset.x,
                                   design.second / 2 - d.height / 2 - offset.y));
}

const boost::shared_ptr<Pax::Image>& ScreenControl::background_image() const
{
    return impl_->background_image;
}

// A null image removes the picture, which lets the next load_background search the main skin
// again; a picture that is set keeps that search from happening.
void ScreenControl::set_background_image(const boost::shared_ptr<Pax::Image>& image)
{
    impl_->background_image = image;
    mark_dirty();
}

const boost::shared_ptr<a3d::AnimationRender>& ScreenControl::background_animation() const
{
    return impl_->background_animation;
}

void ScreenControl::set_heatmap(const std::string& group, const std::string& location)
{
    impl_->heatmap_group = group;
    impl_->heatmap_location = location;
}

void ScreenControl::set_fader_factory(const FaderFactory& factory) { impl_->fader_factory = factory; }

const boost::shared_ptr<Control>& ScreenControl::inactive_screen_drawer() const { return impl_->drawer; }

// Without a drawer this only records the wish, and the next on_calculate tries to create one.
void ScreenControl::enable_inactive_screen_drawer()
{
    impl_->drawer_wanted = true;
    if (impl_->drawer) {
        impl_->drawer->set_enabled(true);
        impl_->drawer->set_visible(true);
    }
}

void ScreenControl::disable_inactive_screen_drawer()
{
    impl_->drawer_wanted = false;
    if (impl_->drawer) {
        impl_->drawer->disable();
        impl_->drawer->set_visible(false);
    }
}

// Only observes: presses are recorded while the screen is on top, and the answer is true for every
// event, recorded or not.
EventWanted ScreenControl::test_event(const events::Event& e)
{
    if (!impl_->heatmap_location.empty() && impl_->screen && impl_->screen->is_top())
        if (const SelectPressEvent* press = dynamic_cast<const SelectPressEvent*>(&e)) {
            // The recorder is copied under the lock and called after its release, so it may itself
            // call set_heatmap_recorder without locking the same mutex twice, and a slow one holds
            // up no other thread here.
            HeatmapRecorder r;
            {
                std::lock_guard<std::mutex> guard(recorder_lock());
                r = recorder();
            }
            if (r) {
                const math::Point2<int> p = press->position();
                const math::Point2<int> offset = screen_offset_of_app();
                // The app's offset is added, so a press at (10, 20) with an offset of (5, 0) is
                // recorded as (15, 20).
                r(impl_->heatmap_group, impl_->heatmap_location, p.x + offset.x, p.y + offset.y);
            }
        }
    return true;
}

// An inactive screen, or an active one that is neither on top nor a popup, answers false and
// leaves the event to others. The top screen answers true even when no hook ran.
EventHandled ScreenControl::process_event(const events::Event& e)
{
    BasicScreen* s = impl_->screen;
    if (!s || !s->is_active())
        return false;
    // Input never passes below an active popup; the top screen, a popup too,
    // still turns the keys and presses no control took into its hooks.
    if (!s->is_top())
        return s->is_popup();
    if (!e.receiver()) {
        if (dynamic_cast<const SelectPressEvent*>(&e)) {
            s->on_background_click();
        } else if (const KeyPressEvent* key = dynamic_cast<const KeyPressEvent*>(&e)) {
            if (key->key() == 13)
                s->on_enter();
            else if (key->key() == 27)
                s->on_escape();
        }
    }
    return true;
}

void ScreenControl::on_mouse_move(int x, int y)
{
    if (impl_->screen)
        impl_->screen->on_mouse_move(x, y);
}

void ScreenControl::on_activate()
{
    Control::on_activate();
    load_background();
}

void ScreenControl::on_deactivate() { Control::on_deactivate(); }

void ScreenControl::on_calculate(float seconds)
{
    Control::on_calculate(seconds);
    if (impl_->background_animation && impl_->background_animation->has_animation())
        impl_->background_animation->update(seconds);
    // An existing drawer is kept. When creation gives null, drawer_wanted is cleared, so it is not
    // tried again on each calculation until enable_inactive_screen_drawer asks for it.
    if (!impl_->drawer && impl_->drawer_wanted) {
        impl_->drawer = create_inactive_screen_drawer(impl_->screen);
        if (!impl_->drawer)
            disable_inactive_screen_drawer();
    }
}

// Search order: the animation at "backgroundA3D-image" in the common skin, the file named by that
// entry's path, a picture already held (set by a caller or left by an earlier load), the main
// skin's "background-image" path, and last its image "background" under the skin path. The first
// that applies ends the search; an empty skin path skips all of it.
void ScreenControl::load_background()
{
    const std::string& p = impl_->skin_path;
    if (!p.empty()) {
        const std::string a = p + "/backgroundA3D-image";
        const std::string b = p + "/background-image";
        Skin* common = Skin::common_instance();
        Skin* main = skin();
        bool animated = false;
        if (common) {
            // The animated background is optional; the picture below stands in for it.
            QuietLookups optional;
            common->get_string(a, "path", "");
            impl_->background_animation = common->path_animation(a);
            animated = impl_->background_animation->has_animation();
        }
        if (!animated) {
            std::string f;
            if (common && common->value_exist(a + "/@path"))
                f = common->get_string(a, "path", "");
            if (!f.empty()) {
                // The extension picks the loader only for a file that exists, and the comparison
                // is case-sensitive.
                const std::string::size_type dot = f.rfind('.');
                if (Pax::FileExists(f)) {
                    if (dot != std::string::npos && f.substr(dot) == ".a3d") {
                        impl_->background_animation->set_animation(skin_loaders()->load_a3d(f));
                    } else {
                        impl_->loaded_image = common->get_image(f, true);
                        impl_->background_image = impl_->loaded_image;
                    }
                } else if (Pax::FileExists(f + ".a3d")) {
                    // The path may leave out the extension: "gui/menu" loads "gui/menu.a3d" when
                    // there is no file "gui/menu" itself.
                    impl_->background_animation->set_animation(skin_loaders()->load_a3d(f + ".a3d"));
                } else {
                    impl_->loaded_image = common->get_image(f, true);
                    impl_->background_image = impl_->loaded_image;
                }
            } else if (impl_->background_image) {
                // An image set before stays.
            } else if (main && main->value_exist_at(b, "path") && !main->get_string(b, "path", "").empty()) {
                impl_->loaded_image = main->path_image(b, nullptr, true);
                impl_->background_image = impl_->loaded_image;
            } else if (main) {
                impl_->background_image = main->find_image(p + "/background");
            }
        }
    }
    // Runs for an empty skin path too, so a picture from set_background_image can give the size.
    // Both sides must be 0: a 0 x 40 control keeps its size.
    const math::Dimensions2<int> d = dimensions();
    if (d.width == 0 && d.height == 0 && impl_->background_image)
        set_dimensions(math::Dimensions2<int>(impl_->background_image->GetWidth(),
                                              impl_->background_image->GetHeight()));
}

void ScreenControl::draw(Pax::Graphics* g)
{
    Pax::PaxAppBase* app = Pax::GetApp();
    const math::Dimensions2<int> d = dimensions();
    if (app && app->mDebugDraw) {
        const Pax::Color saved = g->GetColor();
        const math::Point2<int> at = position();
        g->SetColor(Pax::Color(100, 100, 100, 255));
        g->FillRect(at.x, at.y, d.width, d.height);
        g->SetColor(saved);
    }
    // Repeated on every draw, because which screen is on top can change between draws.
    update_modal_fader();
    if (impl_->background_animation && impl_->background_animation->has_animation()) {
        impl_->background_animation->render(*g);
    } else if (Pax::Image* image = impl_->background_image.get()) {
        // A picture of exactly the control's size is drawn as it is; one of another size is
        // stretched to fit.
        if (image->GetWidth() == d.width && image->GetHeight() == d.height)
            g->DrawImage(image, 0, 0);
        else
            g->DrawImage(image, 0, 0, d.width, d.height);
    }
    // Comes last, so the screen's own drawing lies over the background.
    if (impl_->screen)
        impl_->screen->on_draw(g);
}

void ScreenControl::update_modal_fader()
{
    Pax::WidgetManager* wm = impl_->widget_manager();
    BasicScreen* s = impl_->screen;
    if (!wm || !s)
        return;
    // A modal control acts only for a popup on top, and the comparison with mFaderWidget keeps it
    // from making a new effect on each draw. A modal screen that is no popup leaves the fader as
    // it is.
    if (impl_->modal) {
        if (s->is_popup() && s->is_top() && wm->mFaderWidget != widget())
            wm->SetFaderEffect(widget(), create_fader_effect());
        return;
    }
    // A non-modal screen on top removes a fader that belongs to another widget; a non-modal popup
    // does not, so a fader set before it stays.
    if (wm->mFaderWidget && wm->mFaderWidget != widget() && s->is_top() && !s->is_popup())
        wm->SetFaderEffect(nullptr, nullptr);
}

// A set factory decides alone, whatever it returns; otherwise the black effect gets the manager's
// host, or null without a manager.
std::shared_ptr<Pax::WidgetsFaderEffect> ScreenControl::create_fader_effect()
{
    if (impl_->fader_factory)
        return impl_->fader_factory();
    Pax::WidgetManager* wm = impl_->widget_manager();
    return std::make_shared<Pax::BlackWidgetsFaderEffect>(wm ? wm->GetHost() : nullptr);
}

} // namespace fw
} // namespace corva

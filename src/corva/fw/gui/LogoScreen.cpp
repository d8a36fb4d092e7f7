/*
 * Shows a queue of logos one at a time, each through three phases: fading in, staying and fading
 * out. Calculate and draw steps take turns: on_calculate() takes the elapsed time off the current
 * phase, but only after a drawing, and on_draw() paints the front logo with the alpha for the time
 * left and then lets Impl::advance() change phase or logo. When the queue is empty supply_logos()
 * is asked for more, and if it adds none the screen finishes. DefaultLogoScreen collects candidate
 * paths when it starts and turns them into logos one by one through that call.
 */
#include "corva/fw/gui/LogoScreen.h"

#include "animation/a3d/AnimationRender.h"
#include "animation/a3d/ResourceA3d.h"
#include "corva/File.h"
#include "corva/Strings.h"
#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/ScreenControl.h"
#include "framework/app/PaxAppBase.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageResources.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/pak/PakInterface.h"
#include "framework/widgets/FlashWidget.h"
#include "resources/GroupResourceManager.h"

#include <boost/make_shared.hpp>

#include <list>
#include <set>

namespace corva {
namespace fw {

namespace {

math::Dimensions2<int> app_size()
{
    // Without an application the size falls back to 800 by 600, so images and controls still get a
    // usable area.
    Pax::PaxAppBase* app = Pax::GetApp();
    return app ? math::Dimensions2<int>(app->GetAppWidth(), app->GetAppHeight()) : math::Dimensions2<int>(800, 600);
}

// A new image of the size, every pixel the colour.
Pax::MemoryImage* filled_image(const math::Dimensions2<int>& size, const Pax::Color& color)
{
    // The caller owns the image; both users in this code put it straight into a unique_ptr.
    Pax::MemoryImage* image = new Pax::MemoryImage();
    image->Create(size.width, size.height);
    image->ClearRect(Pax::Rect(0, 0, size.width, size.height));
    image->FillRect(Pax::Rect(0, 0, size.width, size.height), color, 0);
    return image;
}

// The application's typed resource manager as the group resource manager, null when it is none.
resources::GroupResourceManager* group_manager()
{
    Pax::PaxAppBase* app = Pax::GetApp();
    return app ? dynamic_cast<resources::GroupResourceManager*>(app->mTypedResourceManager) : nullptr;
}

// Rounds to the nearest byte for an alpha from 0 to 1: 0.5 gives 127.5 + 0.5 = 128, and 1 gives
// 255. Values outside that range are not clamped here.
int alpha_byte(float alpha) { return static_cast<int>(alpha * 255.0f + 0.5f); }

// The folder scan registers its files in this group, on_start() clears it and the destructor of
// DefaultLogoScreen unloads it, so all of them must use the same name.
const char* const logo_group = "default_logo_screen";

} // namespace

// ---------------------------------------------------------------------------
// Logo kinds

ImageLogoFaderObject::ImageLogoFaderObject(const std::shared_ptr<Pax::Image>& image) : image_(image) {}

void ImageLogoFaderObject::draw(Pax::Graphics* g, float alpha)
{
    if (!g || !image_)
        return;
    const math::Dimensions2<int> area = app_size();
    Pax::PaxAppBase* app = Pax::GetApp();
    const int window_width = app ? app->GetWindowWidth() : area.width;
    const int window_height = app ? app->GetWindowHeight() : area.height;
    // Clip, colour, tint and scaling are changed below; saving the state keeps them from reaching
    // whatever is drawn next.
    g->PushState();
    g->ClipRect(0, 0, area.width, area.height);
    g->SetColor(Pax::Color(255, 255, 255, alpha_byte(alpha)));
    g->SetTintImages(true);
    g->SetFastScaling(true);
    // Half the difference of the sizes centres the picture, and the corner is negative when the
    // window is larger: an area of 800 by 600 and a window of 1000 by 700 give (-100, -50).
    g->DrawImage(image_.get(), (area.width - window_width) / 2, (area.height - window_height) / 2, window_width,
                 window_height);
    g->PopState();
}

A3DLogoFaderObject::A3DLogoFaderObject(const a3d::AnimationPtr& animation)
    : render_(boost::make_shared<a3d::AnimationRender>())
{
    render_->set_animation(animation);
    int x = 0, y = 0;
    if (Pax::PaxAppBase* app = Pax::GetApp())
        app->GetScreenOffset(&x, &y);
    // The offset is subtracted, so a screen offset of (40, 0) places the animation at (-40, 0). It
    // is read once, so a later change of the offset does not move this logo.
    render_->set_position(-static_cast<float>(x), -static_cast<float>(y));
}

void A3DLogoFaderObject::update(float seconds) { render_->update(seconds); }

void A3DLogoFaderObject::draw(Pax::Graphics* g, float)
{
    // Once the animation has finished nothing is drawn for it, and the background shows alone
    // until the phase ends.
    if (g && !render_->is_finished())
        render_->render(*g);
}

// The play time becomes the length of the staying phase; with both fades at 0 it is also the whole
// time of the logo.
float A3DLogoFaderObject::duration() { return render_->play_time(); }

// The Flash widget with a black image drawn over it, the more opaque the lower the alpha.
class FlashLogoFaderObject::Impl {
public:
    class Fader : public Pax::Widget {
    public:
        explicit Fader(Impl* owner_) : owner(owner_) {}
        void Draw(Pax::Graphics* g) override
        {
            g->PushState();
            // The black image takes the opposite of the logo's alpha: at 0.25 it is drawn at 0.75,
            // which is 191 of 255.
            g->SetColor(Pax::Color(255, 255, 255, alpha_byte(1.0f - owner->alpha)));
            g->SetTintImages(true);
            g->DrawImage(owner->black.get(), 0, 0);
            g->PopState();
        }
        Impl* owner;
    };

    explicit Impl(const std::string& movie_path) : flash(0, nullptr), fader(this)
    {
        const math::Dimensions2<int> size = app_size();
        black.reset(filled_image(size, Pax::Color(0, 0, 0, 255)));
        flash.Resize(0, 0, size.width, size.height);
        fader.Resize(0, 0, size.width, size.height);
        flash.AddWidget(&fader);
        // No player exists: the movie never starts and the black fader is all that shows.
        flash.PlayMovie(widen(movie_path));
    }
    // The fader is destroyed before the Flash widget, being declared after it, so it has to leave
    // its parent first or the parent would be left with a pointer to a dead child.
    ~Impl() { flash.RemoveWidget(&fader); }

    Pax::FlashWidget flash;
    Fader fader;
    float alpha = 0.0f;
    std::unique_ptr<Pax::MemoryImage> black;
};

FlashLogoFaderObject::FlashLogoFaderObject(const std::string& movie_path) : impl_(new Impl(movie_path)) {}

FlashLogoFaderObject::~FlashLogoFaderObject() = default;

void FlashLogoFaderObject::draw(Pax::Graphics* g, float alpha)
{
    if (!g)
        return;
    // Stored first because Fader::Draw() reads it. The fader is drawn after the movie so that the
    // black lies on top.
    impl_->alpha = alpha;
    impl_->flash.Draw(g);
    impl_->fader.Draw(g);
}

// ---------------------------------------------------------------------------
// Cancel control

CancelControl::CancelControl(Control* parent, const boost::function<void()>& function)
    : Control(parent, "", names::lang_property_manager_id), function_(function)
{}

EventWanted CancelControl::test_event(const events::Event& e)
{
    return dynamic_cast<const SelectPressEvent*>(&e) != nullptr || dynamic_cast<const KeyPressEvent*>(&e) != nullptr;
}

EventHandled CancelControl::process_event(const events::Event&)
{
    if (function_)
        function_();
    return EventHandled();
}

// ---------------------------------------------------------------------------
// Logo fader screen

class LogoFaderScreen::Impl {
public:
    explicit Impl(LogoFaderScreen* screen_)
        : screen(screen_), parent(screen_->control()), cancel_control(parent, [this] { cancel(); })
    {}

    // The step that ends the screen when nothing is left to show.
    void finish()
    {
        // With a callback set the screen does not close itself; that is left to the callback.
        // While the queue stays empty on_calculate() comes here in every step, so the callback
        // must stand being called more than once.
        if (finished_callback)
            finished_callback();
        else
            screen->screens::Screen::close();
    }

    // Only a negative time means "use the default". 0 is a real length, as the animation logo's
    // fades show.
    float or_default(float value, float fallback) const { return value < 0.0f ? fallback : value; }

    // Moves past every phase of the front logo whose time is up; the next
    // logo moves on from the next drawn frame. The time a step ran past the
    // end of a phase counts in the next one, so that a logo lasts its times
    // whatever the length of the steps.
    void advance()
    {
        // One call may pass several phases. An animation logo 0.01 s past its play time enters
        // phase 3 with 0 - 0.01, which is used up as well, so the loop goes round again, removes
        // the logo and starts the next one 0.01 s short.
        while (!logos.empty() && time_left <= 0.0f) {
            const float over = time_left;
            switch (phase) {
            case 1:
                phase = 2;
                time_left = or_default(logos.front()->duration(), display_time) + over;
                break;
            case 2:
                phase = 3;
                time_left = or_default(logos.front()->fade_out_time(), fade_time) + over;
                break;
            case 3:
                logos.pop_front();
                // Asked for only when the last logo is gone, so supply_logos() can add one logo at
                // a time.
                if (logos.empty())
                    screen->supply_logos();
                if (logos.empty()) {
                    // Back to 0, so that a logo added later gets its fade-in time set in
                    // on_calculate().
                    phase = 0;
                    finish();
                    return;
                }
                phase = 1;
                time_left = or_default(logos.front()->fade_in_time(), display_time) + over;
                return;
            default:
                return;
            }
        }
    }

    void cancel()
    {
        // This test covers cancel events as well as direct calls of the screen's cancel(), since
        // both arrive here.
        if (!cancellable)
            return;
        logos.clear();
        finish();
    }

    LogoFaderScreen* screen;
    std::list<boost::shared_ptr<LogoFaderObject>> logos;
    std::unique_ptr<Pax::MemoryImage> background;
    float display_time = 2.0f;
    float fade_time = 2.0f;
    float time_left = 0.0f;
    // Starts as true so that the first step counts although nothing has been drawn yet.
    bool drawn = true;
    // 0 no logo begun, 1 fading in, 2 fully shown, 3 fading out.
    int phase = 0;
    bool cancellable = true;
    float frame_time = 0.032f;
    // The time of the steps since the last one that counted (drawn frames only).
    float pending_time = 0.0f;
    boost::function<void()> finished_callback;
    // Must stay declared before cancel_control: members are built in the order of declaration, and
    // the control is given this parent.
    Control* parent;
    CancelControl cancel_control;
};

LogoFaderScreen::LogoFaderScreen() : impl_(new Impl(this))
{
    set_background_color(Pax::Color(0, 0, 0, 255));
    control()->set_position(math::Point2<int>(0, 0));
    control()->set_dimensions(app_size());
}

LogoFaderScreen::~LogoFaderScreen() = default;

void LogoFaderScreen::add_logo(const boost::shared_ptr<LogoFaderObject>& logo) { impl_->logos.push_back(logo); }

void LogoFaderScreen::add_image_logo(const std::shared_ptr<Pax::Image>& image)
{
    add_logo(boost::make_shared<ImageLogoFaderObject>(image));
}

void LogoFaderScreen::add_a3d_logo(const a3d::AnimationPtr& animation)
{
    add_logo(boost::make_shared<A3DLogoFaderObject>(animation));
}

void LogoFaderScreen::set_display_time(float seconds) { impl_->display_time = seconds; }
void LogoFaderScreen::set_fade_time(float seconds) { impl_->fade_time = seconds; }
float LogoFaderScreen::fade_time() const { return impl_->fade_time; }
void LogoFaderScreen::set_cancellable(bool cancellable) { impl_->cancellable = cancellable; }

void LogoFaderScreen::set_finished_callback(const boost::function<void()>& callback)
{
    impl_->finished_callback = callback;
}

void LogoFaderScreen::set_background_color(const Pax::Color& color)
{
    // The image has the application's size at the time of the call and replaces the earlier one,
    // which is freed.
    impl_->background.reset(filled_image(app_size(), color));
}

void LogoFaderScreen::cancel() { impl_->cancel(); }

void LogoFaderScreen::on_push()
{
    if (Pax::PaxAppBase* app = Pax::GetApp())
        app->SuspendDemo(true);
    BasicScreen::on_push();
}

void LogoFaderScreen::on_pop()
{
    if (Pax::PaxAppBase* app = Pax::GetApp())
        app->SuspendDemo(false);
    BasicScreen::on_pop();
}

void LogoFaderScreen::on_start()
{
    // The screen loads no groups of its own: its control is activated by its first widget update.
    if (impl_->logos.empty())
        supply_logos();
}

void LogoFaderScreen::on_calculate()
{
    // The step's own time: the real time the application's update covers (its
    // delta), the fixed frame time when it gives none. A count of steps at the
    // fixed frame time would make the logos last longer the slower the frames.
    if (Pax::PaxAppBase* app = Pax::GetApp()) {
        // Both times are in milliseconds; a delta of 16 becomes a frame time of 0.016 s.
        const int step_ms = app->GetUpdateDelta() > 0 ? app->GetUpdateDelta() : app->GetFrameTime();
        impl_->frame_time = static_cast<float>(step_ms / 1000.0);
    }
    if (impl_->logos.empty()) {
        supply_logos();
        if (impl_->logos.empty()) {
            impl_->finish();
            return;
        }
    }
    // Time runs on in the frames that were drawn; the steps between two
    // drawings count in the next drawn one.
    impl_->pending_time += impl_->frame_time;
    // No time is lost by leaving here. If two steps of 0.016 s pass without a drawing, the next
    // counted step adds its own 0.016 s and takes off 0.048 s at once.
    if (!impl_->drawn)
        return;
    impl_->drawn = false;
    // Only the first logo, or one added after the queue ran dry, begins here; advance() starts the
    // others.
    if (impl_->phase == 0) {
        impl_->phase = 1;
        impl_->time_left = impl_->or_default(impl_->logos.front()->fade_in_time(), impl_->display_time);
    }
    const float step = impl_->pending_time;
    impl_->pending_time = 0.0f;
    // The logo gets the same step as the phase clock, so an animation and its time left stay
    // together.
    impl_->logos.front()->update(step);
    impl_->time_left -= step;
}

void LogoFaderScreen::on_draw(Pax::Graphics* g)
{
    impl_->drawn = true;
    if (g && impl_->background)
        g->DrawImage(impl_->background.get(), 0, 0);
    if (impl_->phase != 0 && !impl_->logos.empty()) {
        // With a fade time of 2 s and 0.5 s left, fading in gives (2 - 0.5) / 2 = 0.75 and fading
        // out gives 1 - 0.75 = 0.25.
        const float f = impl_->fade_time;
        const float t = impl_->time_left;
        float alpha = 1.0f;
        if (impl_->phase == 1)
            alpha = (f - t) / f;
        else if (impl_->phase == 3)
            alpha = 1.0f - (f - t) / f;
        // A step can run past the end of the fade-in and make the time left negative, which puts
        // the value above 1. In the fade-out the same overrun gives a value below 0, and the logo
        // is not drawn.
        if (alpha > 1.0f)
            alpha = 1.0f;
        if (alpha > 0.0f)
            impl_->logos.front()->draw(g, alpha);
    }
    // Comes after the drawing, so the front logo is painted before it can be removed. The screen
    // may therefore finish, and its callback run, from inside a draw call.
    impl_->advance();
}

// ---------------------------------------------------------------------------
// Default logo screen

class DefaultLogoScreen::Impl {
public:
    struct Entry {
        int kind; // 0 image, 1 animation
        std::string path;
    };

    explicit Impl(DefaultLogoScreen* owner_) : owner(owner_) {}

    // Reads a folder in two modes. At the top level every plain file becomes an image entry,
    // whatever its extension, and each subfolder is scanned again for .a3d files only. The find
    // data is local to each call, so the nested scan does not disturb the outer one.
    void scan_logo_folder(resources::GroupResourceManager* manager, const std::string& folder, bool animations_only)
    {
        paklib::PakFindData data;
        paklib::PakFind* find =
            paklib::PakFindFirstFile(folder + (animations_only ? "/*.a3d" : "/*.*"), &data);
        if (!find)
            return;
        do {
            const std::string path = folder + "/" + data.file_name;
            if (data.file_attributes & paklib::FILE_ATTRIBUTE_DIRECTORY) {
                // The folder's own entry and its parent's must be skipped, or the recursion would
                // go round the same folders without end.
                if (data.file_name != "." && data.file_name != "..")
                    scan_logo_folder(manager, path, true);
            } else if (animations_only) {
                // The entry is what supply_logos() later tries to show; registering the file in
                // the group as well needs a manager, the entry does not.
                pending.push_back(Entry{1, path});
                if (manager)
                    manager->group(logo_group)->add(a3d_animation_type(), path, "");
            } else {
                pending.push_back(Entry{0, path});
                if (manager)
                    manager->group(logo_group)->add(Pax::ResourceImage::TypeName, path, "");
            }
        } while (paklib::PakFindNextFile(find, &data));
        paklib::PakFindClose(find);
    }

    DefaultLogoScreen* owner;
    std::set<std::string> groups;
    std::list<Entry> pending;
};

DefaultLogoScreen::DefaultLogoScreen() : impl_(new Impl(this))
{
    if (resources::GroupResourceManager* manager = group_manager())
        manager->set_group_loaded(logo_group, 3);
    set_resource_group(logo_group);
}

DefaultLogoScreen::~DefaultLogoScreen()
{
    if (resources::GroupResourceManager* manager = group_manager())
        manager->unload_group(logo_group);
}

void DefaultLogoScreen::add_resource_group(const std::string& name) { impl_->groups.insert(name); }

void DefaultLogoScreen::on_calculate()
{
    bool loaded = true;
    if (resources::GroupResourceManager* manager = group_manager()) {
        for (const std::string& name : impl_->groups)
            loaded = loaded && manager->is_group_loaded(name);
    }
    // Worked out anew in every step, so a value set from outside lasts only until the next one.
    // With no groups named, or without a manager, skipping is allowed at once.
    set_cancellable(loaded);
    LogoFaderScreen::on_calculate();
}

void DefaultLogoScreen::on_start()
{
    // The splash pictures go in first and so are tried before anything found in the folders,
    // splash2 ahead of splash1.
    impl_->pending.push_back(Impl::Entry{0, "fsdata/splash2"});
    impl_->pending.push_back(Impl::Entry{0, "fsdata/splash1"});
    resources::GroupResourceManager* manager = group_manager();
    // Emptied before the two scans below fill it again.
    if (manager)
        manager->group(logo_group)->clear();
    impl_->scan_logo_folder(manager, "publisher/logo", false);
    create_directories("publisher/logo/");
    impl_->scan_logo_folder(manager, "data/logo", false);
    if (manager) {
        manager->set_group_loaded(logo_group, 3);
        for (const std::string& name : impl_->groups)
            manager->set_group_loaded(name, 2);
    }
    // Has to come last: with an empty queue the base class calls supply_logos() at once, and that
    // reads the entries collected above.
    LogoFaderScreen::on_start();
}

void DefaultLogoScreen::supply_logos()
{
    // Stops at the first entry that loads, so each resource is fetched only when its turn comes.
    // Entries that give no image or animation, such as a missing splash picture or a text file in
    // a logo folder, are dropped; if none is left, no logo is added and the screen finishes.
    while (!impl_->pending.empty()) {
        // Copied, because pop_front() destroys the element in the list.
        const Impl::Entry entry = impl_->pending.front();
        impl_->pending.pop_front();
        if (entry.kind == 0) {
            if (std::shared_ptr<Pax::MemoryImage> image = Pax::GetResourceImage(entry.path)) {
                add_image_logo(image);
                return;
            }
        } else if (a3d::AnimationPtr animation = get_a3d_animation(entry.path)) {
            add_a3d_logo(animation);
            return;
        }
    }
}

} // namespace fw
} // namespace corva

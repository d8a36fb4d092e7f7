#pragma once
// The start-up logos: a screen that shows a queue of logos one after another on a plain background,
// each fading in, staying and fading out, and the default logo screen that fills the queue with the
// splash pictures and whatever lies in the publisher's and the game's logo folders. A click or a key
// skips the rest; when no logo is left the screen calls its finished callback or closes itself.

#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/Control.h"

#include "animation/a3d/Animation.h"
#include "framework/graphics/Color.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>

namespace Pax {
class Graphics;
class Image;
} // namespace Pax

namespace corva {
namespace fw {

namespace a3d {
class AnimationRender;
}

// One logo of the queue. A time below 0 lets the screen use its own default.
class LogoFaderObject {
public:
    virtual ~LogoFaderObject() = default;
    virtual void update(float) {}
    // Alpha from 0 to 1.
    virtual void draw(Pax::Graphics* g, float alpha) = 0;
    // Seconds the logo stays fully shown.
    virtual float duration() { return -1.0f; }
    virtual float fade_in_time() { return -1.0f; }
    virtual float fade_out_time() { return -1.0f; }
};

// A still picture stretched to the window's size, centred on the design area.
class ImageLogoFaderObject : public LogoFaderObject {
public:
    explicit ImageLogoFaderObject(const std::shared_ptr<Pax::Image>& image);
    void draw(Pax::Graphics* g, float alpha) override;

private:
    std::shared_ptr<Pax::Image> image_;
};

// A 3D animation played once at full alpha for its play time, without fades.
class A3DLogoFaderObject : public LogoFaderObject {
public:
    explicit A3DLogoFaderObject(const a3d::AnimationPtr& animation);
    void update(float seconds) override;
    void draw(Pax::Graphics* g, float alpha) override;
    float duration() override;
    float fade_in_time() override { return 0.0f; }
    float fade_out_time() override { return 0.0f; }

private:
    boost::shared_ptr<a3d::AnimationRender> render_;
};

// A Flash movie under a black fader. No player exists here, so only the fader shows; no screen
// makes one.
class FlashLogoFaderObject : public LogoFaderObject {
public:
    explicit FlashLogoFaderObject(const std::string& movie_path);
    ~FlashLogoFaderObject() override;
    void draw(Pax::Graphics* g, float alpha) override;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Calls its function for every select press and key press, and leaves the event unhandled.
class CancelControl : public Control {
public:
    CancelControl(Control* parent, const boost::function<void()>& function);
    EventWanted test_event(const events::Event& e) override;
    EventHandled process_event(const events::Event& e) override;

private:
    boost::function<void()> function_;
};

class LogoFaderScreen : public BasicScreen {
public:
    LogoFaderScreen();
    ~LogoFaderScreen() override;

    void add_logo(const boost::shared_ptr<LogoFaderObject>& logo);
    void add_image_logo(const std::shared_ptr<Pax::Image>& image);
    void add_a3d_logo(const a3d::AnimationPtr& animation);

    void set_display_time(float seconds);
    void set_fade_time(float seconds);
    float fade_time() const;
    void set_cancellable(bool cancellable);
    void disable_cancel() { set_cancellable(false); }
    void set_finished_callback(const boost::function<void()>& callback);
    void set_background_color(const Pax::Color& color);

    // What a click or a key does: nothing unless cancellable, else the queue is emptied and the
    // screen finishes.
    void cancel();

    class Impl;

protected:
    // Called whenever the queue is found empty, so that the next logo can be added.
    virtual void supply_logos() {}

    void on_push() override;
    void on_pop() override;
    void on_start() override;
    void on_calculate() override;
    void on_draw(Pax::Graphics* g) override;

private:
    std::unique_ptr<Impl> impl_;
};

class DefaultLogoScreen : public LogoFaderScreen {
public:
    DefaultLogoScreen();
    ~DefaultLogoScreen() override;

    // A resource group that must be loaded before the logos may be skipped.
    void add_resource_group(const std::string& name);

    class Impl;

protected:
    void supply_logos() override;
    void on_start() override;
    void on_calculate() override;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace fw
} // namespace corva

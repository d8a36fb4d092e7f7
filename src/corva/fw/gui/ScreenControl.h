#pragma once
// The root control of a basic screen: every control of the screen hangs under it. It draws the
// screen's background (a still image or a looping 3D animation named in the skin) and then the
// screen's own content, darkens what lies below a modal popup, turns events no other control took
// into the screen's Escape, Enter and background-click hooks, keeps input from reaching screens
// below the active one, and makes the screen's inactive-screen drawer once.

#include "corva/fw/gui/Control.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>

namespace Pax {
class Graphics;
class Image;
class WidgetsFaderEffect;
} // namespace Pax

namespace corva {
namespace fw {

namespace a3d {
class AnimationRender;
}

class BasicScreen;
class ScreenControl_Impl_;

class ScreenControl : public Control {
public:
    typedef boost::function<std::shared_ptr<Pax::WidgetsFaderEffect>()> FaderFactory;

    ScreenControl(const std::string& skin_path, BasicScreen* screen);
    // A control without a skin path.
    explicit ScreenControl(BasicScreen* screen);
    ~ScreenControl() override;

    BasicScreen* screen() const;
    const std::string& skin_path() const;
    // Replaces the skin path and reloads the background.
    void set_skin_path(const std::string& skin_path);

    bool is_modal() const;
    void set_modal(bool modal);
    void clear_modal() { set_modal(false); }
    // True centres the control in the design area, less the screen offset; false leaves it.
    void set_centered(bool centered);

    const boost::shared_ptr<Pax::Image>& background_image() const;
    void set_background_image(const boost::shared_ptr<Pax::Image>& image);
    const boost::shared_ptr<a3d::AnimationRender>& background_animation() const;

    // Left presses on the top screen become heatmap events of this group and location; an empty
    // location turns them off.
    void set_heatmap(const std::string& group, const std::string& location);
    void set_fader_factory(const FaderFactory& factory);

    const boost::shared_ptr<Control>& inactive_screen_drawer() const;
    void enable_inactive_screen_drawer();
    void disable_inactive_screen_drawer();

    void load_background();
    void update_modal_fader();
    void draw(Pax::Graphics* g);

    EventWanted test_event(const events::Event& e) override;
    EventHandled process_event(const events::Event& e) override;
    void on_calculate(float seconds) override;
    void on_draw(Pax::Graphics* g) override { draw(g); }
    void on_activate() override;
    void on_deactivate() override;
    virtual std::shared_ptr<Pax::WidgetsFaderEffect> create_fader_effect();

protected:
    void on_mouse_move(int x, int y) override;

private:
    ScreenControl_Impl_* impl_;
};

// Where heatmap events go: the usage statistics install their recorder at start-up; nothing is
// recorded without one. The position is in window coordinates.
typedef boost::function<void(const std::string& group, const std::string& location, int x, int y)>
    HeatmapRecorder;
void set_heatmap_recorder(const HeatmapRecorder& recorder);

} // namespace fw
} // namespace corva

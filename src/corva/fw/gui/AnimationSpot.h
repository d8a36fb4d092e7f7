#pragma once
// A spot that plays a sprite-sheet animation on its own millisecond clock, forward or backward,
// once or looping, and draws the current frame tinted, additively, mirrored, scaled, rotated, at
// sub-pixel positions or through an extra 4 by 4 transform; and the control that shows one.

#include "corva/fw/gui/BasicSpot.h"
#include "corva/fw/gui/Control.h"

#include "animation/math/Math.h"
#include "framework/graphics/Color.h"

#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>

namespace Pax {
class Graphics;
class Image;
class Matrix3;
} // namespace Pax

namespace corva {
namespace math {

// A box of floats that grows to include other boxes.
struct FloatBox {
    float left = 0, top = 0, right = 0, bottom = 0;

    FloatBox() = default;
    FloatBox(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
    void include(float x1, float y1, float x2, float y2);
};

} // namespace math

namespace fw {

class AnimationData;

// The 4 by 4 matrix (row vectors) of a 2D transform's 3 by 3 matrix (column vectors).
math::Matrix4<float> matrix_from_transform(const Pax::Matrix3& a);

class AnimationSpot : public BasicSpot {
public:
    typedef boost::shared_ptr<Pax::Image> ImagePtr;
    typedef boost::shared_ptr<AnimationData> AnimationDataPtr;

    AnimationSpot();
    ~AnimationSpot() override;

    // The frame data comes with the image; the spot takes the frame size. The play time is
    // kept as it is: call set_play_time afterwards.
    void set_animation(const ImagePtr& image);
    void set_play_time(float seconds);
    float play_time() const;
    void set_time(float seconds);
    float time() const;
    void play();
    void stop();
    void pause();
    void resume();
    bool is_playing() const;

    void set_loop(bool loop);
    bool loop() const;
    void set_mirrored(bool mirrored);
    bool is_mirrored() const;
    void set_additive(bool additive);
    bool is_additive() const;
    void set_hide_when_finished(bool hide);
    // 0 forward, 1 backward; any other value throws at the next advance.
    void set_direction(int direction);
    int direction() const;
    void set_color(const Pax::Color& color);
    const Pax::Color& color() const;
    void set_alpha(float alpha);
    float alpha() const;
    void set_angle(float radians);
    float angle() const;
    void set_scale(float scale);
    float scale() const;
    void set_transform(const math::Matrix4<float>& transform);
    const math::Matrix4<float>& transform() const;
    // The integer parts place the spot; the fractions become the sub-pixel offset.
    void set_position_f(float x, float y);
    math::Point2<float> position_f() const;

    const ImagePtr& image() const;
    const AnimationDataPtr& frame_data() const;
    // Source rectangle of the current frame in the image.
    Pax::Rect frame_rect() const;
    int frame_index() const;
    // Time per frame in milliseconds.
    int frame_duration() const;
    bool has_animation() const;
    int frame_count() const;
    math::Dimensions2<int> animation_dimensions() const;
    math::Rect2<int> frame_box() const;
    // The box around the current frame placed by the full matrix.
    math::FloatBox bounding_box() const;
    // The matrix that places the current frame: centred on the origin, scaled and rotated about
    // its centre, moved to the spot's position.
    math::Matrix4<float> local_matrix() const;

    virtual AnimationSpot* clone() const;
    void copy_from(const AnimationSpot& other);

protected:
    void on_draw(Pax::Graphics* g) override;
    bool on_calculate(float dt) override;
    void on_moved() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Loads a spot from the skin: the image with the path as resource id, then "position",
// "play_time", "loop" and "additive" from the common property manager.
void init_animation_spot(AnimationSpot& spot, const std::string& path);

class StaticAnimation : public Control {
public:
    StaticAnimation();
    explicit StaticAnimation(const std::string& path);
    StaticAnimation(Control* parent, const std::string& path);
    ~StaticAnimation() override;

    // The spot's advance; a visible change asks for a redraw.
    void calculate(float dt);
    void play();
    void stop();
    // Scales the spot keeping the scaled frame's top-left at the control's origin.
    void set_scale(float scale);
    float scale() const;
    void set_spot(const boost::shared_ptr<AnimationSpot>& spot);
    const boost::shared_ptr<AnimationSpot>& spot() const;
    void copy_settings_to(AnimationSpot& other) const;

    void set_animation(const AnimationSpot::ImagePtr& image);
    const AnimationSpot::ImagePtr& image() const;
    void set_play_time(float seconds);
    float play_time() const;
    void set_time(float seconds);
    float time() const;
    void set_loop(bool loop);
    bool loop() const;
    bool has_animation() const;
    // Switches the additive mode on.
    void set_additive();
    bool is_additive() const;
    void set_hide_when_finished(bool hide);
    bool is_playing() const;
    void pause();
    void resume();

    void on_draw(Pax::Graphics* g) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace fw
} // namespace corva

/*
 * Plays sprite-sheet animations and draws the current frame. The time is kept in whole
 * milliseconds; on_calculate moves it, update_frame turns it into a frame index and source
 * rectangle, and on_draw places that rectangle by the cheapest of three routes that the transform,
 * angle, scale and position allow. The frame table comes with the image, and the frame duration is
 * derived from the table's count, so an animation has to be set before its play time.
 * StaticAnimation wraps one shared spot as a control, loads it from the skin and marks itself
 * dirty when the spot reports a change.
 */
#include "corva/fw/gui/AnimationSpot.h"

#include "corva/Profiler.h"
#include "corva/Throw.h"
#include "corva/fw/DrawTransform.h"
#include "corva/fw/gui/AnimationData.h"
#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/properties/FwPropertyHolder.h"

#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/util/Utils.h"

#include <algorithm>
#include <cmath>

namespace corva {
namespace math {

void FloatBox::include(float x1, float y1, float x2, float y2)
{
    left = std::min(left, x1);
    top = std::min(top, y1);
    right = std::max(right, x2);
    bottom = std::max(bottom, y2);
}

} // namespace math

namespace fw {

// Swaps rows and columns and moves the third row and column to index 3, leaving the z axis
// unchanged. The values a.m02 and a.m12, for example, land in row 3, as m.m[3][0] and m.m[3][1].
math::Matrix4<float> matrix_from_transform(const Pax::Matrix3& a)
{
    math::Matrix4<float> m;
    for (auto& row : m.m)
        for (float& v : row)
            v = 0.0f;
    m.m[0][0] = a.m00;
    m.m[0][1] = a.m10;
    m.m[0][3] = a.m20;
    m.m[1][0] = a.m01;
    m.m[1][1] = a.m11;
    m.m[1][3] = a.m21;
    m.m[2][2] = 1.0f;
    m.m[3][0] = a.m02;
    m.m[3][1] = a.m12;
    m.m[3][3] = a.m22;
    return m;
}

namespace {

// Seconds to whole milliseconds, rounded half up and truncated toward zero.
int to_ms(float seconds) { return int(std::trunc(seconds * 1000 + 0.5)); }

} // namespace

struct AnimationSpot::Impl {
    explicit Impl(AnimationSpot* o) : owner(o) {}

    bool update_frame();

    ImagePtr image;
    AnimationDataPtr data;
    // This and the next two fields are in milliseconds, while the public methods take and return
    // seconds.
    int time = 0;
    int play_time = 0;
    int frame_duration = 0;
    Pax::Rect frame_rect = Pax::Rect(0, 0, 0, 0);
    // The value -1 means that no frame is chosen yet; frame_rect is then empty, and the frame
    // table answers that index with a record of zeros.
    int frame_index = -1;
    bool playing = false;
    // Set by stop() and cleared by play(). It separates a spot that has ended, which may stay
    // visible, from one that was never started, which is not drawn.
    bool finished = false;
    bool paused = false;
    bool loop = false;
    bool mirrored = false;
    bool additive = false;
    bool hide_when_finished = true;
    // 0 runs forward and 1 runs backward; on_calculate throws for other values once the spot is
    // playing.
    int direction = 0;
    Pax::Color color = Pax::Color(255, 255, 255, 255);
    float angle = 0.0f;
    float scale = 1.0f;
    // The part of the position below a whole pixel, since the control's rectangle holds integers.
    float sub_x = 0.0f, sub_y = 0.0f;
    math::Matrix4<float> transform;
    // Kept in step by set_transform, so that drawing and the bounding box need not test the matrix
    // each time.
    bool transform_is_identity = true;
    AnimationSpot* owner;
};

// Answers true only when the index changes, which is what tells callers that a redraw is due.
bool AnimationSpot::Impl::update_frame()
{
    if (!data)
        return false;
    int index = frame_duration != 0 ? time / frame_duration : 0;
    // The time may equal the play time: 8 frames over 1000 ms last 125 ms each, so time 300 gives
    // frame 2, but time 1000 gives 8 and is held at 7. An empty table gives -1, which equals the
    // reset index and so picks no frame.
    index = std::min(index, data->frame_count() - 1);
    if (index == frame_index)
        return false;
    frame_index = index;
    const AnimationFrame& f = data->frame(index);
    frame_rect = Pax::Rect(f.left, f.top, f.right - f.left, f.bottom - f.top);
    return true;
}

AnimationSpot::AnimationSpot() : impl_(new Impl(this)) {}

AnimationSpot::~AnimationSpot() = default;

void AnimationSpot::set_animation(const ImagePtr& image)
{
    Impl& d = *impl_;
    d.image = image;
    d.data.reset();
    if (image) {
        // Without a skin the image's own grid gives the frames, as the skin does for an image
        // that has no frame file.
        if (Skin* s = skin())
            d.data = s->image_animation(image);
        else
            d.data.reset(new AnimationRegularData(*image));
    }
    // Forgetting the index makes the next update_frame read the new table even if the number comes
    // out the same.
    d.frame_index = -1;
    d.frame_rect = Pax::Rect(0, 0, 0, 0);
    if (d.data) {
        const AnimationData::Size& size = d.data->frame_size();
        set_dimensions(math::Dimensions2<int>(size.first, size.second));
    }
    // A spot that is not running keeps an empty rectangle until play(), stop() or set_time() picks
    // a frame.
    if (d.image && d.playing && !d.paused)
        d.update_frame();
}

// Call this after set_animation: the frame duration is worked out here from the current frame
// count and is not renewed when the animation changes.
void AnimationSpot::set_play_time(float seconds)
{
    Impl& d = *impl_;
    d.play_time = to_ms(seconds);
    // Without frames there is nothing to divide the play time into.
    const int frames = d.data ? d.data->frame_count() : 0;
    // Rounded to the nearest millisecond: 1000 ms over 3 frames gives 333. A very short time, such
    // as 10 ms over 100 frames, rounds to 0 and takes the default of 100 below, as does a play
    // time of 0.
    d.frame_duration = frames > 0 ? int(std::trunc(double(d.play_time) / frames + 0.5)) : 100;
    if (d.frame_duration == 0)
        d.frame_duration = 100;
}

float AnimationSpot::play_time() const { return float(impl_->play_time) / 1000; }

void AnimationSpot::set_time(float seconds)
{
    impl_->time = to_ms(seconds);
    impl_->update_frame();
    calculate(0);
}

float AnimationSpot::time() const { return float(impl_->time) / 1000; }

// Starts from time 0 whatever the direction, and also clears a pause. To begin elsewhere, call
// set_time() afterwards. Without an image the state stays as it was.
void AnimationSpot::play()
{
    Impl& d = *impl_;
    if (!d.image)
        return;
    d.time = 0;
    d.update_frame();
    calculate(0);
    d.playing = true;
    d.finished = false;
    d.paused = false;
}

// Rewinds to time 0, so a stopped spot that stays visible shows the frame for that time. It counts
// as finished even if it was never played.
void AnimationSpot::stop()
{
    Impl& d = *impl_;
    d.playing = false;
    d.finished = true;
    d.time = 0;
    d.update_frame();
    calculate(0);
}

// Only the time stands still; on_draw does not look at this flag, so a paused spot stays on
// screen.
void AnimationSpot::pause() { impl_->paused = true; }
void AnimationSpot::resume() { impl_->paused = false; }
bool AnimationSpot::is_playing() const { return impl_->playing && !impl_->paused; }
void AnimationSpot::set_loop(bool loop) { impl_->loop = loop; }
bool AnimationSpot::loop() const { return impl_->loop; }
void AnimationSpot::set_mirrored(bool mirrored) { impl_->mirrored = mirrored; }
bool AnimationSpot::is_mirrored() const { return impl_->mirrored; }
void AnimationSpot::set_additive(bool additive) { impl_->additive = additive; }
bool AnimationSpot::is_additive() const { return impl_->additive; }
void AnimationSpot::set_hide_when_finished(bool hide) { impl_->hide_when_finished = hide; }
void AnimationSpot::set_direction(int direction) { impl_->direction = direction; }
int AnimationSpot::direction() const { return impl_->direction; }
void AnimationSpot::set_color(const Pax::Color& color) { impl_->color = color; }
const Pax::Color& AnimationSpot::color() const { return impl_->color; }

void AnimationSpot::set_alpha(float alpha)
{
    // Rounded and then clamped to 0..255. An alpha of 0.5 is stored as 128 and reads back as about
    // 0.502.
    const double a = std::trunc(alpha * 255 + 0.5);
    impl_->color.mAlpha = int(std::max(0.0, std::min(255.0, a)));
}

float AnimationSpot::alpha() const
{
    const int a = impl_->color.mAlpha;
    return a == 255 ? 1.0f : float(a) / 255;
}

void AnimationSpot::set_angle(float radians) { impl_->angle = radians; }
float AnimationSpot::angle() const { return impl_->angle; }
void AnimationSpot::set_scale(float scale) { impl_->scale = scale; }
float AnimationSpot::scale() const { return impl_->scale; }

void AnimationSpot::set_transform(const math::Matrix4<float>& transform)
{
    impl_->transform = transform;
    impl_->transform_is_identity = math::is_identity(transform);
}

const math::Matrix4<float>& AnimationSpot::transform() const { return impl_->transform; }

void AnimationSpot::set_position_f(float x, float y)
{
    // Truncation is toward zero, so -1.25 splits into -1 and -0.25, and the two parts still add up
    // to the given value. The fractions are stored after the move because on_moved clears them.
    const float ix = std::trunc(x), iy = std::trunc(y);
    set_position(math::Point2<int>(int(ix), int(iy)));
    impl_->sub_x = x - ix;
    impl_->sub_y = y - iy;
}

math::Point2<float> AnimationSpot::position_f() const
{
    return math::Point2<float>(float(rect().left) + impl_->sub_x, float(rect().top) + impl_->sub_y);
}

// A fraction belongs to the position it was set with; kept across a move to whole pixels, it would
// shift the spot.
void AnimationSpot::on_moved()
{
    impl_->sub_x = 0.0f;
    impl_->sub_y = 0.0f;
}

const AnimationSpot::ImagePtr& AnimationSpot::image() const { return impl_->image; }
const AnimationSpot::AnimationDataPtr& AnimationSpot::frame_data() const { return impl_->data; }
Pax::Rect AnimationSpot::frame_rect() const { return impl_->frame_rect; }
int AnimationSpot::frame_index() const { return impl_->frame_index; }
int AnimationSpot::frame_duration() const { return impl_->frame_duration; }
bool AnimationSpot::has_animation() const { return bool(impl_->image); }
int AnimationSpot::frame_count() const { return impl_->data ? impl_->data->frame_count() : 0; }

math::Dimensions2<int> AnimationSpot::animation_dimensions() const
{
    if (!impl_->data)
        return math::Dimensions2<int>(0, 0);
    const AnimationData::Size& size = impl_->data->frame_size();
    return math::Dimensions2<int>(size.first, size.second);
}

// The corner comes from the frame's area in the sheet, but the size is the animation's common
// frame size, which can differ from the area's own size in an optimised table.
math::Rect2<int> AnimationSpot::frame_box() const
{
    const math::Dimensions2<int> size = animation_dimensions();
    const Pax::Rect& r = impl_->frame_rect;
    return math::Rect2<int>(r.mX, r.mY, r.mX + size.width, r.mY + size.height);
}

// Maps a point of the frame's source area to its place on screen. The order matters: the frame
// offset and the shift by half the frame size come first, so that scaling, mirroring and turning
// happen about the centre of the full frame. For a 100 by 80 frame with offset (10, 5), scale 2,
// no angle and position (0, 0), the area's corner goes to (-40, -35), then (-80, -70), and ends at
// (-30, -30).
math::Matrix4<float> AnimationSpot::local_matrix() const
{
    const Impl& d = *impl_;
    const math::Dimensions2<int> size = animation_dimensions();
    float ox = 0.0f, oy = 0.0f;
    if (d.data) {
        const AnimationFrame& f = d.data->frame(d.frame_index);
        ox = float(f.offset_x);
        oy = float(f.offset_y);
    }
    const float hw = float(size.width * 0.5), hh = float(size.height * 0.5);
    math::Matrix4<float> m;
    math::translate(m, math::Vector3<float>(ox - hw, oy - hh, 0.0f));
    math::scale(m, math::Vector4<float>(d.mirrored ? -d.scale : d.scale, d.scale, d.scale));
    math::rotate(m, math::Matrix3<float>::rotation(math::Vector3<float>(0.0f, 0.0f, -1.0f), d.angle));
    math::translate(m, math::Vector3<float>(float(rect().left) + d.sub_x + hw, float(rect().top) + d.sub_y + hh, 0.0f));
    return m;
}

// Without frame data the result is a default box. Before a frame is chosen the source area is
// empty, so all four corners fall on one point.
math::FloatBox AnimationSpot::bounding_box() const
{
    const Impl& d = *impl_;
    if (!d.data || d.frame_index >= d.data->frame_count())
        return math::FloatBox();
    math::Matrix4<float> full = local_matrix();
    if (!d.transform_is_identity)
        math::multiply(full, full, d.transform);
    const float w = float(d.frame_rect.mWidth), h = float(d.frame_rect.mHeight);
    const math::Vector3<float> corners[4] = {{0, 0, 0}, {0, h, 0}, {w, h, 0}, {w, 0, 0}};
    math::Vector3<float> p;
    math::transform_point(p, corners[0], full);
    // Starts from the first transformed corner, not from zeros, which would stretch the box to the
    // origin.
    math::FloatBox box(p.x, p.y, p.x, p.y);
    for (int i = 1; i < 4; ++i) {
        math::transform_point(p, corners[i], full);
        box.include(p.x, p.y, p.x, p.y);
    }
    return box;
}

// The caller owns the returned spot.
AnimationSpot* AnimationSpot::clone() const
{
    AnimationSpot* copy = new AnimationSpot;
    copy->copy_from(*this);
    return copy;
}

// Takes over the look and settings but not the playback: the copy is stopped at time 0 and needs
// its own play(). Additive drawing is only ever switched on here, and of the colour only the alpha
// is taken. If the other spot has no image, the present one stays.
void AnimationSpot::copy_from(const AnimationSpot& other)
{
    Impl& d = *impl_;
    const Impl& o = *other.impl_;
    d.playing = d.finished = d.paused = false;
    d.time = 0;
    d.play_time = 0;
    if (o.image) {
        set_animation(o.image);
        set_play_time(other.play_time());
    }
    d.loop = o.loop;
    if (o.additive)
        d.additive = true;
    d.color.mAlpha = o.color.mAlpha;
    d.hide_when_finished = o.hide_when_finished;
    d.direction = o.direction;
    // Has to follow set_animation, which sets the dimensions to the frame size and would overwrite
    // these.
    set_dimensions(other.dimensions());
    const math::Point2<float> p = other.position_f();
    set_position_f(p.x, p.y);
    d.angle = o.angle;
    d.scale = o.scale;
    set_transform(o.transform);
}

// Answers true when the shown frame changed or the play ended.
bool AnimationSpot::on_calculate(float dt)
{
    Impl& d = *impl_;
    if (!d.image || !d.playing || d.paused)
        return false;
    // Each step is rounded by itself, so a step below half a millisecond does not move the time.
    const int step = to_ms(dt);
    if (d.direction == 0) {
        d.time += step;
        // Reaching the play time exactly does not end the run. A loop restarts at 0 and drops the
        // excess: with a play time of 1000, time 990 and a step of 20 continue at 0, not at 10.
        if (d.time > d.play_time) {
            if (d.loop) {
                d.time = 0;
            } else {
                set_time(float(d.play_time) / 1000);
                stop();
                return true;
            }
        }
    } else if (d.direction == 1) {
        d.time -= step;
        if (d.time < 0) {
            if (d.loop) {
                // The play time itself maps to the last frame through the clamp in update_frame.
                d.time = d.play_time;
            } else {
                set_time(0);
                stop();
                return true;
            }
        }
    } else {
        throw_exception("NOT IMPLEMENTED");
    }
    return d.update_frame();
}

void AnimationSpot::on_draw(Pax::Graphics* g)
{
    ProfileScope scope("AnimationSpot::on_draw()");
    Impl& d = *impl_;
    Pax::Image* image = d.image.get();
    // Frames come from the frame data: without it there is nothing to place.
    if (!g || !image || !d.data)
        return;
    if (!(d.playing || (d.finished && !d.hide_when_finished)))
        return;
    // The graphics object is shared with whatever draws next, so the state changed below is put
    // back at the end.
    const int old_mode = g->GetDrawMode();
    const Pax::Color old_color = g->GetColor();
    const bool old_tint = g->GetTintImages();
    // Opaque white would leave the image unchanged, so tinting is left off for it.
    const bool tint = !(d.color == Pax::Color(255, 255, 255, 255));
    if (d.additive)
        g->SetDrawMode(1);
    if (tint) {
        g->SetColor(d.color);
        g->SetTintImages(true);
    }
    const Pax::Rect& fr = d.frame_rect;
    // A custom transform needs the full matrix. Without one, a 2D transform serves for angle,
    // scale or a fractional position, and an untouched spot is drawn directly at whole pixels.
    if (!d.transform_is_identity) {
        const math::Matrix4<float> full = math::product(local_matrix(), d.transform);
        ImageRect r;
        r.x = fr.mX;
        r.y = fr.mY;
        r.w = fr.mWidth;
        r.h = fr.mHeight;
        DrawImageTransform3F(*g, *image, r, full);
    } else if (d.angle != 0.0f || d.scale != 1.0f || d.sub_x != 0.0f || d.sub_y != 0.0f) {
        // The centre of the source area is sent through local_matrix, which already accounts for
        // the frame offset, mirroring and scale, and the result becomes the translation of the 2D
        // transform.
        math::Vector3<float> centre;
        math::transform_point(centre, math::Vector3<float>(float(fr.mWidth * 0.5), float(fr.mHeight * 0.5), 0.0f),
                              local_matrix());
        Pax::Transform2D t;
        t.Reset();
        t.Scale(d.mirrored ? -d.scale : d.scale, d.scale);
        t.Rotate(d.angle);
        t.Translate(centre.x, centre.y);
        g->DrawImageWithTransformAtFloat(image, t, fr, 0.0f, 0.0f);
    } else {
        const AnimationFrame& f = d.data->frame(d.frame_index);
        int ox = f.offset_x;
        // Mirroring swaps the left and right margins: an area 30 wide at offset 10 in a frame 100
        // wide is drawn at 100 - 30 - 10 = 60.
        if (d.mirrored)
            ox = animation_dimensions().width - fr.mWidth - ox;
        g->DrawImageFlipped(image, rect().left + ox, rect().top + f.offset_y, fr, d.mirrored);
    }
    if (d.additive)
        g->SetDrawMode(old_mode);
    if (tint) {
        g->SetColor(old_color);
        g->SetTintImages(old_tint);
    }
}

// The properties are read even when there is no skin to give an image. The play time is set after
// the animation because it is divided by the frame count.
void init_animation_spot(AnimationSpot& spot, const std::string& path)
{
    Skin* s = skin();
    if (s)
        spot.set_animation(s->image(path));
    FwPropertyHolder holder(path, names::common_property_manager_id);
    spot.set_position(holder.get_position(names::position, math::Point2<int>(0, 0)));
    spot.set_play_time(holder.get_float("play_time", 0.0f));
    spot.set_loop(holder.get_bool("loop", false));
    if (holder.get_bool("additive", false))
        spot.set_additive(true);
}

// ---------------------------------------------------------------------------------------------
// StaticAnimation

struct StaticAnimation::Impl {
    void load(const std::string& path);

    // Made with the control, so the spot exists until set_spot replaces it; shared because callers
    // of spot() may hold it too.
    boost::shared_ptr<AnimationSpot> spot{new AnimationSpot};
};

// Runs inside the constructors, so exceptions are caught to let the control be built anyway. The
// order decides what survives: an exception at the play time keeps the image but skips loop and
// additive.
void StaticAnimation::Impl::load(const std::string& path)
{
    try {
        Skin* s = skin();
        if (!s)
            return;
        spot->set_animation(s->image(path));
        spot->set_play_time(s->get_float(path, "play_time"));
        spot->set_loop(s->get_bool(path, "loop", false));
        if (s->get_bool(path, "additive", false))
            spot->set_additive(true);
    } catch (...) {
        // A missing image or value leaves the rest unset; the skin reports what it could not find.
    }
}

StaticAnimation::StaticAnimation() : impl_(new Impl) {}

StaticAnimation::StaticAnimation(const std::string& path)
    : Control(path, names::lang_property_manager_id), impl_(new Impl)
{
    impl_->load(path);
}

StaticAnimation::StaticAnimation(Control* parent, const std::string& path)
    : Control(parent, path, names::lang_property_manager_id), impl_(new Impl)
{
    impl_->load(path);
}

StaticAnimation::~StaticAnimation() = default;

void StaticAnimation::calculate(float dt)
{
    if (impl_->spot->calculate(dt))
        mark_dirty();
}

void StaticAnimation::play()
{
    impl_->spot->play();
    mark_dirty();
}

void StaticAnimation::stop()
{
    impl_->spot->stop();
    mark_dirty();
}

void StaticAnimation::set_scale(float s)
{
    AnimationSpot& spot = *impl_->spot;
    spot.set_scale(s);
    const math::Dimensions2<int> frame = spot.animation_dimensions();
    spot.set_position(math::Point2<int>(int(std::trunc(-(1 - s) * frame.width * 0.5)),
                                        int(std::trunc(-(1 - s) * frame.height * 0.5))));
}

float StaticAnimation::scale() const { return impl_->spot->scale(); }
// Shares the given spot instead of copying it. A null spot is skipped when drawing, but the
// forwarding methods dereference it, so they need a real one.
void StaticAnimation::set_spot(const boost::shared_ptr<AnimationSpot>& spot) { impl_->spot = spot; }
const boost::shared_ptr<AnimationSpot>& StaticAnimation::spot() const { return impl_->spot; }

// The animation goes before the play time, which is divided by its frame count. Position, colour
// and scale stay those of the other spot.
void StaticAnimation::copy_settings_to(AnimationSpot& other) const
{
    const AnimationSpot& spot = *impl_->spot;
    other.set_animation(spot.image());
    other.set_loop(spot.loop());
    other.set_play_time(spot.play_time());
    if (spot.is_additive())
        other.set_additive(true);
}

void StaticAnimation::set_animation(const AnimationSpot::ImagePtr& image) { impl_->spot->set_animation(image); }
const AnimationSpot::ImagePtr& StaticAnimation::image() const { return impl_->spot->image(); }
void StaticAnimation::set_play_time(float seconds) { impl_->spot->set_play_time(seconds); }
float StaticAnimation::play_time() const { return impl_->spot->play_time(); }
// Unlike play() and stop(), the plain forwarding setters do not mark the control dirty.
void StaticAnimation::set_time(float seconds) { impl_->spot->set_time(seconds); }
float StaticAnimation::time() const { return impl_->spot->time(); }
void StaticAnimation::set_loop(bool loop) { impl_->spot->set_loop(loop); }
bool StaticAnimation::loop() const { return impl_->spot->loop(); }
bool StaticAnimation::has_animation() const { return impl_->spot->has_animation(); }
void StaticAnimation::set_additive() { impl_->spot->set_additive(true); }
bool StaticAnimation::is_additive() const { return impl_->spot->is_additive(); }
void StaticAnimation::set_hide_when_finished(bool hide) { impl_->spot->set_hide_when_finished(hide); }
bool StaticAnimation::is_playing() const { return impl_->spot->is_playing(); }
void StaticAnimation::pause() { impl_->spot->pause(); }
void StaticAnimation::resume() { impl_->spot->resume(); }

void StaticAnimation::on_draw(Pax::Graphics* g)
{
    if (impl_->spot)
        impl_->spot->draw(g);
}

} // namespace fw
} // namespace corva

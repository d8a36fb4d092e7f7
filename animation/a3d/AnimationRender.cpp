/*
 * Keeps one player's clock over an animation, starts and stops that animation's sounds as the
 * clock moves, and hands the animation a composed matrix to draw with. update steps the clock and
 * set_time jumps it; both record the sounds they start in channels_, which stop_sounds silences
 * and empties. Sound calls go through one replaceable PlayerSounds shared by the players. Drawing
 * composes the player's own placement with that of its chain of parents.
 */
#include "animation/a3d/AnimationRender.h"

#include <atomic>
#include <cmath>

#include "corva/Profiler.h"
#include "corva/Rand.h"
#include "corva/fw/SoundPlay.h"
#include "framework/util/Utils.h"

namespace corva {
namespace fw {
namespace a3d {

namespace {

// Not owned here: a replacement has to stay alive until it is exchanged and no method still uses
// it.
std::atomic<PlayerSounds*> replacement{nullptr};

PlayerSounds& sounds() {
  static PlayerSounds standard;
  PlayerSounds* set = replacement.load();
  return set ? *set : standard;
}

Matrix translation(float x, float y) {
  Matrix m;
  m.m[3][0] = x, m.m[3][1] = y;
  return m;
}

// Row vectors: a positive angle turns the x axis towards the y axis.
Matrix rotation_z(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  Matrix m;
  m.m[0][0] = c, m.m[0][1] = s;
  m.m[1][0] = -s, m.m[1][1] = c;
  return m;
}

// [a, b) holds s.
bool holds(float a, float b, float s) { return a <= s && s < b; }

}  // namespace

std::int32_t PlayerSounds::play(std::int32_t sound_id, bool looping) { return play_sound_id(sound_id, looping); }
void PlayerSounds::stop(std::int32_t handle) { stop_sound(handle); }
void PlayerSounds::seek(std::int32_t handle, float seconds) { seek_sound(handle, seconds); }
void PlayerSounds::fade_in(std::int32_t handle, double speed) { adjust_sound(handle, speed); }
void PlayerSounds::fade_out(std::int32_t handle, bool stop_at_end, double speed) {
  fade_out_sound(handle, stop_at_end, speed);
}
float PlayerSounds::duration(std::int32_t sound_id) { return sound_duration(sound_id); }

PlayerSounds* set_player_sounds(PlayerSounds* value) { return replacement.exchange(value); }

AnimationRender::~AnimationRender() { stop_sounds(0.008); }

float AnimationRender::play_time() const { return animation_ ? animation_->play_time() : 0.0f; }

// The clock isn't wrapped for looping animations, so they too report finished after the first
// pass. A time equal to the play time doesn't count yet.
bool AnimationRender::is_finished() const { return !animation_ || time_ > animation_->play_time(); }

void AnimationRender::update(float dt) {
  ProfileScope scope("AnimationRender::update()");
  const float old = time_;
  time_ = time_ + dt;
  if (!animation_) return;
  // Sounds are due in half-open windows, so a time on the border of two steps fires in one of
  // them. Without a wrap both windows are the same.
  float a1 = old, b1 = time_, a2 = old, b2 = time_;
  if (animation_->looping) {
    const float p = animation_->play_time();
    if (p < time_) {
      // With play time 2, old 1.9 and dt 0.2 the windows are [1.9, 2.1) and about [-0.1, 0.1),
      // which catch sounds on both sides of the wrap.
      const float wrapped_old = std::fmod(old, p), wrapped_now = std::fmod(time_, p);
      a1 = wrapped_old, b1 = wrapped_old + dt;
      a2 = wrapped_now - dt, b2 = wrapped_now;
    }
  }
  auto due = [&](float s) { return holds(a1, b1, s) || holds(a2, b2, s); };
  PlayerSounds& out = sounds();
  for (const auto& info : animation_->sounds) {
    if (!info || !due(info->start)) continue;
    // A looping sound still on a channel isn't started again on the next pass; name and start
    // identify it.
    bool already = false;
    for (const Channel& channel : channels_) {
      const auto held = channel.info.lock();
      if (held && held->name == info->name && held->start == info->start && held->loop) {
        already = true;
        break;
      }
    }
    if (already || info->variants.empty()) continue;
    // The unsigned cast keeps the index from going negative, and the check for empty variants
    // prevents a division by zero.
    const auto& variant = info->variants[static_cast<std::uint32_t>(Pax::Rand()) % info->variants.size()];
    const std::int32_t handle = out.play(variant ? variant->id : -1, info->loop);
    if (info->fade_in) out.fade_in(handle, 0.008);
    channels_.push_back(Channel{info, handle});
  }
  // Runs after the starts, so a sound that starts and stops within one step is stopped too. A stop
  // of 0 means no stop time.
  for (const Channel& channel : channels_) {
    const auto held = channel.info.lock();
    if (held && held->stop != 0 && due(held->stop)) out.stop(channel.handle);
  }
}

void AnimationRender::set_time(float t) {
  time_ = t;
  stop_sounds(0);
  if (!animation_ || !sounds_at_jumps_) return;
  PlayerSounds& out = sounds();
  for (const auto& info : animation_->sounds) {
    // A sound starting exactly at t is left to the next update, whose window includes its start.
    if (!info || !(info->start < t) || info->variants.empty()) continue;
    const auto& variant = info->variants[static_cast<std::uint32_t>(corva::rand()) % info->variants.size()];
    const std::int32_t id = variant ? variant->id : -1;
    // A sound with start 1 and duration 3 is still running at t = 2.5, so it plays from 1.5
    // seconds in.
    if (t < info->start + out.duration(id) || info->loop) {
      const std::int32_t handle = out.play(id, info->loop);
      out.seek(handle, t - info->start);
      out.fade_in(handle, 0.008);
      channels_.push_back(Channel{info, handle});
    }
  }
}

// A speed of 0 or less cuts the sounds at once. Handles are forgotten either way, even while a
// fade runs on.
void AnimationRender::stop_sounds(double fade_speed) {
  PlayerSounds& out = sounds();
  for (const Channel& channel : channels_) {
    if (fade_speed > 0)
      out.fade_out(channel.handle, true, fade_speed);
    else
      out.stop(channel.handle);
  }
  channels_.clear();
}

// The leftmost factor applies first: scale and mirror, rotation about the pivot, position, then
// each parent in turn. The pivot is therefore in scaled units.
Matrix AnimationRender::get_transformation() const {
  ProfileScope scope("AnimationRender::get_transformation");
  Matrix m = mirrored_ ? math::scaling(-scale_, scale_, scale_) : math::scaling(scale_, scale_, scale_);
  if (rotation_ != 0)
    m = math::product(math::product(math::product(m, translation(-pivot_x_, -pivot_y_)), rotation_z(rotation_)), translation(pivot_x_, pivot_y_));
  m = math::product(m, translation(x_, y_));
  std::string name = attach_point_;
  // A chain that comes back to a player already seen ends there.
  int guard = 0;
  // The count cuts a cyclic chain after 1000 steps.
  for (const AnimationRender* p = parent_; p && guard < 1000; p = p->parent_, ++guard) {
    const Matrix attach = p->animation_ ? p->animation_->named_transformation(name, p->time_) : Matrix();
    m = math::product(math::product(math::product(m, attach), math::scaling(p->scale_, p->scale_, p->scale_)), translation(p->x_, p->y_));
    // The name belongs to the child: each player says where it hangs on its own parent.
    name = p->attach_point_;
  }
  return m;
}

void AnimationRender::render(Pax::Graphics& g) {
  if (!animation_) return;
  for (const auto& entry : overrides_) animation_->set_texture(entry.first, entry.second);
  animation_->render(g, get_transformation(), time_, color_.mRed, color_.mGreen, color_.mBlue, color_.mAlpha,
                     draw_mode_override_, draw_mode_filter_);
}

std::uint32_t AnimationRender::get_pixel(std::int32_t x, std::int32_t y) const {
  if (!animation_) return 0;
  const float px = mirrored_ ? -float(x) : float(x);
  return animation_->get_pixel(px, float(y), time_, 1.0f);
}

}  // namespace a3d
}  // namespace fw
}  // namespace corva

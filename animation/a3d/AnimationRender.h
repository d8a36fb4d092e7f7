#pragma once
// The player one owner keeps for one showing of a shared animation: its own
// time, position, scale, tint and options; it steps the time, starts and
// stops the animation's sounds as the time passes them, and draws.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "animation/a3d/Animation.h"
#include "framework/graphics/Color.h"

namespace corva {
namespace fw {
namespace a3d {

// The sound operations players use; by default those of the sound layer
// (play handles over the application's sound manager).
class PlayerSounds {
 public:
  virtual ~PlayerSounds() = default;
  virtual std::int32_t play(std::int32_t sound_id, bool looping);
  virtual void stop(std::int32_t handle);
  virtual void seek(std::int32_t handle, float seconds);
  virtual void fade_in(std::int32_t handle, double speed);
  virtual void fade_out(std::int32_t handle, bool stop_at_end, double speed);
  virtual float duration(std::int32_t sound_id);
};

// Replaces the players' sound operations (null: the default ones); returns
// the previous replacement.
PlayerSounds* set_player_sounds(PlayerSounds* sounds);

class AnimationRender {
 public:
  struct Channel {
    boost::weak_ptr<Animation::SoundInfo> info;
    std::int32_t handle = 0;
  };

  AnimationRender() = default;
  ~AnimationRender();
  AnimationRender(const AnimationRender& other) = default;
  AnimationRender& operator=(const AnimationRender& other) = default;

  void set_animation(const AnimationPtr& value) { animation_ = value; }
  const AnimationPtr& animation() const { return animation_; }
  bool has_animation() const { return bool(animation_); }
  void set_position(float x, float y) { x_ = x, y_ = y; }
  float time() const { return time_; }
  void set_color(std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a) { color_ = Pax::Color(r, g, b, a); }
  Pax::Color get_color() const { return color_; }
  void set_scale(float value) { scale_ = value; }
  void set_mirrored(bool value) { mirrored_ = value; }
  void set_sounds_at_jumps(bool value) { sounds_at_jumps_ = value; }
  void set_parent(AnimationRender* parent, const std::string& attach_point) {
    parent_ = parent;
    attach_point_ = attach_point;
  }
  void set_draw_mode(std::int32_t override_mode, std::int32_t filter) {
    draw_mode_override_ = override_mode;
    draw_mode_filter_ = filter;
  }
  void set_rotation(float angle, float pivot_x, float pivot_y) {
    rotation_ = angle, pivot_x_ = pivot_x, pivot_y_ = pivot_y;
  }
  void set_texture_override(const std::string& name, const ImagePtr& image) { overrides_[name] = image; }
  const std::vector<Channel>& channels() const { return channels_; }

  float play_time() const;
  bool is_finished() const;
  void update(float dt);
  void set_time(float t);
  void render(Pax::Graphics& g);
  Matrix get_transformation() const;
  std::uint32_t get_pixel(std::int32_t x, std::int32_t y) const;
  void stop_sounds(double fade_speed);

 private:
  float time_ = 0.0f;
  float x_ = 0.0f, y_ = 0.0f;
  float scale_ = 1.0f;
  Pax::Color color_ = Pax::Color(255, 255, 255, 255);
  bool mirrored_ = false;
  bool sounds_at_jumps_ = true;
  AnimationPtr animation_;
  AnimationRender* parent_ = nullptr;
  std::string attach_point_;
  std::int32_t draw_mode_override_ = -1;
  std::int32_t draw_mode_filter_ = -1;
  float rotation_ = 0.0f;
  float pivot_x_ = 0.0f, pivot_y_ = 0.0f;
  std::vector<Channel> channels_;
  std::map<std::string, ImagePtr> overrides_;
};

}  // namespace a3d
}  // namespace fw
}  // namespace corva

#pragma once
// Texture animations (which frame of a map shows at a time) and the
// controllers that set a map's frame and texture matrix.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "animation/Controller.h"
#include "animation/Interpolator.h"

namespace corva {
namespace fw {
namespace a3d {

class TextureAnimation : public io::Object {
 public:
  void save(io::OStream&) const override {}
  void load(io::IStream&) override {}
  virtual std::int32_t frame_at(float time) const = 0;
  virtual float start_time() const = 0;
  virtual float end_time() const = 0;
};

// Steps through the frames at a fixed rate.
class TextureSequence : public TextureAnimation {
 public:
  std::int32_t frame_at(float time) const override;
  float start_time() const override { return start_; }
  float end_time() const override { return static_cast<float>(frame_count_ * duration_ + start_); }
  void save(io::OStream& stream) const override;
  void load(io::IStream& stream) override;

  std::int32_t frame_count_ = 0;
  float duration_ = 0.033f;
  float start_ = 0.0f;
};

// Follows keyed frame numbers.
class TextureSwitcher : public TextureAnimation {
 public:
  std::int32_t frame_at(float time) const override;
  float start_time() const override { return start_; }
  float end_time() const override { return end_; }
  void save(io::OStream& stream) const override;
  void load(io::IStream& stream) override;

  void clear();
  void add_key(float time, std::int32_t frame);

  std::vector<std::string> frame_names;
  std::int32_t frame_count = 0;
  g::DiscreteIntTrack keys;
  float end_ = 1.0e12f;
  float start_ = 0.0f;
};

// Makes the owner map show the frame its texture animation gives.
class TextureAnimationController : public g::Controller {
 public:
  void update(float time) override;
  void save(io::OStream& stream) const override;
  void load(io::IStream& stream) override;

  boost::shared_ptr<TextureAnimation> animation;
};

// Offset, scale and rotation tracks giving the owner map's texture matrix.
template <class Track>
class TextureTransformationBase : public g::Controller {
 public:
  void update(float time) override;
  void save(io::OStream& stream) const override;
  void load(io::IStream& stream) override;
  // The texture matrix at a local time.
  math::Matrix4<float> matrix_at(float time) const;

  // Offset u, offset v, scale u, scale v, rotation (radians).
  Track tracks[5];
  float defaults[5] = {0, 0, 1, 1, 0};
  float track_start = 0.0f;
  float track_end = 1.0f;
  math::Matrix4<float> texture_matrix;
};

class TextureTransformationController : public TextureTransformationBase<g::LinearFloatTrack> {};
class DiscreteTextureTransformationController : public TextureTransformationBase<g::DiscreteFloatTrack> {};

}  // namespace a3d
}  // namespace fw
}  // namespace corva

CORVA_TYPE_NAME(corva::fw::a3d::TextureAnimation, "class corva::fw::a3d::TextureAnimation");
CORVA_TYPE_NAME(corva::fw::a3d::TextureSequence, "class corva::fw::a3d::TextureSequence");
CORVA_TYPE_NAME(corva::fw::a3d::TextureSwitcher, "class corva::fw::a3d::TextureSwitcher");
CORVA_TYPE_NAME(corva::fw::a3d::TextureAnimationController, "class corva::fw::a3d::TextureAnimationController");
CORVA_TYPE_NAME(corva::fw::a3d::TextureTransformationController,
                "class corva::fw::a3d::TextureTransformationController");
CORVA_TYPE_NAME(corva::fw::a3d::DiscreteTextureTransformationController,
                "class corva::fw::a3d::DiscreteTextureTransformationController");

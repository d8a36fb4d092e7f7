#pragma once
// Transformation controllers: position, rotation and scale tracks (or their
// defaults) and a base matrix give the world matrix at a time.

#include "animation/Controller.h"
#include "animation/Interpolator.h"
#include "corva/RefPtr.h"

namespace corva {
namespace g {

template <class PositionTrack, class RotationTrack, class ScaleTrack>
class TransformationBase : public Controller {
 public:
  TransformationBase() = default;
  TransformationBase(const TransformationBase& other) = default;
  TransformationBase& operator=(const TransformationBase& other) = default;

  void update(float time) override {
    if (enabled()) matrix_ = matrix_at(local_time(time));
  }
  virtual math::Matrix4<float> matrix_at(float time) const = 0;

  const math::Matrix4<float>& matrix() const { return matrix_; }
  void set_position(const math::Vector3<float>& value) { position_ = value; }
  void set_rotation(const math::Quaternion<float>& value) { rotation_ = value; }
  void set_scale(const math::Vector3<float>& value) { scale_ = value; }
  const math::Vector3<float>& position() const { return position_; }
  const math::Quaternion<float>& rotation() const { return rotation_; }
  const math::Vector3<float>& scale() const { return scale_; }
  void set_base_matrix(const math::Matrix4<float>& value);
  const math::Matrix4<float>& base_matrix() const { return base_; }
  const math::Matrix4<float>& inverse_base_matrix() const { return inverse_base_; }
  float range_start() const { return range_start_; }
  float range_end() const { return range_end_; }

  RefPtr<PositionTrack> position_track;
  RefPtr<RotationTrack> rotation_track;
  RefPtr<ScaleTrack> scale_track;

 protected:
  // v x B^-1 x S x R x T for the value of every track (or default) at u.
  math::Matrix4<float> compose(float u) const;
  void write_body(io::OStream& stream, std::int32_t marker) const;
  void read_defaults(io::IStream& stream);
  void update_range();

  math::Vector3<float> position_;
  math::Quaternion<float> rotation_{0, 0, 0, 1};
  math::Vector3<float> scale_{1, 1, 1};
  float range_start_ = 0.0f;
  float range_end_ = 1.0f;
  math::Matrix4<float> matrix_;
  math::Matrix4<float> base_;
  math::Matrix4<float> inverse_base_;
};

using LinearTransformationBase = TransformationBase<LinearVectorTrack, LinearQuaternionTrack, LinearVectorTrack>;
using DiscreteTransformationBase =
    TransformationBase<DiscreteVectorTrack, DiscreteQuaternionTrack, DiscreteVectorTrack>;

// Places an object, a camera or a named transformation with linear tracks.
class TransformationController : public LinearTransformationBase {
 public:
  math::Matrix4<float> matrix_at(float time) const override;
  void save(io::OStream& stream) const override;
  void load(io::IStream& stream) override;
};

// The stepwise kind, found only in old object records.
class DiscreteTransformationController : public DiscreteTransformationBase {
 public:
  // v x B^-1 x S x R x T x B.
  math::Matrix4<float> matrix_at(float time) const override;
  void save(io::OStream& stream) const override;
  void load(io::IStream& stream) override;
};

}  // namespace g
}  // namespace corva

CORVA_TYPE_NAME(corva::g::TransformationController, "class corva::g::TransformationController");
CORVA_TYPE_NAME(corva::g::DiscreteTransformationController, "class corva::g::DiscreteTransformationController");

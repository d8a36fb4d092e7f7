/*
 * Turns position, rotation and scale tracks into a matrix, with a stored default standing in for
 * each track that is absent, and stores both the linear and the stepwise controller. The base
 * class's update calls the derived matrix_at, which builds on compose. Loading reads the tracks
 * first, then the defaults and base matrix, and last derives the time range from the tracks.
 * compose uses only the inverse of the base matrix, so the inverse must be renewed whenever the
 * base changes.
 */
#include "animation/Transformation.h"

#include <algorithm>

#include "c/g/d3d/MatrixHelpers.h"
#include "corva/RefPtrIo.h"

namespace corva {
namespace g {

template <class P, class R, class S>
void TransformationBase<P, R, S>::set_base_matrix(const math::Matrix4<float>& value) {
  base_ = value;
  d3d::invert_matrix(inverse_base_, base_);
}

template <class P, class R, class S>
math::Matrix4<float> TransformationBase<P, R, S>::compose(float u) const {
  const math::Vector3<float> p = position_track ? position_track->value_at(u) : position_;
  math::Quaternion<float> q = rotation_;
  if (rotation_track) {
    // A track value need not have unit length; normalizing keeps a stray scale out of the rotation
    // matrix. The default rotation is used as it is stored.
    q = rotation_track->value_at(u);
    q.normalize();
  }
  const math::Vector3<float> s = scale_track ? scale_track->value_at(u) : scale_;
  math::Matrix4<float> m;
  // The order matters. With a base that moves x by 5, scale 2, no rotation and position x 1, a
  // point at x 6 goes to 1, then 2, then 3.
  d3d::multiply_matrix(m, inverse_base_);
  math::scale(m, math::Vector4<float>(s.x, s.y, s.z, 1.0f));
  math::rotate(m, math::Matrix3<float>::from_quaternion(q.conjugate()));
  math::translate(m, p);
  return m;
}

template <class P, class R, class S>
void TransformationBase<P, R, S>::write_body(io::OStream& stream, std::int32_t marker) const {
  Controller::save(stream);
  stream.write_4(marker);
  io::write_ref(stream, position_track);
  io::write_ref(stream, rotation_track);
  io::write_ref(stream, scale_track);
  track::write_value(stream, position_);
  track::write_value(stream, rotation_);
  track::write_value(stream, scale_);
  for (const auto& row : base_.m)
    for (float v : row) stream.write_4(v);
}

template <class P, class R, class S>
void TransformationBase<P, R, S>::read_defaults(io::IStream& stream) {
  track::read_value(stream, position_);
  track::read_value(stream, rotation_);
  track::read_value(stream, scale_);
  for (auto& row : base_.m)
    for (float& v : row) stream.read_4(v);
  // The inverse is not part of the record, so it is worked out again here.
  d3d::invert_matrix(inverse_base_, base_);
}

template <class P, class R, class S>
void TransformationBase<P, R, S>::update_range() {
  // The starting values are inverted so that the first track replaces them: tracks over 0.5 to 2
  // and 1 to 3 give 0.5 to 3. Without a track the range stays 100000 to 0.
  float s = 100000.0f, e = 0.0f;
  auto take = [&](const auto& track) {
    if (!track) return;
    s = std::min(s, track->start());
    e = std::max(e, track->end());
  };
  take(position_track);
  take(rotation_track);
  take(scale_track);
  range_start_ = s;
  range_end_ = e;
  set_start(s);
  set_end(e);
}

// The member bodies are visible only in this file, so another combination of tracks needs its own
// instantiation here.
template class TransformationBase<LinearVectorTrack, LinearQuaternionTrack, LinearVectorTrack>;
template class TransformationBase<DiscreteVectorTrack, DiscreteQuaternionTrack, DiscreteVectorTrack>;

math::Matrix4<float> TransformationController::matrix_at(float u) const { return compose(u); }

void TransformationController::save(io::OStream& stream) const { write_body(stream, -254); }

void TransformationController::load(io::IStream& stream) {
  Controller::load(stream);
  std::int32_t m = 0;
  // A record without a marker starts straight with the position track. A word that is none of the
  // three markers therefore belongs to that track, and the stream steps back four bytes to read it
  // again.
  if (stream.read_4(m) && m != -256 && m != -255 && m != -254) {
    if (stream.rdbuf() && !stream.failed()) stream.seekg(stream.tellg() - std::streamoff(4));
    m = -256;
  }
  io::read_ref(stream, position_track);
  io::read_ref(stream, rotation_track);
  io::read_ref(stream, scale_track);
  // These records carry a second set of three stepwise tracks. They are read and dropped only to
  // bring the stream to the defaults.
  if (m == -255) {
    RefPtr<DiscreteVectorTrack> a;
    RefPtr<DiscreteQuaternionTrack> b;
    RefPtr<DiscreteVectorTrack> c;
    io::read_ref(stream, a);
    io::read_ref(stream, b);
    io::read_ref(stream, c);
  }
  read_defaults(stream);
  update_range();
}

math::Matrix4<float> DiscreteTransformationController::matrix_at(float u) const {
  math::Matrix4<float> m = compose(u);
  // Multiplying by the base cancels its inverse when the tracks give no change, so the result is
  // then the identity.
  d3d::multiply_matrix(m, base_);
  return m;
}

void DiscreteTransformationController::save(io::OStream& stream) const { write_body(stream, 0); }

void DiscreteTransformationController::load(io::IStream& stream) {
  Controller::load(stream);
  std::int32_t ignored = 0;
  // The word is read to keep the stream in step; its value selects nothing here.
  stream.read_4(ignored);
  io::read_ref(stream, position_track);
  io::read_ref(stream, rotation_track);
  io::read_ref(stream, scale_track);
  read_defaults(stream);
  update_range();
}

}  // namespace g
}  // namespace corva

/*
 * Works out which frame or texture matrix an animated map shows at a given time, and stores that
 * data in streams. Both controllers take the same path: a disabled one does nothing, otherwise the
 * time becomes a local time, the frame or matrix is evaluated, and the result goes to the owner if
 * it is a Map. Each load reads its fields in the order the matching save wrote them, so the two
 * must change together.
 */
#include "animation/Texture.h"

#include <cmath>
#include <cstdlib>

#include "animation/Scene.h"
#include "corva/RefPtrIo.h"

namespace corva {
namespace fw {
namespace a3d {

// duration_ is the time of one frame, not of the sequence: with start_ 2, duration_ 0.5 and 4
// frames, t = 3.2 gives k = 2.4 and frame 2, while t = 9 gives 14 and is held at frame 3.
std::int32_t TextureSequence::frame_at(float t) const {
  if (frame_count_ <= 1) return 0;
  const float k = (t - start_) / duration_;
  // Out of the integer range (or not a number) counts as past the end.
  if (!(std::fabs(k) < 2147483648.0f)) return frame_count_ - 1;
  std::int32_t n = std::abs(static_cast<std::int32_t>(k));
  return n > frame_count_ - 1 ? frame_count_ - 1 : n;
}

void TextureSequence::save(io::OStream& stream) const {
  stream.write_4(std::int32_t(0));
  stream.write_4(duration_);
  stream.write_4(start_);
  stream.write_4(frame_count_);
}

void TextureSequence::load(io::IStream& stream) {
  std::int32_t version = 0;
  // Read only to move the stream past it; the value selects nothing.
  stream.read_4(version);
  stream.read_4(duration_);
  stream.read_4(start_);
  stream.read_4(frame_count_);
}

std::int32_t TextureSwitcher::frame_at(float t) const {
  if (keys.key_count() == 0) return 0;
  const std::int32_t v = keys.value_at(t);
  if (frame_count <= 0) return 0;  // no frames: the first frame, never a negative one
  if (v < 0) return 0;
  if (v >= frame_count) return frame_count - 1;
  return v;
}

void TextureSwitcher::clear() {
  frame_count = 0;
  keys.clear_keys();
  keys.set_start(0);
  keys.set_end(0);
}

// The track takes the value before the time, the reverse of this signature.
void TextureSwitcher::add_key(float time, std::int32_t frame) { keys.add_key(frame, time); }

void TextureSwitcher::save(io::OStream& stream) const {
  // Version 1 tells load that start_ follows frame_count; a version 0 record ends without it.
  stream.write_1(std::uint8_t(1));
  stream.write_4(end_);
  io::write_string_vector(stream, frame_names);
  keys.save(stream);
  stream.write_4(frame_count);
  stream.write_4(start_);
}

void TextureSwitcher::load(io::IStream& stream) {
  std::int8_t version = 0;
  stream.read_1(version);
  stream.read_4(end_);
  io::read_string_vector(stream, frame_names);
  keys.load(stream);
  stream.read_4(frame_count);
  if (version >= 1)
    stream.read_4(start_);
  else
    start_ = 0;
}

void TextureAnimationController::update(float time) {
  if (!enabled()) return;
  const float u = local_time(time);
  if (!animation) return;
  const std::int32_t frame = animation->frame_at(u);
  if (Map* map = dynamic_cast<Map*>(owner())) map->set_frame(frame);
}

void TextureAnimationController::save(io::OStream& stream) const {
  Controller::save(stream);
  io::write_shared(stream, animation);
}

void TextureAnimationController::load(io::IStream& stream) {
  Controller::load(stream);
  io::read_shared(stream, animation);
  // Without an animation the controller keeps its own times.
  if (animation) {
    set_start(animation->start_time());
    set_end(animation->end_time());
  }
}

template <class Track>
math::Matrix4<float> TextureTransformationBase<Track>::matrix_at(float t) const {
  float value[5];
  for (int i = 0; i < 5; ++i) value[i] = tracks[i].key_count() ? tracks[i].value_at(t) : defaults[i];
  const float ou = value[0], ov = value[1], su = value[2], sv = value[3], theta = value[4];
  math::Matrix4<float> m;
  // Moves the pivot to the texture's centre, so that rotation and scaling turn about (0.5, 0.5);
  // the half is added back at the end. With ou = 0.25, no rotation and unit scale, the entry goes
  // to -0.75 and ends at -0.25.
  m.m[2][0] = -ou - 0.5f;
  m.m[2][1] = -ov - 0.5f;
  if (theta != 0) {
    math::Matrix4<float> r;
    const float c = std::cos(-theta), s = std::sin(-theta);
    r.m[0][0] = c, r.m[0][1] = s;
    r.m[1][0] = -s, r.m[1][1] = c;
    math::multiply(m, m, r);
  }
  if (su != 1 || sv != 1) math::scale(m, math::Vector4<float>(su, sv, 1, 1));
  m.m[2][0] += 0.5f;
  m.m[2][1] += 0.5f;
  return m;
}

template <class Track>
void TextureTransformationBase<Track>::update(float time) {
  if (!enabled()) return;
  texture_matrix = matrix_at(local_time(time));
  if (Map* map = dynamic_cast<Map*>(owner())) map->set_texture_matrix(texture_matrix);
}

template <class Track>
void TextureTransformationBase<Track>::save(io::OStream& stream) const {
  Controller::save(stream);
  for (const Track& track : tracks) track.save(stream);
  for (float value : defaults) stream.write_4(value);
}

template <class Track>
void TextureTransformationBase<Track>::load(io::IStream& stream) {
  Controller::load(stream);
  for (Track& track : tracks) track.load(stream);
  for (float& value : defaults) stream.read_4(value);
  float s = 100000.0f, e = 0.0f;
  // Takes the earliest first key and the latest last key, which relies on keys being in time
  // order: tracks covering 1 to 4 and 2 to 6 give 1 to 6.
  for (const Track& track : tracks) {
    if (!track.key_count()) continue;
    s = std::min(s, track.keys().front().time);
    e = std::max(e, track.keys().back().time);
  }
  track_start = s;
  track_end = e;
  set_start(s);
  set_end(e);
}

// The member bodies are visible only here, so each track type used elsewhere needs its own
// instantiation to link.
template class TextureTransformationBase<g::LinearFloatTrack>;
template class TextureTransformationBase<g::DiscreteFloatTrack>;

}  // namespace a3d
}  // namespace fw
}  // namespace corva

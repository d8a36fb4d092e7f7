#pragma once
// Linear controllers: one scalar or colour property of the owner follows a
// track (or a constant value without one); method controllers bind the value
// to one setter of one scene class.

#include <limits>

#include "animation/Controller.h"
#include "animation/Interpolator.h"
#include "corva/RefPtr.h"
#include "corva/RefPtrIo.h"

namespace corva {
namespace g {

template <class T>
class LinearController : public Controller {
 public:
  using Track = LinearInterpolator<LinearKey<T>>;

  void update(float time) override {
    if (!enabled()) return;
    const float u = local_time(time);
    apply(track_ ? track_->value_at(u) : constant_);
  }
  virtual void apply(const T& value) = 0;

  void save(io::OStream& stream) const override {
    Controller::save(stream);
    stream.write_1(std::uint8_t(0));
    io::write_ref(stream, track_);
    track::write_value(stream, constant_);
  }

  void load(io::IStream& stream) override {
    Controller::load(stream);
    std::uint8_t version = 0;
    stream.read_1(version);
    io::read_ref(stream, track_);
    track::read_value(stream, constant_);
    float s = std::numeric_limits<float>::max(), e = 0;
    if (track_) {
      if (track_->start() < std::numeric_limits<float>::max()) s = track_->start();
      if (track_->end() > 0) e = track_->end();
    }
    range_start_ = s;
    range_end_ = e;
    set_start(s);
    set_end(e);
  }

  const RefPtr<Track>& track() const { return track_; }
  void set_track(const RefPtr<Track>& track) { track_ = track; }
  const T& constant() const { return constant_; }
  void set_constant(const T& value) { constant_ = value; }
  float range_start() const { return range_start_; }
  float range_end() const { return range_end_; }

 private:
  RefPtr<Track> track_;
  T constant_{};
  float range_start_ = 0.0f;
  float range_end_ = 1.0f;
};

template <class Obj, class T, void (Obj::*Setter)(T)>
class MethodLinearController : public LinearController<T> {
 public:
  void apply(const T& value) override {
    // The file puts the controller in a list of its class; an owner of any
    // other class is left alone.
    if (Obj* target = dynamic_cast<Obj*>(this->owner())) (target->*Setter)(value);
  }
};

}  // namespace g
}  // namespace corva

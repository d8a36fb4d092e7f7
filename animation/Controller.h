#pragma once
// Controllers and the objects they animate. A controller maps the animation
// time to its own local time (speed, offset, loop mode and range) and applies
// what its tracks give at that time to its owner. A controlled object keeps
// an ordered list of controllers, updates them with one call and stores the
// list with its own record.

#include <cstdint>
#include <limits>
#include <list>

#include <boost/shared_ptr.hpp>

#include "corva/io/Stream.h"

namespace corva {
namespace g {

class ControlledObj;

class Controller : public io::Object {
 public:
  Controller() = default;
  // Copies every field but the owner, which becomes null.
  Controller(const Controller& other);
  Controller& operator=(const Controller& other);

  void save(io::OStream& stream) const override;
  void load(io::IStream& stream) override;
  virtual void update(float time) = 0;
  virtual bool query() const { return false; }

  // Maps an animation time to the controller's local time (and keeps it).
  float local_time(float time);

  void set_start(float value) { start_ = value; }
  void set_end(float value) { end_ = value; }
  float start() const { return start_; }
  float end() const { return end_; }
  float offset() const { return offset_; }
  void set_offset(float value) { offset_ = value; }
  float speed() const { return speed_; }
  void set_speed(float value) { speed_ = value; }
  std::int32_t loop_mode() const { return loop_mode_; }
  void set_loop_mode(std::int32_t value) { loop_mode_ = value; }
  bool enabled() const { return enabled_; }
  void set_enabled(bool value) { enabled_ = value; }
  bool expired() const { return expired_; }
  void set_expired(bool value) { expired_ = value; }
  float current_time() const { return current_time_; }
  ControlledObj* owner() const { return owner_; }
  void set_owner(ControlledObj* owner) { owner_ = owner; }

  static constexpr std::uint16_t record_marker = 0xff02;

 private:
  ControlledObj* owner_ = nullptr;
  bool enabled_ = true;
  bool expired_ = false;
  std::int32_t loop_mode_ = 1;
  float start_ = 0.0f;
  float end_ = std::numeric_limits<float>::infinity();
  float offset_ = 0.0f;
  float speed_ = 1.0f;
  float current_time_ = 0.0f;
};

using ControllerPtr = boost::shared_ptr<Controller>;
using ControllerList = std::list<ControllerPtr>;

class ControlledObjMixin {
 public:
  ControlledObjMixin() = default;
  ControlledObjMixin(const ControlledObjMixin&) = delete;
  // Shares the source's controllers (not copies of them).
  ControlledObjMixin& operator=(const ControlledObjMixin& other);
  virtual ~ControlledObjMixin() = default;

  // Erases the first entry holding `controller`; nothing when none does.
  virtual void remove_controller(const Controller* controller);

  ControllerList& controllers() { return controllers_; }
  const ControllerList& controllers() const { return controllers_; }

 protected:
  ControllerList controllers_;
};

class ControlledObj : public io::Object, public ControlledObjMixin {
 public:
  ControlledObj() = default;
  // Copies each controller of the source through its factory; the copies are
  // owned by this object and held in the reverse order.
  ControlledObj(const ControlledObj& other);
  ControlledObj& operator=(const ControlledObj& other) = default;

  void save(io::OStream& stream) const override;
  // Appends the stored controllers after those already present.
  void load(io::IStream& stream) override;
  // Makes this object the controller's owner and puts it at the front.
  virtual ControllerList::iterator add_controller(const ControllerPtr& controller);
  virtual void update(float time);

  // The value of a visibility controller attached to this object; objects
  // that carry no such value ignore it.
  virtual void set_visibility_value(float value) { (void)value; }
};

// Copies a controller through the factory registered under its class name;
// throws corva::FactoryExc when there is none.
Controller* clone_controller(const Controller& source);

}  // namespace g
}  // namespace corva

#include "corva/TypeName.h"
CORVA_TYPE_NAME(corva::g::Controller, "class corva::g::Controller");

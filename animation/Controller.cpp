/*
 * Maps animation time to a controller's local time, reads and writes controller records of several
 * versions, and runs the controller list of an animated object. An update walks the list, drops
 * expired entries, makes the object the owner of each remaining one and hands it the time. Loading
 * checks the count against the bytes left, builds the entries through the registered factories and
 * shares an object that appears twice. The factories therefore have to be registered before an
 * entry is read or cloned.
 */
#include "animation/Controller.h"

#include <cmath>

#include "animation/Factories.h"
#include "animation/Records.h"
#include "corva/Factory.h"
#include "corva/RefPtrIo.h"
#include "corva/io/BoostRegistry.h"

namespace corva {
namespace fw {
namespace a3d {

bool read_item_count(io::IStream& stream, std::uint32_t& count, std::uint32_t item_bytes) {
  count = 0;
  std::uint32_t value = 0;
  if (!io::read_count(stream, value)) return false;
  // The product is taken in 64 bits so that a large count cannot wrap round to a small one:
  // 0x40000000 items of 4 bytes would be 0 in 32 bits. An item size of 0 counts as 1.
  if (!stream.check_remaining(std::uint64_t(value) * (item_bytes ? item_bytes : 1))) return false;
  count = value;
  return true;
}

LogLine a3d_log() { return info_channel.subline_default("animationA3d"); }

}  // namespace a3d
}  // namespace fw

namespace g {

Controller::Controller(const Controller& other)
    : io::Object(other),
      owner_(nullptr),
      enabled_(other.enabled_),
      expired_(other.expired_),
      loop_mode_(other.loop_mode_),
      start_(other.start_),
      end_(other.end_),
      offset_(other.offset_),
      speed_(other.speed_),
      current_time_(other.current_time_) {}

Controller& Controller::operator=(const Controller& other) {
  // The owner is left as it is: assignment changes what the controller plays, not which object it
  // is attached to.
  if (this != &other) {
    enabled_ = other.enabled_;
    expired_ = other.expired_;
    loop_mode_ = other.loop_mode_;
    start_ = other.start_;
    end_ = other.end_;
    offset_ = other.offset_;
    speed_ = other.speed_;
    current_time_ = other.current_time_;
  }
  return *this;
}

float Controller::local_time(float t) {
  if (!enabled_) return current_time_;
  float u = t * speed_ + offset_;
  current_time_ = u;
  if (loop_mode_ != 0 && end_ != std::numeric_limits<float>::infinity()) {
    // k counts ranges from the start and f is the fraction within the current one. With a range of
    // 0 to 2 and u = 2.5, k is 1.25 and f is 0.25, so mode 1 gives 0.5, while another non-zero
    // mode runs odd repetitions backwards and gives 1.5.
    const float len = end_ - start_;
    if (len > 0) {
      const float k = (u - start_) / len;
      const float n = std::floor(k);
      const float f = k - n;
      // Far out of range, the repetition count does not fit an integer; its
      // parity then is that of the float's lowest integral digit (even).
      const bool even = !(std::fabs(n) < 2147483648.0f) || (static_cast<std::int32_t>(n) % 2 == 0);
      if (loop_mode_ == 1 || even)
        u = start_ + f * len;
      else
        u = end_ - f * len;
    } else {
      u = start_;
    }
  } else {
    if (start_ > u) u = start_;
    if (end_ < u) u = end_;
  }
  current_time_ = u;
  return u;
}

void Controller::save(io::OStream& stream) const {
  stream.write_1(static_cast<std::uint8_t>(record_marker & 0xff));
  stream.write_1(static_cast<std::uint8_t>(record_marker >> 8));
  stream.write_1(enabled_);
  stream.write_1(expired_);
  // This zero stands where load expects the owner reference; the owner is set again by the object
  // that holds the controller.
  stream.write_4(std::uint32_t(0));
  stream.write_4(loop_mode_);
  stream.write_4(start_);
  stream.write_4(end_);
  stream.write_4(offset_);
  stream.write_4(speed_);
}

namespace {

// Reads and drops the object reference older records stored for the owner.
void drop_reference(io::IStream& stream) {
  io::Object* object = stream.read_object();
  if (object && stream.last_object_was_new() && !stream.counted_block(object)) stream.discard_new_object(object);
}

// Steps back over bytes that turned out to be data.
void step_back(io::IStream& stream, int bytes) {
  if (!stream.rdbuf() || stream.failed()) return;
  stream.seekg(stream.tellg() - std::streamoff(bytes));
}

}  // namespace

void Controller::load(io::IStream& stream) {
  std::uint8_t low = 0, high = 0;
  std::uint16_t v = 0;
  if (stream.read_1(low) && stream.read_1(high)) v = static_cast<std::uint16_t>(low | (high << 8));
  if (!stream.good()) return;
  // Records with a marker begin at 0xff00 or above, low byte first. The oldest ones start straight
  // with a 32-bit flag, so a flag of 1 reads as 0x0001 here; the two bytes are given back and the
  // record is read as the 0xff00 form.
  if (v < 0xff00) {
    step_back(stream, 2);
    v = 0xff00;
  }
  if (v == 0xff00) {
    std::uint32_t value = 0;
    if (stream.read_4(value)) enabled_ = value != 0;
    drop_reference(stream);
    owner_ = nullptr;
    return;
  }
  stream.read_1(enabled_);
  if (v >= 0xff02)
    stream.read_1(expired_);
  else
    expired_ = false;
  drop_reference(stream);
  stream.read_4(loop_mode_);
  stream.read_4(start_);
  stream.read_4(end_);
  stream.read_4(offset_);
  stream.read_4(speed_);
  owner_ = nullptr;
}

ControlledObjMixin& ControlledObjMixin::operator=(const ControlledObjMixin& other) {
  if (this != &other) controllers_ = other.controllers_;
  return *this;
}

void ControlledObjMixin::remove_controller(const Controller* controller) {
  for (auto it = controllers_.begin(); it != controllers_.end(); ++it) {
    if (it->get() == controller) {
      controllers_.erase(it);
      return;
    }
  }
}

ControlledObj::ControlledObj(const ControlledObj& other) : io::Object(other), ControlledObjMixin() {
  for (const ControllerPtr& entry : other.controllers_) {
    if (!entry) {
      controllers_.push_front(ControllerPtr());
      continue;
    }
    add_controller(ControllerPtr(clone_controller(*entry)));
  }
}

ControllerList::iterator ControlledObj::add_controller(const ControllerPtr& controller) {
  if (controller) controller->set_owner(this);
  controllers_.push_front(controller);
  return controllers_.begin();
}

void ControlledObj::update(float time) {
  for (auto it = controllers_.begin(); it != controllers_.end();) {
    Controller* controller = it->get();
    if (!controller) {
      ++it;
      continue;
    }
    if (controller->expired()) {
      it = controllers_.erase(it);
      continue;
    }
    // Assignment shares controllers between objects, so the owner is set again before each update;
    // otherwise a value could go to the object that held the controller before.
    controller->set_owner(this);
    controller->update(time);
    ++it;
  }
}

void ControlledObj::save(io::OStream& stream) const {
  stream.write_4(static_cast<std::uint32_t>(controllers_.size()));
  for (const ControllerPtr& entry : controllers_) {
    if (entry)
      stream.write_object(entry.get(), dynamic_type_name(*entry));
    else
      stream.write_object(nullptr, type_name<Controller>());
  }
}

void ControlledObj::load(io::IStream& stream) {
  fw::a3d::register_animation_factories();
  std::uint32_t count = 0;
  // Every entry takes at least the four bytes of a reference.
  if (!fw::a3d::read_item_count(stream, count, 4)) return;
  for (std::uint32_t i = 0; i < count && stream.good(); ++i) {
    Controller* controller = io::read_object_as<Controller>(stream);
    ControllerPtr shared;
    if (controller) {
      // One controller met twice in a stream gets one owner.
      io::stream::BoostRegistry& registry = stream.boost_registry();
      shared = io::stream::find_shared(registry, controller);
      if (!shared) {
        RefPtr<Controller> counted;
        if (PtrRefs* block = stream.counted_block(controller)) counted = RefPtr<Controller>(controller, block);
        shared.reset(controller);
        registry.add(shared, counted);
      }
    }
    // Null entries are kept too: update passes over them and save writes them back as null
    // references, so the list keeps its length.
    controllers_.push_back(shared);
  }
}

Controller* clone_controller(const Controller& source) {
  fw::a3d::register_animation_factories();
  // The caller gets a plain pointer and has to take ownership, as the copy constructor does with
  // ControllerPtr.
  CopyTable copies;
  return deep_copy_object<Controller>(source, copies);
}

}  // namespace g
}  // namespace corva

#include "game/controls/GatheredFlowersControl.h"

#include "game/levels/GameIds.h"

namespace corva {
namespace lumbrel {

GatheredFlowersControl::GatheredFlowersControl(const std::string& skin_path, CellSkin* cell_skin)
    : fw::Control(skin_path, fw::lang_property_manager_id), cell_skin_(cell_skin) {}

GatheredFlowersControl::~GatheredFlowersControl() = default;

void GatheredFlowersControl::set_max(int count) { max_count_ = count; }

void GatheredFlowersControl::add_flower(int type) { slots_[type].gathered = 0; }

bool GatheredFlowersControl::add_gathered(int type, int count) {
  auto it = slots_.find(type);
  if (it == slots_.end() || it->second.complete) return false;
  it->second.gathered += count;
  if (it->second.gathered >= max_count_) {
    it->second.complete = true;
    ++complete_count_;
  }
  return true;
}

void GatheredFlowersControl::set_complete(int type) {
  if (!slots_.count(type)) add_flower(type);
  Slot& slot = slots_[type];
  ++complete_count_;
  slot.gathered = max_count_;
  slot.complete = true;
}

bool GatheredFlowersControl::is_all_complete() const {
  return complete_count_ >= static_cast<int>(slots_.size());
}

bool GatheredFlowersControl::is_complete(int type) const {
  auto it = slots_.find(type);
  return it == slots_.end() || it->second.complete;
}

int GatheredFlowersControl::gathered(int type) const {
  auto it = slots_.find(type);
  return it == slots_.end() || it->second.complete ? max_count_ : it->second.gathered;
}

bool GatheredFlowersControl::slot_center(int type, math::Point2<int>& out) const {
  auto it = slots_.find(type);
  if (it == slots_.end()) return false;
  out = it->second.position;
  return true;
}

void GatheredFlowersControl::update(float) {}

}  // namespace lumbrel
}  // namespace corva

#include "game/controls/DeadLimitControl.h"

#include "game/levels/GameIds.h"
#include "game/levels/Level.h"

namespace corva {
namespace lumbrel {

DeadLimitControl::DeadLimitControl(const std::string& skin_path, const Level* level)
    : fw::Control(skin_path, fw::lang_property_manager_id), level_(level) {}

DeadLimitControl::~DeadLimitControl() = default;

void DeadLimitControl::add_dead() { mark_dirty(); }

void DeadLimitControl::remove_dead() { mark_dirty(); }

int DeadLimitControl::dead_limit() const { return level_->dead_limit(); }

int DeadLimitControl::dead_count() const { return level_->dead_count(); }

int DeadLimitControl::left() const {
  const int n = dead_limit() - dead_count();
  return n > 0 ? n : 0;
}

bool DeadLimitControl::is_limit_reached() const { return dead_count() >= dead_limit(); }

}  // namespace lumbrel
}  // namespace corva

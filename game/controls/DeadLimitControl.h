#pragma once
// Shows how many more cells may die before the level is lost. It keeps no
// count of its own: the limit and the number of dead cells are the level's,
// so the level's count is the only one.

#include <string>

#include "corva/fw/gui/Control.h"

namespace corva {
namespace lumbrel {

class Level;

class DeadLimitControl : public fw::Control {
 public:
  DeadLimitControl(const std::string& skin_path, const Level* level);
  ~DeadLimitControl() override;

  // The level's count changed: one more or one fewer dead cell.
  void add_dead();
  void remove_dead();

  int dead_limit() const;
  int dead_count() const;
  // What the number shows: the limit less the dead cells, never below 0.
  int left() const;
  // As many dead cells as the limit allows, or more.
  bool is_limit_reached() const;

 private:
  const Level* level_;
};

}  // namespace lumbrel
}  // namespace corva

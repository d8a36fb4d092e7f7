#include "game/controls/BoardControl.h"

#include "game/levels/Bonus.h"

namespace corva {
namespace lumbrel {

BoardControl::BoardControl(BoardManager* manager) : manager_(manager) {}

BoardControl::~BoardControl() {
  bonus_completion_.clear();
  bonus_.reset();
}

void BoardControl::set_bonus(const boost::shared_ptr<Bonus>& bonus,
                             const boost::function<void()>& on_used) {
  bonus_ = bonus;
  bonus_completion_ = on_used;
}

}  // namespace lumbrel
}  // namespace corva

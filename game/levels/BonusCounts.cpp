#include "game/levels/BonusCounts.h"

#include "game/levels/Bonus.h"

namespace corva {
namespace lumbrel {

void BonusCounts::take(const Bonus& bonus, int n) { counts_[bonus.name()].count -= n; }

}  // namespace lumbrel
}  // namespace corva

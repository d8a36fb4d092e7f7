#pragma once
// A player bonus. Its name is its key for its sound, its entry in the counts
// and its button. A bonus that is not instant acts on cells the player picks;
// an instant one acts on the whole board.

#include <string>
#include <vector>

#include "game/board/Cell.h"

namespace corva {
namespace lumbrel {

class BoardManager;

class Bonus {
 public:
  explicit Bonus(const std::string& name);
  virtual ~Bonus();
  Bonus(const Bonus&) = delete;
  Bonus& operator=(const Bonus&) = delete;

  const std::string& name() const { return name_; }
  virtual bool is_instant() const;

  // Uses the bonus on the cells (none for an instant bonus): false, with
  // nothing played or changed, when a cell's view is busy or the cell is no
  // place of the board; otherwise plays "/bonuses/" and the name, applies the
  // bonus and answers true.
  bool use(BoardManager& manager, const std::vector<CellIndex>& cells);

 protected:
  virtual void apply(BoardManager& manager, const std::vector<CellIndex>& cells) = 0;

 private:
  std::string name_;
};

}  // namespace lumbrel
}  // namespace corva

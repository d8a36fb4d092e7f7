#pragma once
// The cells of a rotation sliding along their ring: each view slides to where
// the view of the next place of the ring stood, the last to the first's.

#include <boost/function.hpp>

#include <list>
#include <vector>

#include "game/board/Cell.h"
#include "game/effects/CellControllers.h"

namespace corva {
namespace lumbrel {

class CellView;

class SwapCellController : public Controller {
 public:
  typedef boost::function<void(const std::vector<CellIndex>&)> Completion;

  // The ring holds at least two places.
  SwapCellController(const CellViewGrid& grid, const std::vector<CellIndex>& ring,
                     fw::Control* control, const Completion& completion);
  void update(float dt) override;

  // Adds the slide of the view at `from` to the place of the view at `to`.
  void add_move(const CellIndex& from, const CellIndex& to);

 private:
  struct Move {
    float delta_x, delta_y;
    float start_x, start_y;
    float progress;
    CellView* view;
  };

  std::vector<CellIndex> ring_;
  const CellViewGrid* grid_;
  fw::Control* control_;
  Completion completion_;
  std::list<Move> moves_;
};

}  // namespace lumbrel
}  // namespace corva

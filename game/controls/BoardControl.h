#pragma once
// The control through which the player acts on a level's board: it draws the
// cell views and the selection, turns the pointer into a selection, clicks
// into rotations of the selected cells (the right button turns them the other
// way) and uses a bonus that the player has armed. In the shoot level it runs
// the rain of flowers and turns a click into a shot. It never becomes the
// receiver of an event, so controls beneath it see the same input.

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <memory>
#include <vector>

#include "corva/fw/gui/Control.h"
#include "game/board/Cell.h"
#include "game/effects/ShootRainOwner.h"

namespace corva {
namespace lumbrel {

class ArriveCellForShootController;
class Bonus;
class BoardManager;
class CellSelection;

class BoardControl : public fw::Control, private ShootRainOwner {
 public:
  typedef boost::function<bool(BoardManager*, const std::vector<CellIndex>&)> RotationFilter;
  // Whether a shot flower of the type is gathered.
  typedef boost::function<bool(int)> ShootPredicate;

  enum Mode { mode_normal = 0, mode_shoot = 1, mode_passive = 2 };

  explicit BoardControl(BoardManager* manager);
  ~BoardControl() override;

  // Steps the cell views; redraws when one of them changed.
  void update(float dt);

  // Arms the bonus for the next board click (an empty pointer disarms);
  // the function runs after the bonus has been used.
  void set_bonus(const boost::shared_ptr<Bonus>& bonus, const boost::function<void()>& on_used);
  const boost::shared_ptr<Bonus>& bonus() const { return bonus_; }
  const boost::function<void()>& bonus_completion() const { return bonus_completion_; }

  // Rotates the cells in the order given when the level's rules let the
  // player select every one of them and, for a group holding an ill cell,
  // the rotation filter agrees. True when the rotation started.
  bool rotate(const std::vector<CellIndex>& cells);
  // Asked before a group holding an ill cell turns; false holds it back.
  void set_rotation_filter(const RotationFilter& filter) { rotation_filter_ = filter; }

  // From then on a click shoots at the flowers of a rain that this control
  // starts in the level's controller list; the control draws nothing.
  void set_shoot_mode(const ShootPredicate& predicate);
  // From then on the control neither draws nor acts on input.
  void set_passive_mode() { mode_ = mode_passive; }
  int mode() const { return mode_; }

  void disable_selection();
  void enable_selection();

  BoardManager* board_manager() const { return manager_; }
  // Null only for a control made without a manager.
  CellSelection* selection() const { return selection_.get(); }
  // The last pointer position seen.
  const math::Point2<int>& pointer() const { return pointer_; }
  // The rain of the shoot mode; empty outside it.
  const boost::shared_ptr<ArriveCellForShootController>& shoot_controller() const {
    return shoot_controller_;
  }

  fw::EventWanted test_event(const fw::events::Event& e) override;
  fw::EventHandled process_event(const fw::events::Event& e) override;
  void on_draw(Pax::Graphics* g) override;

 private:
  void mouse_move_at(const math::Point2<int>& p);
  void select_press();
  void context_press();
  void shoot();

  // The rain's view of this control and of the level behind it.
  fw::Control* rain_control() override { return this; }
  CellGenerator& cell_generator() override;
  const CellSkin* cell_skin() override;
  ControllerList& controllers() override;
  void add_points(int points) override;
  int64_t step_ms() override;

  BoardManager* manager_;
  std::unique_ptr<CellSelection> selection_;
  boost::shared_ptr<Bonus> bonus_;
  boost::function<void()> bonus_completion_;
  RotationFilter rotation_filter_;
  math::Point2<int> pointer_{0, 0};
  int mode_ = mode_normal;
  ShootPredicate shoot_predicate_;
  boost::shared_ptr<ArriveCellForShootController> shoot_controller_;
};

}  // namespace lumbrel
}  // namespace corva

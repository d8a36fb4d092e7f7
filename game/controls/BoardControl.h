#pragma once
// The control through which the player acts on a level's board. For now it
// holds only its board manager and the bonus armed for the next board click.

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "corva/fw/gui/Control.h"

namespace corva {
namespace lumbrel {

class Bonus;
class BoardManager;

class BoardControl : public fw::Control {
 public:
  explicit BoardControl(BoardManager* manager);
  ~BoardControl() override;

  // Arms the bonus for the next board click (an empty pointer disarms);
  // the function runs after the bonus has been used.
  void set_bonus(const boost::shared_ptr<Bonus>& bonus, const boost::function<void()>& on_used);
  const boost::shared_ptr<Bonus>& bonus() const { return bonus_; }
  const boost::function<void()>& bonus_completion() const { return bonus_completion_; }

  BoardManager* board_manager() const { return manager_; }

 private:
  BoardManager* manager_;
  boost::shared_ptr<Bonus> bonus_;
  boost::function<void()> bonus_completion_;
};

}  // namespace lumbrel
}  // namespace corva

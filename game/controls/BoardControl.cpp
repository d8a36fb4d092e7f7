/*
 * Turns pointer input into play on a board: moves update a selection, left clicks rotate the
 * selected cells or spend an armed bonus, and right clicks rotate the other way or disarm.
 * process_event stores the pointer before it acts, because shots are aimed at the stored position.
 * The mode decides which handlers do anything, and drawing happens in normal mode alone. In shoot
 * mode the control also serves as the rain controller's link to the level's generator, skin,
 * controller list and scores.
 */
#include "game/controls/BoardControl.h"

#include <algorithm>

#include "corva/fw/gui/Events.h"
#include "framework/app/PaxAppBase.h"
#include "framework/graphics/Graphics.h"
#include "game/board/BoardLevel.h"
#include "game/board/BoardManager.h"
#include "game/board/CellSelection.h"
#include "game/board/CellSkin.h"
#include "game/board/CellView.h"
#include "game/board/GameEventsListener.h"
#include "game/board/GameSound.h"
#include "game/effects/ArriveCellForShootController.h"
#include "game/effects/FallCellForShootController.h"
#include "game/levels/Bonus.h"
#include "game/levels/Level.h"

namespace corva {
namespace lumbrel {

BoardControl::BoardControl(BoardManager* manager) : manager_(manager) {
  if (manager_) selection_.reset(new CellSelection(*manager_));
}

// Defined here because destroying the unique_ptr needs the full CellSelection type, which the
// header only declares.
BoardControl::~BoardControl() {
  shoot_controller_.reset();
  shoot_predicate_.clear();
  rotation_filter_.clear();
  bonus_completion_.clear();
  bonus_.reset();
  selection_.reset();
}

void BoardControl::update(float dt) {
  if (manager_ && manager_->views().update(dt)) mark_dirty();
}

// The selection is told the bonus name as well, so arming and disarming both have to go through
// here. An empty pointer gives it an empty name.
void BoardControl::set_bonus(const boost::shared_ptr<Bonus>& bonus,
                             const boost::function<void()>& on_used) {
  bonus_ = bonus;
  bonus_completion_ = on_used;
  if (selection_) selection_->set_bonus_name(bonus ? bonus->name() : std::string());
}

bool BoardControl::rotate(const std::vector<CellIndex>& cells) {
  if (!manager_ || cells.empty() || !can_rotate_cells(*manager_, cells)) return false;
  // The filter is consulted only when at least one cell of the group is ill; without a filter such
  // a group turns like any other.
  if (rotation_filter_) {
    const Board& board = manager_->board();
    const bool ill = std::any_of(cells.begin(), cells.end(), [&board](const CellIndex& at) {
      return board.cell(at).state() == state_ill;
    });
    if (ill && !rotation_filter_(manager_, cells)) return false;
  }
  return manager_->rotate(cells);
}

void BoardControl::set_shoot_mode(const ShootPredicate& predicate) {
  // The mode changes before the early return, so without a level the control still leaves normal
  // mode. Clicks then reach shoot, which stops at the empty controller.
  mode_ = mode_shoot;
  shoot_predicate_ = predicate;
  // The rain needs the level's generator, skin and controller list.
  if (!manager_ || !manager_->level()) return;
  shoot_controller_.reset(new ArriveCellForShootController(*this));
  manager_->level()->controllers().push_back(shoot_controller_);
}

// This and the next accessors dereference the manager and level unchecked. They rely on
// set_shoot_mode creating the rain only after it has found both.
CellGenerator& BoardControl::cell_generator() { return *manager_->level()->cell_generator(); }

const CellSkin* BoardControl::cell_skin() { return manager_->level()->cell_skin(); }

ControllerList& BoardControl::controllers() { return manager_->level()->controllers(); }

void BoardControl::add_points(int points) {
  if (BoardLevel* play = manager_->board_level()) {
    play->add_game_points(points);
    play->add_level_points(points);
  }
}

int64_t BoardControl::step_ms() {
  const Pax::PaxAppBase* app = Pax::GetApp();
  // Without an application object a step counts as 10 ms.
  return app ? app->GetFrameTime() : 10;
}

void BoardControl::disable_selection() {
  if (selection_) selection_->disable();
}

void BoardControl::enable_selection() {
  if (selection_) selection_->enable();
}

fw::EventWanted BoardControl::test_event(const fw::events::Event& e) {
  return dynamic_cast<const fw::events::CursorEvent*>(&e) != nullptr;
}

fw::EventHandled BoardControl::process_event(const fw::events::Event& e) {
  if (e.receiver()) return fw::EventHandled();
  if (const fw::PositionEvent* move = dynamic_cast<const fw::PositionEvent*>(&e)) {
    // Stored in every mode, since a press in shoot mode is aimed at this position.
    pointer_ = move->position();
    mouse_move_at(pointer_);
  } else if (dynamic_cast<const fw::SelectPressEvent*>(&e)) {
    select_press();
  } else if (dynamic_cast<const fw::ContextPressEvent*>(&e)) {
    context_press();
  }
  return fw::EventHandled();
}

void BoardControl::mouse_move_at(const math::Point2<int>& p) {
  if (mode_ != mode_normal || !selection_) return;
  // Leaving the control drops the selection and redraws; inside it, a redraw follows only when
  // select_at returns true.
  if (!hit_test(p)) {
    selection_->clear();
    mark_dirty();
  } else if (selection_->select_at(p)) {
    mark_dirty();
  }
}

void BoardControl::select_press() {
  if (mode_ == mode_shoot) {
    shoot();
    return;
  }
  if (mode_ != mode_normal || !selection_ || !selection_->has_current()) return;
  std::vector<CellIndex> cells;
  if (!selection_->cells(cells)) return;
  if (!bonus_) {
    rotate(cells);
    return;
  }
  // A bonus that reports failure stays armed, so the player can try it on another selection.
  if (!bonus_->use(*manager_, cells)) return;
  // A copy runs: the completion may change the armed bonus itself.
  const boost::function<void()> completion = bonus_completion_;
  if (completion) completion();
  set_bonus(boost::shared_ptr<Bonus>(), boost::function<void()>());
}

// A shot at the last pointer position: a hit flower stops falling; one the
// level gathers scores in the streak, any other breaks it.
void BoardControl::shoot() {
  if (!shoot_controller_) return;
  ArriveCellForShootController::FallingFlower* flower = shoot_controller_->flower_at(pointer_);
  if (!flower) {
    shoot_controller_->reset_shot_count();
    play_game_sound("/board/shoot_flowers/empty_shot");
    return;
  }
  // The record is copied: the listeners may change the rain's list.
  const ArriveCellForShootController::FallingFlower hit = *flower;
  hit.controller->finish();
  // Without a predicate no flower counts as gathered, so a hit then resets the streak.
  const bool gathered = shoot_predicate_ && shoot_predicate_(hit.cell->type());
  if (gathered)
    shoot_controller_->shoot(*flower);
  else
    shoot_controller_->reset_shot_count();
  if (BoardLevel* play = manager_->board_level()) play->listeners().shot(*manager_, hit.view, hit.cell);
  play_game_sound(gathered ? "/board/shoot_flowers/shot_and_gather"
                           : "/board/shoot_flowers/shot_not_gather");
}

void BoardControl::context_press() {
  if (mode_ != mode_normal || !selection_ || !selection_->has_current()) return;
  std::vector<CellIndex> cells;
  if (!selection_->cells(cells)) return;
  // With a bonus armed, the right button cancels it without running its completion, and nothing
  // rotates.
  if (bonus_) {
    set_bonus(boost::shared_ptr<Bonus>(), boost::function<void()>());
    mark_dirty();
    return;
  }
  // rotate follows the order of the cells, so A, B, C handed over as C, B, A turns the group the
  // opposite way.
  std::reverse(cells.begin(), cells.end());
  rotate(cells);
}

// Older cells first, so the newest are drawn on top; a selected ill or dead
// cell gets its silhouette over it.
void BoardControl::on_draw(Pax::Graphics* g) {
  if (!g || mode_ != mode_normal || !manager_) return;
  manager_->draw_cells(g);
  if (selection_) selection_->draw(g);
}

}  // namespace lumbrel
}  // namespace corva

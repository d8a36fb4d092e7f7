/*
 * Alternates between waiting and playing animations to point out board cells that carry one cover
 * value. Whether the spot list is empty decides which of the two update does, so the wave has no
 * state flag of its own. start_wave fills the list from the board's cell views, update removes
 * spots as they finish, and a press empties it. Until start_highlight is called, update does
 * nothing. The two subclasses only pass different constructor arguments.
 */
#include "game/controls/HighlightControls.h"

#include "corva/Rand.h"
#include "corva/fw/gui/AnimationSpot.h"
#include "corva/fw/gui/GuiConstants.h"
#include "framework/graphics/Image.h"
#include "game/board/BoardManager.h"
#include "game/board/CellSkin.h"
#include "game/board/CellView.h"
#include "game/board/GameSound.h"
#include "game/levels/Level.h"

namespace corva {
namespace lumbrel {

HighlightCellsControl::HighlightCellsControl(fw::Control* parent, Level* level, int32_t cover,
                                             const std::string& animation_prefix, bool redraw_on_press)
    : fw::Control(parent, "", fw::names::lang_property_manager_id),
      level_(level),
      cover_(cover),
      animation_prefix_(animation_prefix),
      redraw_on_press_(redraw_on_press) {
  if (const CellSkin* skin = level_->cell_skin()) {
    const math::Vector2<int> origin = skin->origin();
    const math::Vector2<int> size = skin->board_size();
    set_position(math::Point2<int>(origin.x, origin.y));
    set_dimensions(math::Dimensions2<int>(size.x, size.y));
  }
}

HighlightCellsControl::~HighlightCellsControl() = default;

void HighlightCellsControl::start_highlight(float period) {
  highlighting_ = true;
  period_ = period;
  countdown_ = period;
}

void HighlightCellsControl::update(float dt) {
  if (!highlighting_) return;
  if (spots_.empty()) {
    // The wait runs only while no spot is left, so waves start a period plus the longest animation
    // apart: about 7 s for a period of 5 s and animations of 2 s. A wave that finds no matching
    // cell leaves the list empty, and the wait starts over.
    countdown_ -= dt;
    if (countdown_ <= 0.0f) {
      start_wave();
      countdown_ = period_;
    }
    return;
  }
  for (Spots::iterator it = spots_.begin(); it != spots_.end();) {
    if ((*it)->is_playing()) {
      (*it)->calculate(dt);
      ++it;
    } else {
      it = spots_.erase(it);
    }
  }
  // Also reached in the update that drops the last spot, so the board is redrawn without it.
  mark_dirty();
}

void HighlightCellsControl::start_wave() {
  const BoardManager* manager = level_->board_manager().get();
  const CellSkin* skin = level_->cell_skin();
  if (!manager || !skin) return;
  const CellViewGrid& views = manager->views();
  bool added = false;
  for (int32_t y = 0; y < views.height(); ++y)
    for (int32_t x = 0; x < views.width(); ++x) {
      const CellView& view = *views.view(x, y);
      const Cell& cell = view.cell();
      if (cell.cover() != cover_) continue;
      boost::shared_ptr<fw::AnimationSpot> spot(new fw::AnimationSpot);
      fw::init_animation_spot(*spot, animation_prefix_ + std::to_string(corva::rand() % 4));
      spot->play();
      const CellSkin::ImagePtr picture = skin->cell_image(cell);
      const math::Vector2<int> p = view.position();
      // Centres the animation on the cell's picture: with the cell at x 100, a picture 50 wide and
      // an animation 80 wide, cx is 125 and the spot starts at 85. Without a picture the cell's
      // position itself is the centre.
      const int cx = p.x + (picture ? picture->GetWidth() / 2 : 0);
      const int cy = p.y + (picture ? picture->GetHeight() / 2 : 0);
      const math::Dimensions2<int> size = spot->animation_dimensions();
      spot->set_position(math::Point2<int>(cx - size.width / 2, cy - size.height / 2));
      spot->play();
      spots_.push_back(spot);
      added = true;
    }
  // One sound for the whole wave, and none when no cell has the cover.
  if (added) play_game_sound("/board/highlight_cells");
}

fw::EventWanted HighlightCellsControl::test_event(const fw::events::Event& e) {
  return dynamic_cast<const fw::SelectPressEvent*>(&e) != nullptr ||
         dynamic_cast<const fw::ContextPressEvent*>(&e) != nullptr;
}

fw::EventHandled HighlightCellsControl::process_event(const fw::events::Event&) {
  spots_.clear();
  countdown_ = period_;
  if (redraw_on_press_) mark_dirty();
  return fw::EventHandled(false);
}

void HighlightCellsControl::on_draw(Pax::Graphics* g) {
  for (const boost::shared_ptr<fw::AnimationSpot>& spot : spots_) spot->draw(g);
}

HighlightWebControl::HighlightWebControl(fw::Control* parent, Level* level)
    : HighlightCellsControl(parent, level, cover_web, "root/web_highlight/t", false) {}

HighlightWeedControl::HighlightWeedControl(fw::Control* parent, Level* level)
    : HighlightCellsControl(parent, level, cover_weed, "root/weed_highlight/t", true) {}

}  // namespace lumbrel
}  // namespace corva

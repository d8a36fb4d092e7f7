/*
 * Finds the next explanation the player has not seen and opens a balloon for it. The board events
 * and update lead to check, which tries the bonus buttons first and then the cells, records the
 * key in the session and calls show. There the cell selection and the menu button are locked;
 * closing the balloon only sets closed_, and the next update unlocks them and runs check again, so
 * due explanations follow one another.
 */
#include "game/board/LocalBonusTutorial.h"

#include "corva/Strings.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/Tooltip.h"
#include "game/board/Cell.h"
#include "game/board/CellSkin.h"
#include "game/controls/BoardControl.h"
#include "game/controls/TooltipWithDagger.h"
#include "game/levels/GameIds.h"
#include "game/levels/Level.h"
#include "game/levels/LevelSession.h"
#include "game/levels/TutorialPlaces.h"
#include "game/session/Game.h"

namespace corva {
namespace lumbrel {

namespace {

std::string text_of(const std::string& path) {
  fw::Skin* skin = fw::skin();
  return skin ? narrow(skin->text(path)) : std::string();
}

// The bonus buttons explained, in the order they are tried.
struct ButtonHint {
  const char* bonus;
  const std::string* key;
  const char* text_path;
};

// The keys are stored as addresses, so filling this table does not need the strings to be
// constructed yet.
const ButtonHint button_hints[] = {
    {"cut", &tutorial_cut_bonus, "root/tutorial/@select_bonus_cut"},
    {"heal_all", &tutorial_heal_all_bonus, "root/tutorial/@select_bonus_heal_all"},
    {"whirl", &tutorial_whirl_bonus, "root/tutorial/@select_bonus_whirl"},
};

}  // namespace

LocalBonusTutorial::LocalBonusTutorial(fw::Control* parent, GameSession* game_session)
    : parent_(parent), game_session_(game_session) {}

LocalBonusTutorial::~LocalBonusTutorial() = default;

void LocalBonusTutorial::check() {
  if (!game_session_) return;
  Level* level = game_session_->level();
  if (!level) return;
  GameSession& session = *game_session_;
  const Bonuses& bonuses = level->game()->bonuses();

  // Only the first due button runs: a due cut without buttons lets the cells
  // be explained, a due heal-all or whirl without buttons shows nothing.
  for (const ButtonHint& hint : button_hints) {
    if (!bonuses.is_enabled(hint.bonus) || session.tutorial_shown(*hint.key)) continue;
    math::Point2<int> at(0, 0);
    if (!level->bonus_button_position(hint.bonus, at)) {
      // Neither way out marks the key as shown, so the explanation stays due for a later check.
      // The break leaves only the loop over the buttons: with cut and whirl both due and no cut
      // button, the cells come next and whirl is not tried.
      if (hint.key == &tutorial_cut_bonus) break;
      return;
    }
    session.insert_tutorial_shown(*hint.key);
    show(*hint.key, at.x, at.y, text_of(hint.text_path));
    return;
  }

  const CellSkin* skin = level->cell_skin();
  if (!skin) return;
  const Board& board = level->board();
  for (int y = 0; y < board.height(); ++y)
    for (int x = 0; x < board.width(); ++x) {
      const Cell& cell = board.cell(x, y);
      std::string key, path;
      // A bonus that was already explained does not hide the ice on the same cell, because the
      // tests below still run.
      if (!cell.local_bonus().empty() &&
          !session.tutorial_shown("bonus_hint_" + cell.local_bonus())) {
        key = "bonus_hint_" + cell.local_bonus();
        path = "root/tutorial/@" + cell.local_bonus();
      } else if (cell.cover() == cover_ice && !session.tutorial_shown(tutorial_snow)) {
        key = tutorial_snow;
        path = "root/tutorial/@snow";
      } else if (cell.cover() == cover_born_ice && !session.tutorial_shown(tutorial_born_ice)) {
        key = tutorial_born_ice;
        path = "root/tutorial/@born_ice";
      } else {
        continue;
      }
      const math::Vector2<int> place = skin->cell_position(x, y);
      const math::Vector2<int> origin = skin->origin();
      const math::Dimensions2<int> size = skin->cell_size();
      session.insert_tutorial_shown(key);
      // Points at the middle of the cell: a position of 80, an origin of 20 and a width of 33 give
      // 80 + 20 + 16 = 116.
      show(key, place.x + origin.x + size.width / 2, place.y + origin.y + size.height / 2, text_of(path));
      return;
    }
}

void LocalBonusTutorial::update(float) {
  if (!closed_) return;
  // The state is cleared and the controls are unlocked before check, since check may open the next
  // balloon and lock them again; in the other order that balloon would stand over an unlocked
  // board.
  closed_ = false;
  balloon_.reset();
  Level* level = game_session_ ? game_session_->level() : nullptr;
  if (level && level->board_control()) level->board_control()->enable_selection();
  if (WarningBalloon* screen = game_session_ ? game_session_->game_screen() : nullptr)
    screen->set_menu_button_enabled(true);
  check();
}

void LocalBonusTutorial::show(const std::string& key, int x, int y, const std::string& text) {
  balloon_ = make_dagger_tooltip(text, [this] { closed_ = true; });
  fw::Tooltip& tooltip = *balloon_->tooltip();
  const TutorialBalloonPlace place = tutorial_balloon_place(key, math::Point2<int>(x, y), false, false);
  place_tooltip_at(tooltip, place.point.x, place.point.y, 15);
  // A balloon turned by the window's edge takes the content's offset turned
  // with it.
  if (tooltip.is_flipped_horizontal() || tooltip.is_flipped_vertical()) {
    // The flip flags are read after the first placement, so a turned balloon has to be placed a
    // second time, at its turned tip.
    const math::Point2<int> tip = place.turned(tooltip.is_flipped_horizontal(), tooltip.is_flipped_vertical());
    place_tooltip_at(tooltip, tip.x, tip.y, 15);
  }
  if (parent_) parent_->add_control(&tooltip);
  Level* level = game_session_ ? game_session_->level() : nullptr;
  if (level && level->board_control()) level->board_control()->disable_selection();
  if (WarningBalloon* screen = game_session_ ? game_session_->game_screen() : nullptr)
    screen->set_menu_button_enabled(false);
}

}  // namespace lumbrel
}  // namespace corva

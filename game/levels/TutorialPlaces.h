#pragma once
// Where the content puts each tutorial balloon: the point its tail reaches
// and the sides it turns to, named by the tutorial's step.

#include <string>

#include "corva/fw/properties/GuiTypes.h"

namespace corva {
namespace lumbrel {

// Where a tutorial step's balloon stands: the point its tail's tip lands on,
// how far the content moved that point from the one the tutorial aims at,
// and the sides the balloon turns to.
struct TutorialBalloonPlace {
  math::Point2<int> point;
  math::Vector2<int> offset;
  bool flip_horizontal = false;
  bool flip_vertical = false;
  // The tip once the balloon is turned over on the sides given: the
  // content's offset turns with it, so a tail aimed at the top of a cell
  // reaches its bottom once the balloon hangs below.
  math::Point2<int> turned(bool horizontal, bool vertical) const {
    return math::Point2<int>(horizontal ? point.x - 2 * offset.x : point.x,
                             vertical ? point.y - 2 * offset.y : point.y);
  }
};
// The place the content gives the step in "root/tutorial_baloons/" + step of
// the skin: "position" puts the tip there, "offset" moves it from the point
// aimed at, "flip_horizontal" and "flip_vertical" turn the balloon. What the
// content leaves out keeps the given place, as does a missing skin.
TutorialBalloonPlace tutorial_balloon_place(const std::string& step, const math::Point2<int>& point,
                                            bool flip_horizontal, bool flip_vertical);

}  // namespace lumbrel
}  // namespace corva

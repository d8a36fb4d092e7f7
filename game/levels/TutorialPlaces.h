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
};
// The place the content gives the step in "root/tutorial_baloons/" + step of
// the skin: "position" puts the tip there, "offset" moves it from the point
// aimed at, "flip_horizontal" and "flip_vertical" turn the balloon. What the
// content leaves out keeps the given place, as does a missing skin.
TutorialBalloonPlace tutorial_balloon_place(const std::string& step, const math::Point2<int>& point,
                                            bool flip_horizontal, bool flip_vertical);

}  // namespace lumbrel
}  // namespace corva

/*
 * Starts from the place the caller worked out and lets the skin's entry for the step override it
 * value by value.
 */
#include "game/levels/TutorialPlaces.h"

#include "corva/fw/gui/Skin.h"

namespace corva {
namespace lumbrel {

TutorialBalloonPlace tutorial_balloon_place(const std::string& step, const math::Point2<int>& point,
                                            bool flip_horizontal, bool flip_vertical) {
  TutorialBalloonPlace place;
  place.point = point;
  place.flip_horizontal = flip_horizontal;
  place.flip_vertical = flip_vertical;
  fw::Skin* skin = fw::skin();
  if (!skin) return place;
  const std::string path = "root/tutorial_baloons/" + step;
  if (skin->value_exist_at(path, "position")) place.point = skin->position(path);
  // Added after a skin position has replaced the point, so the two combine: position (100, 50)
  // with offset (0, -20) gives (100, 30). The offset is also kept for turned(), which takes it off
  // twice: 30 + 40 = 70.
  if (skin->value_exist_at(path, "offset")) {
    place.offset = skin->offset(path);
    place.point = math::Point2<int>(place.point.x + place.offset.x, place.point.y + place.offset.y);
  }
  if (skin->value_exist_at(path, "flip_horizontal"))
    place.flip_horizontal = skin->get_bool(path, "flip_horizontal", place.flip_horizontal);
  if (skin->value_exist_at(path, "flip_vertical"))
    place.flip_vertical = skin->get_bool(path, "flip_vertical", place.flip_vertical);
  return place;
}

}  // namespace lumbrel
}  // namespace corva

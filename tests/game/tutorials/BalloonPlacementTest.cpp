// Where the tutorial balloons go: the first tutorial's placement with its
// pull back inside 800 x 600 and its refusal of a vertical flip, and the
// unclamped placement of the other tutorials for every flip.

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>

#include <stdexcept>
#include <string>

#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/Tooltip.h"
#include "game/tutorials/TutorialBalloon.h"
#include "tests/game/gather/PanelsSkin.h"

namespace balloon_placement_test_cases {

namespace {

using corva::math::Dimensions2;
using corva::math::Point2;
using corva::lumbrel::place_tutorial_baloon;
using corva::lumbrel::place_tutorial_baloon_free;

// The balloon's borders: left 13.7 (halved from 13: 6), right 21.9 (halved
// from 21: 10); its content 100 x 40.
const int half_left = 6, half_right = 10;

struct Placement : panels_test::PanelsSkin {
  void SetUp() override {
    panels_test::PanelsSkin::SetUp();
    corva::properties::PropertyManager* common = selecter->manager(corva::fw::common_property_manager_id);
    add(common, "root/tooltips/baloon/border", "left", "13.7");
    add(common, "root/tooltips/baloon/border", "right", "21.9");
    add(common, "root/tooltips/baloon/border", "top", "4");
    add(common, "root/tooltips/baloon/border", "bottom", "6");
  }
  boost::shared_ptr<corva::fw::Tooltip> balloon(bool flip_h, bool flip_v) {
    boost::shared_ptr<corva::fw::Tooltip> t(
        new corva::fw::Tooltip("root/tooltips/baloon", corva::fw::names::common_property_manager_id));
    if (flip_h) t->flip_horizontal();
    if (flip_v) t->flip_vertical();
    boost::shared_ptr<corva::fw::Control> content(new corva::fw::Control);
    content->set_dimensions(Dimensions2<int>(100, 40));
    t->set_content(content);
    return t;
  }
};

// The tail's tip on the point, the balloon above it; then a negative x or y
// becomes 0 and the right and bottom edges are kept inside 800 x 600.
TEST_F(Placement, FirstTutorialBalloonFollowsItsTableInside800By600) {
  const Dimensions2<int> size = balloon(false, false)->dimensions();
  const int w = size.width, h = size.height;
  ASSERT_EQ(13.7f, balloon(false, false)->border_left());
  ASSERT_GT(w, 100);
  ASSERT_GT(h, 40);
  struct Case {
    const char* what;
    bool flip_h;
    Point2<int> point;
    Point2<int> want;
  } cases[] = {
      {"plain", false, {400, 300}, {400 - w + half_right, 300 - h}},
      {"flipped", true, {400, 300}, {400 - half_left, 300 - h}},
      {"plain at the top left", false, {30, 20}, {0, 0}},
      {"flipped beyond the left", true, {-50, 300}, {0, 300 - h}},
      {"flipped at the right", true, {790, 590}, {800 - w, 590 - h}},
      {"plain below the bottom", false, {400, 700}, {400 - w + half_right, 600 - h}},
      {"plain at the corner", false, {800, 600}, {800 - w, 600 - h}},
      {"plain beyond the right", false, {900 + w, 300}, {800 - w, 300 - h}},
  };
  for (const Case& c : cases) {
    boost::shared_ptr<corva::fw::Tooltip> t = balloon(c.flip_h, false);
    place_tutorial_baloon(*t, c.point);
    EXPECT_EQ(c.want, t->position()) << c.what;
  }
}

// A vertically flipped balloon, with or without the horizontal flip, is
// refused with the exact text and stays where it was.
TEST_F(Placement, VerticalFlipThrowsItsText) {
  for (bool flip_h : {false, true}) {
    boost::shared_ptr<corva::fw::Tooltip> t = balloon(flip_h, true);
    t->set_position(Point2<int>(7, 9));
    try {
      place_tutorial_baloon(*t, Point2<int>(400, 300));
      ADD_FAILURE() << "no exception, flip_h " << flip_h;
    } catch (const std::exception& e) {
      EXPECT_STREQ("Cant place tutorial baloon", e.what());
    }
    EXPECT_EQ(Point2<int>(7, 9), t->position());
  }
}

// The other tutorials' balloons: a vertical flip hangs below the point, and
// nothing is pulled inside the window.
TEST_F(Placement, OtherTutorialsPlaceEveryFlipUnclamped) {
  const Dimensions2<int> size = balloon(false, false)->dimensions();
  const int w = size.width, h = size.height;
  struct Case {
    bool flip_h, flip_v;
    Point2<int> point;
    Point2<int> want;
  } cases[] = {
      {false, false, {400, 300}, {400 - w + half_right, 300 - h}},
      {true, false, {400, 300}, {400 - half_left, 300 - h}},
      {false, true, {400, 300}, {400 - w + half_right, 300}},
      {true, true, {400, 300}, {400 - half_left, 300}},
      {false, false, {10, 10}, {10 - w + half_right, 10 - h}},
      {true, true, {790, 590}, {790 - half_left, 590}},
  };
  for (const Case& c : cases) {
    boost::shared_ptr<corva::fw::Tooltip> t = balloon(c.flip_h, c.flip_v);
    place_tutorial_baloon_free(*t, c.point);
    EXPECT_EQ(c.want, t->position()) << c.flip_h << c.flip_v << " " << c.point.x << "," << c.point.y;
  }
}

}  // namespace

}  // namespace balloon_placement_test_cases

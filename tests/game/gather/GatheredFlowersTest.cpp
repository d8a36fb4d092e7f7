// The goal panel of the gather-flowers levels: eight slots built in the
// level's order, the rising fill rounded half up, completion through the
// opening animation played backward, and the hover hint with the counts.

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>

#include <map>
#include <string>
#include <vector>

#include "corva/fw/gui/AnimationSpot.h"
#include "corva/fw/gui/TextSpot.h"
#include "corva/fw/gui/Tooltip.h"
#include "framework/d3d/D3dImages.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/controls/GatheredFlowersControl.h"
#include "game/controls/ImageWithTextControl.h"
#include "tests/game/gather/PanelsSkin.h"

namespace gathered_flowers_test_cases {

using namespace corva::lumbrel;
using namespace panels_test;
using corva::math::Dimensions2;
using corva::math::Point2;

namespace {

const char* const kPath = "root/gathered_flowers_control";
const uint32_t kBackground = 0xFF202020u;

// Slot N at (10 + 40 N, 5).
Point2<int> slot_point(int n) { return Point2<int>(10 + 40 * n, 5); }

struct Goal : PanelsSkin {
  void SetUp() override {
    PanelsSkin::SetUp();
    Pax::RegisterSoftwareTriangles();
    add(lang(), kPath, "position", "100,500");
    add(lang(), kPath, "dimensions", "330,60");
    add(lang(), kPath, "flowers_dim", "20,16");
    for (int n = 0; n < 8; ++n)
      add(lang(), kPath + std::string("/p") + std::to_string(n), "position",
          std::to_string(slot_point(n).x) + "," + std::to_string(slot_point(n).y));
  }
  void TearDown() override {
    control.reset();
    PanelsSkin::TearDown();
  }
  // Built as the levels build it from their wanted map (type to count so far).
  GatheredFlowersControl& build(int max, const std::map<int, int>& wanted) {
    control.reset(new GatheredFlowersControl(kPath, cell_skin.get()));
    control->set_max(max);
    for (const auto& w : wanted) {
      control->add_flower(w.first);
      if (w.second >= max)
        control->set_complete(w.first);
      else
        control->add_gathered(w.first, w.second);
    }
    for (int type = 0; type < 8; ++type)
      if (!wanted.count(type)) {
        control->add_flower(type);
        control->set_complete(type);
      }
    return *control;
  }
  const GatheredFlowersControl::Slot& slot(int type) { return control->slots().at(type); }
  // The hint's text, or "" without a hint.
  std::wstring hint_text(int type) {
    const GatheredFlowersControl::Slot& s = slot(type);
    if (!s.hint) return L"";
    boost::shared_ptr<corva::fw::Tooltip> tip = s.hint->tooltip();
    if (!tip) return L"(no tooltip)";
    ImageWithTextControl* content = dynamic_cast<ImageWithTextControl*>(tip->content());
    if (!content) return L"(no content)";
    corva::fw::TextSpot* text = dynamic_cast<corva::fw::TextSpot*>(content->text_spot().get());
    return text ? text->text() : L"(no text)";
  }
  // The control drawn alone at its place in an 800 x 600 picture.
  std::vector<uint32_t> draw() {
    Pax::MemoryImage picture(nullptr);
    picture.SetBits(std::vector<uint32_t>(800 * 600, kBackground).data(), 800, 600, true);
    {
      Pax::Graphics g(&picture);
      control->draw_at(&g, control->position().x, control->position().y);
    }
    return std::vector<uint32_t>(picture.GetBits(), picture.GetBits() + 800 * 600);
  }

  std::unique_ptr<GatheredFlowersControl> control;
};

TEST_F(Goal, WantedTypesTakeTheFirstSlotsAndTheOtherSixAreComplete) {
  GatheredFlowersControl& c = build(3, {{5, 1}, {2, 0}});
  ASSERT_EQ(8u, c.slots().size());
  EXPECT_EQ(Point2<int>(100, 500), c.position());
  EXPECT_EQ(Dimensions2<int>(330, 60), c.dimensions());
  EXPECT_EQ(Dimensions2<int>(20, 16), c.flowers_dim());
  // Slot numbers follow the order of adding: 2 and 5 first, then 0, 1, 3, 4, 6, 7.
  const int order[8] = {2, 5, 0, 1, 3, 4, 6, 7};
  for (int n = 0; n < 8; ++n) {
    SCOPED_TRACE(order[n]);
    const bool wanted = n < 2;
    EXPECT_EQ(slot_point(n), slot(order[n]).position);
    EXPECT_EQ(!wanted, c.is_complete(order[n]));
    EXPECT_EQ(!wanted, bool(slot(order[n]).open_animation));
    EXPECT_EQ(wanted, bool(slot(order[n]).hint));
    EXPECT_EQ(board_test::cell_colour(order[n], 0), slot(order[n]).image ? 
              static_cast<Pax::MemoryImage*>(slot(order[n]).image.get())->GetBits()[40 * 15 + 20] : 0u);
  }
  EXPECT_EQ(0, c.gathered(2));
  EXPECT_EQ(1, c.gathered(5));
  EXPECT_EQ(3, c.gathered(0));
  EXPECT_FALSE(c.is_all_complete());

  EXPECT_TRUE(c.add_gathered(5, 2));
  EXPECT_FALSE(c.is_all_complete());
  EXPECT_TRUE(c.add_gathered(2, 1));
  EXPECT_TRUE(c.add_gathered(2, 1));
  EXPECT_FALSE(c.is_all_complete());
  EXPECT_TRUE(c.add_gathered(2, 1));
  EXPECT_TRUE(c.is_all_complete());
}

TEST_F(Goal, NoSlotsMeansAllCompleteAndMissingTypesAreRefusedQuietly) {
  control.reset(new GatheredFlowersControl(kPath, cell_skin.get()));
  control->set_max(4);
  EXPECT_TRUE(control->is_all_complete());
  Point2<int> out(-7, -7);
  EXPECT_FALSE(control->slot_center(3, out));
  EXPECT_EQ(Point2<int>(-7, -7), out);
  EXPECT_FALSE(control->add_gathered(3, 1));
  EXPECT_TRUE(control->is_complete(3));
  EXPECT_EQ(4, control->gathered(3));

  // The centre is the fill picture's, halves rounded toward zero, also for
  // a complete slot.
  build(4, {{3, 0}});
  ASSERT_TRUE(control->slot_center(3, out));
  EXPECT_EQ(Point2<int>(10 + goal_fill_w / 2, 5 + goal_fill_h / 2), out);
  ASSERT_TRUE(control->slot_center(0, out));
  EXPECT_EQ(Point2<int>(50 + 15, 5 + 25), out);
}

TEST_F(Goal, GatheringCountsUntilTheSlotIsCompleteThenRefuses) {
  struct Case {
    const char* what;
    int before, add;
    int stored;      // the slot's own count afterwards
    int reported;    // gathered()
    bool complete;
  } cases[] = {
      {"one short of 5", 3, 1, 4, 4, false},
      {"the last one", 4, 1, 5, 5, true},
      {"three at one short: past the target", 4, 3, 7, 5, true},
      {"none", 0, 0, 0, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    build(5, {{1, 0}});
    if (k.before) ASSERT_TRUE(control->add_gathered(1, k.before));
    EXPECT_TRUE(control->add_gathered(1, k.add));
    EXPECT_EQ(k.stored, slot(1).gathered);
    EXPECT_EQ(k.reported, control->gathered(1));
    EXPECT_EQ(k.complete, control->is_complete(1));
    EXPECT_EQ(k.complete, control->is_all_complete());
    EXPECT_EQ(!k.complete, bool(slot(1).hint));
    if (!k.complete) continue;
    // Complete for good: nothing more is taken.
    EXPECT_FALSE(control->add_gathered(1, 1));
    EXPECT_EQ(k.stored, slot(1).gathered);
    EXPECT_EQ(5, control->gathered(1));
  }
}

TEST_F(Goal, HintShowsTheCurrentCountAndGoesOnCompletion) {
  build(3, {{4, 1}});
  EXPECT_EQ(L"Gathered 1 of 3", hint_text(4));
  // The hover area is the back picture's, at the slot.
  EXPECT_EQ(slot_point(0), slot(4).hint->position());
  EXPECT_EQ(Dimensions2<int>(goal_fill_w, goal_fill_h), slot(4).hint->dimensions());
  EXPECT_EQ(control.get(), slot(4).hint->parent());
  ASSERT_TRUE(control->add_gathered(4, 1));
  EXPECT_EQ(L"Gathered 2 of 3", hint_text(4));
  ASSERT_TRUE(control->add_gathered(4, 1));
  EXPECT_FALSE(slot(4).hint);
}

// The opening animation runs from its end back to its first frame and then
// stays there; a slot rebuilt complete shows the first frame at once.
TEST_F(Goal, OpeningAnimationPlaysBackwardToItsFirstFrame) {
  build(2, {{0, 1}, {6, 2}, {7, 5}});
  for (int type : {6, 7}) {
    SCOPED_TRACE(type);
    ASSERT_TRUE(slot(type).open_animation);
    EXPECT_EQ(0.0f, slot(type).open_animation->time());
    EXPECT_EQ(2, control->gathered(type));
    EXPECT_FALSE(slot(type).hint);
  }
  EXPECT_EQ(2, slot(7).gathered) << "set to the max count";

  ASSERT_TRUE(control->add_gathered(0, 1));
  corva::fw::AnimationSpot& spot = *slot(0).open_animation;
  EXPECT_EQ(1, spot.direction());
  EXPECT_TRUE(spot.is_playing());
  EXPECT_FLOAT_EQ(0.1f * level_controls_test::open_frames, spot.play_time());
  EXPECT_FLOAT_EQ(spot.play_time(), spot.time());
  EXPECT_EQ(level_controls_test::open_frames - 1, spot.frame_index());
  EXPECT_EQ(slot_point(0), Point2<int>(spot.rect().left, spot.rect().top));

  control->update(0.125f);
  EXPECT_EQ(1, spot.frame_index());
  control->update(0.125f);
  EXPECT_EQ(0, spot.frame_index());
  control->update(0.125f);
  EXPECT_FALSE(spot.is_playing());
  EXPECT_EQ(0.0f, spot.time());
  control->update(0.125f);
  EXPECT_EQ(0.0f, spot.time());

  // Still drawn after it stopped: its first frame at the slot.
  const std::vector<uint32_t> bits = draw();
  const Point2<int> at(100 + slot_point(0).x, 500 + slot_point(0).y);
  EXPECT_EQ(level_controls_test::open_colour(0), bits[at.y * 800 + at.x]);
  EXPECT_EQ(level_controls_test::open_colour(0),
            bits[(at.y + goal_fill_h - 1) * 800 + at.x + goal_fill_w - 1]);
  EXPECT_EQ(kBackground, bits[(at.y + goal_fill_h) * 800 + at.x]);
}

// The fill's rows: the bottom rows of the fill picture, as many as
// trunc(50 * gathered / max + 0.5).
TEST_F(Goal, FillRisesFromTheBottomRoundedHalfUp) {
  struct Case {
    int gathered, max;
  } cases[] = {{1, 3}, {0, 3}, {2, 3}, {1, 4}, {3, 4}, {4, 9}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.gathered) + " of " + std::to_string(k.max));
    const int rows = int(double(goal_fill_h) * k.gathered / k.max + 0.5);
    if (k.gathered == 1 && k.max == 3) ASSERT_EQ(17, rows);  // 16.67 + 0.5
    build(k.max, {{3, k.gathered}});
    EXPECT_EQ(rows, control->fill_rows(slot(3)));
    const std::vector<uint32_t> bits = draw();
    // Down the slot's left column, left of the flower picture.
    const int x = 100 + slot_point(0).x + 1, top = 500 + slot_point(0).y;
    int filled = 0, first = -1;
    for (int y = 0; y < goal_fill_h; ++y)
      if (bits[(top + y) * 800 + x] == goal_fill_colour) {
        ++filled;
        if (first < 0) first = y;
      }
    EXPECT_EQ(rows, filled);
    if (rows) EXPECT_EQ(goal_fill_h - rows, first);
  }
}

// The flower drawn at flowers_dim about the fill picture's centre, under
// the fill.
TEST_F(Goal, FlowerIsDrawnScaledAboutTheSlotCentreUnderTheFill) {
  build(3, {{1, 1}});
  const std::vector<uint32_t> bits = draw();
  const Point2<int> centre(100 + slot_point(0).x + 15, 500 + slot_point(0).y + 25);
  const Point2<int> corner(centre.x - 10, centre.y - 8);
  const uint32_t flower = board_test::cell_colour(1, 0);
  EXPECT_TRUE(near_argb(flower, bits[(corner.y + 8) * 800 + corner.x + 10]));
  EXPECT_EQ(kBackground, bits[(corner.y + 8) * 800 + corner.x - 1]);
  EXPECT_EQ(kBackground, bits[(corner.y - 1) * 800 + corner.x + 10]);
  // 17 fill rows cover the slot's bottom from y 33 inside it, drawn after
  // the flower.
  EXPECT_EQ(goal_fill_colour, bits[(500 + 5 + 33) * 800 + corner.x + 10]);
}

// A max count of 0 is met at once: the level's order makes every slot
// complete, and a slot drawn before it completes shows a full fill instead
// of dividing by the count.
TEST_F(Goal, MaxCountZeroCompletesAndDrawsWithoutDividing) {
  GatheredFlowersControl& c = build(0, {{2, 0}, {3, 0}});
  EXPECT_TRUE(c.is_all_complete());
  for (int type = 0; type < 8; ++type) EXPECT_TRUE(c.is_complete(type)) << type;

  control.reset(new GatheredFlowersControl(kPath, cell_skin.get()));
  control->set_max(0);
  control->add_flower(2);
  ASSERT_FALSE(control->is_complete(2));
  EXPECT_EQ(goal_fill_h, control->fill_rows(slot(2)));
  const std::vector<uint32_t> bits = draw();
  const int x = 100 + slot_point(0).x + 1;
  for (int y : {0, goal_fill_h / 2, goal_fill_h - 1})
    EXPECT_EQ(goal_fill_colour, bits[(500 + slot_point(0).y + y) * 800 + x]) << y;
}

// Each slot's holder shows the slot's rectangle on the screen: the control's
// place plus the slot's, the flower picture's size.
TEST_F(Goal, SlotHolderGivesTheSlotRectangleOnTheScreen) {
  build(3, {{2, 0}});
  GatheredFlowersControl::PointRectPropHolder& holder = *slot(2).holder;
  EXPECT_EQ(Point2<int>(100 + slot_point(0).x, 500 + slot_point(0).y), holder.screen_position());
  EXPECT_EQ(slot_point(0), holder.position());
  EXPECT_EQ(Dimensions2<int>(board_test::cell_w, board_test::cell_h), holder.dimensions());
  EXPECT_FALSE(holder.is_visible()) << "not on any screen";
}

}  // namespace

}  // namespace gathered_flowers_test_cases

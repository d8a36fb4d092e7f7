// The map navigator and the location controls: points side by side in name
// order, tall pictures scaled to the band, hovering that glides the camera
// and lights a location, and the point total with its tooltip built at the
// first draw.

#include <gtest/gtest.h>

#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "corva/Strings.h"
#include "corva/fw/gui/Tooltip.h"
#include "framework/graphics/Graphics.h"
#include "game/controls/LocationControl.h"
#include "game/controls/MapNavigatorControl.h"
#include "game/controls/MoveCamera.h"
#include "game/stat/GameStat.h"
#include "tests/game/controls/ControlsFixture.h"

namespace navigator_test_cases {

using namespace corva::lumbrel;
using corva::fw::PositionEvent;
using corva::fw::SelectPressEvent;
using corva::math::Dimensions2;
using corva::math::Point2;
using corva::math::Vector2;
using controls_test::FakeMapScreen;

namespace {

const char* const kPath = "root/map_navigator";

// Sets up a navigator at (410, 520) over a fake map screen and keeps what its points report: the
// selected names and the enter and leave calls. The points' positions are relative to the
// navigator, so a point at (10, 10) lies at (420, 530) on the screen.
struct Navigator : controls_test::Controls {
  void SetUp() override {
    controls_test::Controls::SetUp();
    add(lang(), kPath, "position", "410,520");
    add(lang(), kPath, "dimensions", "380,70");
    add(lang(), std::string(kPath) + "/points", "font", controls_test::font_id);
    add(lang(), std::string(kPath) + "/points", "position", "330,20");
    add(lang(), std::string(kPath) + "/points", "color", "255,255,0,255");
    add(lang(), std::string(kPath) + "/points_tooltip_area", "position", "300,10");
    add(lang(), std::string(kPath) + "/points_tooltip_area", "dimensions", "70,40");
    camera.reset(new MoveCamera(&screen));
    navigator.reset(new MapNavigatorControl(
        kPath, camera.get(), [this](const std::string& name) { selected.push_back(name); }, &stat));
  }
  // Takes things down in the reverse of the order they were made: the navigator was given bare
  // pointers to the camera and to stat, so it goes before the camera, and both go before the base
  // fixture's own teardown.
  void TearDown() override {
    navigator.reset();
    camera.reset();
    controls_test::Controls::TearDown();
  }
  // The points made here share the two counters, so enters and leaves are totals over the row, not
  // values for one point.
  void add_point(const std::string& name, const std::string& map, Point2<int> centre = Point2<int>()) {
    navigator->add_point(name, map, centre, [this] { ++enters; }, [this] { ++leaves; });
  }
  MapNavigatorControl::PointControl& point(const std::string& name) {
    return *navigator->points().at(name);
  }

  FakeMapScreen screen;
  std::unique_ptr<MoveCamera> camera;
  GameStat stat;
  std::unique_ptr<MapNavigatorControl> navigator;
  std::vector<std::string> selected;
  int enters = 0, leaves = 0;
};

// Checks the layout rule: each point starts where the one before it ends, so 10 + 40 = 50, 50 + 40
// = 90, 90 + 30 = 120. A picture over 40 high is scaled down to 40, a lower one is centred: height
// 30 gives y 5 + (40 - 30) / 2 = 10.
TEST_F(Navigator, PointsLieInNameOrderWithoutGapsAndTallOnesFitTheBand) {
  ASSERT_EQ(10, navigator->loc_pos().x);
  ASSERT_EQ(5, navigator->loc_pos().y);
  ASSERT_EQ(40, navigator->loc_dim().height);
  // Added out of order; the band is 40 high from y 5.
  add_point("e_road", "long_road");
  add_point("c_river", "river");
  add_point("a_wood", "fairy_wood");
  add_point("d_hill", "tall_hill");
  add_point("b_polyana", "polyana_01");
  add_point("bb_meadow", "meadow");
  struct Case {
    const char* name;
    int x, y, w, h;
  } cases[] = {
      {"a_wood", 10, 10, 40, 30},      // lower than the band: its own size, centred
      {"b_polyana", 50, 5, 40, 40},    // 60 x 60 scaled by 40 / 60
      {"bb_meadow", 90, 5, 30, 40},    // exactly the band's height: kept
      {"c_river", 120, 15, 30, 20},
      {"d_hill", 150, 5, 20, 40},      // 25 x 50 scaled by 0.8
      {"e_road", 170, 20, 400, 10},    // the band's width does not stop the row
  };
  ASSERT_EQ(6u, navigator->points().size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapNavigatorControl::PointControl& p = point(c.name);
    EXPECT_EQ(Point2<int>(c.x, c.y), p.position());
    EXPECT_EQ(Dimensions2<int>(c.w, c.h), p.dimensions());
    EXPECT_EQ(navigator.get(), p.parent());
  }

  // A second point under a name replaces the first; the row closes up.
  MapNavigatorControl::PointControl* old = &point("b_polyana");
  // The river picture is 30 x 20, so it sits at y 5 + (40 - 20) / 2 = 15 and is 10 narrower than
  // the 40 x 40 point it replaces. The points after it move left by 10: bb_meadow from 90 to 80,
  // e_road from 170 to 160.
  add_point("b_polyana", "river");
  EXPECT_EQ(6u, navigator->points().size());
  EXPECT_NE(old, &point("b_polyana"));
  EXPECT_EQ("river", point("b_polyana").map_name());
  EXPECT_EQ(Point2<int>(50, 15), point("b_polyana").position());
  EXPECT_EQ(Point2<int>(80, 5), point("bb_meadow").position());
  EXPECT_EQ(Point2<int>(160, 20), point("e_road").position());
}

// One event to a control as the dispatch gives it: already handled by
// another control or not.
bool offer(corva::fw::Control& c, const corva::fw::events::Event& e, corva::fw::Control* earlier) {
  e.set_receiver(earlier);
  if (!c.test_event(e).accepted()) return false;
  return c.process_event(e).handled();
}

// Feeds one point a run of moves and presses. A glide starts, and the enter function runs, only on
// a move that turns hovering on; further moves over the point start nothing, and leaving it does
// not stop the camera.
TEST_F(Navigator, HoverGlidesTheCameraOnceAndLeavingLetsTheGlideGoOn) {
  // The point lies at (420, 530), 40 x 30, in the window; its location's
  // centre is beyond the camera's clamp.
  add_point("a_wood", "fairy_wood", Point2<int>(650, 80));
  MapNavigatorControl::PointControl& p = point("a_wood");
  // With 40 x 30 from (420, 530) the last pixel inside is (459, 559) and x 460 is the first column
  // outside, which is where the second and third steps go.
  ASSERT_EQ(Point2<int>(420, 530), p.absolute_position());
  corva::fw::Control other;
  enum Kind { move, press };
  // The numbers are running totals after the step, not changes made by it, so a step that must do
  // nothing repeats the totals of the row before it.
  struct Step {
    const char* what;
    Kind kind;
    int x, y;
    bool handled_before, handled;
    int starts, enters, leaves, selects;
    bool hovered;
  } steps[] = {
      {"onto the point", move, 425, 535, false, true, 1, 1, 0, 0, true},
      {"about on the point", move, 459, 559, false, false, 1, 1, 0, 0, true},
      {"off the point", move, 460, 535, false, false, 1, 1, 1, 0, false},
      {"elsewhere again", move, 100, 100, false, false, 1, 1, 1, 0, false},
      {"onto it when another control took the move", move, 425, 535, true, false, 1, 1, 1, 0, false},
      {"onto it again", move, 430, 540, false, true, 2, 2, 1, 0, true},
      {"a press on it", press, 430, 540, false, true, 2, 2, 1, 1, true},
      {"a press taken by another control", press, 430, 540, true, false, 2, 2, 1, 1, true},
      {"a press beside it", press, 300, 540, false, false, 2, 2, 1, 1, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    std::unique_ptr<corva::fw::events::Event> e;
    if (s.kind == move)
      e.reset(new PositionEvent(&at(s.x, s.y), Vector2<int>(0, 0)));
    else
      e.reset(new SelectPressEvent(&at(s.x, s.y)));
    EXPECT_EQ(s.handled, offer(p, *e, s.handled_before ? &other : nullptr));
    EXPECT_EQ(size_t(s.starts), screen.asked.size());
    EXPECT_EQ(s.enters, enters);
    EXPECT_EQ(s.leaves, leaves);
    EXPECT_EQ(size_t(s.selects), selected.size());
    // A press leaves the hover state alone, even one beside the point, so the last row still
    // expects true.
    EXPECT_EQ(s.hovered, p.is_hovered());
    // Once started, the glide runs until something else replaces it.
    EXPECT_EQ(s.starts > 0, bool(camera->data()));
  }
  ASSERT_EQ(1u, selected.size());
  EXPECT_EQ("a_wood", selected[0]);
  // Each glide goes from the camera toward the point's centre, clamped.
  for (const Point2<int>& asked : screen.asked) EXPECT_EQ(Point2<int>(650, 80), asked);
  // This is the state of the second glide. No step here advances the camera, so progress and speed
  // are still 0; the clamp has raised the target's y from 80 to 100.
  const MoveCamera::Data& d = *camera->data();
  EXPECT_EQ(Point2<int>(400, 300), d.start);
  EXPECT_EQ(Point2<int>(650, 100), d.target);
  EXPECT_EQ(0.0f, d.progress);
  EXPECT_EQ(0.0f, d.speed);
  // The acceleration is 25 divided by the length of the way: 650 - 400 = 250 across and 300 - 100
  // = 200 up give about 320.2, so about 0.078. The clamped target counts, not the centre asked
  // for.
  EXPECT_FLOAT_EQ(25.0f / std::sqrt(250.0f * 250.0f + 200.0f * 200.0f), d.acceleration);
}

TEST_F(Navigator, LocationLitThroughItsPointStaysLitUntilThePointIsLeft) {
  add(lang(), "root/global_map/locations/fairy_wood", "position", "200,150");
  corva::fw::Control map;
  map.set_dimensions(Dimensions2<int>(800, 600));
  int clicks = 0;
  LocationControl location(&map, "fairy_wood", "root/global_map/locations/fairy_wood",
                           [&clicks] { ++clicks; });
  ASSERT_EQ(Point2<int>(200, 150), location.position());
  ASSERT_EQ(Dimensions2<int>(40, 30), location.dimensions());
  // The bound functions hold the bare address of location, a local of this test, so the point must
  // get no more events once location is gone.
  navigator->add_point("wood", "fairy_wood", Point2<int>(220, 165),
                       boost::bind(&LocationControl::set_highlighted, &location, true),
                       boost::bind(&LocationControl::set_highlighted, &location, false));
  MapNavigatorControl::PointControl& p = point("wood");

  // Every move goes to both, as the dispatch gives it. The location reports
  // every move over it handled, hovered already or not.
  struct Step {
    const char* what;
    int x, y;
    bool lit, hovered, location_handled;
  } steps[] = {
      {"onto the point", 425, 535, true, false, false},
      {"about on the point, away from the location", 440, 550, true, false, false},
      {"off the point", 600, 300, false, false, false},
      {"onto the location", 210, 160, true, true, true},
      {"about on the location", 220, 170, true, true, true},
      {"off the location", 600, 300, false, false, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    PositionEvent e(&at(s.x, s.y), Vector2<int>(0, 0));
    // The point is offered the move first, and its answer decides whether the location sees the
    // move as already taken. In the second step the point reports nothing handled, so the location
    // gets a free move outside its own area and must still stay lit.
    const bool point_handled = offer(p, e, nullptr);
    EXPECT_EQ(s.location_handled, offer(location, e, point_handled ? &p : nullptr));
    EXPECT_EQ(s.lit, location.is_highlighted());
    EXPECT_EQ(s.hovered, location.is_hovered());
  }
  SelectPressEvent press(&at(210, 160));
  EXPECT_TRUE(offer(location, press, nullptr));
  EXPECT_EQ(1, clicks);
  SelectPressEvent beside(&at(250, 160));
  EXPECT_FALSE(offer(location, beside, nullptr));
  EXPECT_EQ(1, clicks);
}

TEST_F(Navigator, PointsAndLocationsShowTheLocationTooltip) {
  add_point("a_wood", "fairy_wood");
  add_point("b_polyana", "polyana_01");
  corva::fw::Control map;
  LocationControl location(&map, "river", "root/global_map/locations/river", [] {});
  struct Case {
    corva::fw::Control* control;
    const wchar_t* text;
  } cases[] = {
      {&point("a_wood"), L"Fairy wood"},
      {&point("b_polyana"), L"root/locations/tooltips/@polyana_01"},  // no text: the path
      {&location, L"The river"},
  };
  for (const Case& c : cases) {
    boost::shared_ptr<corva::fw::TextTooltip> t =
        boost::dynamic_pointer_cast<corva::fw::TextTooltip>(c.control->tooltip());
    ASSERT_TRUE(t);
    EXPECT_EQ(std::wstring(c.text), t->text());
    // t still holds the first tooltip here, so a new one cannot have the same address by chance.
    EXPECT_NE(t, c.control->tooltip()) << "every call makes a new tooltip";
  }
}

// Answers "(none)" both for an area without a tooltip and for a tooltip of another type, since the
// cast gives null in either case.
std::wstring tooltip_text(corva::fw::Control& area) {
  boost::shared_ptr<corva::fw::TextTooltip> t =
      boost::dynamic_pointer_cast<corva::fw::TextTooltip>(area.tooltip());
  return t ? t->text() : L"(none)";
}

TEST_F(Navigator, DrawBuildsTheTotalAndItsTooltipWhenTheTotalChanges) {
  // The shown total is -1 until the first draw, so a total of 0 still differs from it and gets its
  // text and tooltip built.
  EXPECT_EQ(-1, navigator->shown_points());
  EXPECT_EQ(L"(none)", tooltip_text(navigator->points_tooltip_area()));
  ASSERT_EQ(Point2<int>(300, 10), navigator->points_tooltip_area().position());
  ASSERT_EQ(Dimensions2<int>(70, 40), navigator->points_tooltip_area().dimensions());
  Pax::MemoryImage picture;
  picture.Create(800, 600);
  // Each total is drawn twice; the text is as wide as its digits and 20 more,
  // centred on x 330.
  struct Case {
    // Added to the running total, not the total itself: 0, then 1234, then 1234 - 1227 = 7, so the
    // last case also has the text grow narrower again.
    int add;
    const wchar_t* text;
    int width;
  } cases[] = {
      {0, L"0", 8 + 20},
      {1234, L"1234", 32 + 20},
      {-1227, L"7", 8 + 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(corva::narrow(c.text));
    stat.add_points(c.add);
    {
      Pax::Graphics g(&picture);
      navigator->draw_at(&g, 410, 520);
    }
    // Taken between the two draws and compared by pointer after the second, so a tooltip rebuilt
    // with the same text would fail the check.
    const boost::shared_ptr<corva::fw::Tooltip> tooltip = navigator->points_tooltip_area().tooltip();
    {
      Pax::Graphics g(&picture);
      navigator->draw_at(&g, 410, 520);
    }
    EXPECT_EQ(tooltip, navigator->points_tooltip_area().tooltip()) << "an unchanged total keeps it";
    EXPECT_EQ(stat.points(), navigator->shown_points());
    const corva::fw::StringSpot& text = navigator->points_text();
    EXPECT_EQ(std::wstring(c.text), text.text());
    EXPECT_EQ(font, text.font());
    EXPECT_EQ(Pax::Color(255, 255, 0, 255), text.color());
    // Each digit is 8 wide: 1234 gives 4 * 8 + 20 = 52 and so the left edge 330 - 26 = 304, in the
    // navigator's own coordinates and not the screen's.
    EXPECT_EQ(Dimensions2<int>(c.width, font->GetHeight()), text.dimensions());
    EXPECT_EQ(330 - c.width / 2, text.rect().left);
    EXPECT_EQ(20, text.rect().top);
    EXPECT_EQ(L"Points: " + std::wstring(c.text), tooltip_text(navigator->points_tooltip_area()));
  }
}

}  // namespace

}  // namespace navigator_test_cases

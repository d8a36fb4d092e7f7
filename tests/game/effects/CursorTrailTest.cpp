// The main menu's star trail: where stars are laid along the pointer's path,
// one a frame while it rests, none outside the window, how each star drifts
// and sinks, and when it goes.

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "corva/fw/gui/AnimationSpot.h"
#include "corva/fw/gui/Input.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/WidgetManager.h"
#include "game/controls/CursorControl.h"
#include "platform/window/Headless.h"
#include "tests/framework/app/AppTestSupport.h"
#include "tests/game/effects/DecorationsFixture.h"

using namespace corva::lumbrel;
using corva::math::Point2;
using corva::math::Vector2;
using decorations_test::Lcg;

namespace {

struct Trail : decorations_test::Decorations {
  void SetUp() override {
    decorations_test::Decorations::SetUp();
    cursor = boost::make_shared<decorations_test::ScriptedCursor>();
    control.reset(new CursorControl(cursor));
  }
  void TearDown() override {
    control.reset();
    decorations_test::Decorations::TearDown();
  }
  // The pointer moves to p: the window layer's pointer and a position event.
  void move(Point2<int> p) {
    cursor->at = p;
    input.set_cursor(p.x, p.y);
    corva::fw::PositionEvent e(&input, Vector2<int>(0, 0));
    EXPECT_FALSE(control->process_event(e).handled());
  }
  std::vector<Point2<float>> births() const {
    std::vector<Point2<float>> out;
    for (const CursorControl::Star& s : control->stars()) out.push_back(Point2<float>(s.x0, s.y0));
    return out;
  }
  boost::shared_ptr<decorations_test::ScriptedCursor> cursor;
  std::unique_ptr<CursorControl> control;
  corva::fw::Input input;
};

// Along each stretch of the path, stars every 3 pixels from its beginning up
// to the rounded length; the newest point waits for the next stretch.
TEST_F(Trail, StarsAreLaidEveryThreePixelsAlongThePath) {
  struct Case {
    const char* what;
    std::vector<Point2<int>> path;
    std::vector<Point2<float>> stars;
  } cases[] = {
      {"10 px to the right", {{100, 100}, {110, 100}}, {{100, 100}, {103, 100}, {106, 100}, {109, 100}}},
      {"10 px up", {{50, 60}, {50, 50}}, {{50, 60}, {50, 57}, {50, 54}, {50, 51}}},
      {"a 3-4-5 step", {{200, 200}, {203, 204}}, {{200, 200}, {201.8f, 202.4f}}},
      {"2 px", {{10, 10}, {12, 10}}, {{10, 10}}},
      {"no move", {{10, 10}, {10, 10}}, {}},
      {"two stretches",
       {{100, 100}, {110, 100}, {110, 106}},
       {{100, 100}, {103, 100}, {106, 100}, {109, 100}, {110, 100}, {110, 103}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    control->clear();
    for (const Point2<int>& p : c.path) move(p);
    control->update(0.0f);
    const std::vector<Point2<float>> got = births();
    ASSERT_EQ(c.stars.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(c.stars[i].x, got[i].x, 1e-4) << "star " << i;
      EXPECT_NEAR(c.stars[i].y, got[i].y, 1e-4) << "star " << i;
    }
    ASSERT_EQ(1u, control->trail().size());
    EXPECT_EQ(c.path.back().x, control->trail().front().x);
    EXPECT_EQ(c.path.back().y, control->trail().front().y);
  }
}

// Each star draws its animation, then dx, then dy, each from -50 to 49; it
// is centred on its point by the integer halves of the animation's size.
TEST_F(Trail, EachStarDrawsItsAnimationThenItsDisplacement) {
  corva::srand(123);
  Lcg model{123};
  move(Point2<int>(300, 200));
  move(Point2<int>(312, 200));
  control->update(0.0f);
  ASSERT_EQ(4u, control->stars().size());
  int i = 0;
  for (const CursorControl::Star& s : control->stars()) {
    model.next();  // the animation's variant
    const int dx = model.next() % 100 - 50;
    const int dy = model.next() % 100 - 50;
    EXPECT_EQ(float(dx), s.dx) << "star " << i;
    EXPECT_EQ(float(dy), s.dy) << "star " << i;
    EXPECT_EQ(0.0f, s.t);
    const Point2<float> at = s.spot->position_f();
    EXPECT_FLOAT_EQ(300.0f + 3 * i - 3, at.x) << "star " << i;
    EXPECT_FLOAT_EQ(200.0f - 2, at.y) << "star " << i;
    EXPECT_TRUE(s.spot->is_playing());
    ++i;
  }
  EXPECT_EQ(model.next(), corva::rand());
}

TEST_F(Trail, ARestingPointerGetsOneStarAFrameAtItsPlace) {
  move(Point2<int>(250, 150));
  for (size_t frame = 1; frame <= 4; ++frame) {
    control->update(0.01f);
    ASSERT_EQ(frame, control->stars().size());
    EXPECT_EQ(250.0f, control->stars().back().x0);
    EXPECT_EQ(150.0f, control->stars().back().y0);
  }
  EXPECT_EQ(1u, control->trail().size());
}

// Outside the 800 x 600 area no star is made and the trail is forgotten;
// stars already there still step and finish.
TEST_F(Trail, OutsideTheWindowNoStarIsMadeAndTheTrailIsForgotten) {
  struct Case {
    int x, y;
    bool inside;
  } cases[] = {{0, 0, true},     {799, 599, true}, {-1, 300, false}, {400, -1, false},
               {800, 300, false}, {400, 600, false}, {-5000, 9000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    control->clear();
    move(Point2<int>(100, 100));
    control->update(0.25f);
    ASSERT_EQ(1u, control->stars().size());
    input.set_cursor(110, 100);
    control->process_event(corva::fw::PositionEvent(&input, Vector2<int>(0, 0)));
    cursor->at = Point2<int>(c.x, c.y);
    control->update(0.25f);
    EXPECT_EQ(c.inside ? 5u : 1u, control->stars().size());
    EXPECT_EQ(c.inside ? 1u : 0u, control->trail().size());
    EXPECT_FLOAT_EQ(0.25f, control->stars().front().t);
  }
}

// A star moves toward its displacement over one second while the downward
// drift grows its dy by 50 px/s each second; then it stays until its
// animation (1.5 s, not looping) ends.
TEST_F(Trail, StarsDriftDownAndGoWhenTheirAnimationEnds) {
  set_animations(decorations_test::star_prefix, "1.5", "false");
  move(Point2<int>(400, 300));
  control->update(0.0f);
  ASSERT_EQ(1u, control->stars().size());
  const CursorControl::Star first = control->stars().front();
  cursor->at = Point2<int>(-1, -1);  // no more stars
  float t = 0, dy = first.dy;
  float x = 0, y = 0;
  for (int step = 1; step <= 7; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    control->update(0.25f);
    if (step == 7) {
      EXPECT_TRUE(control->stars().empty());
      break;
    }
    ASSERT_EQ(1u, control->stars().size());
    const CursorControl::Star& s = control->stars().front();
    if (t < 1) {
      t = std::min(1.0f, t + 0.25f);
      dy += 12.5f;
      x = 400.0f + t * first.dx - 3;
      y = 300.0f + t * dy - 2;
    }
    EXPECT_FLOAT_EQ(t, s.t);
    EXPECT_FLOAT_EQ(first.dx, s.dx);
    EXPECT_FLOAT_EQ(dy, s.dy);
    EXPECT_NEAR(x, s.spot->position_f().x, 1e-3);
    EXPECT_NEAR(y, s.spot->position_f().y, 1e-3);
  }
}

TEST_F(Trail, OnlyPointerMovesAreWantedAndNoneIsHandled) {
  input.set_cursor(10, 10);
  EXPECT_TRUE(control->test_event(corva::fw::PositionEvent(&input, Vector2<int>(1, 1))).accepted());
  EXPECT_FALSE(control->test_event(corva::fw::SelectPressEvent(&input)).accepted());
  EXPECT_FALSE(control->test_event(corva::fw::ContextPressEvent(&input)).accepted());
  corva::fw::SelectPressEvent press(&input);
  EXPECT_FALSE(control->process_event(press).handled());
  EXPECT_TRUE(control->trail().empty());
  move(Point2<int>(10, 10));
  control->update(0.01f);
  EXPECT_EQ(1u, control->stars().size());
  control->clear();
  EXPECT_TRUE(control->stars().empty());
  EXPECT_TRUE(control->trail().empty());
}

// The stars are drawn where they are, in the star's colour.
TEST_F(Trail, StarsAreDrawnAtTheirPlaces) {
  move(Point2<int>(50, 40));
  move(Point2<int>(56, 40));
  control->update(0.0f);
  ASSERT_EQ(2u, control->stars().size());
  Pax::MemoryImage target;
  target.Create(100, 80);
  target.Clear();
  {
    Pax::Graphics g(&target);
    control->on_draw(&g);
  }
  const uint32_t* bits = target.GetBits();
  auto at = [&](int x, int y) { return bits[y * 100 + x]; };
  // The stars cover [47, 54) and [50, 57) across, [38, 43) down.
  EXPECT_PRED2(decorations_test::close_pixel, decorations_test::star_colour, at(47, 38));
  EXPECT_PRED2(decorations_test::close_pixel, decorations_test::star_colour, at(56, 42));
  EXPECT_EQ(0u, at(46, 40));
  EXPECT_EQ(0u, at(57, 40));
  EXPECT_EQ(0u, at(50, 37));
  EXPECT_EQ(0u, at(50, 43));
}

// The application's pointer, from a headless window layer.
class DesignApp : public apptest::TestApp {
 public:
  DesignApp() {
    mWidth = 800;
    mHeight = 600;
  }
};

struct AppPointer : decorations_test::Decorations {
  void SetUp() override {
    decorations_test::Decorations::SetUp();
    platform::set_window_system(&ws);
    ws.set_time(5000);
    Pax::PaxAppBase::SetCommandLineText("effects_test");
    app.reset(new DesignApp);
  }
  void TearDown() override {
    app.reset();
    platform::set_window_system(nullptr);
    decorations_test::Decorations::TearDown();
  }
  // A main window whose client area, at (100, 50) of the screen, is
  // 1600 x 1200 and shows the 800 x 600 design area at double size.
  void open_window() {
    platform::WindowDesc desc;
    desc.x = 100;
    desc.y = 50;
    desc.width = 1600;
    desc.height = 1200;
    app->mMainWindow.store(ws.create_window(desc));
    Pax::MappingRect design, client;
    design.width = 800;
    design.height = 600;
    client.width = 1600;
    client.height = 1200;
    app->mWidgetManager->SetScreenMapping(design, client);
  }
  platform::HeadlessWindowSystem ws;
  std::unique_ptr<DesignApp> app;
};

TEST_F(AppPointer, ThePointerIsMappedToTheDesignAreaOrIsOutside) {
  AppCursorSource source;
  EXPECT_EQ(800, source.area().width);
  EXPECT_EQ(600, source.area().height);
  // No window yet: outside.
  EXPECT_EQ(-1, source.cursor().x);
  open_window();
  struct Case {
    const char* what;
    int screen_x, screen_y;
    int x, y;
  } cases[] = {
      {"the client's corner", 100, 50, 0, 0},
      {"the middle", 900, 650, 400, 300},
      {"the far corner", 1699, 1249, 799, 599},
      {"left of the window", 99, 300, -1, -1},
      {"right of the window", 1700, 300, -1, -1},
      {"below the window", 900, 1250, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ws.set_cursor_pos(platform::Point{c.screen_x, c.screen_y});
    const Point2<int> p = source.cursor();
    EXPECT_EQ(c.x, p.x);
    EXPECT_EQ(c.y, p.y);
  }
}

// While a demo is recorded or played the trail sees the last recorded
// pointer, not the live one.
TEST_F(AppPointer, ADemoGivesTheLastRecordedPointer) {
  open_window();
  ws.set_cursor_pos(platform::Point{50, 20});  // live: off the window
  app->mDemoMouseX.store(321);
  app->mDemoMouseY.store(123);
  AppCursorSource source;
  EXPECT_EQ(-1, source.cursor().x);
  app->mPlayingDemo.store(true);
  EXPECT_EQ(321, source.cursor().x);
  EXPECT_EQ(123, source.cursor().y);
  app->mPlayingDemo.store(false);
  app->mRecordingDemo.store(true);
  EXPECT_EQ(321, source.cursor().x);
  app->mRecordingDemo.store(false);

  // The control over the application's pointer makes stars only inside.
  CursorControl control;
  EXPECT_EQ(800, control.dimensions().width);
  corva::fw::Input input;
  input.set_cursor(200, 100);
  control.process_event(corva::fw::PositionEvent(&input, Vector2<int>(0, 0)));
  control.update(0.01f);
  EXPECT_TRUE(control.stars().empty());
  EXPECT_TRUE(control.trail().empty());
  control.process_event(corva::fw::PositionEvent(&input, Vector2<int>(0, 0)));
  app->mPlayingDemo.store(true);
  control.update(0.01f);
  EXPECT_EQ(1u, control.stars().size());
  app->mPlayingDemo.store(false);
}

}  // namespace

// Hover tracking of the window layer: the tracker's rules and the headless
// backend driven by scripted messages and its test clock.

#include "platform/window/Headless.h"
#include "platform/window/Hover.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::HeadlessWindowSystem;
using platform::HoverTracker;
using platform::Message;
using platform::Msg;

namespace {

// Steps of a script against one tracker on window 1: arm, move, leave, or a
// poll at a time that must (or must not) give a hover at a point.
struct Step {
  enum Kind { arm, move, leave, poll } kind;
  uint32_t time;
  int a = 0, b = 0;      // arm: hover time; move: point
  bool hover = false;    // poll: a hover is due
  int x = 0, y = 0;      // poll: its point
};

// A scripted cursor's tracker, and a real cursor's, which hovers only at a
// point a motion in the window showed since the cursor last left it.
TEST(Hover, TrackerFollowsRestMotionAndLeave) {
  const bool real = true;
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool real_cursor = false;
  } cases[] = {
      {"default time for -1 is 400",
       {{Step::move, 0, 5, 6}, {Step::arm, 0, -1}, {Step::poll, 399}, {Step::poll, 400, 0, 0, true, 5, 6}}},
      {"any negative time is the default",
       {{Step::arm, 0, -7}, {Step::poll, 399}, {Step::poll, 400, 0, 0, true}}},
      {"an explicit time",
       {{Step::arm, 10, 50}, {Step::poll, 59}, {Step::poll, 60, 0, 0, true}}},
      {"motion restarts the wait and moves the point",
       {{Step::arm, 0, 100}, {Step::move, 90, 30, 40}, {Step::poll, 150}, {Step::poll, 190, 0, 0, true, 30, 40}}},
      {"one hover per request",
       {{Step::arm, 0, 100}, {Step::poll, 100, 0, 0, true}, {Step::poll, 500}}},
      {"leaving ends the request",
       {{Step::arm, 0, 100}, {Step::leave, 50}, {Step::poll, 1000}}},
      {"asking again after a leave works",
       {{Step::arm, 0, 100}, {Step::leave, 50}, {Step::arm, 60, 100}, {Step::poll, 160, 0, 0, true}}},
      {"no request, no hover", {{Step::move, 0, 1, 1}, {Step::poll, 100000}}},
      {"the clock wrapping past 2^32",
       {{Step::arm, 0xFFFFFF00u, 400}, {Step::poll, 0x50}, {Step::poll, 0x90, 0, 0, true}}},
      {"real: a request before the cursor came in waits for it to come in and rest",
       {{Step::arm, 0, 100}, {Step::poll, 5000}, {Step::move, 5000, 7, 8}, {Step::poll, 5099},
        {Step::poll, 5100, 0, 0, true, 7, 8}},
       real},
      {"real: a seen cursor hovers as a scripted one",
       {{Step::move, 0, 5, 6}, {Step::arm, 0, -1}, {Step::poll, 399}, {Step::poll, 400, 0, 0, true, 5, 6}},
       real},
      {"real: a request after the cursor left waits until it is back",
       {{Step::move, 0, 5, 6}, {Step::leave, 10}, {Step::arm, 20, 100}, {Step::poll, 5000},
        {Step::move, 6000, 9, 3}, {Step::poll, 6100, 0, 0, true, 9, 3}},
       real},
      {"real: leaving still ends the request",
       {{Step::move, 0, 5, 6}, {Step::arm, 0, 100}, {Step::leave, 50}, {Step::move, 60, 5, 6}, {Step::poll, 1000}},
       real},
  };
  for (const Case& c : cases) {
    HoverTracker t(c.real_cursor);
    for (const Step& s : c.steps) {
      Message m;
      switch (s.kind) {
        case Step::arm: t.arm(1, s.a, s.time); break;
        case Step::move: t.motion(1, s.a, s.b, s.time); break;
        case Step::leave: t.leave(1); break;
        case Step::poll:
          ASSERT_EQ(s.hover, t.poll(s.time, m)) << c.name << " at " << s.time;
          if (s.hover) {
            EXPECT_EQ(1u, m.window) << c.name;
            EXPECT_EQ(Msg::mouse_hover, m.msg) << c.name;
            EXPECT_EQ(s.x, platform::point_x(m.lparam)) << c.name;
            EXPECT_EQ(s.y, platform::point_y(m.lparam)) << c.name;
          }
          break;
      }
    }
  }
}

TEST(Hover, LeavingAnotherWindowKeepsTheRequest) {
  HoverTracker t;
  t.arm(1, 100, 0);
  t.leave(2);
  t.motion(2, 9, 9, 50);  // motion elsewhere does not restart this window's wait
  Message m;
  EXPECT_TRUE(t.poll(100, m));
  EXPECT_EQ(1u, m.window);
  // A real cursor seen only in another window is not in this one.
  HoverTracker real(true);
  real.motion(2, 9, 9, 0);
  real.arm(1, 100, 0);
  EXPECT_FALSE(real.poll(1000, m));
}

// The headless backend: messages taken from the script feed the tracker.
struct HeadlessHover : ::testing::Test {
  HeadlessWindowSystem ws;
  platform::WindowId w = 0;
  void SetUp() override {
    platform::WindowDesc d;
    d.width = 800;
    d.height = 600;
    w = ws.create_window(d);
  }
  // Every message waiting now, by kind.
  std::vector<Msg> drain() {
    std::vector<Msg> got;
    Message m;
    while (ws.peek_message(m)) got.push_back(m.msg);
    return got;
  }
};

TEST_F(HeadlessHover, RestAfterAMoveGivesOneHoverAtThePoint) {
  ws.post_message(Message{w, Msg::mouse_move, 0, platform::pack_point(120, 80)});
  EXPECT_EQ(std::vector<Msg>{Msg::mouse_move}, drain());
  ws.track_hover(w, -1);
  ws.advance(399);
  EXPECT_TRUE(drain().empty());
  ws.advance(1);
  Message m;
  ASSERT_TRUE(ws.peek_message(m));
  EXPECT_EQ(Msg::mouse_hover, m.msg);
  EXPECT_EQ(w, m.window);
  EXPECT_EQ(120, platform::point_x(m.lparam));
  EXPECT_EQ(80, platform::point_y(m.lparam));
  ws.advance(1000);
  EXPECT_TRUE(drain().empty());
}

TEST_F(HeadlessHover, AScriptedMoveRestartsAndALeaveCancels) {
  ws.track_hover(w, 200);
  ws.advance(150);
  ws.post_message(Message{w, Msg::mouse_move, 0, platform::pack_point(1, 2)});
  EXPECT_EQ(std::vector<Msg>{Msg::mouse_move}, drain());
  ws.advance(100);
  EXPECT_TRUE(drain().empty());
  ws.advance(100);
  EXPECT_EQ(std::vector<Msg>{Msg::mouse_hover}, drain());

  ws.track_hover(w, 200);
  ws.post_message(Message{w, Msg::mouse_leave, 0, 0});
  EXPECT_EQ(std::vector<Msg>{Msg::mouse_leave}, drain());
  EXPECT_FALSE(ws.hover_armed());
  ws.advance(1000);
  EXPECT_TRUE(drain().empty());
}

TEST_F(HeadlessHover, NoHoverWhileMessagesWaitOrAfterTheWindowIsGone) {
  ws.track_hover(w, 100);
  ws.advance(500);
  // A waiting move is taken first and restarts the wait.
  ws.post_message(Message{w, Msg::mouse_move, 0, platform::pack_point(3, 4)});
  EXPECT_EQ(std::vector<Msg>{Msg::mouse_move}, drain());
  ws.track_hover(w, 100);
  ws.destroy_window(w);
  ws.advance(500);
  EXPECT_TRUE(drain().empty());
}

}  // namespace

// Files dragged onto the main window, routed to receivers by rectangle,
// with scripted drags of the headless window system.

#include <gtest/gtest.h>

#include "corva/fw/gui/DropTarget.h"
#include "platform/window/Headless.h"

using namespace corva::fw;
using corva::math::Dimensions2;
using corva::math::Point2;
using platform::DropEvent;

namespace {

// A scripted receiver with a fixed rectangle that writes each callback it gets into a string owned
// by the test. Receivers of one test share that string, so a single comparison checks both who was
// called and in what order. Every entry ends in a space, which the expected texts must repeat.
struct Receiver : DropReceiver {
  Receiver(const char* n, int x, int y, int w, int h, std::string* log) : name(n), at(x, y), size(w, h), log(log) {}
  Point2<int> position() override { return at; }
  Dimensions2<int> dimensions() override { return size; }
  void on_drag_enter(const Point2<int>& p, const std::vector<std::string>& names) override {
    *log += name + ":enter(" + std::to_string(p.x) + "," + std::to_string(p.y) + "," +
            std::to_string(names.size()) + ") ";
  }
  void on_drag_over(const Point2<int>&) override { *log += name + ":over "; }
  void on_drag_leave() override { *log += name + ":leave "; }
  // Logs only the first name, and an empty list gives "drop()" instead of reading names[0].
  void on_drop(const Point2<int>&, const std::vector<std::string>& names) override {
    *log += name + ":drop(" + (names.empty() ? std::string() : names[0]) + ") ";
  }
  bool accepts_drop() override { return accepts; }
  std::string name;
  Point2<int> at;
  Dimensions2<int> size;
  // Tests clear this to play a receiver that refuses the drag.
  bool accepts = true;
  std::string* log;
};

// Runs a drop manager over a headless window system that is new for each test. Receivers are
// locals of the test body and are gone before TearDown, while the manager works with their
// addresses, so a test removes them before it ends.
class Drops : public ::testing::Test {
 protected:
  // The window system must be set and the window made before startup, so that the manager finds
  // its main window.
  void SetUp() override {
    platform::set_window_system(&ws);
    platform::WindowDesc d;
    d.width = 640;
    d.height = 480;
    window = ws.create_window(d);
    set_drop_main_window(window);
    startup_drop_target();
    manager = DropTargetManager::instance();
  }
  // Undoes SetUp in reverse; the global pointer to ws has to be cleared before the fixture
  // destroys ws.
  void TearDown() override {
    shutdown_drop_target();
    set_drop_main_window(0);
    platform::set_window_system(nullptr);
  }
  // Returns what the window system answers: false when the window takes no drops. Names may be
  // left out for moves, since the manager keeps those of the enter.
  bool drag(DropEvent::Kind kind, int x, int y, std::vector<std::string> names = {}) {
    DropEvent e;
    e.window = window;
    e.kind = kind;
    e.point = platform::Point{x, y};
    e.names = std::move(names);
    return ws.script_drop(e);
  }
  platform::HeadlessWindowSystem ws;
  platform::WindowId window = 0;
  DropTargetManager* manager = nullptr;
  std::string log;
};

}  // namespace

TEST(DropReceiverRect, ContainsTable) {
  std::string log;
  Receiver r("r", 10, 10, 20, 20, &log);
  // The rectangle is half open: from 10 with size 20 it covers 10 to 29, so 30 is already outside
  // on either axis.
  const struct {
    int x, y;
    bool inside;
  } cases[] = {{10, 10, true}, {29, 29, true}, {30, 10, false}, {10, 30, false}, {9, 15, false}, {15, 9, false}};
  for (const auto& c : cases) EXPECT_EQ(receiver_contains(r, Point2<int>(c.x, c.y)), c.inside) << c.x << "," << c.y;
}

TEST_F(Drops, WindowTakesDropsOnlyWithReceivers) {
  Receiver a("a", 0, 0, 100, 100, &log);
  EXPECT_FALSE(drag(DropEvent::Kind::enter, 5, 5, {"/f"}));
  manager->add_receiver(&a);
  manager->add_receiver(&a);  // listed twice
  EXPECT_TRUE(ws.accepting_drops());
  // Two adds need two removes: one entry is still listed here, so the window goes on accepting.
  manager->remove_receiver(&a);
  EXPECT_TRUE(ws.accepting_drops());
  manager->remove_receiver(&a);
  EXPECT_FALSE(ws.accepting_drops());
  EXPECT_FALSE(manager->registered());
  // Again on the next add.
  manager->add_receiver(&a);
  EXPECT_TRUE(ws.accepting_drops());
  manager->remove_receiver(&a);
}

TEST_F(Drops, LaterReceiverTakesTheOverlapAndKeepsTheDrag) {
  Receiver older("old", 0, 0, 100, 100, &log), newer("new", 50, 50, 100, 100, &log);
  manager->add_receiver(&older);
  manager->add_receiver(&newer);
  ASSERT_TRUE(drag(DropEvent::Kind::enter, 60, 60, {"/home/u/a.png", "/home/u/b.png"}));
  EXPECT_EQ(manager->current_receiver(), &newer);
  EXPECT_TRUE(manager->is_dragging());
  // This event has no names, yet the log shows old:enter(20,20,2): the count comes from the list
  // given at the enter.
  drag(DropEvent::Kind::over, 20, 20);  // left the newer one
  EXPECT_EQ(manager->current_receiver(), &older);
  drag(DropEvent::Kind::over, 70, 70);  // the older one keeps it in the overlap
  EXPECT_EQ(manager->current_receiver(), &older);
  // The drop is routed afresh by position, not to the current receiver: at 70,70 the later one
  // wins, and the older gets no leave.
  drag(DropEvent::Kind::drop, 70, 70, {"/home/u/a.png", "/home/u/b.png"});
  EXPECT_EQ(log, "new:enter(60,60,2) new:leave old:enter(20,20,2) old:over new:drop(/home/u/a.png) ");
  EXPECT_EQ(manager->current_receiver(), nullptr);
  EXPECT_FALSE(manager->is_dragging());
  manager->remove_receiver(&newer);
  manager->remove_receiver(&older);
}

TEST_F(Drops, RefusingReceiverStillGetsTheDrop) {
  Receiver older("old", 0, 0, 100, 100, &log), newer("new", 0, 0, 100, 100, &log);
  // Refusal counts for enter and over, which pass to the older receiver below, but not for the
  // drop, which goes to the newest rectangle under the point.
  newer.accepts = false;
  manager->add_receiver(&older);
  manager->add_receiver(&newer);
  drag(DropEvent::Kind::enter, 10, 10, {"/f"});
  drag(DropEvent::Kind::over, 11, 11);
  drag(DropEvent::Kind::drop, 11, 11, {"/f"});
  EXPECT_EQ(log, "old:enter(10,10,1) old:over new:drop(/f) ");
  manager->remove_receiver(&newer);
  manager->remove_receiver(&older);
}

TEST_F(Drops, EdgeCases) {
  Receiver a("a", 0, 0, 100, 100, &log);
  manager->add_receiver(&a);
  // An empty file list: dragging, nobody entered.
  drag(DropEvent::Kind::enter, 5, 5, {});
  EXPECT_TRUE(manager->is_dragging());
  EXPECT_EQ(manager->current_receiver(), nullptr);
  drag(DropEvent::Kind::leave, 5, 5);
  EXPECT_FALSE(manager->is_dragging());
  // Removing the receiver that has the drag tells it nothing.
  drag(DropEvent::Kind::enter, 5, 5, {"/f"});
  // Drops the enter entry, so an empty log afterwards proves that no leave was sent.
  log.clear();
  manager->remove_receiver(&a);
  EXPECT_EQ(manager->current_receiver(), nullptr);
  EXPECT_EQ(log, "");
  // A drop outside every receiver reaches nobody.
  manager->add_receiver(&a);
  drag(DropEvent::Kind::enter, 5, 5, {"/f"});
  log.clear();
  // The point lies outside the 100 by 100 rectangle, and the receiver entered before gets neither
  // drop nor leave.
  drag(DropEvent::Kind::drop, 500, 400, {"/f"});
  EXPECT_EQ(log, "");
  EXPECT_EQ(manager->current_receiver(), nullptr);
  manager->remove_receiver(&a);
  // One manager only; a shutdown without one does nothing.
  startup_drop_target();
  // The second startup keeps the existing manager, so its address is unchanged.
  EXPECT_EQ(DropTargetManager::instance(), manager);
  shutdown_drop_target();
  EXPECT_EQ(DropTargetManager::instance(), nullptr);
  // TearDown relies on this too, as it shuts down once more after this test.
  shutdown_drop_target();
}

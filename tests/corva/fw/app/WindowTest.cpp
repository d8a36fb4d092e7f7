// The window position in the registry store, the fitting into the work area,
// refused close requests and the developer keys, on the headless window
// system.

#include <gtest/gtest.h>

#include "corva/fw/ConfigStore.h"
#include "corva/fw/app/WindowShell.h"
#include "corva/fw/gui/VisualHoldersManager.h"
#include "corva/fw/properties/DeveloperWindows.h"
#include "platform/registry/Registry.h"
#include "platform/window/Headless.h"

using namespace corva::fw;
using platform::Msg;

namespace {

// Runs the window functions against a headless window system, so positions, messages and key
// states are set and read back without a screen. The fixture installs that system for the whole
// process and opens a window of 800 by 600 at 10, 20, the values the tables below count on.
// Positions pass through the registry store as text, and close requests and keys pass through a
// hook that acts while peek_message takes a message. The registry, the application settings and
// the overlay instance outlive a single step, so tests reset what they depend on.
class WindowShell : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::set_window_system(&ws);
    platform::WindowDesc d;
    d.x = 10;
    d.y = 20;
    d.width = 800;
    d.height = 600;
    window = ws.create_window(d);
  }
  // The system is a member of the fixture, so the global pointer has to be cleared before the
  // fixture is destroyed.
  void TearDown() override { platform::set_window_system(nullptr); }
  // Writes the unnamed value of the key, without a closing zero byte, and creates the key first if
  // needed. The position functions use the same value.
  void store(const std::string& text, bool wide = false) {
    const std::string key = window_position_key(wide);
    ASSERT_TRUE(platform::registry::key_exists(key) || platform::registry::create_key(key));
    ASSERT_TRUE(platform::registry::set_value(key, "", platform::registry::type_text,
                                              reinterpret_cast<const uint8_t*>(text.data()),
                                              static_cast<uint32_t>(text.size())));
  }
  platform::Rect rect() { return ws.window_rect(window); }

  platform::HeadlessWindowSystem ws;
  platform::WindowId window = 0;
};

}  // namespace

TEST(WindowKey, NamesAndAspect) {
  EXPECT_EQ(window_position_key(false), "Software\\Corvanta71\\CommonParam\\AppPos\\3x4");
  EXPECT_EQ(window_position_key(true), "Software\\Corvanta71\\CommonParam\\AppPos\\widescreen");
  EXPECT_FALSE(is_wide_aspect(800, 600));
  EXPECT_FALSE(is_wide_aspect(1024, 768));
  EXPECT_TRUE(is_wide_aspect(1280, 720));
  // 1280 by 1024 is 1.25, narrower than 4:3, and still counts as wide: the flag separates 4:3 from
  // other shapes, not broad from narrow.
  EXPECT_TRUE(is_wide_aspect(1280, 1024));
}

// A left edge of 5000 or a top edge of 2500 is refused, and so is a window wholly left of or above
// the origin: with a height of 600, top -599 still shows one row and -600 none. Blanks around the
// numbers are optional, but both numbers are required. A refused text moves neither edge, and the
// size is never changed.
TEST_F(WindowShell, LoadTable) {
  const struct {
    const char* text;
    bool applied;
    int left, top;
  } cases[] = {
      {"100; 50", true, 100, 50},   {"-900; 10", false, 10, 20}, {"-700; 10", true, -700, 10},
      {"10; -599", true, 10, -599}, {"10; -600", false, 10, 20}, {"4999; 0", true, 4999, 0},
      {"5000; 0", false, 10, 20},   {"0; 2500", false, 10, 20},  {"100;50", true, 100, 50},
      {"  7;  8", true, 7, 8},      {"100", false, 10, 20},      {"100; ", false, 10, 20},
      {"abc", false, 10, 20},       {"", false, 10, 20},
  };
  for (const auto& c : cases) {
    ws.set_window_rect(window, 10, 20, 800, 600);
    store(c.text);
    EXPECT_EQ(load_window_position(window, false), c.applied) << c.text;
    const platform::Rect r = rect();
    EXPECT_EQ(r.left, c.left) << c.text;
    EXPECT_EQ(r.top, c.top) << c.text;
    EXPECT_EQ(r.right - r.left, 800) << c.text;
    EXPECT_EQ(r.bottom - r.top, 600) << c.text;
  }
}

TEST_F(WindowShell, SaveTable) {
  const struct {
    int left, top;
    bool saved;
    const char* text;
  } cases[] = {
      {120, 80, true, "120; 80"}, {-700, 10, true, "-700; 10"}, {4999, 2499, true, "4999; 2499"},
      {5000, 0, false, ""},       {0, 2500, false, ""},         {-800, 0, false, ""},
      {0, -600, false, ""},
  };
  ASSERT_TRUE(platform::registry::key_exists(window_position_key(true)) ||
              platform::registry::create_key(window_position_key(true)));
  for (const auto& c : cases) {
    // The mark "x" shows whether the save wrote at all: a refused position must leave the earlier
    // value in place.
    platform::registry::set_value(window_position_key(true), "", platform::registry::type_text,
                                  reinterpret_cast<const uint8_t*>("x"), 1);
    ws.set_window_rect(window, c.left, c.top, 800, 600);
    EXPECT_EQ(save_window_position(window, true), c.saved) << c.left << "," << c.top;
    uint32_t type = 0;
    std::vector<uint8_t> data;
    ASSERT_TRUE(platform::registry::get_value(window_position_key(true), "", type, data));
    EXPECT_EQ(std::string(data.begin(), data.end()), c.saved ? c.text : "x");
  }
  // What is saved loads back.
  ws.set_window_rect(window, 33, 44, 800, 600);
  ASSERT_TRUE(save_window_position(window, true));
  ws.set_window_rect(window, 0, 0, 800, 600);
  ASSERT_TRUE(load_window_position(window, true));
  EXPECT_EQ(rect().left, 33);
  EXPECT_EQ(rect().top, 44);
}

TEST_F(WindowShell, FitTable) {
  ws.set_frame(platform::Rect{3, 27, 3, 3});  // frame 6 by 30
  const struct {
    platform::Rect area;
    int client_w, client_h;
    platform::Rect expected;
  } cases[] = {
      // Too wide: the width fits, the client keeps its aspect (30 + 890 * 994 / 1194).
      {{0, 0, 1000, 800}, 1194, 890, {0, 15, 1000, 785}},
      // Fits already: only centred.
      {{0, 0, 1000, 800}, 794, 570, {100, 100, 900, 700}},
      // Too high: the height fits (6 + 794 * 370 / 570).
      {{0, 0, 1000, 400}, 794, 570, {239, 0, 760, 400}},
      // A work area away from the origin.
      {{100, 50, 1124, 818}, 794, 570, {212, 134, 1012, 734}},
  };
  // In the first case the window is 1200 by 920. Its width is cut to 1000, leaving a client of
  // 994, and the height becomes 30 + 740 = 770 with the fraction dropped, so centring gives top 15
  // and bottom 785. In the third, the width becomes 6 + 515 = 521 and the left edge (1000 - 521) /
  // 2 = 239. Only the client is scaled, as the frame keeps its size.
  for (const auto& c : cases) {
    ws.set_work_area(c.area);
    ws.set_window_rect(window, 0, 0, c.client_w + 6, c.client_h + 30);
    fit_window(window);
    const platform::Rect r = rect();
    EXPECT_EQ(r.left, c.expected.left) << c.client_w;
    EXPECT_EQ(r.top, c.expected.top) << c.client_w;
    EXPECT_EQ(r.right, c.expected.right) << c.client_w;
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.client_w;
  }
}

TEST_F(WindowShell, CloseRequestsCanBeRefused) {
  bool can_close = false;
  install_window_hook(ws, window, [&] { return can_close; }, [] { return false; }, DeveloperKeys());
  platform::Message m;
  ws.post_message(platform::Message{window, Msg::close, 0, 0});
  EXPECT_FALSE(ws.peek_message(m));  // refused and dropped
  // The 1 in the message marks a close that skips the can_close question, which would still answer
  // no here.
  ws.post_message(platform::Message{window, Msg::close, 1, 0});
  ASSERT_TRUE(ws.peek_message(m));  // forced by the program
  EXPECT_EQ(m.msg, Msg::close);
  can_close = true;
  ws.post_message(platform::Message{window, Msg::close, 0, 0});
  ASSERT_TRUE(ws.peek_message(m));
  EXPECT_EQ(m.msg, Msg::close);
  // The hook refers to locals of this test, so it has to go before they do, while the window
  // system lives on.
  ws.set_event_hook(nullptr);
}

// F9 acts with or without Ctrl, the other keys need Ctrl, and with tools off none of them acts.
// The handlers append their names, so the text shows which ran and how often.
TEST_F(WindowShell, DeveloperKeysTable) {
  std::string done;
  DeveloperKeys keys;
  keys.property_window = [&] { done += "F9 "; };
  keys.profile = [&] { done += "P "; };
  keys.visual_holders = [&] { done += "H "; };
  keys.reload = [&] { done += "R "; };
  keys.faster = [&] { done += "+ "; };
  keys.slower = [&] { done += "- "; };
  keys.memory = [&] { done += "M "; };
  keys.groups = [&] { done += "G "; };
  const struct {
    uint32_t key;
    bool ctrl, tools;
    const char* done;
  } cases[] = {
      {vkey::f9, false, true, "F9 "}, {vkey::f9, true, true, "F9 "},  {'P', true, true, "P "},
      {'H', true, true, "H "},        {'R', true, true, "R "},         {vkey::add, true, true, "+ "},
      {vkey::subtract, true, true, "- "}, {'M', true, true, "M "},     {'G', true, true, "G "},
      {'P', false, true, ""},         {'G', false, true, ""},          {'X', true, true, ""},
      {vkey::f9, false, false, ""},   {'P', true, false, ""},
  };
  for (const auto& c : cases) {
    done.clear();
    // The result tells whether the key was used, which has to agree with a handler having run.
    EXPECT_EQ(developer_key(keys, c.key, c.ctrl, c.tools), *c.done != 0) << c.key;
    EXPECT_EQ(done, c.done) << c.key;
  }
  // Through the window: the Ctrl state is read when the key comes.
  bool tools = true;
  install_window_hook(ws, window, nullptr, [&] { return tools; }, keys);
  done.clear();
  platform::Message m;
  ws.set_key_held(platform::key::control, true);
  ws.post_message(platform::Message{window, Msg::key_down, 'M', 0});
  ASSERT_TRUE(ws.peek_message(m));
  // Ctrl changes only after the first message has been taken, so the first M acts and the second
  // does not. Both still reach the program, as the hook does not swallow keys.
  ws.set_key_held(platform::key::control, false);
  ws.post_message(platform::Message{window, Msg::key_down, 'M', 0});
  ASSERT_TRUE(ws.peek_message(m));
  tools = false;
  ws.post_message(platform::Message{window, Msg::key_down, vkey::f9, 0});
  ASSERT_TRUE(ws.peek_message(m));
  EXPECT_EQ(done, "M ");
  ws.set_event_hook(nullptr);
}

TEST_F(WindowShell, PropertyWindowKey) {
  // No property-window library lies beside this program: with the developer
  // setting off nothing is loaded, and with it on the load finds nothing.
  // Either way the window stays closed and F9 keeps only its window steps:
  // leaving full screen and restoring the stored position.
  for (bool developer : {false, true}) {
    SCOPED_TRACE(developer ? "developer setting on" : "developer setting off");
    ConfigStore& settings = ConfigStore::application();
    // The application settings are shared by the whole process, which is why the value is set back
    // to false at the end of each round.
    settings.set_bool("debug/@developer_tools", developer);
    settings.sync_values();
    std::string done;
    PropertyWindowToggle t;
    t.window = window;
    t.windowed = false;
    t.switch_to_windowed = [&] { done += "windowed "; };
    // Would leave "saved " in the text, so the comparisons below also show that no property files
    // are saved when the window fails to open.
    t.save_property_files = [&] { done += "saved "; };
    toggle_property_window(t);
    EXPECT_EQ(done, "windowed ");
    EXPECT_FALSE(PropertyWnd::instance().is_open());
    // With the position kept, the stored one comes back.
    store("150; 60");
    ws.set_window_rect(window, 0, 0, 800, 600);
    t.windowed = true;
    t.save_window_pos = true;
    done.clear();
    toggle_property_window(t);
    EXPECT_EQ(done, "");
    EXPECT_EQ(rect().left, 150);
    EXPECT_EQ(rect().top, 60);
    EXPECT_FALSE(PropertyWnd::instance().is_open());
    // Drops the shared instance, so the next round does not start with the state of this one.
    PropertyWnd::destroy_instance();
    settings.set_bool("debug/@developer_tools", false);
    settings.sync_values();
  }
}

TEST(VisualHolders, CtrlHSwitchesAnExistingOverlay) {
  toggle_visual_holders();  // no overlay: nothing
  EXPECT_FALSE(FwVisualHoldersManager::is_enabled());
  boost::shared_ptr<FwVisualHoldersManager> overlay = FwVisualHoldersManager::create();
  // The manager gets a bare pointer while this test owns the overlay, so the instance is set back
  // to null before the overlay is released.
  FwVisualHoldersManager::set_instance(overlay.get());
  toggle_visual_holders();
  EXPECT_TRUE(FwVisualHoldersManager::is_enabled());
  toggle_visual_holders();
  EXPECT_FALSE(overlay->is_on());
  FwVisualHoldersManager::set_instance(nullptr);
}

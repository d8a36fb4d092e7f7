/*
 * Checks how DeviceMode::create() turns a wished-for description into a concrete mode on simulated
 * adapters. Each test puts its adapters into the shared test configuration, then calls
 * d3d::init(), and then runs create() on a new DeviceMode. The outcome is read from the mode's
 * fields, while the trace shows how many device kinds were passed over and the report shows where
 * an error was raised. Most tests walk through a table of cases, so a mark on the trace or report
 * is made inside the loop to keep the cases apart.
 */
#include <gtest/gtest.h>

#include <string>

#include "Support.h"
#include "c/g/d3d/DeviceMode.h"

namespace d3d = corva::g::d3d;
namespace sd = platform::softdev;
using d3d_test::Layer;

namespace {

// Sets the size and the full-screen flag and nothing else. Tests change further fields on the
// returned copy.
d3d::DeviceModeDesc full_screen(int32_t width, int32_t height) {
  d3d::DeviceModeDesc d;
  d.width = width;
  d.height = height;
  d.full_screen = 1;
  return d;
}

}  // namespace

using D3dDeviceMode = Layer;

TEST_F(D3dDeviceMode, WantedKindSkipsTheOthers) {
  sd::test_config().adapters = {d3d_test::hardware_tl_adapter()};
  d3d::init();
  // The skip counts show the order in which kinds are tried: mixed, hardware, software, then REF.
  // Wanted 0 takes the first that fits. The wanted numbers do not follow that order: 3 is reached
  // after one skip, 1 after two, 4 after three.
  struct Case {
    int32_t wanted;
    int32_t kind;
    int skipped;
  } cases[] = {{0, d3d::kind_hal_mixed_vp, 0},
               {3, d3d::kind_hal_hardware_vp, 1},
               {1, d3d::kind_hal_software_vp, 2},
               {4, d3d::kind_ref, 3}};
  for (auto& c : cases) {
    d3d::DeviceModeDesc desc = full_screen(800, 600);
    desc.device_kind_wanted = c.wanted;
    d3d::DeviceMode mode;
    // Set anew for each case, so the count below covers a single create().
    d3d_test::TraceMark mark;
    mode.create(desc);
    EXPECT_EQ(mode.device_kind, c.kind) << c.wanted;
    EXPECT_EQ(d3d_test::occurrences(mark.text(), "invalid device. skipping...\n"), c.skipped) << c.wanted;
    EXPECT_NE(mark.text().find("valid device was founded\n--- end DeviceMode::create() ---\n"), std::string::npos);
  }
}

TEST_F(D3dDeviceMode, RefreshRate) {
  auto a = sd::default_adapter();
  // Adds two rates for the same size and format, so there is a choice to make.
  for (uint32_t hz : {75u, 85u}) a.modes.push_back(sd::DisplayMode{1024, 768, hz, sd::fmt::x8r8g8b8});
  sd::test_config().adapters = {a};
  d3d::init();
  // Policy 1 in full screen picks 85, the higher of the two added rates. A windowed mode and the
  // other policies tried, -1 included, end with 0.
  struct Case {
    int32_t full_screen;
    int32_t policy;
    int32_t rate;
  } cases[] = {{1, 1, 85}, {0, 1, 0}, {1, 0, 0}, {1, 2, 0}, {1, -1, 0}};
  for (auto& c : cases) {
    d3d::DeviceModeDesc desc = full_screen(1024, 768);
    desc.colour_row = 1;
    desc.full_screen = c.full_screen;
    desc.refresh_policy = c.policy;
    d3d::DeviceMode mode;
    mode.refresh_rate = 12345;  // whatever was there before
    mode.create(desc);
    // The 12345 put in before must be overwritten even when no rate is chosen.
    EXPECT_EQ(mode.refresh_rate, c.rate) << c.full_screen << " " << c.policy;
  }
  // A fresh mode starts with a defined rate.
  EXPECT_EQ(d3d::DeviceMode().refresh_rate, 0);
}

TEST_F(D3dDeviceMode, MultisampleDepthAndPureDevice) {
  auto a = d3d_test::hardware_tl_adapter();
  // Multisampling 1 takes 4, the largest type listed here, while 2 ends with 0 in the table below.
  a.hal.multisample_types = {0, 2, 4};
  a.hal.depth_formats = {sd::fmt::d16, sd::fmt::d24x8};
  sd::test_config().adapters = {a};
  d3d::init();
  // Depth kind 2 leads to the 24-bit format and 1 to the 16-bit one. In the third row depth kind 0
  // asks for no depth buffer, so the stencil need of 3 has no effect and the first HAL kind still
  // fits. In the last row the same need rules out the HAL kinds.
  struct Case {
    int32_t multisampling, depth_kind, stencil_need;
    bool pure, ok;
    uint32_t multisample, depth;
    int32_t kind;
  } cases[] = {
      {1, 2, 0, false, true, 4, sd::fmt::d24x8, d3d::kind_hal_mixed_vp},
      {2, 1, 0, false, true, 0, sd::fmt::d16, d3d::kind_hal_mixed_vp},
      {0, 0, 3, true, true, 0, 0, d3d::kind_hal_mixed_vp},
      // No D24S8 on the HAL kinds: only REF (which has it) fits.
      {1, 2, 3, false, true, 0, sd::fmt::d24s8, d3d::kind_ref},
  };
  for (auto& c : cases) {
    d3d::DeviceModeDesc desc = full_screen(800, 600);
    desc.multisampling = c.multisampling;
    desc.depth_kind = c.depth_kind;
    desc.stencil_need = c.stencil_need;
    desc.pure_device_wanted = c.pure;
    d3d::DeviceMode mode;
    mode.create(desc);
    EXPECT_EQ(mode.multisample_type, c.multisample);
    EXPECT_EQ(mode.depth_format, c.depth);
    EXPECT_EQ(mode.device_kind, c.kind);
    EXPECT_EQ(mode.pure_device, c.pure);
  }
  // A pure device is never asked of REF.
  d3d::DeviceModeDesc desc = full_screen(800, 600);
  desc.device_kind_wanted = 4;
  desc.pure_device_wanted = true;
  d3d::DeviceMode mode;
  mode.create(desc);
  // The wish is dropped without an error: create() succeeds and the mode says that the device is
  // not pure.
  EXPECT_FALSE(mode.pure_device);
}

TEST_F(D3dDeviceMode, WindowedTakesTheDesktopFormat) {
  // A desktop format that only REF accepts as a back buffer: the HAL kind is
  // skipped. A 24-bit desktop has no listed modes at all: nothing fits.
  struct Case {
    uint32_t desktop;
    bool fits;
  } cases[] = {{sd::fmt::x1r5g5b5, true}, {sd::fmt::r8g8b8, false}};
  for (auto& c : cases) {
    auto a = sd::default_adapter(1024, 768);
    a.display.format = c.desktop;
    a.modes.push_back(sd::DisplayMode{1024, 768, 60, c.desktop});
    // The format is added to REF's back buffers and not to those of the HAL, which is what makes
    // the HAL kind unfit.
    a.ref.back_buffer_formats.push_back(c.desktop);
    sd::test_config().adapters = {a};
    d3d::init();
    d3d::DeviceModeDesc desc;
    desc.full_screen = 0;
    d3d::DeviceMode mode;
    d3d_test::TraceMark mark;
    if (!c.fits) {
      // Nothing was chosen, so the checks on the mode's fields further down do not apply to this
      // case.
      EXPECT_THROW(mode.create(desc), corva::Exception);
      continue;
    }
    mode.create(desc);
    EXPECT_EQ(mode.device_kind, d3d::kind_ref);
    EXPECT_EQ(mode.format, c.desktop);
    // The description names no size, and the desktop is 1024 wide. A windowed mode takes over the
    // desktop's format but not its width.
    EXPECT_EQ(mode.width, 640);
    EXPECT_EQ(mode.refresh_rate, 0);
    EXPECT_EQ(d3d_test::occurrences(mark.text(), "invalid device. skipping...\n"), 1);
  }
}

TEST_F(D3dDeviceMode, NothingFits) {
  // Leaves a single 16-bit mode, so a request that needs 32 bits finds nothing.
  auto only_565 = sd::default_adapter();
  only_565.modes.clear();
  only_565.modes.push_back(sd::DisplayMode{1024, 768, 60, sd::fmt::r5g6b5});
  struct Case {
    const char* what;
    sd::AdapterConfig adapter;
    d3d::DeviceModeDesc desc;
    const char* message;
    const char* location;
  } cases[] = {
      {"colour row 3 without 32-bit modes", only_565, full_screen(1024, 768),
       "d3d::DeviceMode::create. No one valid Direct3D devices can be found.",
       "src\\d3d\\DeviceMode(107) : corva::g::d3d::DeviceMode::create : "},
      {"unknown adapter", sd::default_adapter(), full_screen(640, 480),
       "d3d::DeviceMode::create. Invalid adapter number.",
       "src\\d3d\\DeviceMode(75) : corva::g::d3d::DeviceMode::create : "},
  };
  // full_screen() has no parameters for these fields, so they are set once the table exists.
  cases[0].desc.colour_row = 3;
  // One adapter is configured for each case, so number 3 does not exist. This is refused with its
  // own message, before any search for a device.
  cases[1].desc.adapter = 3;
  for (auto& c : cases) {
    sd::test_config().adapters = {c.adapter};
    d3d::init();
    // Made after init(), so the report text searched below belongs to create().
    d3d_test::ReportMark report;
    d3d::DeviceMode mode;
    try {
      mode.create(c.desc);
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const corva::Exception& e) {
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
    // The location is in the report and not in the exception's text, so the two are checked
    // separately.
    EXPECT_NE(report.text().find(c.location), std::string::npos) << c.what;
  }
}

/*
 * Runs the device layer over software adapters described in a shared test configuration, and
 * checks what start-up lists, traces, reports and throws. Every test uses the Layer fixture, which
 * resets that configuration beforehand and shuts the layer down afterwards. A test that needs
 * other hardware must edit sd::test_config() before it calls d3d::init(), and then reads the
 * result through d3d::adapters(). Log output is read through marks, which return the text a file
 * gained since the mark was made. The later tests call the layer's helpers for formats, tracing
 * and result codes directly, without starting it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support.h"
#include "c/g/d3d/D3d.h"
#include "corva/Log.h"

namespace d3d = corva::g::d3d;
namespace sd = platform::softdev;
using d3d_test::Layer;
using d3d_test::ReportMark;
using d3d_test::TraceMark;

namespace {

// Keeps the order of the device list, so a comparison with the result checks the order of the
// kinds as well as their presence.
std::vector<int32_t> kinds_of(const d3d::AdapterCaps& a) {
  std::vector<int32_t> kinds;
  for (auto& d : a.devices) kinds.push_back(d->kind);
  return kinds;
}

}  // namespace

using D3dStartup = Layer;

TEST_F(D3dStartup, TraceOfOneAdapter) {
  // Made before init() so that lines an earlier test left in the same log are not counted.
  TraceMark mark;
  d3d::init();
  const std::string text = mark.text();
  // rfind with position 0 can match only at the very start, so any output ahead of the begin line
  // fails here.
  EXPECT_EQ(text.rfind(
                "--- begin d3d::init() ---\n\n"
                "calling Direct3DCreate9()...\n\n"
                "calling d3d_p->GetAdapterCount()...\n\n",
                0),
            0u)
      << text.substr(0, 200);
  EXPECT_NE(text.find("found 1 adapters\n"), std::string::npos);
  EXPECT_NE(text.find("Adapter Description = Corva software device\n"), std::string::npos);
  EXPECT_NE(text.find("mode 0: 640x480xD3DFMT_X8R8G8B8@60\n"), std::string::npos);
  EXPECT_NE(text.find("\nfound valid backbuffer format D3DFMT_R5G6B5\n"), std::string::npos);
  EXPECT_NE(text.find("\n--- end d3d::init() ---\n\n\n"), std::string::npos);
  ASSERT_EQ(d3d::adapters().size(), 1u);
  EXPECT_EQ(d3d::adapters()[0]->modes.size(), 8u);
  EXPECT_EQ(kinds_of(*d3d::adapters()[0]), (std::vector<int32_t>{d3d::kind_hal_software_vp, d3d::kind_ref}));
}

TEST_F(D3dStartup, DeviceKindsFollowTheirTests) {
  struct Case {
    const char* what;
    sd::AdapterConfig adapter;
    std::vector<int32_t> kinds;
  } cases[] = {
      {"no transform and lighting", sd::default_adapter(), {d3d::kind_hal_software_vp, d3d::kind_ref}},
      {"transform and lighting",
       d3d_test::hardware_tl_adapter(),
       {d3d::kind_hal_mixed_vp, d3d::kind_hal_hardware_vp, d3d::kind_hal_software_vp, d3d::kind_ref}},
      {"HAL without back buffers", sd::default_adapter(), {d3d::kind_ref}},
  };
  // Emptying the format list of this one case's own configuration must drop the HAL kinds
  // altogether and leave just the reference kind.
  cases[2].adapter.hal.back_buffer_formats.clear();
  for (auto& c : cases) {
    // Replaces the whole adapter list. init() runs again without an exit() in between, so a size
    // of 1 on later passes also shows that the old list is not kept.
    sd::test_config().adapters = {c.adapter};
    d3d::init();
    ASSERT_EQ(d3d::adapters().size(), 1u);
    EXPECT_EQ(kinds_of(*d3d::adapters()[0]), c.kinds) << c.what;
  }
  // The software-vertex-processing kind never claims hardware transform.
  sd::test_config().adapters = {d3d_test::hardware_tl_adapter()};
  d3d::init();
  for (auto& d : d3d::adapters()[0]->devices) {
    const bool software = d->kind == d3d::kind_hal_software_vp;
    // Compares two truth values, so it checks both directions: the flag must be set for the mixed
    // and hardware kinds and clear for the software and reference kinds.
    EXPECT_EQ((d->caps.dev_caps & sd::devcaps_hw_transform_and_light) != 0,
              d->kind == d3d::kind_hal_mixed_vp || d->kind == d3d::kind_hal_hardware_vp)
        << d->kind;
    if (software) {
      // The adapter's HAL caps carry 0x7B and 8 lights here, so the two zeros show that start-up
      // clears these fields for the software kind instead of passing them on.
      EXPECT_EQ(d->caps.vertex_processing_caps, 0u);
      EXPECT_EQ(d->caps.max_active_lights, 0u);
    }
  }
}

TEST_F(D3dStartup, TwoAdaptersAndAStartOver) {
  auto second = sd::default_adapter();
  second.identifier.description = "NVIDIA PerfHUD";
  sd::test_config().adapters.push_back(second);
  d3d::init();
  ASSERT_EQ(d3d::adapters().size(), 2u);
  // The list runs from the highest ordinal down, so an index into it is not an ordinal. Use
  // find_adapter() to look an adapter up by ordinal; it gives null for one that does not exist.
  EXPECT_EQ(d3d::adapters()[0]->ordinal, 1u);
  EXPECT_EQ(d3d::adapters()[1]->ordinal, 0u);
  ASSERT_NE(d3d::find_adapter(0), nullptr);
  ASSERT_NE(d3d::find_adapter(1), nullptr);
  EXPECT_EQ(d3d::find_adapter(1)->identifier.description, "NVIDIA PerfHUD");
  EXPECT_EQ(d3d::find_adapter(2), nullptr);
  // Starting again without exit() must rebuild the list: still 2 adapters in the same order, not
  // 4.
  d3d::init();
  EXPECT_EQ(d3d::adapters().size(), 2u);
  EXPECT_EQ(d3d::adapters()[0]->ordinal, 1u);
  // The fixture's TearDown calls exit() as well, so it has to accept a layer that is already shut
  // down.
  d3d::exit();
  EXPECT_EQ(d3d::direct3d(), nullptr);
  EXPECT_TRUE(d3d::adapters().empty());
  d3d::exit();  // again: nothing to do
}

TEST_F(D3dStartup, FailuresAreReportedAtTheirPlace) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing and change only the
    // global configuration.
    void (*setup)();
    const char* message;
    const char* location;
  } cases[] = {
      {"no adapter", [] { sd::test_config().adapters.clear(); }, "d3d::init. No one adapters can be found.",
       "src\\d3d\\d3d(45) : corva::g::d3d::init : "},
      // The factory cannot be made: an error of its own, never a null call.
      {"no factory", [] { sd::test_config().fail_create_factory = true; }, "d3d::init. Direct3D cannot be created.",
       "corva::g::d3d::init : "},
  };
  for (auto& c : cases) {
    // SetUp runs once per test, not once per case. Without this reset the emptied adapter list of
    // the first case would still be there in the second.
    sd::reset_test_config();
    c.setup();
    // One mark per case, so a message reported by the previous case cannot satisfy the checks
    // below.
    ReportMark report;
    try {
      d3d::init();
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const corva::Exception& e) {
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
    EXPECT_NE(report.text().find(c.location), std::string::npos) << c.what << "\n" << report.text();
    EXPECT_NE(report.text().find(c.message), std::string::npos) << c.what;
  }
}

TEST_F(D3dStartup, FormatNamesAndSizes) {
  // The names are compared exactly, so the blank at the end of the P8, A8 and L8 names is part of
  // the contract. A number without a name comes back as its decimal digits, as with 12345.
  struct Name {
    uint32_t format;
    const char* name;
  } names[] = {
      {12345, "12345"},
      {sd::fmt::p8, "D3DFMT_P8 "},
      {sd::fmt::a8, "D3DFMT_A8 "},
      {sd::fmt::l8, "D3DFMT_L8 "},
      {sd::fmt::unknown, "D3DFMT_UNKNOWN"},
      {sd::fmt::a8r8g8b8, "D3DFMT_A8R8G8B8"},
      {sd::fmt::dxt5, "D3DFMT_DXT5"},
      {sd::fmt::cxv8u8, "D3DFMT_CxV8U8"},
  };
  for (auto& n : names) EXPECT_STREQ(d3d::format_name(n.format), n.name);

  struct Size {
    uint32_t format;
    int bytes;
  } sizes[] = {{sd::fmt::dxt1, 1},     {sd::fmt::p8, 1},       {sd::fmt::a4r4g4b4, 2}, {sd::fmt::index16, 2},
               {sd::fmt::r8g8b8, 3},   {sd::fmt::x8r8g8b8, 4}, {sd::fmt::d24s8, 4},    {sd::fmt::index32, 4}};
  for (auto& s : sizes) EXPECT_EQ(d3d::n_bytes(s.format), s.bytes) << s.format;

  // These are named formats for which n_bytes has no size. It must throw and leave a located
  // report, not return a number a caller could compute with.
  for (uint32_t unknown : {sd::fmt::a8b8g8r8, sd::fmt::l16, sd::fmt::r32f}) {
    ReportMark report;
    try {
      d3d::n_bytes(unknown);
      ADD_FAILURE() << "no exception for " << unknown;
    } catch (const corva::Exception& e) {
      EXPECT_STREQ(e.what(), "d3d::n_bytes(unknown format)");
    }
    EXPECT_NE(report.text().find("src\\d3d\\d3d(209) : corva::g::d3d::n_bytes : "), std::string::npos);
  }
  EXPECT_EQ(d3d::pel_fmt_type(sd::fmt::dxt1), 6);
  EXPECT_EQ(d3d::pel_fmt_type(sd::fmt::l8), 0);
  EXPECT_EQ(d3d::device_type(d3d::kind_ref), sd::kind_ref);
  EXPECT_EQ(d3d::device_type(d3d::kind_hal_mixed_vp), sd::kind_hal);
  // A kind of 7 is answered with the reference type rather than an exception.
  EXPECT_EQ(d3d::device_type(7), sd::kind_ref);
}

TEST_F(D3dStartup, TraceLinesAreCutAtTheirBuffer) {
  struct Case {
    size_t length;
    bool fits;
  } cases[] = {{1023, true}, {1024, false}, {5000, false}};
  for (auto& c : cases) {
    const std::string text(c.length, 'x');
    TraceMark mark;
    d3d::trace("%s", text.c_str());
    // A text over the limit is replaced as a whole, not shortened: 1023 characters come through
    // complete, while 1024 give only the fixed message. The line end is added in both cases and
    // does not count towards the 1023.
    EXPECT_EQ(mark.text(), (c.fits ? text : std::string("too long message")) + "\n") << c.length;
  }
}

TEST_F(D3dStartup, ResultCheck) {
  // A lost device and one that is not reset pass as well, so code that cares about them has to
  // look at the result itself; check_res will not throw.
  for (int32_t passing : {sd::ok, int32_t(1), sd::device_lost, sd::device_not_reset})
    EXPECT_NO_THROW(d3d::check_res(passing)) << passing;
  // The last value has no name and is therefore shown as hexadecimal text. Its top bit is set,
  // which makes it negative as an int32_t and so a failure.
  struct Case {
    int32_t result;
    const char* name;
  } cases[] = {{sd::invalid_call, "D3DERR_INVALIDCALL"},
               {sd::out_of_video_memory, "D3DERR_OUTOFVIDEOMEMORY"},
               {int32_t(0x80001234u), "0x80001234"}};
  for (auto& c : cases) {
    ReportMark report;
    try {
      d3d::check_res(c.result);
      ADD_FAILURE() << "no exception";
    } catch (const d3d::ExcD3d& e) {
      EXPECT_EQ(e.result, c.result);
      EXPECT_STREQ(e.what(), c.name);
      // A copy must carry both the text and the result code, since an exception object may be
      // copied on its way to a handler.
      d3d::ExcD3d copy(e);
      EXPECT_STREQ(copy.what(), c.name);
      EXPECT_EQ(copy.result, c.result);
    }
    const std::string text = report.text();
    EXPECT_NE(text.find("class corva::g::d3d::ExcD3d"), std::string::npos) << text;
    EXPECT_NE(text.find("inc\\c/g/d3d/excd3d(50) : corva::g::d3d::check_res : "), std::string::npos) << text;
  }
}

TEST_F(D3dStartup, FormatEquivalences) {
  d3d::init();
  // The default adapter has no hardware transform, so its first device is the
  // software-vertex-processing kind; the assertion below guards that assumption.
  auto& device = *d3d::adapters()[0]->devices.front();
  ASSERT_EQ(device.kind, d3d::kind_hal_software_vp);
  auto& b = *device.back_buffers.front();
  // Brings the equivalence maps up to date for this back buffer, so it comes before any row is
  // read.
  b.update_pel_equs();
  auto& plain = b.equivalents[d3d::equ_texture];
  auto& depth = b.equivalents[d3d::equ_texture_depth_stencil];
  auto& target = b.equivalents[d3d::equ_texture_render_target];
  // Each row names a map, a requested format and the format to use in its place. For example, a
  // DXT1 texture becomes A1R5G5B5, which keeps one bit of alpha, while an A4R4G4B4 render target
  // becomes A8R8G8B8. Index and vertex formats stand for themselves.
  struct Case {
    std::map<uint32_t, uint32_t>* map;
    uint32_t key;
    uint32_t expected;
  } cases[] = {
      {&plain, sd::fmt::a8r8g8b8, sd::fmt::a8r8g8b8},
      {&plain, sd::fmt::dxt1, sd::fmt::a1r5g5b5},  // no block formats here
      {&plain, sd::fmt::dxt3, sd::fmt::a8r8g8b8},
      {&plain, sd::fmt::a8p8, sd::fmt::a8r8g8b8},
      {&plain, sd::fmt::a8l8, 0},
      {&plain, sd::fmt::index16, sd::fmt::index16},
      {&target, sd::fmt::a4r4g4b4, sd::fmt::a8r8g8b8},
      {&target, sd::fmt::r8g8b8, sd::fmt::x8r8g8b8},
      {&depth, sd::fmt::d15s1, sd::fmt::d24s8},
      {&depth, sd::fmt::d16_lockable, 0},
      {&depth, sd::fmt::vertexdata, sd::fmt::vertexdata},
  };
  for (auto& c : cases) {
    // An expected value of 0 means the row exists but the device offers no substitute. Checking
    // the key first keeps that apart from a missing row, for which at() would throw.
    ASSERT_EQ(c.map->count(c.key), 1u) << c.key;
    EXPECT_EQ(c.map->at(c.key), c.expected) << d3d::format_name(c.key);
  }
  // The depth map holds only vertex, index and depth rows.
  EXPECT_EQ(depth.size(), 3u + 7u);
  EXPECT_EQ(depth.count(sd::fmt::a8r8g8b8), 0u);
  // No cube or volume textures on this device.
  EXPECT_EQ(b.equivalents[d3d::equ_cube_texture].at(sd::fmt::a8r8g8b8), 0u);
}

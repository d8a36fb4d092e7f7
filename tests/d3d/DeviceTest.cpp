/*
 * Drives d3d::Device on top of a simulated Direct3D device and compares what the wrapper has
 * cached and counted with what the simulated device received. The fixture sets up the adapters,
 * calls d3d::init(), creates a windowed mode and makes a device from it. Loss of the device and
 * failed creation are requested through the shared test configuration, whose settings take effect
 * at a later present() or create(). Call counts come from two places: the wrapper's own counters,
 * which start again with each scene, and the simulated device's counters, which also see the calls
 * made during creation.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "Support.h"
#include "c/g/d3d/Device.h"
#include "c/g/d3d/Resources.h"

namespace d3d = corva::g::d3d;
namespace sd = platform::softdev;

namespace {

constexpr uint32_t alpha_blend_enable = 27;

class D3dDevice : public d3d_test::Layer {
 protected:
  // configure() runs between the layer's set-up and d3d::init(), so a derived fixture can put its
  // adapters in place before they are used.
  void SetUp() override {
    Layer::SetUp();
    configure();
    d3d::init();
    start();
  }
  // The device goes first, so it is destroyed while the layer beneath it is still up.
  void TearDown() override {
    device.reset();
    Layer::TearDown();
  }
  // Left empty here, which keeps the adapters that the layer's set-up provides.
  virtual void configure() {}
  // Starts from a fresh mode, so nothing from an earlier choice is carried over. The mode must be
  // created before the device, which is built from it.
  void start(int32_t full_screen = 0) {
    d3d::DeviceModeDesc desc;
    desc.full_screen = full_screen;
    mode = d3d::DeviceMode();
    mode.create(desc);
    device = std::make_unique<d3d::Device>();
    device->create(mode);
  }
  // Asks the wrapper for its device on each call, so a test that frees and creates the device
  // again does not go on using an old reference.
  sd::Device& soft() { return *device->d3d_device(); }

  // Kept beside the device because tests create the device again from it. Device::create() can
  // also write to it, as the windowed tests show.
  d3d::DeviceMode mode;
  std::unique_ptr<d3d::Device> device;
};

// Its adapter offers hardware vertex processing, which makes the mixed kind the first that fits.
// The plain fixture ends up with software processing.
class D3dMixedDevice : public D3dDevice {
  void configure() override { sd::test_config().adapters = {d3d_test::hardware_tl_adapter()}; }
};

}  // namespace

TEST_F(D3dDevice, CreationSendsTheCachesWithoutCounting) {
  EXPECT_EQ(mode.device_kind, d3d::kind_hal_software_vp);
  ASSERT_NE(device->d3d_device(), nullptr);
  // Windowed: the desktop's format replaced the mode's.
  EXPECT_EQ(mode.format, sd::fmt::x8r8g8b8);
  EXPECT_EQ(soft().parameters().back_buffer_format, sd::fmt::x8r8g8b8);
  EXPECT_TRUE(soft().parameters().windowed);
  EXPECT_EQ(soft().parameters().back_buffer_count, 1u);
  EXPECT_EQ(soft().flags(), sd::create_software_vp);
  // States that hold a float travel as its bit pattern: 0x3F800000 is 1.0 and 0x42800000 is 64.0.
  struct Case {
    uint32_t state;
    uint32_t value;
  } states[] = {{7, 1}, {8, 3}, {22, 3}, {37, 0x3F800000u}, {166, 0x42800000u}, {168, 15}, {209, 1}};
  // Looks at both sides: the value in the wrapper's cache and the one that reached the device.
  for (auto& s : states) {
    EXPECT_EQ(device->render_states[s.state], s.value) << s.state;
    EXPECT_EQ(soft().render_state(s.state), s.value) << s.state;
  }
  EXPECT_EQ(soft().stage_state(0, 1), 4u);
  EXPECT_EQ(soft().stage_state(1, 1), 1u);
  EXPECT_EQ(soft().stage_state(3, 11), 0u);
  EXPECT_EQ(soft().sampler_state(7, 4), 0x0Fu);
  // Creation sends 103 render states, 18 states for each of 8 texture stages and 13 for each of 8
  // samplers.
  EXPECT_EQ(sd::counters().set_render_state, 103);
  EXPECT_EQ(sd::counters().set_texture_stage_state, 8 * 18);
  EXPECT_EQ(sd::counters().set_sampler_state, 8 * 13);
  // The wrapper's own counters stay at zero although the device has seen those calls, so a scene's
  // figures do not include creation.
  EXPECT_EQ(device->render_state_calls, 0);
  EXPECT_EQ(device->texture_calls, 0);
  // The glyph font is made at its first use, not by create.
  EXPECT_EQ(device->font, nullptr);
  ASSERT_NE(device->text_font(), nullptr);
  // The first request made the font and stored it in the device. Asking again returns that same
  // object.
  EXPECT_EQ(device->text_font(), device->font.get());
  EXPECT_EQ(device->back_buffer_caps->format, sd::fmt::x8r8g8b8);
}

TEST_F(D3dDevice, StreamSourcesAreSkippedWhenCached) {
  auto buffer = std::make_shared<d3d::VertexBuffer>(device.get());
  buffer->init(4000, 0, sd::pool_managed);
  buffer->restore();
  // Drops the calls made since the fixture's set-up, so the count below is for this test alone.
  sd::reset_counters();
  device->begin_scene();
  device->set_stream_source(0, buffer->buffer(), 40, 0);
  // Buffer, stride and offset are the same as before, so the cache answers and no second call
  // reaches the device.
  device->set_stream_source(0, buffer->buffer(), 40, 0);
  EXPECT_EQ(sd::counters().set_stream_source, 1);
  EXPECT_EQ(device->stream_source_calls, 1);
  EXPECT_EQ(soft().stream(0), buffer->buffer());
  const char vertices[3 * 20] = {};
  device->draw_primitive(d3d::primitive_triangle_list, 0, 2);
  device->draw_primitive_up(d3d::primitive_line_list, 3, vertices, 20);
  device->set_render_state(alpha_blend_enable, 1);
  device->set_render_state(alpha_blend_enable, 0);
  // Only the triangle list adds to the triangles; the line list counts as a draw call and nothing
  // more.
  EXPECT_EQ(device->triangles, 2);
  EXPECT_EQ(device->draw_calls, 2);
  // Both changes differ from the cached value, first 0 to 1 and then 1 to 0, so both are sent and
  // counted.
  EXPECT_EQ(device->render_state_calls, 2);
  EXPECT_EQ(device->stream_source_calls, 2);  // only stream 0 had to be unbound
  for (auto& s : device->streams) EXPECT_EQ(s.buffer, nullptr);
  device->set_stream_source(0, buffer->buffer(), 40, 0);
  // The draw from user memory has cleared the cached stream, so the same binding is sent again:
  // one bind, one unbind, one bind.
  EXPECT_EQ(device->stream_source_calls, 3);
  device->end_scene();
  device->begin_scene();
  // The four counters are added up for one comparison, and a new scene must find each of them at
  // zero.
  EXPECT_EQ(device->triangles + device->draw_calls + device->render_state_calls + device->stream_source_calls, 0);
  device->end_scene();
}

TEST_F(D3dDevice, RenderTargetWithoutDepthTurnsDepthOff) {
  // Turning depth off sends just the states that are still on: one call for {1, 0}, two for {1, 1}
  // and none for {0, 0}.
  struct Case {
    uint32_t zenable, zwrite;
    int calls;
  } cases[] = {{1, 0, 1}, {1, 1, 2}, {0, 0, 0}};
  for (auto& c : cases) {
    // Set before begin_scene(), which clears the counters, so these calls do not show up in the
    // count below.
    device->set_render_state(d3d::rs::zenable, c.zenable);
    device->set_render_state(d3d::rs::zwriteenable, c.zwrite);
    std::shared_ptr<d3d::Surface> target = device->render_target(0);
    ASSERT_NE(target->surface, nullptr);
    device->begin_scene();
    // The null second argument is the missing depth surface that makes the device switch both
    // states off.
    device->set_render_target(target.get(), nullptr);
    EXPECT_EQ(device->render_state_calls, c.calls) << c.zenable << c.zwrite;
    EXPECT_EQ(device->render_states[d3d::rs::zenable], 0u);
    EXPECT_EQ(device->render_states[d3d::rs::zwriteenable], 0u);
    device->end_scene();
  }
}

TEST_F(D3dDevice, LossAtPresentAndResetWithReplay) {
  // Default-pool objects alive: a texture and a dynamic vertex buffer.
  d3d::Texture texture(device.get());
  // Lives in the default pool, whose objects must be gone before Direct3D allows a reset.
  texture.create(64, 64, sd::fmt::a8r8g8b8, 1, sd::pool_default, 0, 1, nullptr);
  texture.bind(0);
  ASSERT_NE(texture.device_texture(), nullptr);
  auto buffer = device->dynamic_vertex_buffer(40, 100, 0);
  buffer->lock(0, 400, sd::lock_discard);
  buffer->unlock();
  // This state and the sampler state after it differ from what creation sent, so finding them
  // after the reset proves that the caches were sent again.
  device->set_render_state(alpha_blend_enable, 1);
  device->set_sampler_state(2, 5, 2);
  int lost_calls = 0;
  device->set_lost_callback([&] { ++lost_calls; });

  // The loss takes two calls to present(). The first notices it and returns without a reset, and
  // the second goes through restore() and resets the device. Neither may throw.
  sd::test_config().lose_at_present = true;
  sd::test_config().lost_polls = 1;
  {
    d3d_test::TraceMark mark;
    EXPECT_NO_THROW(device->present(nullptr, nullptr, nullptr));
    EXPECT_EQ(mark.text(), "WARNING: Device lost!\n");
    EXPECT_EQ(sd::counters().reset, 0);
  }
  {
    d3d_test::TraceMark mark;
    EXPECT_NO_THROW(device->present(nullptr, nullptr, nullptr));
    const std::string text = mark.text();
    // The start of the trace is compared as one piece, which also fixes the order of the warnings
    // and the beginning of restore().
    EXPECT_EQ(text.rfind("WARNING: Device lost!\nWARNING: Device cannot reset!\n--- begin Device::restore() ---\n", 0),
              0u)
        << text;
    EXPECT_NE(text.find("--- end Device::restore() ---\n"), std::string::npos);
  }
  // The reset went through, so every default-pool object had been released.
  EXPECT_EQ(sd::counters().reset, 1);
  EXPECT_FALSE(soft().lost());
  EXPECT_EQ(soft().default_pool_objects(), 0);
  // Two presents met the loss, but the callback ran once.
  EXPECT_EQ(lost_calls, 1);
  // The wrapper objects are still alive. They have only let go of their device objects.
  EXPECT_EQ(texture.device_texture(), nullptr);
  EXPECT_EQ(buffer->buffer(), nullptr);
  // The caches reached the reset device.
  EXPECT_EQ(soft().render_state(alpha_blend_enable), 1u);
  EXPECT_EQ(soft().sampler_state(2, 5), 2u);
  // This value was never changed by the test. It comes from the defaults sent at creation, so the
  // replay covers those too.
  EXPECT_EQ(soft().stage_state(0, 1), 4u);
  // The next present goes through and leaves the pool full.
  buffer->fill_position = 0;
  device->present(nullptr, nullptr, nullptr);
  // The position was set to 0 just above, so a value equal to the size can only come from
  // present().
  EXPECT_EQ(buffer->fill_position, buffer->size);
}

TEST_F(D3dDevice, ResetIsRefusedWhileADefaultPoolObjectLives) {
  // Comes straight from the creation call and is held as a bare pointer, so this test has to
  // release it itself.
  sd::Texture* held = device->create_direct3d_texture(16, 16, sd::fmt::a8r8g8b8, 1, 0, sd::pool_default);
  sd::test_config().lose_at_present = true;
  sd::test_config().lost_polls = 1;
  EXPECT_NO_THROW(device->present(nullptr, nullptr, nullptr));
  // The texture is nobody's resource, so nothing releases it: the reset fails.
  EXPECT_THROW(device->present(nullptr, nullptr, nullptr), d3d::ExcD3d);
  held->release();
  // A refused reset is not final: once the texture is released, a direct restore() on the same
  // device succeeds.
  EXPECT_NO_THROW(device->restore());
  EXPECT_FALSE(soft().lost());
}

TEST_F(D3dDevice, RestoreWhileStillLost) {
  sd::test_config().lose_at_present = true;
  // Enough polls to keep the device lost during both the present() and the restore() below.
  sd::test_config().lost_polls = 5;
  device->present(nullptr, nullptr, nullptr);
  d3d_test::TraceMark mark;
  // Reports the loss as a return value and does not throw. The trace has the begin line without an
  // end line, because restore() leaves early.
  EXPECT_EQ(device->restore(), sd::device_lost);
  EXPECT_EQ(mark.text(), "--- begin Device::restore() ---\n");
}

TEST_F(D3dDevice, PaletteTable) {
  sd::PaletteEntry entries[256] = {};
  entries[7] = sd::PaletteEntry{1, 2, 3, 4};
  // Slots are given out in rising order from 0. The assertion stops at the first wrong one, since
  // the rest of the test needs a full table.
  for (int i = 0; i < d3d::Device::palette_limit; ++i) ASSERT_EQ(device->pal_add(entries), uint32_t(i));
  d3d_test::ReportMark report;
  try {
    device->pal_add(entries);
    ADD_FAILURE() << "no exception";
  } catch (const corva::Exception& e) {
    // The message names d3d::TextureContext while the report's location names Device. Both texts
    // are fixed and compared as they stand.
    EXPECT_STREQ(e.what(), "d3d::TextureContext::pal_add. No more space for palette.");
  }
  EXPECT_NE(report.text().find("src\\d3d\\Device(2804) : corva::g::d3d::Device::pal_add : "), std::string::npos);
  // The refused call must not have made the table longer.
  EXPECT_EQ(device->palette_used.size(), size_t(d3d::Device::palette_limit));
  device->pal_remove(5);
  // With the table full, slot 5 is the one free place, so it has to be handed out again.
  EXPECT_EQ(device->pal_add(entries), 5u);
  // Using the slot again needs no further slot on the simulated device either.
  EXPECT_EQ(soft().palette_slots(), d3d::Device::palette_limit);
}

TEST_F(D3dDevice, PalettesAfterFree) {
  sd::PaletteEntry entries[256] = {};
  for (int i = 0; i < 3; ++i) device->pal_add(entries);
  device->free();
  // The table is empty: a new device starts at slot 0 and restores only
  // slots that have their buffer.
  EXPECT_TRUE(device->palette_used.empty());
  EXPECT_TRUE(device->palette_buffers.empty());
  device->create(mode);
  // Three palettes were added before free(), so an old table would have given 3 here.
  EXPECT_EQ(device->pal_add(entries), 0u);
  sd::test_config().lose_at_present = true;
  // No lost polls are set, so this one call both meets the loss and resets the device. The replay
  // then has a single palette to restore.
  device->present(nullptr, nullptr, nullptr);
  EXPECT_FALSE(soft().lost());
  EXPECT_EQ(sd::counters().reset, 1);
}

TEST_F(D3dDevice, DynamicVertexBufferPool) {
  auto first = device->dynamic_vertex_buffer(40, 100, 0);
  EXPECT_EQ(first->size, 400512u);  // 40 x 10000 + 500, rounded up to 32
  EXPECT_EQ(first->usage, sd::usage_dynamic | sd::usage_write_only);
  EXPECT_EQ(first->pool, sd::pool_default);
  // The first buffer is not locked, so the same request gets it again and no new one is made.
  EXPECT_EQ(device->dynamic_vertex_buffer(40, 100, 0), first);
  first->lock(0, 400, sd::lock_discard);
  // Now the first buffer is locked and cannot be shared, so the pool grows to two.
  auto second = device->dynamic_vertex_buffer(40, 100, 0);
  EXPECT_NE(second, first);
  EXPECT_EQ(device->dynamic_vertex_buffers.size(), 2u);
  first->unlock();
  // A free buffer that is too small is replaced.
  auto bigger = device->dynamic_vertex_buffer(80, 100, 0);
  EXPECT_EQ(bigger->size, 800000u);
  EXPECT_EQ(device->dynamic_vertex_buffers.size(), 2u);
  // The new buffer takes the old one's place in the table, so the count stays at two. The old
  // object lives on through this test's own pointer.
  EXPECT_EQ(device->dynamic_vertex_buffers[0], bigger);
}

TEST_F(D3dDevice, TextureFormats) {
  // The answer depends on the usage as well as the format, and 0 means that nothing fits. A8R8G8B8
  // is fine as a plain texture but gives 0 when dynamic, and an unsupported format such as R3G3B2
  // is replaced by a near one.
  struct Case {
    uint32_t format, usage, expected;
  } cases[] = {{sd::fmt::a8r8g8b8, sd::usage_dynamic, 0},
               {sd::fmt::a8r8g8b8, 0, sd::fmt::a8r8g8b8},
               {sd::fmt::r3g3b2, 0, sd::fmt::x4r4g4b4},
               {sd::fmt::a4r4g4b4, sd::usage_render_target, sd::fmt::a8r8g8b8},
               {sd::fmt::d24x4s4, sd::usage_depth_stencil, sd::fmt::d24s8},
               {12345, 0, 0}};
  for (auto& c : cases) EXPECT_EQ(device->texture_format(c.format, c.usage), c.expected) << c.format;
}

TEST_F(D3dDevice, CreateDeviceIsTriedTwice) {
  device->free();
  // One failure is covered by the second attempt, so create() succeeds. Two failures use up both
  // attempts, and the error comes out.
  sd::test_config().fail_create_device = 1;
  EXPECT_NO_THROW(device->create(mode));
  device->free();
  sd::test_config().fail_create_device = 2;
  EXPECT_THROW(device->create(mode), d3d::ExcD3d);
}

TEST_F(D3dDevice, ClearThroughTheDevice) {
  // Left 2, top 3, right 6, bottom 5. The right and bottom edges are not part of the area, so rows
  // 3 and 4 are cleared.
  const sd::Rect rect{2, 3, 6, 5};
  device->clear(1, &rect, sd::clear_target, 0xFF112233u, 0, 1.0f);
  std::shared_ptr<d3d::Surface> target = device->render_target(0);
  const uint8_t* bits = target->surface->bits();
  const int32_t pitch = target->surface->pitch();
  uint32_t inside, outside;
  // Row 4, column 5 at four bytes a pixel is the last pixel inside. The one read next, in row 5,
  // lies just below the area.
  std::memcpy(&inside, bits + 4 * pitch + 5 * 4, 4);
  std::memcpy(&outside, bits + 5 * pitch + 5 * 4, 4);
  // The top byte is masked off because this format does not use it for colour.
  EXPECT_EQ(inside & 0xFFFFFFu, 0x112233u);
  EXPECT_EQ(outside, 0u);
  // Reaches past the edge of the target. The device refuses such a rectangle, and the wrapper
  // turns that into an exception.
  const sd::Rect outside_rect{600, 400, 700, 500};
  EXPECT_THROW(device->clear(1, &outside_rect, sd::clear_target, 0, 0, 1.0f), d3d::ExcD3d);
  // Checks that neither the accepted nor the refused clear has written beyond the surface's
  // memory.
  EXPECT_TRUE(target->surface->guards_intact());
}

TEST_F(D3dMixedDevice, VertexShaderVersionSwitchesSoftwareProcessing) {
  ASSERT_EQ(device->kind, d3d::kind_hal_mixed_vp);
  EXPECT_EQ(device->hardware_vs_version(), 0xFFFE0101u);
  EXPECT_FALSE(soft().software_vertex_processing());
  device->begin_scene();
  // Version 2.0 is above the 1.1 that the hardware reports, so the device has to change to
  // software vertex processing.
  device->set_vertex_shader(nullptr, 0xFFFE0200u);
  EXPECT_TRUE(soft().software_vertex_processing());
  // The switch sends the complete caches again, in the same numbers as at creation, but this time
  // they are counted.
  EXPECT_EQ(device->render_state_calls, 103);
  EXPECT_EQ(device->stage_state_calls, 8 * 18);
  EXPECT_EQ(device->sampler_state_calls, 8 * 13);
  EXPECT_EQ(device->vertex_shader_version, 0xFFFE0200u);
  device->set_vertex_shader(nullptr, 0xFFFE0200u);
  // The same version again causes no switch, so nothing more is sent.
  EXPECT_EQ(device->render_state_calls, 103);
  device->set_vertex_shader(nullptr, 0xFFFE0101u);
  // Version 1.1 is within the hardware's reach, which brings hardware processing back.
  EXPECT_FALSE(soft().software_vertex_processing());
  device->end_scene();
}

TEST_F(D3dDevice, WindowedCreationTakesTheDesktopFormat) {
  device->free();
  // A format and a rate that a windowed device cannot keep. create() must overwrite both in the
  // caller's mode.
  mode.format = sd::fmt::r5g6b5;
  mode.refresh_rate = 75;
  mode.multithreaded = 1;  // accepted; changes nothing here
  device->create(mode);
  EXPECT_EQ(mode.format, sd::fmt::x8r8g8b8);
  EXPECT_EQ(mode.refresh_rate, 0);
  EXPECT_EQ(soft().parameters().back_buffer_format, sd::fmt::x8r8g8b8);
  EXPECT_EQ(soft().flags(), sd::create_software_vp | sd::create_multithreaded);
}

TEST_F(D3dDevice, RenderTargetDataComesBack) {
  sd::Texture* target = device->create_direct3d_texture(8, 8, sd::fmt::x8r8g8b8, 1, sd::usage_render_target,
                                                        sd::pool_default);
  sd::Texture* copy = device->create_direct3d_texture(8, 8, sd::fmt::x8r8g8b8, 1, 0, sd::pool_system);
  sd::Surface* surface = nullptr;
  // Hands out a counted reference to the surface, which the test gives back with release() at the
  // end.
  ASSERT_EQ(target->surface_level(0, &surface), sd::ok);
  device->set_render_target(surface, nullptr);
  // Clears the new target and not the back buffer, because the target was set on the line before.
  device->clear(0, nullptr, sd::clear_target, 0xFF204060u, 0, 1.0f);
  ASSERT_EQ(soft().get_render_target_data(surface, copy->level(0)), sd::ok);
  uint32_t pixel;
  // Reads the last pixel, row 7 and column 7, which is right only if the copy covers the whole
  // surface.
  std::memcpy(&pixel, copy->level(0)->bits() + 7 * copy->level(0)->pitch() + 7 * 4, 4);
  EXPECT_EQ(pixel & 0xFFFFFFu, 0x204060u);
  sd::Texture* small = device->create_direct3d_texture(4, 4, sd::fmt::x8r8g8b8, 1, 0, sd::pool_system);
  // The copy does not scale: a 4 x 4 destination for an 8 x 8 source is refused.
  EXPECT_EQ(soft().get_render_target_data(surface, small->level(0)), sd::invalid_call);
  surface->release();
  // These textures were created directly and belong to no wrapper object, so the test releases
  // them itself.
  for (sd::Texture* t : {target, copy, small}) t->release();
}

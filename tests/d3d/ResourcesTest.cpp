/*
 * Exercises textures, surfaces and vertex buffers of the graphics layer on top of a software
 * device whose counters, lock flags and memory can be inspected. Pixels are written through a
 * surface, which marks the texture as pending, and the next bind carries them to the device
 * texture. Device objects are reference counted, so tests that fetch raw surfaces must balance
 * those references by hand. The last tests address the software device itself and clears through
 * both levels.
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
using corva::g::Image;

namespace {

class D3dResources : public d3d_test::WindowedDevice {
 protected:
  // Looks the device up on each call, so the reference must not be kept across a reset of the
  // fixture's device.
  sd::Device& soft() { return *device->d3d_device(); }
};

// Fits formats of 4 bytes per pixel. Rows are pitch bytes apart, which need not equal width times
// 4, and nothing checks x and y, so they must lie inside the level.
uint32_t pixel32(sd::Surface* s, int x, int y) {
  uint32_t v;
  std::memcpy(&v, s->bits() + size_t(y) * s->pitch() + size_t(x) * 4, 4);
  return v;
}

}  // namespace

// Covers how the limits combine. A zero size becomes 4x4, and powers of two round up before the
// maximum applies, so 300x200 gives 512x256, or 256x256 with a limit of 256. Square textures take
// the larger side, but 512x64 falls to 64x64 when the height limit is 256. An aspect limit of 8
// cuts 1024x16 to 128x16, since 16 * 8 = 128, while limits of 0 and 1 leave the ratio alone.
TEST_F(D3dResources, ClampTextureSize) {
  struct Case {
    uint32_t caps, max_width, max_height, aspect;
    uint32_t width, height;
    uint32_t out_width, out_height;
  } cases[] = {
      {0, 2048, 2048, 0, 0, 0, 4, 4},
      {sd::texcaps_pow2, 2048, 2048, 0, 300, 200, 512, 256},
      {sd::texcaps_pow2, 256, 256, 0, 300, 200, 256, 256},
      {sd::texcaps_pow2, 2048, 2048, 0, 1, 3000, 1, 2048},
      {sd::texcaps_square_only, 2048, 256, 0, 512, 64, 64, 64},
      {sd::texcaps_square_only, 2048, 2048, 0, 64, 512, 512, 512},
      {sd::texcaps_square_only, 2048, 2048, 0, 100, 60, 100, 100},
      {0, 2048, 2048, 8, 1024, 16, 128, 16},
      {0, 2048, 2048, 8, 16, 1024, 16, 128},
      {0, 2048, 2048, 1, 1024, 16, 1024, 16},
      {0, 2048, 2048, 0, 5000, 3, 2048, 3},
  };
  for (auto& c : cases) {
    // A reference into the device's own record, so each row's limits are what clamp_texture_size
    // reads.
    sd::Caps& caps = device->device_caps->caps;
    caps.texture_caps = c.caps;
    caps.max_texture_width = c.max_width;
    caps.max_texture_height = c.max_height;
    caps.max_texture_aspect_ratio = c.aspect;
    uint32_t w = c.width, h = c.height;
    device->clamp_texture_size(w, h);
    EXPECT_EQ(w, c.out_width) << c.width << "x" << c.height << " caps " << c.caps;
    EXPECT_EQ(h, c.out_height) << c.width << "x" << c.height << " caps " << c.caps;
  }
}

TEST_F(D3dResources, TextureMemoryAndLevels) {
  d3d::Texture one(device.get());
  one.create(256, 256, sd::fmt::a4r4g4b4, 1, sd::pool_managed, 0, 1, nullptr);
  // 256 * 256 pixels of 2 bytes.
  EXPECT_EQ(one.memory_size(), 131072u);
  d3d::Texture chain(device.get());
  chain.create(64, 16, sd::fmt::x8r8g8b8, 0, sd::pool_managed, 0, 1, nullptr);
  // Asking for 0 levels gives the full chain; the longer side halves from 64 to 1 in 7 steps,
  // counting both ends.
  EXPECT_EQ(chain.level_count, 7u);
  // 64x16 + 32x8 + 16x4 + 8x2 + 4x1 + 2x1 + 1x1 pixels of 4 bytes.
  EXPECT_EQ(chain.memory_size(), 4u * (1024 + 256 + 64 + 16 + 4 + 2 + 1));
  d3d::Texture waiting(device.get());
  waiting.create(32, 32, sd::fmt::a8r8g8b8, 1, sd::pool_default, 0, 1, nullptr);
  EXPECT_EQ(waiting.memory_size(), 0u);  // no device texture before its first use
}

TEST_F(D3dResources, ReleasedDefaultTextureIsRebuiltAtItsNextBind) {
  d3d::Texture texture(device.get());
  texture.create(32, 32, sd::fmt::a8r8g8b8, 1, sd::pool_default, 0, 1, nullptr);
  texture.bind(0);
  sd::Texture* old = texture.device_texture();
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(soft().texture(0), old);
  texture.release();
  EXPECT_EQ(texture.device_texture(), nullptr);
  EXPECT_TRUE(texture.upload_pending);
  // Keep the stage's cache pointing at the old address.
  device->textures[0] = old;
  // Counting starts after the first bind and the release, so the numbers below belong to the two
  // later binds alone.
  sd::reset_counters();
  texture.bind(0);
  ASSERT_NE(texture.device_texture(), nullptr);
  EXPECT_EQ(soft().texture(0), texture.device_texture());
  // The rebuilt texture has no contents of its own, so the pending upload has to run in the same
  // bind.
  EXPECT_EQ(sd::counters().update_texture, 1);
  EXPECT_FALSE(texture.upload_pending);
  // Bound again with nothing changed: no call.
  texture.bind(0);
  // One call for two binds. The first must reach the device although the stage's cache held the
  // old address, since a rebuilt texture could be allocated at that very address and look already
  // bound.
  EXPECT_EQ(sd::counters().set_texture, 1);
}

TEST_F(D3dResources, WritingThroughTheSurfaceReachesTheDevice) {
  d3d::Texture texture(device.get());
  texture.create(16, 16, sd::fmt::x8r8g8b8, 1, sd::pool_default, 0, 1, nullptr);
  texture.bind(0);
  {
    // surface() hands over a new object that the caller must delete.
    std::unique_ptr<d3d::Surface> level(texture.surface(0));
    level->fill(0x00ABCDEFu);
  }
  EXPECT_TRUE(texture.upload_pending);
  // The fill reaches the device texture at this second bind, so reading the level before it would
  // show old pixels.
  texture.bind(0);
  EXPECT_EQ(pixel32(texture.device_texture()->level(0), 15, 15), 0x00ABCDEFu);
  // A read-only lock changes nothing.
  {
    std::unique_ptr<d3d::Surface> level(texture.surface(0));
    // Declared after the surface, so it is destroyed first and never outlives the image it points
    // to.
    Image::Lock lock(level.get(), corva::g::lock_mode::read_only);
    level->lock(lock, nullptr, corva::g::lock_mode::read_only);
  }
  EXPECT_FALSE(texture.upload_pending);
}

TEST_F(D3dResources, MipmapsThroughTheResample) {
  d3d::Texture texture(device.get());
  texture.create(8, 8, sd::fmt::a8r8g8b8, 4, sd::pool_managed, 0, corva::g::box_clamp_clamp, nullptr);
  ASSERT_EQ(texture.level_count, 4u);
  {
    std::unique_ptr<d3d::Surface> level(texture.surface(0));
    // Left half one colour, right half another: averages show in level 3.
    const corva::g::Rect left{0, 0, 4, 8}, right{4, 0, 8, 8};
    level->fill(0xFF000000u, &left);
    level->fill(0xFF0000FEu, &right);
  }
  texture.generate_mipmaps();
  EXPECT_TRUE(texture.upload_pending);
  sd::Texture* t = texture.device_texture();
  // Level 1 is 4x4, so each of its pixels averages a 2x2 block lying wholly in one half and keeps
  // that half's colour.
  EXPECT_EQ(pixel32(t->level(1), 0, 0), 0xFF000000u);
  EXPECT_EQ(pixel32(t->level(1), 3, 3), 0xFF0000FEu);
  // Level 3 is a single pixel covering both halves: blue is (0 + 254) / 2 = 127, or 0x7F, and
  // alpha stays 0xFF.
  EXPECT_EQ(pixel32(t->level(3), 0, 0), 0xFF00007Fu);
  EXPECT_GE(t->dirty_marks(), 1);
}

TEST_F(D3dResources, VertexBuffer) {
  d3d::VertexBuffer buffer(device.get());
  buffer.init(1000, sd::usage_dynamic, sd::pool_default);
  // The requested 1000 bytes are rounded up, and later range checks go by the rounded size. No
  // device buffer exists yet after init.
  EXPECT_EQ(buffer.size, 1024u);
  EXPECT_EQ(buffer.buffer(), nullptr);
  buffer.lock(0, 400, sd::lock_discard);
  EXPECT_EQ(buffer.fill_position, 400u);
  EXPECT_EQ(buffer.lock_count, 1u);
  buffer.unlock();
  buffer.lock(400, 100, 0);
  // The discarding lock moved the fill position to the end of its range. A lock with no flags
  // leaves it alone, otherwise it would now be 500.
  EXPECT_EQ(buffer.fill_position, 400u);
  buffer.unlock();
  EXPECT_EQ(buffer.lock_count, 0u);
  // 1000 + 100 passes the 1024 bytes. The failed lock must not be counted, because the caller will
  // not unlock it.
  EXPECT_THROW(buffer.lock(1000, 100, sd::lock_no_overwrite), d3d::ExcD3d);
  EXPECT_EQ(buffer.lock_count, 0u);
  d3d::VertexBuffer empty(device.get());
  empty.init(0, 0, sd::pool_managed);
  EXPECT_EQ(empty.size, 0u);
}

TEST_F(D3dResources, SurfaceLockFlags) {
  d3d::Texture dynamic(device.get());
  dynamic.init(16, 16, sd::fmt::a8r8g8b8, 1, sd::pool_default, sd::usage_dynamic, 1, nullptr);
  // A default-pool texture gets no device texture from init, so it is restored here before its
  // surface is fetched.
  dynamic.restore();
  sd::Surface* raw = nullptr;
  // The surface comes back with a reference that this test owns and gives up near the end.
  ASSERT_EQ(dynamic.device_texture()->surface_level(0, &raw), sd::ok);
  struct Case {
    sd::Surface* surface;
    int32_t mode;
    uint32_t flags;
  };
  d3d::Texture plain(device.get());
  plain.create(16, 16, sd::fmt::a8r8g8b8, 1, sd::pool_managed, 0, 1, nullptr);
  sd::Surface* plain_raw = nullptr;
  ASSERT_EQ(plain.device_texture()->surface_level(0, &plain_raw), sd::ok);
  // Mode 3 turns into a discarding lock on the dynamic texture but into no flags on the managed
  // one, where discarding does not apply. Mode 1 becomes read-only, and modes 0 and 2 pass no
  // flags.
  const Case cases[] = {{raw, 3, sd::lock_discard}, {plain_raw, 3, 0}, {plain_raw, 1, sd::lock_read_only},
                        {plain_raw, 0, 0}, {plain_raw, 2, 0}};
  for (auto& c : cases) {
    // The image takes over one reference and drops it when destroyed. Without the extra one,
    // plain_raw would be used up by the first of its four rows.
    c.surface->add_ref();
    d3d::Surface image(c.surface, nullptr);
    EXPECT_EQ(image.width, 16);
    EXPECT_EQ(image.format.type, corva::g::pel_type::rgba8888);
    Image::Lock lock(&image, c.mode);
    const corva::g::Rect r{1, 2, 5, 6};
    image.lock(lock, &r, c.mode);
    EXPECT_EQ(c.surface->last_lock_flags(), c.flags) << c.mode;
    // The rectangle starts at x 1, y 2, so the pointer is two rows plus one 4-byte pixel into the
    // level.
    EXPECT_EQ(lock.pixels, c.surface->bits() + 2 * c.surface->pitch() + 4);
  }
  raw->release();
  plain_raw->release();
  // Rectangles outside the surface are refused.
  plain_raw = nullptr;
  // Fetched afresh because the earlier reference was released. This one passes to the image, so no
  // release follows.
  plain.device_texture()->surface_level(0, &plain_raw);
  d3d::Surface image(plain_raw, nullptr);
  // In turn: a negative edge, a right edge one past the width, left beyond right, and a bottom
  // near the integer limit that could overflow in size arithmetic.
  for (corva::g::Rect bad : {corva::g::Rect{-1, 0, 4, 4}, corva::g::Rect{0, 0, 17, 4}, corva::g::Rect{3, 3, 2, 4},
                             corva::g::Rect{0, 0, 16, 0x7FFFFFFF}}) {
    Image::Lock lock(&image, 0);
    EXPECT_THROW(image.lock(lock, &bad, 0), d3d::ExcD3d);
  }
  // A surface makes no compatible image.
  try {
    image.create_compatible();
    ADD_FAILURE() << "no exception";
  } catch (const corva::Exception& e) {
    EXPECT_STREQ(e.what(), "d3d::Surface cannot create a compatible image.");
  }
}

TEST_F(D3dResources, OversizedTextureFailsCleanly) {
  // The comparison further down shows that the failed creations leave no device object behind,
  // including any made before the failure.
  const int before = sd::live_objects();
  EXPECT_THROW(device->create_direct3d_texture(4096, 16, sd::fmt::a8r8g8b8, 1, 0, sd::pool_managed), d3d::ExcD3d);
  EXPECT_THROW(device->create_direct3d_texture(16, 0xFFFFFFFFu, sd::fmt::a8r8g8b8, 1, 0, sd::pool_managed),
               d3d::ExcD3d);
  // A 16x16 texture has at most 5 levels: 16, 8, 4, 2 and 1.
  EXPECT_THROW(device->create_direct3d_texture(16, 16, sd::fmt::a8r8g8b8, 6, 0, sd::pool_managed), d3d::ExcD3d);
  EXPECT_THROW(device->create_direct3d_texture(16, 16, sd::fmt::dxt1, 1, 0, sd::pool_managed), d3d::ExcD3d);
  // Makes the next creation fail although its arguments are valid. The setting is used up by that
  // failure, as the last create in this test succeeds.
  sd::test_config().fail_create_texture = 1;
  d3d::Texture texture(device.get());
  EXPECT_THROW(texture.create(64, 64, sd::fmt::a8r8g8b8, 1, sd::pool_managed, 0, 1, nullptr), d3d::ExcD3d);
  EXPECT_EQ(texture.device_texture(), nullptr);
  EXPECT_EQ(sd::live_objects(), before);
  // Clamped through the layer, a large request still works.
  texture.create(4096, 4096, sd::fmt::a8r8g8b8, 1, sd::pool_managed, 0, 1, nullptr);
  EXPECT_EQ(texture.width, 2048u);
}

TEST_F(D3dResources, PalettisedTexture) {
  const uint8_t colours[] = {10, 20, 30, 40, 50, 60};  // two 24-bit entries
  corva::g::Palette palette(corva::g::pel_type::rgb888, 2, colours);
  d3d::Texture texture(device.get());
  texture.create(16, 16, sd::fmt::p8, 1, sd::pool_managed, 0, 1, &palette);
  EXPECT_EQ(texture.format, sd::fmt::p8);
  ASSERT_TRUE(texture.has_palette_slot);
  EXPECT_EQ(texture.pel_fmt.type, corva::g::pel_type::indexed);
  const auto* entries = device->palette_buffers[texture.palette_slot].get();
  uint8_t rgba[4];
  // Entry 1 is the second colour, bytes 40, 50, 60. Reading it through the palette keeps the test
  // independent of their channel order.
  palette.entry_rgba(rgba, 1);
  EXPECT_EQ(entries[1].red, rgba[0]);
  EXPECT_EQ(entries[1].blue, rgba[2]);
  EXPECT_EQ(entries[2].red, 0xFF);  // beyond the palette
  EXPECT_EQ(entries[255].flags, 0xFF);
  texture.bind(1);
  EXPECT_EQ(soft().current_palette(), texture.palette_slot);
  // Saved first, because init gives the slot back and may change the texture's own field.
  const uint32_t slot = texture.palette_slot;
  // Changing to a format without a palette must free the slot, or slots would run out as textures
  // are reused.
  texture.init(16, 16, sd::fmt::a8r8g8b8, 1, sd::pool_managed, 0, 1, nullptr);
  EXPECT_FALSE(device->palette_used[slot]);
}

// The software device itself: every rectangle is checked, nothing is
// written outside a level.
TEST_F(D3dResources, SoftwareDeviceChecksEveryRectangle) {
  sd::Texture* system = nullptr;
  sd::Texture* video = nullptr;
  ASSERT_EQ(soft().create_texture(32, 32, 1, 0, sd::fmt::r5g6b5, sd::pool_system, &system), sd::ok);
  ASSERT_EQ(soft().create_texture(32, 32, 1, 0, sd::fmt::r5g6b5, sd::pool_default, &video), sd::ok);
  sd::Surface* from = system->level(0);
  sd::Surface* to = video->level(0);
  sd::LockedRect locked;
  struct Case {
    sd::Rect rect;
    bool ok;
  } locks[] = {{{0, 0, 32, 32}, true},  {{31, 31, 32, 32}, true}, {{0, 0, 33, 1}, false},
               {{-1, 0, 2, 2}, false},  {{5, 5, 4, 6}, false},    {{0, 0, 1, 0x40000000}, false},
               {{0, 0, 0, 0}, false}};
  // Accepted rectangles include the single last pixel at (31, 31). An empty rectangle is refused
  // just like an inverted one.
  for (auto& c : locks) {
    EXPECT_EQ(from->lock_rect(locked, &c.rect, 0) == sd::ok, c.ok) << c.rect.left << "," << c.rect.bottom;
    if (c.ok) {
      // Write the whole locked rectangle.
      const int w = c.rect.right - c.rect.left, h = c.rect.bottom - c.rect.top;
      // Fills to the very edge at 2 bytes per pixel, so a wrong pointer or pitch would damage the
      // guards checked at the end.
      for (int y = 0; y < h; ++y) std::memset(static_cast<uint8_t*>(locked.bits) + y * locked.pitch, 0x5A, w * 2);
      from->unlock_rect();
    }
  }
  // Default-pool memory is not lockable; a second lock is refused.
  EXPECT_EQ(to->lock_rect(locked, nullptr, 0), sd::invalid_call);
  EXPECT_EQ(from->lock_rect(locked, nullptr, 0), sd::ok);
  EXPECT_EQ(from->lock_rect(locked, nullptr, 0), sd::invalid_call);
  from->unlock_rect();
  // Discarding is refused here, since the system texture was not created as dynamic.
  EXPECT_EQ(from->lock_rect(locked, nullptr, sd::lock_discard), sd::invalid_call);

  struct Copy {
    const sd::Rect* rect;
    sd::Point at;
    bool ok;
  };
  const sd::Rect part{4, 4, 20, 20}, beyond{0, 0, 33, 2}, inverted{8, 8, 4, 4};
  // The part is 16x16, so at (16, 16) it ends exactly at 32, while at x 17 it would end at 33. In
  // the last row 0x7FFFFFF0 + 16 overflows a signed 32-bit integer, so a check that simply adds
  // the two could wrongly accept it.
  const Copy copies[] = {{nullptr, {0, 0}, true},   {&part, {16, 16}, true},   {&part, {17, 0}, false},
                         {&beyond, {0, 0}, false},  {&inverted, {0, 0}, false}, {&part, {-1, 0}, false},
                         {&part, {0x7FFFFFF0, 0}, false}};
  for (auto& c : copies) EXPECT_EQ(soft().update_surface(from, c.rect, to, &c.at) == sd::ok, c.ok);
  EXPECT_EQ(soft().update_surface(to, nullptr, from, nullptr), sd::invalid_call);  // wrong direction
  EXPECT_EQ(soft().update_texture(system, video), sd::ok);
  EXPECT_EQ(soft().update_texture(video, system), sd::invalid_call);
  EXPECT_EQ(soft().get_render_target_data(to, from), sd::invalid_call);  // not a render target

  // Clears: whole target, a corner, and rectangles that leave it.
  sd::Surface* back = nullptr;
  ASSERT_EQ(soft().get_render_target(0, &back), sd::ok);
  const uint32_t w = back->description().width, h = back->description().height;
  // The corner is 3 wide and 2 high, so x = w - 1 lies inside it and x = w - 4 is the first pixel
  // to its left.
  const sd::Rect corner{static_cast<int32_t>(w) - 3, static_cast<int32_t>(h) - 2, static_cast<int32_t>(w),
                        static_cast<int32_t>(h)};
  // A count of 0 with no rectangles means the whole target; a count of 2 with a null list is
  // refused below.
  EXPECT_EQ(soft().clear(0, nullptr, sd::clear_target, 0xFFFFFFFFu, 1, 0), sd::ok);
  EXPECT_EQ(soft().clear(1, &corner, sd::clear_target, 0xFF00FF00u, 1, 0), sd::ok);
  EXPECT_EQ(pixel32(back, w - 1, h - 1) & 0xFFFFFFu, 0x00FF00u);
  EXPECT_EQ(pixel32(back, w - 4, h - 1) & 0xFFFFFFu, 0xFFFFFFu);
  for (sd::Rect bad : {sd::Rect{0, 0, static_cast<int32_t>(w) + 1, 1}, sd::Rect{-5, 0, 1, 1},
                       sd::Rect{3, 3, 2, 2}, sd::Rect{0, 0, 1, 0x7FFFFFFF}})
    EXPECT_EQ(soft().clear(1, &bad, sd::clear_target, 0, 1, 0), sd::invalid_call);
  EXPECT_EQ(soft().clear(2, nullptr, sd::clear_target, 0, 1, 0), sd::invalid_call);
  ASSERT_EQ(soft().set_depth_stencil_surface(nullptr), sd::ok);
  EXPECT_EQ(soft().clear(0, nullptr, sd::clear_zbuffer, 0, 1, 0), sd::invalid_call);  // no depth buffer
  // Differs from the accepted clear in its depth of 2, which lies outside 0 to 1 and is refused
  // even though no depth buffer is being cleared.
  EXPECT_EQ(soft().clear(0, nullptr, sd::clear_target, 0, 2.0f, 0), sd::invalid_call);

  // Must come before the releases, because from and to belong to their textures and were fetched
  // without a reference of their own.
  for (sd::Surface* s : {from, to, back}) EXPECT_TRUE(s->guards_intact());
  back->release();
  system->release();
  video->release();
}

TEST_F(D3dResources, ClearsFillInTheTargetFormat) {
  // A 16-bit back buffer: the colour is encoded for R5G6B5.
  device.reset();
  d3d::DeviceModeDesc desc;
  desc.full_screen = 1;
  desc.colour_row = 2;
  desc.depth_kind = 1;
  d3d::DeviceMode full;
  full.create(desc);
  ASSERT_EQ(full.format, sd::fmt::r5g6b5);
  device = std::make_unique<d3d::Device>();
  device->create(full);
  // This clear takes stencil before depth, whereas the software device's takes depth before
  // stencil. Swapping them would clear depth to 0 and fail the 0xFFFF check.
  device->clear(0, nullptr, sd::clear_target | sd::clear_zbuffer, 0xFFFF0000u, 0, 1.0f);
  auto target = device->render_target(0);
  auto depth = device->depth_stencil_surface();
  ASSERT_NE(depth->surface, nullptr);
  EXPECT_EQ(depth->d3d_format, sd::fmt::d16);
  uint16_t colour, z;
  // Row 10, byte 20, which is pixel 10 at 2 bytes each.
  std::memcpy(&colour, target->surface->bits() + 10 * target->surface->pitch() + 20, 2);
  std::memcpy(&z, depth->surface->bits(), 2);
  // Full red fills the top five bits of R5G6B5, and depth 1.0 is the largest 16-bit value.
  EXPECT_EQ(colour, 0xF800);
  EXPECT_EQ(z, 0xFFFF);
  EXPECT_TRUE(target->surface->guards_intact());
  EXPECT_TRUE(depth->surface->guards_intact());
}

// The device's present: the presented frame is the back buffer as it was at
// the present, whatever is drawn after it; a discarding present leaves the
// back buffer's pixels to the caller only when the back buffer is the target
// the caller clears next, and never touches its guard bands.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/softdev/SoftDevice.h"

namespace sd = platform::softdev;

namespace present_test {

struct Case {
  const char* name;
  uint32_t format;
  uint32_t width;
  uint32_t flags;
  bool other_target;  // a texture is the render target at the present
  bool locked;        // the back buffer is locked at the present
  bool back_kept;     // the back buffer must still hold the frame after it
};

const Case cases[] = {
    {"PlainPresent", sd::fmt::x8r8g8b8, 30, 0, false, false, true},
    {"DiscardOntoTheBackBuffer", sd::fmt::x8r8g8b8, 30, sd::present_discard, false, false, false},
    {"DiscardWhileATextureIsTheTarget", sd::fmt::x8r8g8b8, 30, sd::present_discard, true, false, true},
    {"DiscardWhileTheBackBufferIsLocked", sd::fmt::x8r8g8b8, 30, sd::present_discard, false, true, true},
    {"DiscardOf16BitRowsWithAGap", sd::fmt::r5g6b5, 31, sd::present_discard, false, false, false},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

constexpr uint32_t kHeight = 20;

class Present : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    sd::reset_test_config();
    factory = sd::create_factory(31);
    ASSERT_NE(factory, nullptr);
    const Case& c = GetParam();
    sd::PresentParameters p;
    p.back_buffer_width = c.width;
    p.back_buffer_height = kHeight;
    p.back_buffer_format = c.format;
    p.back_buffer_count = 1;
    p.windowed = false;
    p.flags = 1;  // lockable back buffer
    ASSERT_EQ(factory->create_device(0, sd::kind_hal, nullptr, sd::create_software_vp, p, &device), sd::ok);
    ASSERT_EQ(device->get_render_target(0, &back), sd::ok);
    bpp = sd::bytes_per_pixel(c.format);
  }
  void TearDown() override {
    if (back) back->release();
    if (device) device->release();
    if (factory) factory->release();
    EXPECT_EQ(sd::live_objects(), 0);
  }
  // A frame of bytes that differ from pixel to pixel and from frame to frame
  // (alpha or unused bits included), written into the back buffer.
  std::vector<uint8_t> Draw(uint8_t seed) {
    const size_t row = size_t(GetParam().width) * bpp;
    std::vector<uint8_t> frame(row * kHeight);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 7 + seed);
    for (uint32_t y = 0; y < kHeight; ++y)
      std::memcpy(back->bits() + size_t(y) * back->pitch(), &frame[row * y], row);
    return frame;
  }
  std::vector<uint8_t> Rows(const uint8_t* bits, int32_t pitch) {
    const size_t row = size_t(GetParam().width) * bpp;
    std::vector<uint8_t> out(row * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y) std::memcpy(&out[row * y], bits + size_t(y) * pitch, row);
    return out;
  }
  std::vector<uint8_t> Presented() {
    const sd::PresentedFrame f = device->presented();
    EXPECT_EQ(f.width, GetParam().width);
    EXPECT_EQ(f.height, kHeight);
    EXPECT_EQ(f.format, GetParam().format);
    EXPECT_EQ(f.pitch, back->pitch());
    if (!f.bits) return {};
    return Rows(f.bits, f.pitch);
  }

  sd::Factory* factory = nullptr;
  sd::Device* device = nullptr;
  sd::Surface* back = nullptr;
  int bpp = 0;
};

TEST_P(Present, FrameIsTheBackBufferAsItWasAtThePresent) {
  const Case& c = GetParam();
  EXPECT_EQ(device->presented().bits, nullptr) << "nothing presented yet";
  // A first frame, so that the second present finds a frame of its size.
  Draw(1);
  ASSERT_EQ(device->present(nullptr, nullptr, nullptr, nullptr, c.flags), sd::ok);
  const std::vector<uint8_t> second = Draw(2);

  sd::Texture* other = nullptr;
  if (c.other_target) {
    ASSERT_EQ(device->create_texture(c.width, kHeight, 1, sd::usage_render_target, c.format, sd::pool_default, &other),
              sd::ok);
    ASSERT_EQ(device->set_render_target(0, other->level(0)), sd::ok);
  }
  sd::LockedRect lock;
  if (c.locked) {
    ASSERT_EQ(back->lock_rect(lock, nullptr, 0), sd::ok);
  }
  ASSERT_EQ(device->present(nullptr, nullptr, nullptr, nullptr, c.flags), sd::ok);
  if (c.locked) {
    EXPECT_EQ(static_cast<uint8_t*>(lock.bits), back->bits()) << "a lock's pointer still reaches the back buffer";
    ASSERT_EQ(back->unlock_rect(), sd::ok);
  }
  EXPECT_EQ(Presented(), second);
  if (c.back_kept) {
    EXPECT_EQ(Rows(back->bits(), back->pitch()), second) << "the back buffer keeps its pixels";
  }
  EXPECT_TRUE(back->guards_intact());

  // Clearing and drawing the back buffer after the present leaves the frame.
  if (other) {
    ASSERT_EQ(device->set_render_target(0, back), sd::ok);
    other->release();
  }
  ASSERT_EQ(device->clear(0, nullptr, sd::clear_target, 0xFF00FF00u, 1.0f, 0), sd::ok);
  EXPECT_EQ(Presented(), second);
  const std::vector<uint8_t> third = Draw(3);
  EXPECT_EQ(Presented(), second);
  EXPECT_TRUE(back->guards_intact());
  ASSERT_EQ(device->present(nullptr, nullptr, nullptr, nullptr, c.flags), sd::ok);
  EXPECT_EQ(Presented(), third);
}

INSTANTIATE_TEST_SUITE_P(Cases, Present, ::testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace present_test

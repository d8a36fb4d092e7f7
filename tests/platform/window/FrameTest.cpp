// The headless window's last frame: a shared frame is kept as it was given,
// without a copy, also through a subclass's present_frame; a frame given by
// address is copied; a frame the sink refuses leaves the last one as it was.

#include "platform/window/Headless.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace frame_test {

using SharedFrame = platform::WindowSystem::SharedFrame;

// Counts the frames shown through present_frame, as the game's hosts do.
class CountingWindows : public platform::HeadlessWindowSystem {
 public:
  bool present_frame(platform::WindowId window, const uint32_t* argb, int width, int height, int pitch) override {
    ++seen;
    return HeadlessWindowSystem::present_frame(window, argb, width, height, pitch);
  }
  int seen = 0;
};

class HeadlessFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::WindowDesc desc;
    desc.width = 4;
    desc.height = 3;
    window = windows.create_window(desc);
    ASSERT_TRUE(windows.create_frame_sink(window, 4, 3));
  }
  static std::shared_ptr<std::vector<uint32_t>> Pixels(uint32_t base, size_t count = 12) {
    auto p = std::make_shared<std::vector<uint32_t>>(count);
    for (size_t i = 0; i < count; ++i) (*p)[i] = base + uint32_t(i);
    return p;
  }
  CountingWindows windows;
  platform::WindowId window = 0;
};

TEST_F(HeadlessFrame, SharedFramesAreKeptAndAddressedFramesCopied) {
  const auto first = Pixels(0xFF000100u);
  const std::vector<uint32_t> shown = *first;
  ASSERT_TRUE(windows.present_shared_frame(window, first, 4, 3));
  EXPECT_EQ(windows.seen, 1) << "the subclass's present_frame sees the frame";
  EXPECT_EQ(windows.present_count(), 1);
  EXPECT_EQ(first.use_count(), 2) << "the window holds the frame itself";
  EXPECT_EQ(windows.last_frame().pixels, shown);
  EXPECT_EQ(windows.last_frame().width, 4);
  EXPECT_EQ(windows.last_frame().height, 3);

  // A frame of another size is refused: the last frame stays, still held.
  const auto wrong = Pixels(0xFF000200u, 20);
  EXPECT_FALSE(windows.present_shared_frame(window, wrong, 5, 4));
  EXPECT_EQ(wrong.use_count(), 1);
  EXPECT_EQ(windows.last_frame().pixels, shown);
  // So is a frame whose pixels do not fill its size.
  EXPECT_FALSE(windows.present_shared_frame(window, Pixels(0xFF000300u, 11), 4, 3));
  EXPECT_EQ(windows.last_frame().pixels, shown);

  // A frame by address is copied: the window lets the shared one go, and
  // the caller's later changes do not reach what the window shows.
  std::vector<uint32_t> mine = *Pixels(0xFF000400u);
  const std::vector<uint32_t> mine_shown = mine;
  ASSERT_TRUE(windows.present_frame(window, mine.data(), 4, 3, 16));
  EXPECT_EQ(first.use_count(), 1);
  mine[5] = 0;
  EXPECT_EQ(windows.last_frame().pixels, mine_shown);

  // Rows with a gap between them come out without it.
  std::vector<uint32_t> padded(3 * 6, 0xDEADBEEFu);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) padded[size_t(y) * 6 + size_t(x)] = 0xFF000500u + uint32_t(y * 4 + x);
  ASSERT_TRUE(windows.present_frame(window, padded.data(), 4, 3, 24));
  EXPECT_EQ(windows.last_frame().pixels, *Pixels(0xFF000500u));
}

}  // namespace frame_test

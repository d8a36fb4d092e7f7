// The test scene drawn headless equals the checked-in picture. The frame is
// also written to "scene.png" in the test's folder so a person can look at
// it; with CORVA_UPDATE_GOLDEN=1 it replaces the checked-in picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "Scene.h"
#include "c/g/d3d/D3d.h"
#include "framework/d3d/D3DInterface.h"
#include "tests/framework/d3d/DeviceHost.h"
#include "framework/graphics/AppHost.h"
#include "framework/graphics/ImageLib.h"
#include "platform/softdev/SoftDevice.h"

namespace sd = platform::softdev;

namespace {


// Gives null for a file that is missing as well as for an empty one, since a stream that failed to
// open yields no bytes. The caller owns the decoded image.
std::unique_ptr<ImageLib::Image> ReadPng(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) return nullptr;
  return std::unique_ptr<ImageLib::Image>(ImageLib::DecodePNG(bytes.data(), bytes.size()));
}

TEST(RenderGolden, SceneEqualsTheCheckedInPicture) {
  sd::reset_test_config();
  device_test::DeviceHost host{scene::kWidth, scene::kHeight};
  std::vector<uint32_t> frame;
  {
    Pax::D3DInterface iface(&host);
    host.iface = &iface;
    iface.mScreenWidth = iface.mWindowWidth = scene::kWidth;
    iface.mScreenHeight = iface.mWindowHeight = scene::kHeight;
    ASSERT_TRUE(iface.Init());
    {
      // The inner scopes fix the order of teardown: the Graphics object ends before the flush, and
      // the images end while the interface they were drawn through still exists.
      scene::Images images(&host);
      {
        Pax::Graphics g(iface.GetScreenImage());
        scene::Draw(g, images);
      }
      iface.Flush();
      frame = iface.GetLastFrame();
      EXPECT_TRUE(iface.WriteLastFrame("scene.png"));
    }
    host.iface = nullptr;
  }
  // Runs once the interface is gone, so that the count of live device objects below must have come
  // back to zero.
  corva::g::d3d::exit();
  EXPECT_EQ(sd::live_objects(), 0);
  // Has to hold before the copy into the new picture and the comparison loop, as both run over the
  // frame's own size.
  ASSERT_EQ(frame.size(), size_t(scene::kWidth * scene::kHeight));
  const std::string golden = std::string(CORVA_TEST_DATA_DIR) + "/render/scene.png";
  // An update does not skip the comparison: the new picture is read back and must decode to the
  // same pixels.
  if (const char* update = std::getenv("CORVA_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    ImageLib::Image out(scene::kWidth, scene::kHeight);
    std::copy(frame.begin(), frame.end(), out.mBits);
    ASSERT_TRUE(ImageLib::WritePNGImage(golden, &out));
  }
  auto expected = ReadPng(golden);
  ASSERT_NE(expected, nullptr) << golden;
  ASSERT_EQ(expected->mWidth, scene::kWidth);
  ASSERT_EQ(expected->mHeight, scene::kHeight);
  int different = 0;
  // Counts the differing pixels, so a mismatch gives one failure with a total instead of one for
  // each pixel.
  for (size_t i = 0; i < frame.size(); ++i) different += frame[i] != expected->mBits[i];
  EXPECT_EQ(different, 0) << "pixels differ from " << golden << "; the frame is in scene.png";
}

}  // namespace

// The untransformed path on the headless device: object triangles drawn
// through the device's mesh path land where the transformed path puts them,
// and the hit test of such an animation reads a device target.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "A3dSupport.h"
#include "c/g/d3d/D3d.h"
#include "framework/d3d/D3DInterface.h"
#include "framework/d3d/D3dImages.h"
#include "platform/softdev/SoftDevice.h"

using namespace a3d_test;
namespace a3d = corva::fw::a3d;
namespace sd = platform::softdev;

namespace {

class Device : public ::testing::Test {
 protected:
  void SetUp() override {
    TestHost::get();
    sd::reset_test_config();
    iface.reset(new Pax::D3DInterface(&TestHost::get()));
    iface->mScreenWidth = 800;
    iface->mScreenHeight = 600;
    iface->mWindowWidth = 800;
    iface->mWindowHeight = 600;
    ASSERT_TRUE(iface->Init());
  }
  void TearDown() override {
    // The test host keeps no device data; hand the textures back before the device goes.
    for (auto& image : textures)
      if (iface) iface->RemoveImageData(static_cast<Pax::MemoryImage*>(image.get()));
    textures.clear();
    iface.reset();
    corva::g::d3d::exit();
    sd::reset_test_config();
  }
  a3d::ImagePtr texture(int w, int h, std::uint32_t argb) {
    textures.push_back(solid_image(w, h, argb));
    return textures.back();
  }

  std::unique_ptr<Pax::D3DInterface> iface;
  std::vector<a3d::ImagePtr> textures;
};

struct Probe {
  int x, y;
  bool inside;
  bool edge;  // the software model filters a small texture softly near the edges
};

// A square with its top left corner at (8, 16), side 20, in a 64x64 target:
// probes near each edge, inside and outside, catch a flipped or shifted frame.
const Probe kProbes[] = {
    {9, 17, true, true},   {26, 34, true, true},  {18, 26, true, false}, {9, 34, true, true},
    {30, 26, false, false}, {5, 26, false, false},  {18, 14, false, false}, {18, 38, false, false},
    {60, 60, false, false}, {18, 45, false, false},
};

TEST_F(Device, MeshPathDrawsWhereTheTransformedPathDoes) {
  struct Case {
    const char* name;
    std::uint32_t texel;
    Pax::Color material;
    Pax::Color tint;
    std::uint32_t expected;
  } cases[] = {
      {"texture", 0xFFC86432, Pax::Color(255, 255, 255, 255), Pax::Color(255, 255, 255, 255), 0xFFC86432},
      {"material", 0xFFFFFFFF, Pax::Color(200, 100, 50, 255), Pax::Color(255, 255, 255, 255), 0xFFC86432},
      {"tint", 0xFFFFFFFF, Pax::Color(255, 255, 255, 255), Pax::Color(128, 255, 0, 255), 0xFF80FF00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Animation animation;
    animation.use_3d_path = true;
    auto object = square_object(8, 16, 20, texture(4, 4, c.texel));
    object->material.color = c.material;
    animation.objects.push_back(object);

    // The CPU rasterizer of the transformed path as the independent model.
    auto memory_target = solid_image(64, 64, 0);
    auto* memory = static_cast<Pax::MemoryImage*>(memory_target.get());
    {
      Pax::Graphics g(memory);
      animation.render_t(g, Matrix(), 0, c.tint.mRed, c.tint.mGreen, c.tint.mBlue, c.tint.mAlpha, -1, -1);
    }
    Pax::RTImage target(iface.get());
    target.Create(64, 64);
    {
      Pax::Graphics g(&target);
      animation.render(g, Matrix(), 0, c.tint.mRed, c.tint.mGreen, c.tint.mBlue, c.tint.mAlpha, -1, -1);
    }
    const std::uint32_t* device_bits = target.GetBits();
    ASSERT_NE(device_bits, nullptr);
    const std::uint32_t* model_bits = memory->GetBits();
    for (const Probe& p : kProbes) {
      const std::uint32_t want = p.inside ? c.expected : 0u;
      const std::uint32_t got = device_bits[p.y * 64 + p.x];
      // The device keeps this opaque texture in 5-6-5 bits.
      EXPECT_TRUE(near_colour(got, want, 8)) << p.x << "," << p.y << " device " << std::hex << got;
      if (!p.edge)
        EXPECT_TRUE(near_colour(model_bits[p.y * 64 + p.x], want, 8)) << p.x << "," << p.y << " model " << std::hex << model_bits[p.y * 64 + p.x];
    }
  }
}

TEST_F(Device, ScreenTakesTheMeshPath) {
  Animation animation;
  animation.use_3d_path = true;
  animation.objects.push_back(square_object(8, 16, 20, texture(4, 4, 0xFF2040C0)));
  Pax::MemoryImage* screen = iface->GetScreenImage();
  ASSERT_NE(screen, nullptr);
  sd::test_config().capture_draws = true;
  sd::draw_log().clear();
  {
    Pax::Graphics g(screen);
    animation.render(g, Matrix(), 0, 255, 255, 255, 255, -1, -1);
  }
  // The square's two triangles reach the device in the untransformed vertex format.
  std::uint32_t mesh_triangles = 0, other = 0;
  for (const auto& record : sd::draw_log()) (record.fvf == Pax::fvf_mesh ? mesh_triangles : other) += record.primitives;
  EXPECT_EQ(mesh_triangles, 2u);
  EXPECT_EQ(other, 0u);
  sd::draw_log().clear();
}

TEST_F(Device, HitTestOfTheUntransformedPathReadsTheDevice) {
  struct Case {
    float x, y;
    std::uint32_t expected;
  } cases[] = {
      {20, 20, 0xFF2040C0},  // inside
      {10, 30, 0xFF2040C0},
      {100, 20, 0},          // outside the box
      {-5, 5, 0},
  };
  for (bool three_d : {true, false}) {
    SCOPED_TRACE(three_d ? "device" : "memory");
    Animation animation;
    animation.use_3d_path = three_d;
    animation.objects.push_back(square_object(0, 0, 40, texture(4, 4, 0xFF2040C0)));
    for (const Case& c : cases) {
      const std::uint32_t got = animation.get_pixel(c.x, c.y, 0, 1.0f);
      if (c.expected == 0)
        EXPECT_EQ(got, 0u) << c.x << "," << c.y;
      else
        EXPECT_TRUE(near_colour(got, c.expected, 8)) << c.x << "," << c.y << " " << std::hex << got;
    }
  }
}

TEST_F(Device, HitTestWithoutADeviceKeepsTheMemoryImage) {
  // Once the device is gone the animation on the 3D path finds none and
  // falls back to the memory image, which takes no mesh: a miss, no crash.
  for (auto& image : textures) iface->RemoveImageData(static_cast<Pax::MemoryImage*>(image.get()));
  textures.clear();
  iface.reset();
  EXPECT_EQ(Pax::D3DInterface::Current(), nullptr);
  Animation animation;
  animation.use_3d_path = true;
  animation.objects.push_back(square_object(0, 0, 40, solid_image(4, 4, 0xFF2040C0)));
  EXPECT_EQ(animation.get_pixel(20, 20, 0, 1.0f) >> 24, 0u);
}

}  // namespace

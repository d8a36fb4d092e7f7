// A fixture animation file drawn on the transformed path into a memory
// image at a time, compared with a picture checked in beside the tests.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "A3dSupport.h"
#include "corva/RefPtr.h"
#include "framework/graphics/ImageLib.h"

using namespace a3d_test;
namespace a3d = corva::fw::a3d;
namespace g = corva::g;

namespace {

// Textures by name: a 16x16 checker and a soft gradient.
class PictureLoader : public a3d::AnimationLoaderBase {
 public:
  a3d::ImagePtr load_image(const std::string& path) override {
    if (path.find("checker") != std::string::npos) {
      auto image = solid_image(16, 16, 0);
      std::uint32_t* bits = static_cast<Pax::MemoryImage*>(image.get())->GetBits();
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) bits[y * 16 + x] = ((x / 4 + y / 4) % 2) ? 0xFFE03020 : 0xFF2050D0;
      static_cast<Pax::MemoryImage*>(image.get())->OnBitsChanged();
      return image;
    }
    if (path.find("glow") != std::string::npos) {
      auto image = solid_image(32, 32, 0);
      std::uint32_t* bits = static_cast<Pax::MemoryImage*>(image.get())->GetBits();
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) bits[y * 32 + x] = (std::uint32_t(x * 8) << 24) | 0x0040FF80;
      static_cast<Pax::MemoryImage*>(image.get())->OnBitsChanged();
      return image;
    }
    return a3d::ImagePtr();
  }
};

// Writes the fixture file: a checker square sliding right, a translucent
// gradient square fading in on top.
void write_fixture(const std::string& path) {
  auto base = square_object(40, 40, 120, a3d::ImagePtr());
  a3d::Object slide;
  slide.kind = 0;
  slide.name = "slide";
  slide.mesh = base->mesh;
  slide.material.diffuse_map.file_name = "checker.png";
  slide.material.color = Pax::Color(255, 255, 255, 255);
  corva::RefPtr<g::LinearVectorTrack> move(new g::LinearVectorTrack);
  move->add_key(corva::math::Vector3<float>(0, 0, 0), 0);
  move->add_key(corva::math::Vector3<float>(60, 0, 0), 1);
  slide.transformation.position_track = move;

  auto small = square_object(90, 90, 100, a3d::ImagePtr());
  a3d::Object glow;
  glow.kind = 0;
  glow.name = "glow";
  glow.mesh = small->mesh;
  glow.material.diffuse_map.file_name = "glow";
  glow.material.draw_mode = 0;
  glow.material.color = Pax::Color(255, 200, 255, 255);
  for (auto& v : glow.mesh.vertices) v.z = -1;  // nearer: drawn last
  corva::RefPtr<g::LinearFloatTrack> alpha(new g::LinearFloatTrack);
  alpha->add_key(0.0f, 0), alpha->add_key(1.0f, 1);
  auto fade = boost::shared_ptr<a3d::MaterialAlphaController>(new a3d::MaterialAlphaController);
  fade->set_track(alpha);
  glow.material.add_controller(fade);

  AnimationFile file;
  file.version = 7;
  file.objects = {&slide, &glow};
  write_bytes(path, written([&](corva::io::OStream& s) { write_animation(s, file); }));
}

std::unique_ptr<ImageLib::Image> picture_of(const Pax::MemoryImage& image) {
  std::unique_ptr<ImageLib::Image> out(new ImageLib::Image(image.mWidth, image.mHeight));
  const std::uint32_t* bits = const_cast<Pax::MemoryImage&>(image).GetBits();
  std::copy(bits, bits + image.mWidth * image.mHeight, out->mBits);
  return out;
}

TEST(Golden, FixtureAtHalfASecond) {
  TestHost::get();
  write_fixture("golden/fixture.a3d");
  PictureLoader loader;
  a3d::AnimationPtr animation = a3d::create_animation("golden/fixture.a3d", 2, loader);
  ASSERT_TRUE(animation);
  EXPECT_FLOAT_EQ(animation->play_time(), 1.0f);

  auto target = solid_image(256, 256, 0xFF000000);
  auto* memory = static_cast<Pax::MemoryImage*>(target.get());
  {
    Pax::Graphics g(memory);
    animation->render_t(g, Matrix(), 0.5f, 255, 255, 255, 255, -1, -1);
  }
  auto drawn = picture_of(*memory);
  // For a person to look at.
  ImageLib::WritePNGImage("golden/fixture_0.5.png", drawn.get());
  const std::string golden = std::string(A3D_GOLDEN_DIR) + "/fixture_0.5.png";
  if (std::getenv("A3D_UPDATE_GOLDEN")) ImageLib::WritePNGImage(golden, drawn.get());

  std::unique_ptr<ImageLib::Image> expected(ImageLib::ReadPNGFile(golden));
  ASSERT_TRUE(expected) << golden;
  ASSERT_EQ(expected->mWidth, 256);
  ASSERT_EQ(expected->mHeight, 256);
  int differing = 0;
  for (int i = 0; i < 256 * 256; ++i) differing += expected->mBits[i] != drawn->mBits[i];
  EXPECT_EQ(differing, 0);
}

}  // namespace

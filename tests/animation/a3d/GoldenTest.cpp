// A fixture animation file drawn on the transformed path into a memory
// image at a time, compared with a picture checked in beside the tests.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "A3dSupport.h"
#include "Fixture.h"
#include "framework/graphics/ImageLib.h"

using namespace a3d_test;
namespace a3d = corva::fw::a3d;

namespace {

using a3d_fixture::PictureLoader;
using a3d_fixture::write_fixture;

std::unique_ptr<ImageLib::Image> picture_of(const Pax::MemoryImage& image) {
  std::unique_ptr<ImageLib::Image> out(new ImageLib::Image(image.mWidth, image.mHeight));
  // GetBits is not const, hence the cast; the pixels are just read.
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
  // Both tracks of the fixture have their last key at 1, which sets the play time.
  EXPECT_FLOAT_EQ(animation->play_time(), 1.0f);

  // Opaque black, so the translucent square blends over a known background.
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
  // With the variable set, the golden picture is replaced before it is read below, so that run
  // compares the drawing with itself.
  if (std::getenv("A3D_UPDATE_GOLDEN")) ImageLib::WritePNGImage(golden, drawn.get());

  std::unique_ptr<ImageLib::Image> expected(ImageLib::ReadPNGFile(golden));
  ASSERT_TRUE(expected) << golden;
  // The loop below reads 256 * 256 pixels of the golden picture, so a picture of another size has
  // to stop the test here.
  ASSERT_EQ(expected->mWidth, 256);
  ASSERT_EQ(expected->mHeight, 256);
  int differing = 0;
  // Counts pixels that differ in any bit; there is no tolerance for rounding.
  for (int i = 0; i < 256 * 256; ++i) differing += expected->mBits[i] != drawn->mBits[i];
  EXPECT_EQ(differing, 0);
}

}  // namespace

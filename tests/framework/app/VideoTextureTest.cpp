// Animations of the running application play the videos named by their
// maps: the application installs the video images when it starts.

#include <sys/stat.h>

#include <filesystem>

#include "AppTestSupport.h"
#include "animation/a3d/Animation.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/media/VideoImage.h"
#include "platform/theora/Theora.h"
#include "tests/animation/AnimTestSupport.h"
#include "tests/framework/media/VideoTestSupport.h"

using namespace apptest;
namespace a3d = corva::fw::a3d;

namespace {

using VideoTextures = AppFixture;

// One square of 64 pixels at the top left whose map names "clip.png".
std::string square_animation() {
  a3d::Object object;
  object.kind = 0;
  auto vertex = [](float x, float y, float u, float v) {
    a3d::Vertex out;
    out.x = x, out.y = -y, out.u = u, out.v = v;
    return out;
  };
  object.mesh.vertices = {vertex(0, 0, 0, 0), vertex(64, 0, 1, 0), vertex(0, 64, 0, 1), vertex(64, 64, 1, 1)};
  object.mesh.indices = {0, 1, 2, 3, 2, 1};
  object.material.diffuse_map.file_name = "clip.png";
  object.material.color = Pax::Color(255, 255, 255, 255);
  object.material.alpha = 1.0f;
  object.transformation.set_start(0);
  object.transformation.set_end(0);
  anim_test::AnimationFile file;
  file.objects = {&object};
  return anim_test::written([&](corva::io::OStream& s) { anim_test::write_animation(s, file); });
}

uint32_t centre(Pax::MemoryImage& image) { return image.GetBits()[32 * image.GetWidth() + 32]; }

// The video's colour conversion and the draw's texture filtering and tint
// each round a little; the two frames differ by far more.
void expect_colour(uint32_t argb, int r, int g, int b) {
  EXPECT_NEAR(int((argb >> 16) & 0xFF), r, 8);
  EXPECT_NEAR(int((argb >> 8) & 0xFF), g, 8);
  EXPECT_NEAR(int(argb & 0xFF), b, 8);
}

}  // namespace

TEST_F(VideoTextures, AnimationMapWithAnOgvDrawsItsFrames) {
  TestApp app;
  ASSERT_NE(a3d::video_opener(), nullptr);
  const std::string folder = "video-texture-" + std::to_string(getpid());
  mkdir(folder.c_str(), 0700);
  // Ten red frames, then ten blue ones, at 25 frames a second.
  std::vector<videotest::Yuv> colours(20, videotest::RgbToYuv(30, 30, 220));
  for (int i = 0; i < 10; ++i) colours[size_t(i)] = videotest::RgbToYuv(220, 30, 30);
  videotest::WriteFile(folder + "/clip.ogv", videotest::FlatOgv(16, 16, colours));
  videotest::WriteFile(folder + "/anim.a3d", square_animation());

  // Frames are decoded here, not on a worker thread, so the test knows when.
  platform::theora::TheoraVideoManager manual(0);
  a3d::AnimationPtr animation = a3d::create_animation(folder + "/anim.a3d", 2);
  ASSERT_TRUE(animation);
  ASSERT_EQ(animation->objects.size(), 1u);
  const a3d::Map& map = animation->objects[0]->material.diffuse_map;
  EXPECT_EQ(map.video_file_name, "clip.ogv");
  auto* video = dynamic_cast<Pax::TheoraVideoImage*>(map.current_image.get());
  ASSERT_NE(video, nullptr);
  while (manual.decodeAll()) {
  }

  Pax::MemoryImage screen;
  screen.Create(64, 64);
  auto draw = [&](float time) {
    screen.FillRect(Pax::Rect(0, 0, 64, 64), Pax::Color(0, 0, 0, 255), 0);
    Pax::Graphics g(&screen);
    animation->render(g, a3d::Matrix(), time, 255, 255, 255, 255, -1, -1);
  };
  draw(0.01f);
  expect_colour(centre(screen), 220, 30, 30);
  draw(0.5f);  // the thirteenth frame
  expect_colour(centre(screen), 30, 30, 220);
  animation.reset();
  std::filesystem::remove_all(folder);
}

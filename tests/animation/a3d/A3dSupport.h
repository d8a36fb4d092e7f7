#pragma once
// Pieces of the animation-file, drawing and player tests: an application
// host with a sound manager over a mixer and a resource manager, images,
// a spy image that records the triangle draws it receives, scenes built in
// memory and files on disk.

#include <cstdint>
#include "tests/support/SilentWav.h"
#include <memory>
#include <string>
#include <vector>

#include "animation/a3d/Animation.h"
#include "animation/a3d/AnimationRender.h"
#include "framework/graphics/AppHost.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageResources.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/media/Sound.h"
#include "resources/ResourceManager.h"
#include "tests/animation/AnimTestSupport.h"

namespace a3d_test {

using namespace anim_test;
using corva::fw::a3d::Animation;
using corva::fw::a3d::AnimationRender;
using corva::fw::a3d::Matrix;

// The process-wide host, made on first use and kept to the end of the run
// (images keep a pointer to it).
class TestHost : public Pax::AppHost {
 public:
  static TestHost& get();

  void AddMemoryImage(Pax::MemoryImage*) override {}
  void RemoveMemoryImage(Pax::MemoryImage*) override {}
  void FreeImageDeviceData(Pax::MemoryImage*) override {}
  int GetUpdateDelta() const override { return 10; }
  int GetDirtyDrawCount() const override { return 0; }
  void ResetDirtyDrawCount() override {}
  bool GetPurgeImageBits() const override { return false; }
  const uint8_t* GetSaturationTable() const override { return saturation; }
  corva::resources::ResourceManager* GetTypedResourceManager() override { return resources.get(); }
  Pax::DSoundManager* GetSoundManager() override { return sounds.get(); }
  int GetWidth() const override { return 800; }
  int GetHeight() const override { return 600; }
  std::shared_ptr<Pax::MemoryImage> GetImage(const std::string& path, bool) override {
    return Pax::GetResourceImage(path);
  }
  void ShowErrorPopup(const std::string& text) override { popups.push_back(text); }
  std::vector<std::string> popups;

  std::shared_ptr<platform::audio::Mixer> mixer;
  std::unique_ptr<Pax::DSoundManager> sounds;
  std::unique_ptr<corva::resources::ResourceManager> resources;
  uint8_t saturation[512];

 private:
  TestHost();
};

// Switches the developer setting of the application store.
void set_developer(bool on);

// A memory image of one colour, held by the library's pointer type.
corva::fw::a3d::ImagePtr solid_image(int width, int height, std::uint32_t argb);

// Records what the drawing context hands to its destination.
class SpyImage : public Pax::Image {
 public:
  struct Call {
    Pax::Image* texture;
    int triangles;
    Pax::Color color;
    int draw_mode;
    bool mesh;
    std::vector<Pax::TriVertex> vertices;
    bool two_sided;
    Pax::Image* second;
  };
  SpyImage(int width, int height);
  void BltTexturedTriangles(Pax::Image* texture, const Pax::TriVertex* vertices, int triangleCount,
                            const Pax::Rect& clip, const Pax::Color& color, int drawMode, float offsetX, float offsetY,
                            bool smooth) override;
  void BltMeshTriangles(Pax::Image* texture, const void* meshVertices, int triangleCount, const Pax::Rect& clip,
                        const Pax::Color& color, int drawMode, float offsetX, float offsetY, bool smooth) override;
  std::vector<Call> calls;
};

// A flat square of two triangles, side `size`, its top left corner at (x, y)
// of the screen (scene y grows upward), textured with `image`.
boost::shared_ptr<corva::fw::a3d::Object> square_object(float x, float y, float size,
                                                        const corva::fw::a3d::ImagePtr& image);

// A controller that only carries a start and an end time.
boost::shared_ptr<corva::g::Controller> span(float start, float end);

// Every channel of two ARGB colours within `tolerance` (the rasterizer's
// tint product may lose one step per channel).
bool near_colour(std::uint32_t a, std::uint32_t b, int tolerance = 2);

// Writes bytes to a file, making its folders.
void write_bytes(const std::string& path, const std::string& bytes);
std::string read_bytes(const std::string& path);
// A valid WAV file of `frames` silent mono 16-bit frames at 22050 Hz.
using corva_test::silent_wav;

}  // namespace a3d_test

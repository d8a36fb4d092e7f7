/*
 * Builds the surroundings that the animation tests draw, play and load in, without a window or
 * sound device of their own. TestHost::get() installs the process-wide host; solid_image() calls
 * it itself, while other tests that need the host call it first. Scenes come from square_object()
 * and span(), draws end up in the call list of a SpyImage, and near_colour() compares pixels with
 * some slack. The byte helpers move whole files to and from disk.
 */
#include "A3dSupport.h"
#include "tests/support/SilentWav.h"

#include <cstring>
#include <fstream>

#include "corva/File.h"
#include "corva/fw/ConfigStore.h"
#include "corva/fw/ResourceSound.h"
#include "framework/d3d/D3dImages.h"

namespace a3d_test {

TestHost::TestHost() {
  mixer = std::make_shared<platform::audio::Mixer>();
  sounds.reset(new Pax::DSoundManager(mixer));
  resources.reset(new corva::resources::ResourceManager);
  corva::fw::register_sound_loader(*resources);
  // Indexed by the sum of two 8-bit channels, at most 510, and clamps it: 200 + 100 = 300 gives
  // 255.
  for (int i = 0; i < 512; ++i) saturation[i] = static_cast<uint8_t>(i < 255 ? i : 255);
  Pax::RegisterSoftwareTriangles();
  // Comes last, so the host is published only once its sounds, resources and table are filled in.
  Pax::SetAppHost(this);
}

TestHost& TestHost::get() {
  // Held by a pointer that is never deleted, so no destructor runs at exit while images still
  // refer to the host.
  static TestHost* host = new TestHost;
  return *host;
}

// Nothing here restores the earlier value, so a test that switches the setting has to switch it
// back itself.
void set_developer(bool on) {
  corva::fw::ConfigStore& store = corva::fw::ConfigStore::application();
  store.set_bool("debug/@developer_tools", on);
  store.sync_values();
}

corva::fw::a3d::ImagePtr solid_image(int width, int height, std::uint32_t argb) {
  // Called for its effect alone: the host must be installed before the image is created.
  TestHost::get();
  auto* image = new Pax::MemoryImage();
  image->Create(width, height);
  std::uint32_t* bits = image->GetBits();
  for (int i = 0; i < width * height; ++i) bits[i] = argb;
  // The pixels were written straight into the buffer, so the image has to be told that they
  // changed.
  image->OnBitsChanged();
  return corva::fw::a3d::ImagePtr(image);
}

SpyImage::SpyImage(int width, int height) {
  mWidth = width;
  mHeight = height;
}

void SpyImage::BltTexturedTriangles(Pax::Image* texture, const Pax::TriVertex* vertices, int count, const Pax::Rect&,
                                    const Pax::Color& color, int drawMode, float, float, bool) {
  Pax::Graphics* g = GetGraphics();
  // Copies all 3 * count vertices, since the caller's buffer need not outlive the call. Without a
  // graphics context the draw counts as one-sided with no second texture.
  calls.push_back(Call{texture, count, color, drawMode, false,
                       std::vector<Pax::TriVertex>(vertices, vertices + 3 * count), g && g->GetTwoSided(),
                       g ? g->mSecondTexture : nullptr});
}

void SpyImage::BltMeshTriangles(Pax::Image* texture, const void* vertices, int count, const Pax::Rect&,
                                const Pax::Color& color, int drawMode, float, float, bool) {
  // The untyped vertices are read as TriVertex, so this holds only for meshes in that layout.
  const auto* v = static_cast<const Pax::TriVertex*>(vertices);
  Pax::Graphics* g = GetGraphics();
  calls.push_back(Call{texture, count, color, drawMode, true, std::vector<Pax::TriVertex>(v, v + 3 * count),
                       g && g->GetTwoSided(), g ? g->mSecondTexture : nullptr});
}

boost::shared_ptr<corva::fw::a3d::Object> square_object(float x, float y, float size,
                                                        const corva::fw::a3d::ImagePtr& image) {
  boost::shared_ptr<corva::fw::a3d::Object> object(new corva::fw::a3d::Object);
  object->kind = 0;
  auto vertex = [](float vx, float vy, float u, float v) {
    corva::fw::a3d::Vertex out;
    out.x = vx, out.y = vy, out.u = u, out.v = v;
    return out;
  };
  // Screen y = -scene y.
  object->mesh.vertices = {vertex(x, -y, 0, 0), vertex(x + size, -y, 1, 0), vertex(x, -(y + size), 0, 1),
                           vertex(x + size, -(y + size), 1, 1)};
  // Both triangles share the edge from 1 to 2 and wind the same way, so the two halves always face
  // the same side.
  object->mesh.indices = {0, 1, 2, 3, 2, 1};
  object->material.diffuse_map.current_image = image;
  object->material.color = Pax::Color(255, 255, 255, 255);
  object->transformation.set_start(0);
  object->transformation.set_end(0);
  return object;
}

namespace {
class Span : public corva::g::Controller {
 public:
  void update(float) override {}
};
}  // namespace

boost::shared_ptr<corva::g::Controller> span(float start, float end) {
  boost::shared_ptr<corva::g::Controller> c(new Span);
  c->set_start(start);
  c->set_end(end);
  return c;
}

bool near_colour(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8) {
    // Signed values let the difference be tested both ways. Alpha counts like the other channels.
    const int x = int((a >> shift) & 0xFF), y = int((b >> shift) & 0xFF);
    if (x - y > tolerance || y - x > tolerance) return false;
  }
  return true;
}

void write_bytes(const std::string& path, const std::string& bytes) {
  // Takes the full file path and has to run before the open, which does not create folders.
  corva::create_directories(path);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Gives an empty string when the file cannot be opened.
std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace a3d_test

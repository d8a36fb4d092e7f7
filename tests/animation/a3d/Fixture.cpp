/*
 * Builds a small animation in code and writes it to disk, and supplies the pictures it needs from
 * formulas instead of image files. The animation file stores just texture names; when it is
 * loaded, PictureLoader turns those names into pixels, so the names in write_fixture and the ones
 * the loader looks for have to agree. Changing a mesh, track or formula here changes the drawn
 * picture.
 */
#include "Fixture.h"

#include <filesystem>
#include <fstream>

#include "corva/RefPtr.h"
#include "framework/graphics/MemoryImage.h"
#include "tests/animation/AnimTestSupport.h"

namespace a3d = corva::fw::a3d;
namespace g = corva::g;

namespace a3d_fixture {

namespace {

// A memory image filled by `texel(x, y)`.
template <typename Texel>
a3d::ImagePtr picture(int size, Texel texel) {
  auto* image = new Pax::MemoryImage();
  image->Create(size, size);
  std::uint32_t* bits = image->GetBits();
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) bits[y * size + x] = texel(x, y);
  // The pixels were written through the raw pointer, so the image has to be told that they
  // changed.
  image->OnBitsChanged();
  return a3d::ImagePtr(image);
}

// Two triangles of a square, side `size`, its top left corner at (x, y) of
// the screen (scene y grows upward).
a3d::Mesh square_mesh(float x, float y, float size) {
  auto vertex = [](float vx, float vy, float u, float v) {
    a3d::Vertex out;
    out.x = vx, out.y = vy, out.u = u, out.v = v;
    return out;
  };
  a3d::Mesh mesh;
  mesh.vertices = {vertex(x, -y, 0, 0), vertex(x + size, -y, 1, 0), vertex(x, -(y + size), 0, 1),
                   vertex(x + size, -(y + size), 1, 1)};
  // The triangles share the diagonal from vertex 1 to vertex 2 and wind the same way, so both face
  // the same side.
  mesh.indices = {0, 1, 2, 3, 2, 1};
  return mesh;
}

}  // namespace

a3d::ImagePtr PictureLoader::load_image(const std::string& path) {
  // Searches for a part of the path, so a folder in front or a missing extension does not matter.
  // The cells are 4 pixels wide: at (5, 0) the sum 1 + 0 is odd and gives the first colour.
  if (path.find("checker") != std::string::npos)
    return picture(16, [](int x, int y) { return ((x / 4 + y / 4) % 2) ? 0xFFE03020u : 0xFF2050D0u; });
  // Alpha grows by 8 per column, from 0 at the left to 248 at column 31.
  if (path.find("glow") != std::string::npos)
    return picture(32, [](int x, int) { return (std::uint32_t(x * 8) << 24) | 0x0040FF80u; });
  return a3d::ImagePtr();
}

void write_fixture(const std::string& path) {
  a3d::Object slide;
  slide.kind = 0;
  slide.name = "slide";
  slide.mesh = square_mesh(40, 40, 120);
  slide.material.diffuse_map.file_name = "checker.png";
  slide.material.color = Pax::Color(255, 255, 255, 255);
  corva::RefPtr<g::LinearVectorTrack> move(new g::LinearVectorTrack);
  move->add_key(corva::math::Vector3<float>(0, 0, 0), 0);
  // At half a second the square has moved 30 to the right, from 40 to 70.
  move->add_key(corva::math::Vector3<float>(60, 0, 0), 1);
  slide.transformation.position_track = move;

  a3d::Object glow;
  glow.kind = 0;
  glow.name = "glow";
  glow.mesh = square_mesh(90, 90, 100);
  glow.material.diffuse_map.file_name = "glow";
  glow.material.draw_mode = 0;
  glow.material.color = Pax::Color(255, 200, 255, 255);
  for (auto& v : glow.mesh.vertices) v.z = -1;  // nearer: drawn last
  corva::RefPtr<g::LinearFloatTrack> alpha(new g::LinearFloatTrack);
  alpha->add_key(0.0f, 0), alpha->add_key(1.0f, 1);
  auto fade = boost::shared_ptr<a3d::MaterialAlphaController>(new a3d::MaterialAlphaController);
  fade->set_track(alpha);
  glow.material.add_controller(fade);

  anim_test::AnimationFile file;
  file.version = 7;
  // The file keeps the addresses of the two local objects, so it has to be written out before this
  // function returns.
  file.objects = {&slide, &glow};
  const std::string bytes = anim_test::written([&](corva::io::OStream& s) { anim_test::write_animation(s, file); });
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare file name has an empty parent path and needs no folder.
  if (!parent.empty()) std::filesystem::create_directories(parent);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace a3d_fixture

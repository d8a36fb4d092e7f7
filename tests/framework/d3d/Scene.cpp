#include "Scene.h"

#include <cmath>

#include "framework/d3d/D3DInterface.h"

namespace scene {

namespace {

template <class F>
std::unique_ptr<Pax::MemoryImage> Make(Pax::AppHost* host, int w, int h, F&& pixel) {
  std::unique_ptr<Pax::MemoryImage> image(new Pax::MemoryImage(host));
  std::vector<uint32_t> bits(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bits[size_t(y) * w + x] = pixel(x, y);
  image->SetBits(bits.data(), w, h, true);
  return image;
}

}  // namespace

Images::Images(Pax::AppHost* host) {
  // A checkered gradient, opaque (kept in 32 bits so no channel is cut).
  opaque = Make(host, 128, 96, [](int x, int y) {
    const uint32_t c = ((x / 16 + y / 16) & 1) ? 0x30 : 0xD0;
    return 0xFF000000u | c << 16 | uint32_t(x * 2) << 8 | uint32_t(y * 2);
  });
  opaque->mDeviceFlags = 8;
  // A disc whose alpha falls off to the rim, with a fully transparent corner.
  alpha = Make(host, 96, 96, [](int x, int y) {
    const double d = std::hypot(x - 47.5, y - 47.5) / 48.0;
    const int a = d >= 1.0 ? 0 : int(255 * (1.0 - d));
    return uint32_t(a) << 24 | 0xFF8020u;
  });
  // The same disc with its colour multiplied by alpha.
  premultiplied = Make(host, 96, 96, [](int x, int y) {
    const double d = std::hypot(x - 47.5, y - 47.5) / 48.0;
    const int a = d >= 1.0 ? 0 : int(255 * (1.0 - d));
    return uint32_t(a) << 24 | uint32_t(0x20 * a / 255) << 16 | uint32_t(0x80 * a / 255) << 8 | uint32_t(0xFF * a / 255);
  });
  premultiplied->mPremultipliedAlpha = 1;
  // Cut into 64 x 64 pieces: 4 columns and 10 rows.
  pieces = Make(host, 256, 640, [](int x, int y) {
    return 0xFF000000u | uint32_t((x * 255) / 255) << 16 | uint32_t((y * 255) / 639) << 8 | uint32_t(((x ^ y) & 32) ? 255 : 0);
  });
  pieces->mDeviceFlags = 2;
}

void Draw(Pax::Graphics& g, Images& im) {
  // Fills: opaque, translucent, multiply.
  g.SetDrawMode(0);
  g.SetColor(Pax::Color(40, 60, 90, 255));
  g.FillRect(0, 0, kWidth, kHeight);
  g.SetColor(Pax::Color(200, 40, 40, 255));
  g.FillRect(20, 20, 160, 100);
  g.SetColor(Pax::Color(40, 200, 40, 128));
  g.FillRect(100, 60, 160, 100);
  g.SetDrawMode(2);
  g.SetColor(Pax::Color(255, 128, 64, 255));
  g.FillRect(60, 140, 200, 60);
  g.SetDrawMode(0);
  // Images: opaque, alpha, premultiplied, additive.
  g.DrawImage(im.opaque.get(), 300, 20);
  g.DrawImage(im.alpha.get(), 450, 20);
  g.DrawImage(im.premultiplied.get(), 560, 20);
  g.SetDrawMode(1);
  g.DrawImage(im.alpha.get(), 660, 20);
  g.DrawImage(im.alpha.get(), 700, 40);
  g.SetDrawMode(0);
  // Rotation and stretch.
  g.DrawImageWithRotation(im.opaque.get(), 60, 240, 0.5, 64, 48);
  g.DrawImage(im.opaque.get(), Pax::Rect(260, 230, 200, 90), Pax::Rect(0, 0, 128, 96));
  // Tinted stretch, mirrored.
  g.SetTintImages(true);
  g.SetColor(Pax::Color(255, 255, 128, 200));
  g.DrawImageFlipped(im.opaque.get(), Pax::Rect(480, 230, 120, 90), Pax::Rect(0, 0, 128, 96), true);
  g.SetTintImages(false);
  // Triangles over the image of 4 x 10 pieces, across piece borders.
  const Pax::TriVertex tris[6] = {
      {620, 160, 0, 1, 0.05f, 0.02f, 0, 0, 0},        {790, 200, 0, 1, 0.95f, 0.3f, 0, 0, 0},
      {650, 420, 0, 1, 0.2f, 0.97f, 0, 0, 0xFF80FFFFu}, {620, 440, 0, 1, 0.0f, 0.5f, 0, 0, 0},
      {790, 450, 0, 1, 1.0f, 0.55f, 0, 0, 0},         {700, 590, 0, 1, 0.5f, 1.0f, 0, 0, 0x8000FF00u},
  };
  g.DrawTrianglesTex(im.pieces.get(), tris, 2);
  // A mesh: a square seen in perspective, rotated about y.
  const float c = 0.4f * std::cos(0.6f), s = 0.4f * std::sin(0.6f);
  const float world[16] = {c, 0, -s, 0, 0, 0.4f, 0, 0, s, 0, c, 0, 0, 0, 3.0f, 1};
  const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.25f, -0.75f, 0, 1};
  // Perspective: x and y over z, depth 0 at z = 1 and 1 at z = 10.
  const float f = 10.0f / 9.0f;
  const float projection[16] = {1.5f, 0, 0, 0, 0, 2.0f, 0, 0, 0, 0, f, 1, 0, 0, -f, 0};
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  g.SetWorldMatrix(world);
  g.SetViewMatrix(view);
  g.SetProjectionMatrix(projection);
  g.SetTextureMatrix0(identity);
  const Pax::MeshInputVertex mesh[6] = {
      {-1, -1, 0, 1, 0, 1, 0, 0, 0}, {-1, 1, 0, 1, 0, 0, 0, 0, 0}, {1, 1, 0, 1, 1, 0, 0, 0, 0xFFFF8080u},
      {-1, -1, 0, 1, 0, 1, 0, 0, 0}, {1, 1, 0, 1, 1, 0, 0, 0, 0xFFFF8080u}, {1, -1, 0, 1, 1, 1, 0, 0, 0},
  };
  g.DrawMeshTriangles(im.opaque.get(), mesh, 2);
  // Lines.
  g.SetColor(Pax::Color(255, 255, 255, 255));
  g.DrawLine(10, 590, 590, 350);
  g.DrawLine(10, 350, 590, 590);
}

}  // namespace scene

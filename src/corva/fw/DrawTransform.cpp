/*
 * Turns a rectangle of an image into two triangles, puts their corners through a matrix and draws
 * them. All arithmetic is in image_transform_vertices, which needs no graphics object;
 * DrawImageTransform3F supplies the image size and passes the result on.
 */
#include "corva/fw/DrawTransform.h"

#include "corva/Profiler.h"
#include "framework/graphics/Graphics.h"

namespace corva {
namespace fw {

void image_transform_vertices(int image_width, int image_height, const ImageRect& rect,
                              const math::Matrix4<float>& matrix, Pax::TriVertex vertices[6]) {
  // Doubles avoid integer division, and neither size may be 0. For a width of 256, x 64 and w 128
  // give uL 0.25 and uR 0.75.
  const double W = image_width, H = image_height;
  const float uL = static_cast<float>(rect.x / W);
  const float uR = static_cast<float>(rect.x / W + rect.w / W);
  const float vT = static_cast<float>(rect.y / H);
  const float vB = static_cast<float>(rect.y / H + rect.h / H);
  const float w = static_cast<float>(rect.w), h = static_cast<float>(rect.h);
  const uint32_t white = 0xFFFFFFFFu;
  // Local position, texture coordinates, the second pair as far as it is
  // set, and the colour.
  const Pax::TriVertex local[6] = {
      {0, 0, 0, 0, uL, vT, 0, 0, 0},      {w, 0, 0, 0, uR, vT, 0, vT, white},
      {0, h, 0, 0, uL, vB, 0, 0, 0},      {w, h, 0, 0, uR, vB, uR, vB, white},
      {0, h, 0, 0, uL, vB, 0, 0, 0},      {w, 0, 0, 0, uR, vT, 0, vT, white},
  };
  for (int i = 0; i < 6; ++i) {
    math::Vector4<float> p(local[i].x, local[i].y, 0.0f, 1.0f);
    math::transform(p, matrix);
    vertices[i] = local[i];
    // The perspective divide needs a nonzero p.w: a point (100, 50) with p.w 2 lands at (49.5,
    // 24.5) with rhw 0.5.
    vertices[i].x = p.x / p.w - 0.5f;
    vertices[i].y = p.y / p.w - 0.5f;
    vertices[i].z = 0.0f;
    vertices[i].rhw = 1.0f / p.w;
  }
}

void DrawImageTransform3F(Pax::Graphics& graphics, Pax::Image& image, const ImageRect& rect,
                          const math::Matrix4<float>& matrix) {
  ProfileScope scope("DrawImageTransform3F");
  Pax::TriVertex vertices[6];
  image_transform_vertices(image.GetWidth(), image.GetHeight(), rect, matrix, vertices);
  // The count is in triangles, not vertices.
  graphics.DrawTrianglesTex(&image, vertices, 2);
}

}  // namespace fw
}  // namespace corva

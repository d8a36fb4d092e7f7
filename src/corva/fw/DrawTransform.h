#pragma once
// Drawing a rectangle of an image through a 4 by 4 matrix (row vectors), as
// two textured triangles.

#include "animation/math/Math.h"
#include "framework/graphics/Image.h"

namespace Pax {
class Graphics;
}

namespace corva {
namespace fw {

struct ImageRect {
  int x = 0, y = 0, w = 0, h = 0;
};

// The six vertices (two triangles) of the rectangle of an image of the given
// size through the matrix: screen position X / W - 0.5, Y / W - 0.5, rhw
// 1 / W, z 0; texture coordinates of the rectangle in the image.
void image_transform_vertices(int image_width, int image_height, const ImageRect& rect,
                              const math::Matrix4<float>& matrix, Pax::TriVertex vertices[6]);

// Draws the rectangle of the image through the matrix into the context.
void DrawImageTransform3F(Pax::Graphics& graphics, Pax::Image& image, const ImageRect& rect,
                          const math::Matrix4<float>& matrix);

}  // namespace fw
}  // namespace corva

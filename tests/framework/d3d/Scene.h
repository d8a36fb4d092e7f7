#pragma once
// A test scene drawn through the 3D interface: fills, opaque, alpha and
// premultiplied images, additive and multiply modes, rotation, stretch,
// textured triangles over an image of 4 x 10 pieces, a mesh and lines. The
// headless golden test and the window read-back draw the same scene.

#include <memory>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"

namespace scene {

constexpr int kWidth = 800, kHeight = 600;

struct Images {
  // Registered with the host so that the interface drops their textures with them.
  explicit Images(Pax::AppHost* host);
  std::unique_ptr<Pax::MemoryImage> opaque, alpha, premultiplied, pieces;
};

void Draw(Pax::Graphics& g, Images& images);

}  // namespace scene

// Bringing an animation to a time, how long it plays, the box it covers
// and its colour at a point.

#include <algorithm>
#include <limits>
#include <memory>

#include "animation/a3d/Animation.h"
#include "corva/Profiler.h"
#include "framework/d3d/D3DInterface.h"
#include "framework/d3d/D3dImages.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"

namespace corva {
namespace fw {
namespace a3d {

namespace {

// Running maximum of end times. The flag keeps "nothing seen yet" apart from a latest end of 0, so
// the first end is taken even when it is negative: -8 followed by -5 gives -5.
struct LatestEnd {
  float value = 0.0f;
  bool any = false;
  void see(float start, float end) {
    // Equal start and end mean an empty span, which is ignored however late it lies.
    if (start == end) return;
    if (!any || end > value) value = end;
    any = true;
  }
  void see(const g::Controller& c) { see(c.start(), c.end()); }
  void see(const g::ControllerList& list) {
    for (const auto& c : list)
      if (c) see(*c);
  }
};

}  // namespace

// The result is the latest end, not a length: a single controller running from 500 to 2000 gives
// 2000.
float Animation::play_time() {
  ProfileScope scope("Animation::play_time()");
  LatestEnd latest;
  for (const auto& entry : objects) {
    if (!entry) continue;
    const Object& object = *entry;
    latest.see(object.transformation);
    latest.see(object.material.controllers());
    latest.see(object.material.diffuse_map.controllers());
    latest.see(object.material.second_map.controllers());
    latest.see(object.controllers());
    latest.see(object.morph.controllers());
  }
  latest.see(fog.controllers());
  for (const auto& named : named_transformations) latest.see(named.second);
  if (camera_track) {
    latest.see(camera_track->start(), camera_track->end());
    // Only the camera named by the last key is considered; controllers of cameras used earlier in
    // the track do not extend the play time.
    if (camera_track->key_count()) {
      auto found = cameras.find(camera_track->keys().back().value);
      if (found != cameras.end() && found->second) {
        latest.see(found->second->transformation);
        latest.see(found->second->controllers());
      }
    }
  }
  return latest.any && latest.value > 0 ? latest.value : 0.0f;
}

// Updates run in the order that lets hidden objects be skipped: an object's own controllers come
// first because visibility is tested next, then the material, whose alpha and image decide whether
// the transformation and morph are needed. Skipped parts keep the values of an earlier time.
void Animation::set_time(float time) {
  ProfileScope scope("a3d::Animation::set_time");
  // Asking for the applied time again does nothing, so an edit to a track shows only after a
  // different time has been set.
  if (time == applied_time) return;
  for (const auto& entry : objects) {
    if (!entry) continue;
    Object& object = *entry;
    object.g::ControlledObj::update(time);
    if (object.visibility > 0) {
      object.material.update(time);
      if (object.material.alpha > 0 && object.material.diffuse_map.current_image) {
        object.transformation.update(time);
        object.morph.update(time);
      }
    }
  }
  if (camera_track) {
    const std::string name = camera_track->value_at(time);
    // The map is searched only when the name changes. A name without a camera stores null, and the
    // camera update below is then skipped.
    if (name != current_camera_name) {
      auto found = cameras.find(name);
      current_camera = found != cameras.end() ? found->second.get() : nullptr;
      current_camera_name = name;
    }
  }
  if (current_camera) current_camera->update(time);
  if (fog.enabled) fog.update(time);
  applied_time = time;
}

Animation::Box Animation::dimensions(float time) {
  ProfileScope scope("a3d::Animation::dimensions");
  get_render_chunks(time);
  if (render_chunks.empty()) return Box{0, 0, 0, 0};
  // The box starts inside out, so the first vertex sets all four sides. If no chunk has a vertex
  // it stays that way, which get_pixel detects by comparing opposite sides.
  Box box{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(),
          std::numeric_limits<float>::lowest()};
  for (const auto& chunk : render_chunks) {
    if (!chunk) continue;
    for (const RenderVertex& v : chunk->vertices) {
      box[0] = std::min(box[0], v.x), box[1] = std::min(box[1], v.y);
      box[2] = std::max(box[2], v.x), box[3] = std::max(box[3], v.y);
    }
  }
  return box;
}

// Draws the animation shifted so that the wanted point lands on pixel (0, 0) of a tiny image, then
// reads that pixel: for the point (60, 60) the drawing offset is (-60, -60).
std::uint32_t Animation::get_pixel(float x, float y, float time, float scale) {
  ProfileScope scope("a3d::Animation::get_pixel()");
  ProfileScope global("Animation::get_pixel() [global]", true);
  const Box box = dimensions(time);
  // The left and top edges count as inside, the right and bottom ones do not. Testing the negated
  // condition also sends a NaN coordinate to the early return.
  if (!(box[2] >= box[0] && box[3] >= box[1] && box[0] <= x && x < box[2] && box[1] <= y && y < box[3])) return 0;
  // The 3D path draws only on the device (a memory image takes no mesh
  // triangles), so its hit test renders into a device target.
  Pax::D3DInterface* device = use_3d_path ? Pax::D3DInterface::Current() : nullptr;
  std::unique_ptr<Pax::MemoryImage> image;
  if (device)
    image.reset(new Pax::RTImage(device));
  else
    image.reset(new Pax::MemoryImage);
  image->Create(2, 2);
  if (!device) {
    std::uint32_t* bits = image->GetBits();
    if (!bits) return 0;
    bits[0] = 0;  // a render target starts cleared
  }
  {
    // The inner block destroys the Graphics before the pixels are read back.
    Pax::Graphics g(image.get());
    render_at(g, -x, -y, time, scale, 255, 255, 255, 255, -1);
  }
  const std::uint32_t* bits = image->GetBits();
  const std::uint32_t pixel = bits ? bits[0] : 0;
  return pixel;
}

}  // namespace a3d
}  // namespace fw
}  // namespace corva

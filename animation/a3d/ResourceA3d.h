#pragma once
// The typed resource "a3d::animation": one 3D animation by path, shared
// through the application's resource manager and re-read in place when its
// file changes.

#include <memory>
#include <string>

#include "animation/a3d/Animation.h"
#include "framework/graphics/ImageResources.h"
#include "resources/ResourceManager.h"

namespace corva {
namespace fw {

// "a3d::animation".
const char* a3d_animation_type();

class ResourceA3d : public resources::Resource {
 public:
  // Loads the animation of the path; a missing or damaged file leaves it
  // null, and only a loaded animation watches its file.
  ResourceA3d(const std::string& path, const std::string& options);

  std::int32_t memory_size() override;
  bool is_empty() override;
  bool is_in_use() override;
  // Re-reads the file into the same animation when its write time moved.
  void on_reload() override;

  a3d::AnimationPtr& animation() { return animation_; }

 private:
  void reload();

  a3d::AnimationPtr animation_;
  Pax::FileWatch watch_;
};

class ResourceA3dLoader : public resources::ResourceLoader {
 public:
  std::shared_ptr<resources::Resource> load(const std::string& path, const std::string& options) override;
};

// Registers the loader of "a3d::animation" with a resource manager.
void register_a3d_loader(resources::ResourceManager& manager);

// The shared animation of a path from the application's resource manager;
// null when there is no manager or the file did not load.
a3d::AnimationPtr get_a3d_animation(const std::string& path);

}  // namespace fw
}  // namespace corva

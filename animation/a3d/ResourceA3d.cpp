/*
 * Puts 3D animations behind the resource manager: the registered loader wraps each path in a
 * resource, and the lookup function fetches that resource and hands out the animation inside.
 * Clients get a shared pointer to the resource's own animation object, so a reload refills that
 * object rather than replacing it, and pointers handed out earlier show the new content.
 */
#include "animation/a3d/ResourceA3d.h"

#include "corva/Lookups.h"

#include "framework/graphics/AppHost.h"

namespace corva {
namespace fw {

namespace {
// The animation library's texture loading mode used for every resource.
const int texture_mode = 2;
}  // namespace

const char* a3d_animation_type() { return "a3d::animation"; }

ResourceA3d::ResourceA3d(const std::string& path, const std::string& options) : resources::Resource(path, options) {
  animation_ = a3d::create_animation(path, texture_mode);
  if (!animation_) return;
  watch_.SetPath(this->path());
  // The callback holds a bare this, so it must not run once the resource is gone; keeping the
  // watch as a member ties the two lifetimes together.
  watch_.SetCallback([this] { reload(); });
}

std::int32_t ResourceA3d::memory_size() { return animation_ ? animation_->memory_size() : 0; }

bool ResourceA3d::is_empty() { return !animation_; }

// The resource's own pointer accounts for one reference, so a count of 2 or more means that
// someone else holds the animation.
bool ResourceA3d::is_in_use() { return animation_ && animation_.use_count() > 1; }

void ResourceA3d::on_reload() { watch_.CheckChanged(); }

void ResourceA3d::reload() {
  // Clients share this object, so they see the new content; a failed read
  // changes nothing else.
  if (animation_) a3d::load_animation(*animation_, path(), texture_mode);
}

std::shared_ptr<resources::Resource> ResourceA3dLoader::load(const std::string& path, const std::string& options) {
  return std::make_shared<ResourceA3d>(path, options);
}

void register_a3d_loader(resources::ResourceManager& manager) {
  manager.register_loader(a3d_animation_type(), std::make_shared<ResourceA3dLoader>());
}

a3d::AnimationPtr get_a3d_animation(const std::string& path) {
  Pax::AppHost* host = Pax::GetAppHost();
  resources::ResourceManager* manager = host ? host->GetTypedResourceManager() : nullptr;
  if (!manager) {
    record_lookup(LookupKind::animation, path, false);
    return a3d::AnimationPtr();
  }
  auto resource = std::dynamic_pointer_cast<ResourceA3d>(manager->load(a3d_animation_type(), path, std::string()));
  // A resource whose file failed to load still exists but holds null, so the lookup is recorded as
  // found only when both are present.
  record_lookup(LookupKind::animation, path, resource && resource->animation());
  if (!resource) return a3d::AnimationPtr();
  return resource->animation();
}

}  // namespace fw
}  // namespace corva

/*
 * Makes sounds available as shared resources of the application's resource manager. Once
 * register_sound_loader has run, get_sound asks the manager for a path, the loader builds a
 * ResourceSound, and its constructor loads the sound id. A failure travels as the id -1 inside a
 * Sound, so callers of get_sound receive no null pointer.
 */
#include "corva/fw/ResourceSound.h"

#include "framework/graphics/AppHost.h"

namespace corva {
namespace fw {

const char* sound_type() { return "corva::fw::sound"; }

ResourceSound::ResourceSound(const std::string& path, const std::string& options)
    : resources::Resource(path, options), sound(std::make_shared<Sound>(-1)) {
  // Sound starts with -1 and takes over the reference that load_sound counted; its destructor
  // gives that back.
  sound->id = load_sound(path, false);
}

std::int32_t ResourceSound::memory_size() {
  return sound ? static_cast<std::int32_t>(sound_data_length(sound->id)) : 0;
}

bool ResourceSound::is_empty() { return !sound || sound->id == -1; }

bool ResourceSound::is_in_use() { return !sound || sound.use_count() > 1; }

std::shared_ptr<resources::Resource> ResourceSoundLoader::load(const std::string& path, const std::string& options) {
  return std::make_shared<ResourceSound>(path, options);
}

void register_sound_loader(resources::ResourceManager& manager) {
  manager.register_loader(sound_type(), std::make_shared<ResourceSoundLoader>());
}

SoundPtr get_sound(const std::string& path, bool create_placeholder) {
  std::shared_ptr<ResourceSound> resource;
  if (Pax::AppHost* host = Pax::GetAppHost())
    if (resources::ResourceManager* manager = host->GetTypedResourceManager())
      resource = std::dynamic_pointer_cast<ResourceSound>(manager->load(sound_type(), path, std::string()));
  // resource is also null when the manager returned nothing or a resource of another type, since
  // the cast then fails.
  if (!resource) return std::make_shared<Sound>(-1);
  if (!resource->sound) return std::make_shared<Sound>(-1);
  if (create_placeholder && resource->sound->id == -1) write_placeholder_wav(path);
  // The share keeps the resource alive, so that every holder of the path
  // gets the one resource while any of them lives.
  return SoundPtr(resource, resource->sound.get());
}

}  // namespace fw
}  // namespace corva

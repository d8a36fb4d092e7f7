#pragma once
// The typed sound resource "corva::fw::sound": one loaded sound by path,
// shared through the application's resource manager.

#include <memory>
#include <string>

#include "corva/fw/SoundPlay.h"
#include "resources/ResourceManager.h"

namespace corva {
namespace fw {

// "corva::fw::sound".
const char* sound_type();

class ResourceSound : public resources::Resource {
 public:
  ResourceSound(const std::string& path, const std::string& options);

  // The sound's data length; 0 without a sound.
  std::int32_t memory_size() override;
  // True without a sound or with the id -1.
  bool is_empty() override;
  // True without a sound or while the sound is shared outside.
  bool is_in_use() override;
  void on_reload() override {}

  SoundPtr sound;
};

class ResourceSoundLoader : public resources::ResourceLoader {
 public:
  std::shared_ptr<resources::Resource> load(const std::string& path, const std::string& options) override;
};

// Registers the loader of "corva::fw::sound" with a resource manager.
void register_sound_loader(resources::ResourceManager& manager);

// The shared sound of a path from the application's resource manager (a
// sound holding -1 when there is no manager or the sound failed). With the
// flag, a sound that failed gets a placeholder file (see
// write_placeholder_wav); its id stays -1 until it is loaded again.
SoundPtr get_sound(const std::string& path, bool create_placeholder);

}  // namespace fw
}  // namespace corva

#pragma once
// The application's resource-manifest manager: loads a group item by item
// with loaded/total counts for the loading screen, turns a failed item into
// a thrown error, and takes sounds from the language's data folder when a
// file is there.

#include <cstdint>
#include <memory>
#include <string>

#include "corva/fw/gui/ManifestGroupLoading.h"
#include "framework/resource/ResourceManager.h"

namespace corva {
namespace fw {

class ResourceManager : public Pax::ResourceManager, public ManifestGroupLoading {
 public:
  explicit ResourceManager(Pax::AppHost* app);

  // Starts loading the group; total_count becomes the number of its items
  // that are not loaded yet.
  void start_loading(const std::string& group) override;
  // Loads one item; true while loading goes on, false once the group is
  // recorded as loaded. A failed item throws std::runtime_error "Can't load
  // resources" + the manager's error text.
  bool load_next() override;

  std::int32_t loaded_count() const override { return loaded_count_; }
  std::int32_t total_count() const override { return total_count_; }
  std::string error_text() const override { return GetErrorText(); }

  bool DoLoadImage(ImageRes* res) override;
  bool DoLoadFont(FontRes* res) override;
  // Loads the language's variant of the sound when its file exists on disk
  // or in the archive; the record keeps that path.
  bool DoLoadSound(SoundRes* res) override;

 private:
  std::int32_t total_count_ = 0;
  std::int32_t loaded_count_ = 0;
};

// True when a plain file on disk matches the path; a path without an
// extension matches a file of that name with any extension.
bool disk_file_found(const std::string& path);
// True when the file opens for reading through the archive layer.
bool pak_file_found(const std::string& path);
// The application's image at the language's path, else at the path itself.
std::shared_ptr<Pax::MemoryImage> get_localized_image(const std::string& path);

}  // namespace fw
}  // namespace corva

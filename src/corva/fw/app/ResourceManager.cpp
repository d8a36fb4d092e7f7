/*
 * Counts and loads one manifest group at a time, and looks for sounds and images under the
 * language's path before the plain one. start_loading must come before load_next, since it picks
 * the group, clears the last error and resets both counters; load_next then moves loaded_count_
 * towards total_count_. The free functions check whether a file exists on disk or in the archive
 * and fetch localized images.
 */
#include "corva/fw/app/ResourceManager.h"

#include "corva/Profiler.h"
#include "corva/Throw.h"
#include "corva/fw/Utility.h"
#include "corva/fw/app/AppAccess.h"
#include "corva/fw/gui/ResourcePaths.h"
#include "corva/fw/gui/Skin.h"
#include "framework/app/PaxAppBase.h"
#include "framework/pak/PakInterface.h"

namespace corva {
namespace fw {

ResourceManager::ResourceManager(Pax::AppHost* app) : Pax::ResourceManager(app) {}

void ResourceManager::start_loading(const std::string& group) {
  mError.clear();
  mHasFailed = false;
  StartLoadResources(group);
  loaded_count_ = 0;
  total_count_ = 0;
  auto found = mResGroupMap.find(group);
  if (found == mResGroupMap.end()) return;
  // Only items without a loaded image, sound id or font count: a group of five images with two in
  // memory gives a total of three.
  for (const BaseRes* res : found->second) {
    // Records the program made are never loaded from files, so they would
    // never be counted as loaded either.
    if (res->mFromProgram) continue;
    switch (res->mType) {
      case ResType_Image:
        if (!static_cast<const ImageRes*>(res)->mImage) ++total_count_;
        break;
      case ResType_Sound:
        if (static_cast<const SoundRes*>(res)->mSoundId == -1) ++total_count_;
        break;
      case ResType_Font:
        if (!static_cast<const FontRes*>(res)->mFont) ++total_count_;
        break;
    }
  }
}

bool ResourceManager::load_next() {
  ProfileScope scope("ResourceManager::load_next()");
  // With lazy resources nothing is loaded here: the counters are made equal and the result stays
  // true, so the end shows in the counters only.
  if (Skin::lazy_resources()) {
    loaded_count_ = total_count_;
    return true;
  }
  if (LoadNextResource()) {
    ++loaded_count_;
    return true;
  }
  // LoadNextResource returns false both at the end and on failure; throwing first keeps a failed
  // group from being marked as loaded.
  if (HadError())
    throw_runtime_error(SourceLocation{"..\\src\\corva\\fw\\ResourceManager", 73,
                                       "corva::fw::ResourceManager::load_next"},
                        "Can't load resources" + GetErrorText());
  MarkGroupLoaded(mCurResGroup);
  return false;
}

bool ResourceManager::DoLoadImage(ImageRes* res) { return Pax::ResourceManager::DoLoadImage(res); }

bool ResourceManager::DoLoadFont(FontRes* res) { return Pax::ResourceManager::DoLoadFont(res); }

bool ResourceManager::DoLoadSound(SoundRes* res) {
  const std::string local = resource_local_path(res->mPath);
  if (disk_file_found(local) || pak_file_found(local)) res->mPath = local;
  return Pax::ResourceManager::DoLoadSound(res);
}

bool disk_file_found(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t separator = path.find_last_of("\\/");
  // A dot counts only behind the last separator: "a.b/click" has no extension and is searched as
  // "a.b/click.*".
  const bool has_extension = dot != std::string::npos && (separator == std::string::npos || dot > separator);
  DirectoryListing listing(has_extension ? path : path + ".*", DirectoryListing::files);
  return listing.begin() != listing.end();
}

bool pak_file_found(const std::string& path) {
  paklib::PakFile* file = paklib::PakOpen(path, "rb");
  if (!file) return false;
  paklib::PakClose(file);
  return true;
}

std::shared_ptr<Pax::MemoryImage> get_localized_image(const std::string& path) {
  Pax::PaxAppBase* a = app();
  if (!a) return nullptr;
  std::shared_ptr<Pax::MemoryImage> image = a->GetImage(resource_local_path(path));
  return image ? image : a->GetImage(path);
}

}  // namespace fw
}  // namespace corva

#include "framework/resource/ResourceManager.h"

#include "framework/graphics/AppHost.h"
#include "framework/media/Sound.h"

namespace Pax {

ResourceManager::ResourceManager(AppHost* app) : mApp(app) {}

void ResourceManager::SoundRes::DeleteResource() {
  AppHost* app = GetAppHost();
  DSoundManager* sound = app ? app->GetSoundManager() : nullptr;
  if (mSoundId >= 0 && sound) sound->ReleaseSound(mSoundId);
  mSoundId = -1;
}

void ResourceManager::DeleteResourcesInMap(ResMap& map, const std::string& group) {
  for (auto& [id, record] : map)
    if (group.empty() || record->mResGroup == group) record->DeleteResource();
}

}  // namespace Pax

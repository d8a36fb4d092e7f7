#include "resources/ResourceManager.h"

namespace corva {
namespace resources {

std::shared_ptr<Resource> ResourceManager::load(const std::string& type, const std::string& path,
                                                const std::string& extra) {
  std::lock_guard<std::recursive_mutex> l(mLock);
  auto& slot = mLoaded[{type, path}];
  if (auto held = slot.lock()) return held;
  auto it = mLoaders.find(type);
  if (it == mLoaders.end() || !it->second) return nullptr;
  std::shared_ptr<Resource> made = it->second->load(path, extra);
  slot = made;
  return made;
}

void ResourceManager::register_loader(const std::string& type, std::shared_ptr<ResourceLoader> loader) {
  std::lock_guard<std::recursive_mutex> l(mLock);
  mLoaders[type] = std::move(loader);
}

std::shared_ptr<ResourceLoader> ResourceManager::loader(const std::string& type) {
  std::lock_guard<std::recursive_mutex> l(mLock);
  auto it = mLoaders.find(type);
  return it == mLoaders.end() ? nullptr : it->second;
}

}  // namespace resources
}  // namespace corva

#include "resources/ResourceManager.h"

#include <stdexcept>

#include "corva/Throw.h"

namespace corva {
namespace resources {

void Resource::notify_changed() {
  for (auto& [key, callback] : change_callbacks) callback();
}

std::shared_ptr<Resource> ResourceManager::load(const std::string& type, const std::string& path,
                                                const std::string& options) {
  return do_load(type, path, options);
}

void ResourceManager::register_loader(const std::string& type, std::shared_ptr<ResourceLoader> loader) {
  mLoaders[type] = std::move(loader);
}

std::shared_ptr<ResourceLoader> ResourceManager::loader(const std::string& type) const {
  auto it = mLoaders.find(type);
  return it == mLoaders.end() ? nullptr : it->second;
}

void ResourceManager::set_path_localizer(std::unique_ptr<PathLocalizer> localizer) {
  if (localizer.get() == mPathLocalizer.get()) {
    // The current object passed again stays, owned once.
    localizer.release();
    return;
  }
  mPathLocalizer = std::move(localizer);
}

std::shared_ptr<Resource> ResourceManager::do_load(const std::string& type, const std::string& path,
                                                   const std::string& options) {
  auto it = mLoaders.find(type);
  if (it == mLoaders.end()) {
    const std::string text = "no loader for type" + type;
    const SourceLocation where{"..\\src\\resources\\ResourceManager", 37,
                               "corva::resources::ResourceManager::do_load"};
    if (on_exception_thrown(where, std::runtime_error(text))) debug_break();
    throw text;
  }
  // A share of the loader keeps it alive for the call.
  std::shared_ptr<ResourceLoader> loader = it->second;
  if (!loader) throw std::string("no loader for type") + type;
  // Without a localiser the given path is used as it is, not copied.
  std::string localized;
  if (mPathLocalizer) localized = mPathLocalizer->localize(path);
  const std::string& local = mPathLocalizer ? localized : path;
  std::shared_ptr<Resource> made = loader->load(local, options);
  // The localised copy is missing: the given path is tried once more.
  if (made && made->is_empty() && local != path) made = loader->load(path, options);
  // Callers and the group manager use what they get: a loader that makes
  // nothing fails the load as if it had thrown.
  if (!made) throw std::runtime_error("the loader for type " + type + " made nothing for " + path);
  return made;
}

}  // namespace resources
}  // namespace corva

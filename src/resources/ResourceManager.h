#pragma once
// Typed resources: a loader per type name makes the resource of a path.

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace corva {
namespace resources {

class Resource {
 public:
  Resource(const std::string& path, const std::string& extra) : mPath(path), mExtra(extra) {}
  virtual ~Resource() = default;
  const std::string& path() const { return mPath; }

 private:
  std::string mPath;
  std::string mExtra;
};

class ResourceLoader {
 public:
  virtual ~ResourceLoader() = default;
  virtual std::shared_ptr<Resource> load(const std::string& path, const std::string& extra) = 0;
};

class ResourceManager {
 public:
  ResourceManager() = default;
  virtual ~ResourceManager() = default;
  ResourceManager(const ResourceManager&) = delete;
  ResourceManager& operator=(const ResourceManager&) = delete;

  // The resource of the path, made by the type's loader on first use; null
  // when no loader is registered for the type.
  virtual std::shared_ptr<Resource> load(const std::string& type, const std::string& path,
                                         const std::string& extra);
  void register_loader(const std::string& type, std::shared_ptr<ResourceLoader> loader);
  std::shared_ptr<ResourceLoader> loader(const std::string& type);

 private:
  std::recursive_mutex mLock;
  std::map<std::string, std::shared_ptr<ResourceLoader>> mLoaders;
  std::map<std::pair<std::string, std::string>, std::weak_ptr<Resource>> mLoaded;
};

}  // namespace resources
}  // namespace corva

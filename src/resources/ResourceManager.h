#pragma once
// Typed resources: a loader per type name turns a path and an options text
// into a shared resource object, after an optional path localiser has chosen
// the path to use. The manager keeps no cache: every load makes a new
// resource.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "resources/PathLocalizer.h"

namespace corva {
namespace resources {

class Resource {
 public:
  Resource(const std::string& path, const std::string& options) : mPath(path), mOptions(options) {}
  virtual ~Resource() = default;
  Resource(const Resource&) = delete;
  Resource& operator=(const Resource&) = delete;

  // Bytes held by the resource's data.
  virtual int32_t memory_size() { return 0; }
  // True when the resource holds no data.
  virtual bool is_empty() { return false; }
  // True when the data is still referenced outside the resource.
  virtual bool is_in_use() { return false; }
  // Re-checks the resource's source and reloads when it changed.
  virtual void on_reload() {}

  // Runs every change callback in key order; an empty callback throws
  // std::bad_function_call.
  void notify_changed();

  const std::string& path() const { return mPath; }
  const std::string& options() const { return mOptions; }

  std::map<int, std::function<void()>> change_callbacks;

 private:
  std::string mPath;
  std::string mOptions;
};

class ResourceLoader {
 public:
  virtual ~ResourceLoader() = default;
  virtual std::shared_ptr<Resource> load(const std::string& path, const std::string& options) = 0;
};


class ResourceManager {
 public:
  ResourceManager() = default;
  // Deletes the localiser, then releases every loader.
  virtual ~ResourceManager() = default;
  ResourceManager(const ResourceManager&) = delete;
  ResourceManager& operator=(const ResourceManager&) = delete;

  // The base makes the resource with do_load.
  virtual std::shared_ptr<Resource> load(const std::string& type, const std::string& path,
                                         const std::string& options);
  // A later loader of the same type name replaces the earlier one.
  void register_loader(const std::string& type, std::shared_ptr<ResourceLoader> loader);
  // The loader of the type name (exact match), null when none.
  std::shared_ptr<ResourceLoader> loader(const std::string& type) const;
  // Takes the localiser; the same object again changes nothing, null
  // removes the current one.
  void set_path_localizer(std::unique_ptr<PathLocalizer> localizer);
  PathLocalizer* path_localizer() const { return mPathLocalizer.get(); }

 protected:
  // The resource the type's loader makes of the path. A type without a
  // loader is reported and thrown as the text "no loader for type<type>"
  // (a std::string). An empty resource from a localised path that differs
  // from the given one is replaced by one load of the given path.
  std::shared_ptr<Resource> do_load(const std::string& type, const std::string& path,
                                    const std::string& options);

 private:
  std::map<std::string, std::shared_ptr<ResourceLoader>> mLoaders;
  std::unique_ptr<PathLocalizer> mPathLocalizer;
};

}  // namespace resources
}  // namespace corva

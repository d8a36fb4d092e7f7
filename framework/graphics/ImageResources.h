#pragma once
// Image resources of the typed resource manager, the file watch that image
// and font resources share, the process-wide table of shared textures.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "framework/graphics/ImageLib.h"
#include "corva/TypeName.h"
#include "resources/ResourceManager.h"

namespace Pax {

class MemoryImage;
using SharedImage = std::shared_ptr<MemoryImage>;

// The last-write time of one file and what to call when it changes.
struct FileWatch {
  // Stores the path and, when it is not empty, its current last-write time.
  void SetPath(const std::string& path);
  void SetCallback(std::function<void()> callback) { mCallback = std::move(callback); }
  // Calls the callback when the file's last-write time moved since the last look.
  void CheckChanged();

  std::function<void()> mCallback;
  std::string mPath;
  uint64_t mLastWriteTime = 0;
};

// The resource "pax::image": one image by path, reloaded when its file or
// its alpha companion changes. A reload seen on another thread than the main
// one is queued for the main thread's next update, which rewrites the bits.
class ResourceImage : public corva::resources::Resource, public std::enable_shared_from_this<ResourceImage> {
 public:
  static const char* TypeName;
  ResourceImage(const std::string& path, const std::string& options);
  ~ResourceImage() override;

  int32_t memory_size() override;
  bool is_empty() override;
  bool is_in_use() override;
  void on_reload() override;
  // Decodes the file again into the same image (main thread).
  virtual void Reload();

  SharedImage mImage;
  FileWatch mImageWatch;
  FileWatch mAlphaWatch;

 private:
  void ReloadFromWatch();
};

// Makes image resources.
class ResourceImageLoader : public corva::resources::ResourceLoader {
 public:
  std::shared_ptr<corva::resources::Resource> load(const std::string& path, const std::string& options) override;
};

// The image of a path from the application's typed resource manager; empty
// when there is none.
SharedImage GetResourceImage(const std::string& path);

// Sub-images of one parent texture share an entry with a use count.
class SharedTextureTable {
 public:
  static SharedTextureTable& Get();
  void AddUse(const MemoryImage* parent);
  // Drops one use; the entry goes at zero.
  void ReleaseUse(const MemoryImage* parent);
  int UseCount(const MemoryImage* parent);
  void Clear();

 private:
  std::mutex mLock;
  std::map<const MemoryImage*, int> mEntries;
};

}  // namespace Pax

// The name the resource reports give for the class.
CORVA_TYPE_NAME(Pax::ResourceImage, "class Pax::ResourceImage");

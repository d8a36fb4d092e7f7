#pragma once
// Image resources of the typed resource manager, the process-wide table of
// shared textures and the switches of the optional codecs.

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "resources/ResourceManager.h"

namespace Pax {

class MemoryImage;
using SharedImage = std::shared_ptr<MemoryImage>;

// The resource "pax::image": one image by path.
class ResourceImage : public corva::resources::Resource {
 public:
  static const char* TypeName;
  ResourceImage(const std::string& path, const std::string& extra);
  SharedImage mImage;
};

// The resource "pax::font"; the font itself is made by the font layer.
class ResourceFont : public corva::resources::Resource {
 public:
  static const char* TypeName;
  ResourceFont(const std::string& path, const std::string& extra);
};

// Makes image resources. The image stays empty until an image codec is built
// into the program.
class ResourceImageLoader : public corva::resources::ResourceLoader {
 public:
  std::shared_ptr<corva::resources::Resource> load(const std::string& path, const std::string& extra) override;
};

class ResourceFontLoader : public corva::resources::ResourceLoader {
 public:
  std::shared_ptr<corva::resources::Resource> load(const std::string& path, const std::string& extra) override;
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

namespace ImageLib {
// The JPEG 2000 codec is not built into this program: loading finds nothing
// and freeing does nothing.
void LoadJ2KCodec();
void FreeJ2KCodec();
bool J2KCodecLoaded();
}  // namespace ImageLib

#include "framework/graphics/ImageResources.h"

#include "framework/graphics/AppHost.h"
#include "framework/graphics/MemoryImage.h"

namespace Pax {

const char* ResourceImage::TypeName = "pax::image";
const char* ResourceFont::TypeName = "pax::font";

ResourceImage::ResourceImage(const std::string& path, const std::string& extra)
    : corva::resources::Resource(path, extra) {}

ResourceFont::ResourceFont(const std::string& path, const std::string& extra)
    : corva::resources::Resource(path, extra) {}

std::shared_ptr<corva::resources::Resource> ResourceImageLoader::load(const std::string& path,
                                                                      const std::string& extra) {
  return std::make_shared<ResourceImage>(path, extra);
}

std::shared_ptr<corva::resources::Resource> ResourceFontLoader::load(const std::string& path,
                                                                     const std::string& extra) {
  return std::make_shared<ResourceFont>(path, extra);
}

SharedImage GetResourceImage(const std::string& path) {
  AppHost* app = GetAppHost();
  corva::resources::ResourceManager* manager = app ? app->GetTypedResourceManager() : nullptr;
  if (!manager) return SharedImage();
  auto resource = std::dynamic_pointer_cast<ResourceImage>(manager->load(ResourceImage::TypeName, path, ""));
  return resource ? resource->mImage : SharedImage();
}

SharedTextureTable& SharedTextureTable::Get() {
  static SharedTextureTable table;
  return table;
}

void SharedTextureTable::AddUse(const MemoryImage* parent) {
  std::lock_guard<std::mutex> l(mLock);
  ++mEntries[parent];
}

void SharedTextureTable::ReleaseUse(const MemoryImage* parent) {
  std::lock_guard<std::mutex> l(mLock);
  auto it = mEntries.find(parent);
  if (it != mEntries.end() && --it->second <= 0) mEntries.erase(it);
}

int SharedTextureTable::UseCount(const MemoryImage* parent) {
  std::lock_guard<std::mutex> l(mLock);
  auto it = mEntries.find(parent);
  return it == mEntries.end() ? 0 : it->second;
}

void SharedTextureTable::Clear() {
  std::lock_guard<std::mutex> l(mLock);
  mEntries.clear();
}

}  // namespace Pax

namespace ImageLib {
void LoadJ2KCodec() {}
void FreeJ2KCodec() {}
bool J2KCodecLoaded() { return false; }
}  // namespace ImageLib

/*
 * Gives the typed resource manager images that follow their files. A ResourceImage first tries a
 * link, then decodes the file and sets one watch on it and one on its alpha companion. on_reload
 * polls both watches, and a changed time leads through ReloadFromWatch to Reload, at once on the
 * main thread or queued for it. Reload rewrites the same MemoryImage, so holders of the pointer
 * see the new bits. SharedTextureTable is separate: it counts uses by parent address under its own
 * lock.
 */
#include "framework/graphics/ImageResources.h"

#include "framework/graphics/AppHost.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/ImageLink.h"
#include "framework/graphics/MainThread.h"
#include "corva/File.h"

#include <functional>

namespace Pax {

const char* ResourceImage::TypeName = "pax::image";

void FileWatch::SetPath(const std::string& path) {
  mPath = path;
  if (!mPath.empty()) mLastWriteTime = corva::file_write_time(mPath.c_str());
}

void FileWatch::CheckChanged() {
  if (mPath.empty()) return;
  const uint64_t now = corva::file_write_time(mPath.c_str());
  if (now == mLastWriteTime) return;
  // Stored before the callback runs, so one change is reported once even if the callback throws. A
  // move to an older time counts as a change too.
  mLastWriteTime = now;
  if (!mCallback) throw std::bad_function_call();
  mCallback();
}

namespace {

// Purges the loaded bits or marks them as kept, by the application's setting.
void apply_purge_setting(MemoryImage* image) {
  AppHost* app = GetAppHost();
  const bool purge = app ? app->GetPurgeImageBits() : true;
  if (purge)
    image->PurgeBits();
  else
    image->mPurgeBits = 0;
}

}  // namespace

ResourceImage::ResourceImage(const std::string& path, const std::string& options)
    : corva::resources::Resource(path, options) {
  // A usable image link gives the link's sub-image; links are not watched.
  ImagePtr linked = ImageLinkRegistry::Get().LoadLinkedImage(path, true);
  if (linked) {
    mImage = std::dynamic_pointer_cast<MemoryImage>(linked);
    if (mImage) return;
  }
  std::unique_ptr<ImageLib::Image> decoded(ImageLib::GetImage(path, true));
  // The resource then stays empty and has no watched paths, so on_reload does nothing for it.
  if (!decoded) return;
  mImage = std::make_shared<MemoryImage>();
  mImage->mFilePath = path;
  mImage->SetBits(decoded->mBits, decoded->mWidth, decoded->mHeight, true);
  apply_purge_setting(mImage.get());
  const auto files = ImageLib::FindImageFile(path, true);
  mImageWatch.SetPath(files.first);
  mAlphaWatch.SetPath(files.second);
  // The raw this is held only by the resource's own members, so these callbacks go when the
  // resource goes.
  mImageWatch.SetCallback([this] { ReloadFromWatch(); });
  mAlphaWatch.SetCallback([this] { ReloadFromWatch(); });
}

ResourceImage::~ResourceImage() = default;

int32_t ResourceImage::memory_size() { return mImage ? mImage->GetMemoryUsage() : 0; }

bool ResourceImage::is_empty() { return !mImage; }

// The resource holds one reference itself, so a count of 2 means one holder elsewhere. An empty
// resource also reports itself in use.
bool ResourceImage::is_in_use() { return !mImage || mImage.use_count() > 1; }

void ResourceImage::on_reload() {
  mImageWatch.CheckChanged();
  mAlphaWatch.CheckChanged();
}

void ResourceImage::ReloadFromWatch() {
  if (IsMainThread()) {
    Reload();
    return;
  }
  // Another thread saw the change: the main thread rewrites the bits it draws.
  std::weak_ptr<ResourceImage> weak = weak_from_this();
  // The task holds only a weak pointer, so a waiting reload does not keep the resource alive and
  // does nothing if it is gone by then. This needs a resource owned by a shared_ptr, as
  // ResourceImageLoader makes it.
  RunOnMainThread([weak] {
    if (auto self = weak.lock()) self->Reload();
  });
}

void ResourceImage::Reload() {
  if (!mImage || mImage->mParentTexture) return;
  std::unique_ptr<ImageLib::Image> decoded(ImageLib::GetImage(path(), true));
  if (decoded) {
    mImage->SetBits(decoded->mBits, decoded->mWidth, decoded->mHeight, true);
    apply_purge_setting(mImage.get());
  } else {
    // The image is emptied rather than replaced, so mImage stays set and is_empty still returns
    // false.
    mImage->Clear();
  }
  notify_changed();
}

std::shared_ptr<corva::resources::Resource> ResourceImageLoader::load(const std::string& path,
                                                                      const std::string& options) {
  return std::make_shared<ResourceImage>(path, options);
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
  // Addresses serve only as keys and are not followed. A release for an unknown parent, for
  // example after Clear, is ignored.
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


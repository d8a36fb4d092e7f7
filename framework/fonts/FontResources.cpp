/*
 * Supplies image fonts as resources that follow changes in their descriptor file. GetResourceFont
 * goes through the application's manager and hands out the resource's own shared font; a reload
 * works inside that same object, so those who already hold it get the new layers.
 */
#include "framework/fonts/FontResources.h"

#include "framework/fonts/ImageFont.h"
#include "framework/graphics/AppHost.h"
#include "framework/graphics/MainThread.h"
#include "framework/pak/PakInterface.h"

namespace Pax {

const char* ResourceFont::TypeName = "pax::font";

ResourceFont::ResourceFont(const std::string& path, const std::string& options)
    : corva::resources::Resource(path, options) {
  // Without the file mFont stays empty and no watch is set, so is_empty() reports true.
  if (!paklib::PakFileExists(path)) return;
  mFont = std::make_shared<ImageFont>(GetAppHost(), path);
  mWatch.SetPath(path);
  // The main thread draws the font: a change seen elsewhere reloads there.
  mWatch.SetCallback([this] {
    if (IsMainThread()) {
      Reload();
      return;
    }
    // The task may run after the resource is gone, so it holds a weak reference and then skips the
    // reload.
    std::weak_ptr<ResourceFont> weak = weak_from_this();
    RunOnMainThread([weak] {
      if (auto self = weak.lock()) self->Reload();
    });
  });
}

int32_t ResourceFont::memory_size() { return mFont ? mFont->GetMemoryUsage() : 0; }

bool ResourceFont::is_empty() { return !mFont; }

// The resource holds one reference itself, so a count of 2 means one outside holder.
bool ResourceFont::is_in_use() { return mFont && mFont.use_count() > 1; }

void ResourceFont::on_reload() { mWatch.CheckChanged(); }

void ResourceFont::Reload() {
  if (auto* font = dynamic_cast<ImageFont*>(mFont.get())) {
    font->ReloadDescriptor();
    notify_changed();
  }
}

std::shared_ptr<corva::resources::Resource> ResourceFontLoader::load(const std::string& path,
                                                                     const std::string& options) {
  return std::make_shared<ResourceFont>(path, options);
}

std::shared_ptr<Font> GetResourceFont(const std::string& path) {
  AppHost* app = GetAppHost();
  corva::resources::ResourceManager* manager = app ? app->GetTypedResourceManager() : nullptr;
  if (!manager) return nullptr;
  auto resource = std::dynamic_pointer_cast<ResourceFont>(manager->load(ResourceFont::TypeName, path, ""));
  return resource ? resource->mFont : nullptr;
}

}  // namespace Pax

#pragma once
// The resource "pax::font": an image font built from a descriptor file,
// reloaded when the file changes.

#include <memory>
#include <string>

#include "corva/TypeName.h"
#include "framework/graphics/ImageResources.h"

namespace Pax {

class Font;

class ResourceFont : public corva::resources::Resource, public std::enable_shared_from_this<ResourceFont> {
 public:
  static const char* TypeName;
  // Builds the font when the descriptor exists (through the pak layer).
  ResourceFont(const std::string& path, const std::string& options);

  int32_t memory_size() override;
  bool is_empty() override;
  bool is_in_use() override;
  void on_reload() override;
  // Loads the descriptor again into the same font object.
  virtual void Reload();

  std::shared_ptr<Font> mFont;
  FileWatch mWatch;
};

class ResourceFontLoader : public corva::resources::ResourceLoader {
 public:
  std::shared_ptr<corva::resources::Resource> load(const std::string& path, const std::string& options) override;
};

// The font of a descriptor path from the application's typed resource
// manager; empty when there is none.
std::shared_ptr<Font> GetResourceFont(const std::string& path);

}  // namespace Pax

// The name the resource reports give for the class.
CORVA_TYPE_NAME(Pax::ResourceFont, "class Pax::ResourceFont");

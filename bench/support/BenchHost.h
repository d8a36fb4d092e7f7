#pragma once
// The least application host a benchmark needs: image resources for font
// atlases and pictures, an 800 x 600 window and an identity saturation table.
// Made once, it installs itself as the process's host.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "framework/graphics/AppHost.h"
#include "framework/graphics/ImageResources.h"
#include "resources/ResourceManager.h"

namespace bench_support {

class BenchHost : public Pax::AppHost {
 public:
  BenchHost() {
    typed_.register_loader(Pax::ResourceImage::TypeName, std::make_shared<Pax::ResourceImageLoader>());
    for (int i = 0; i < 512; ++i) table_[i] = uint8_t(i < 255 ? i : 255);
    Pax::SetAppHost(this);
  }
  void AddMemoryImage(Pax::MemoryImage*) override {}
  void RemoveMemoryImage(Pax::MemoryImage*) override {}
  void FreeImageDeviceData(Pax::MemoryImage*) override {}
  int GetUpdateDelta() const override { return 10; }
  int GetDirtyDrawCount() const override { return 0; }
  void ResetDirtyDrawCount() override {}
  bool GetPurgeImageBits() const override { return false; }
  const uint8_t* GetSaturationTable() const override { return table_; }
  corva::resources::ResourceManager* GetTypedResourceManager() override { return &typed_; }
  Pax::DSoundManager* GetSoundManager() override { return nullptr; }
  std::shared_ptr<Pax::MemoryImage> GetImage(const std::string& path, bool) override {
    return Pax::GetResourceImage(path);
  }
  void ShowErrorPopup(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  int GetWidth() const override { return 800; }
  int GetHeight() const override { return 600; }

 private:
  uint8_t table_[512];
  corva::resources::ResourceManager typed_;
};

}  // namespace bench_support

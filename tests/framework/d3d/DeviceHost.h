#pragma once
// The application host of the device tests and benchmarks: a fixed screen
// size, images dropped from the 3D interface when they go, no resources,
// sounds or saturation table.

#include <memory>
#include <string>

#include "framework/d3d/D3DInterface.h"
#include "framework/graphics/AppHost.h"

namespace device_test {

class DeviceHost : public Pax::AppHost {
 public:
  explicit DeviceHost(int width = 800, int height = 600) : width_(width), height_(height) {}
  void AddMemoryImage(Pax::MemoryImage*) override {}
  void RemoveMemoryImage(Pax::MemoryImage* image) override {
    if (iface) iface->RemoveImageData(image);
  }
  void FreeImageDeviceData(Pax::MemoryImage* image) override { RemoveMemoryImage(image); }
  int GetUpdateDelta() const override { return 10; }
  int GetDirtyDrawCount() const override { return 1; }
  void ResetDirtyDrawCount() override {}
  bool GetPurgeImageBits() const override { return false; }
  const uint8_t* GetSaturationTable() const override { return nullptr; }
  corva::resources::ResourceManager* GetTypedResourceManager() override { return nullptr; }
  Pax::DSoundManager* GetSoundManager() override { return nullptr; }
  int GetWidth() const override { return width_; }
  int GetHeight() const override { return height_; }
  std::shared_ptr<Pax::MemoryImage> GetImage(const std::string&, bool) override { return nullptr; }
  void ShowErrorPopup(const std::string&) override {}
  Pax::D3DInterface* iface = nullptr;

 private:
  int width_, height_;
};

}  // namespace device_test

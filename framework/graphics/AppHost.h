#pragma once
// What the libraries below the application ask of it. The application object
// implements this interface and publishes itself as the process-wide host;
// images, widgets, sound and the 3D interface reach it only through here.

#include <cstdint>
#include <memory>
#include <string>

namespace corva {
namespace resources {
class ResourceManager;
}
}  // namespace corva

namespace Pax {

class MemoryImage;
class DSoundManager;

class AppHost {
 public:
  // The set of memory images whose device data follows the device.
  virtual void AddMemoryImage(MemoryImage* image) = 0;
  virtual void RemoveMemoryImage(MemoryImage* image) = 0;
  virtual void FreeImageDeviceData(MemoryImage* image) = 0;
  // Milliseconds of the update being run.
  virtual int GetUpdateDelta() const = 0;
  // Draws of the widget tree since the last present; the 3D interface resets it.
  virtual int GetDirtyDrawCount() const = 0;
  virtual void ResetDirtyDrawCount() = 0;
  // Image resources purge their bits after loading while this is set.
  virtual bool GetPurgeImageBits() const = 0;
  // 512 entries, entry i = min(i, 255): saturated sums of two 8-bit channels.
  virtual const uint8_t* GetSaturationTable() const = 0;
  // The typed resource manager, null when none is made.
  virtual corva::resources::ResourceManager* GetTypedResourceManager() = 0;
  virtual DSoundManager* GetSoundManager() = 0;
  // The image of a path through the image resources (empty when it does not load).
  virtual std::shared_ptr<MemoryImage> GetImage(const std::string& path, bool flag = true) = 0;
  // Shows a fatal error text in a message box titled "FATAL ERROR".
  virtual void ShowErrorPopup(const std::string& text) = 0;
  // Writes a text value of the application's registry settings ("Key\Value"
  // names a value of a subkey); false when nothing was written. A host without
  // settings writes nothing.
  virtual bool RegistryWriteString(const std::string& name, const std::string& text) {
    (void)name;
    (void)text;
    return false;
  }
  // The design size of the game area.
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;

 protected:
  ~AppHost() = default;
};

// The process-wide host; null when there is no application.
AppHost* GetAppHost();
void SetAppHost(AppHost* host);

}  // namespace Pax

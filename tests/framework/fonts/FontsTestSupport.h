#pragma once
// A small application host for the font and resource tests: image and font
// loaders in a typed resource manager, a sound manager over a mixer without
// a device, and the error popups it was asked to show.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/fonts/FontResources.h"
#include "framework/graphics/AppHost.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/ImageResources.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/media/Sound.h"
#include "platform/audio/Mixer.h"
#include "resources/ResourceManager.h"
#include "../../support/TempFolder.h"

namespace fontstest {

class TestHost : public Pax::AppHost {
 public:
  TestHost() {
    for (int i = 0; i < 512; ++i) mTable[i] = uint8_t(i < 255 ? i : 255);
    mTyped.register_loader(Pax::ResourceImage::TypeName, std::make_shared<Pax::ResourceImageLoader>());
    mTyped.register_loader(Pax::ResourceFont::TypeName, std::make_shared<Pax::ResourceFontLoader>());
    mMixer = std::make_shared<platform::audio::Mixer>();
    mSound = std::make_unique<Pax::DSoundManager>(mMixer);
    Pax::SetAppHost(this);
  }
  ~TestHost() {
    mSound.reset();
    Pax::SetAppHost(nullptr);
  }
  void AddMemoryImage(Pax::MemoryImage*) override {}
  void RemoveMemoryImage(Pax::MemoryImage*) override {}
  void FreeImageDeviceData(Pax::MemoryImage*) override {}
  int GetUpdateDelta() const override { return 10; }
  int GetDirtyDrawCount() const override { return 0; }
  void ResetDirtyDrawCount() override {}
  bool GetPurgeImageBits() const override { return mPurge; }
  const uint8_t* GetSaturationTable() const override { return mTable; }
  corva::resources::ResourceManager* GetTypedResourceManager() override { return &mTyped; }
  Pax::DSoundManager* GetSoundManager() override { return mSound.get(); }
  std::shared_ptr<Pax::MemoryImage> GetImage(const std::string& path, bool) override {
    ++mImageLoads;
    return Pax::GetResourceImage(path);
  }
  void ShowErrorPopup(const std::string& text) override { mPopups.push_back(text); }
  int GetWidth() const override { return 800; }
  int GetHeight() const override { return 600; }

  bool mPurge = false;
  int mImageLoads = 0;
  std::vector<std::string> mPopups;
  uint8_t mTable[512];
  corva::resources::ResourceManager mTyped;
  std::shared_ptr<platform::audio::Mixer> mMixer;
  std::unique_ptr<Pax::DSoundManager> mSound;
};

inline std::string data_dir() { return std::string(CORVA_TEST_DATA_DIR) + "/fonts"; }
inline std::string test_font_path() { return data_dir() + "/test-font.txt"; }
inline std::string test_font_image() { return data_dir() + "/test-font.png"; }

// A w x h image of 0xAARRGGBB pixels, all `fill`.
inline std::vector<uint32_t> solid(int w, int h, uint32_t fill) { return std::vector<uint32_t>(size_t(w) * h, fill); }

// Writes a PNG of the pixels.
inline bool write_png(const std::string& path, const uint32_t* bits, int w, int h) {
  ImageLib::Image image(w, h);
  std::copy(bits, bits + size_t(w) * h, image.mBits);
  return ImageLib::WritePNGImage(path, &image);
}

// Sets a file's last-write time `seconds` later than it is.
inline void touch_later(const std::string& path, int seconds) {
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  times[1].tv_sec += seconds;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

}  // namespace fontstest

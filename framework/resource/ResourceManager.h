#pragma once
// The framework's resource manifest: records of images, fonts and sounds by
// id, grouped; deleting a group's resources keeps the records.

#include <map>
#include <memory>
#include <string>

namespace Pax {

class AppHost;
class MemoryImage;

class ResourceManager {
 public:
  struct BaseRes {
    virtual ~BaseRes() = default;
    // Frees what the record has loaded; the record itself stays.
    virtual void DeleteResource() {}
    std::string mId;
    std::string mPath;
    std::string mResGroup;
  };
  struct ImageRes : BaseRes {
    void DeleteResource() override { mImage.reset(); }
    std::shared_ptr<MemoryImage> mImage;
    bool mPurgeBits = true;
  };
  struct FontRes : BaseRes {
    void DeleteResource() override {
      mFont.reset();
      mImage.reset();
    }
    std::shared_ptr<void> mFont;
    std::shared_ptr<MemoryImage> mImage;
  };
  struct SoundRes : BaseRes {
    // Releases the sound from the application's sound manager; the id becomes -1.
    void DeleteResource() override;
    int mSoundId = -1;
  };
  using ResMap = std::map<std::string, std::unique_ptr<BaseRes>>;

  explicit ResourceManager(AppHost* app);
  virtual ~ResourceManager() = default;

  // Deletes the resources of every record of the group (all records for "").
  void DeleteResourcesInMap(ResMap& map, const std::string& group);

  ResMap mImageMap, mFontMap, mSoundMap;
  AppHost* mApp;
};

}  // namespace Pax

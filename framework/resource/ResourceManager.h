#pragma once
// The framework's resource manifest: records of images, fonts and sounds by
// id in named groups, read from manifest files, loaded and freed group by
// group, handed out by id.

#include <exception>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/graphics/Image.h"

namespace Pax {

class AppHost;
class Font;
class MemoryImage;
class XMLElement;
class XMLParser;

// Thrown by the look-ups that must find loaded data.
class ResourceManagerException : public std::exception {
 public:
  explicit ResourceManagerException(const std::string& text) : mText(text) {}
  const char* what() const noexcept override { return mText.c_str(); }
  std::string mText;
};

class ResourceManager {
 public:
  enum ResType { ResType_Image = 0, ResType_Sound = 1, ResType_Font = 2 };

  struct BaseRes {
    virtual ~BaseRes() = default;
    // Frees what the record has loaded; the record itself stays.
    virtual void DeleteResource() {}
    ResType mType = ResType_Image;
    std::string mId;
    std::string mResGroup;
    std::string mPath;
    std::map<std::wstring, std::wstring> mXMLAttributes;
    bool mFromProgram = false;
  };
  struct ImageRes : BaseRes {
    ImageRes() { mType = ResType_Image; }
    void DeleteResource() override { mImage.reset(); }
    std::shared_ptr<MemoryImage> mImage;
    std::string mAlphaImage;
    std::string mAlphaGridImage;
    std::string mVariant;
    bool mAutoFindAlpha = true;
    bool mA4R4G4B4 = false;
    bool mA8R8G8B8 = false;
    bool mMinimizeSubdivisions = false;
    bool mPurgeBits = false;
    int32_t mRows = 1;
    int32_t mCols = 1;
    uint32_t mAlphaColor = 0xFFFFFF;
    ImageAnimInfo mAnimInfo;
  };
  struct SoundRes : BaseRes {
    SoundRes() { mType = ResType_Sound; }
    // Releases the id in the application's sound manager; the id becomes -1.
    void DeleteResource() override;
    AppHost* mApp = nullptr;
    int32_t mSoundId = -1;
    double mVolume = -1.0;
    int32_t mPanning = 0;
  };
  struct FontRes : BaseRes {
    FontRes() { mType = ResType_Font; }
    void DeleteResource() override { mFont.reset(); }
    std::shared_ptr<Font> mFont;
    std::string mImagePath;
    std::string mTags;
    bool mSysFont = false;
    int32_t mSize = 0;
    bool mBold = false, mItalic = false, mUnderline = false, mShadow = false;
  };
  // Records by id; the manager owns them.
  using ResMap = std::map<std::string, BaseRes*>;
  using ResList = std::list<BaseRes*>;

  explicit ResourceManager(AppHost* app);
  ResourceManager(const ResourceManager&) = delete;
  ResourceManager& operator=(const ResourceManager&) = delete;

  virtual bool ParseCommonResource(XMLElement& element, BaseRes* res, ResMap& map);
  virtual bool ParseSoundResource(XMLElement& element);
  virtual bool ParseImageResource(XMLElement& element);
  virtual bool ParseFontResource(XMLElement& element);
  virtual bool ParseSetDefaults(XMLElement& element);
  virtual bool ParseResources();
  virtual void DeleteResources(const std::string& group);
  virtual void DeleteResourcesInMap(ResMap& map, const std::string& group);
  virtual bool DoLoadImage(ImageRes* res);
  virtual bool DoLoadFont(FontRes* res);
  virtual bool DoLoadSound(SoundRes* res);
  virtual ~ResourceManager();
  virtual bool LoadNextResource();
  virtual void OnResourceLoaded(BaseRes*) {}
  virtual void StartLoadResources(const std::string& group);
  virtual void MarkGroupLoaded(const std::string& group);
  virtual bool LoadResources(const std::string& group);
  virtual std::shared_ptr<MemoryImage> GetImageOrThrow(const std::string& id);
  virtual int GetSoundOrThrow(const std::string& id);
  virtual std::shared_ptr<Font> GetFontOrThrow(const std::string& id);

  // Parses one manifest file into the records; true when no failure is recorded.
  bool ParseResourcesFile(const std::string& fileName);
  bool ParseResourceGroup();
  // Records the first failure (with the line and file while parsing); false.
  bool Fail(const std::string& message);
  std::string GetErrorText() const { return mError; }
  bool HadError() const { return mHasFailed; }

  bool IsGroupLoaded(const std::string& group) const;
  int GetNumResources(const std::string& group) const;
  std::shared_ptr<MemoryImage> LoadImageById(const std::string& id);
  std::shared_ptr<Font> LoadFontById(const std::string& id);
  std::shared_ptr<MemoryImage> GetImageById(const std::string& id) const;
  std::shared_ptr<Font> GetFontById(const std::string& id) const;
  // Use count of a group (0 when it has none).
  int GetGroupUseCount(const std::string& group) const;

  bool ApplyAlphaImage(ImageRes* res, MemoryImage* image);
  bool ApplyAlphaGrid(ImageRes* res, MemoryImage* image);

  // Compares group ids without regard to letter case.
  struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const;
  };

  ResMap mImageMap, mSoundMap, mFontMap;
  std::unique_ptr<XMLParser> mXMLParser;
  std::string mError;
  bool mHasFailed = false;
  AppHost* mApp;
  std::string mCurResGroup;
  std::string mDefaultPath;
  std::string mDefaultIdPrefix;
  std::map<std::string, ResList> mResGroupMap;
  ResList* mCurResGroupList = nullptr;
  ResList::iterator mCurResGroupListItr;
  std::set<std::string, NoCaseLess> mLoadedGroups;
  std::map<std::string, int32_t> mGroupUseCounts;
};

// The decimal values of a comma-separated text: "10,20,30" gives 10, 20, 30
// and "" gives one 0.
void ParseIntList(const std::wstring& text, std::vector<int32_t>& out);

}  // namespace Pax

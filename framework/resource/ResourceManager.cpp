/*
 * Reads manifest files into records of images, sounds and fonts, then loads and frees what those
 * records describe. Parsing runs from the manifest to its groups to single elements; it only fills
 * the maps by id and the per-group lists, and touches no image, sound or font data. Loading walks
 * one group's list with an iterator that StartLoadResources sets, so that call comes before
 * LoadNextResource. The maps own the records, while the group lists hold the same pointers without
 * owning them. Failures meet in Fail, which keeps the first message until the next
 * StartLoadResources, and use counts decide when DeleteResources really frees a group.
 */
#include "framework/resource/ResourceManager.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <mutex>

#include "framework/fonts/FontData.h"
#include "framework/fonts/FontResources.h"
#include "framework/fonts/ImageFont.h"
#include "framework/fonts/SysFont.h"
#include "framework/graphics/AppHost.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/media/Sound.h"
#include "framework/util/StringUtil.h"
#include "framework/util/Utils.h"
#include "framework/xml/XMLParser.h"

namespace Pax {

namespace {

// Images have no more rows or columns of cels than pixels on a side.
constexpr int32_t kMaxCels = ImageLib::kMaxSide;

// Compares against six fixed characters, so the result does not change with the locale as iswspace
// may.
bool is_space(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f'; }

// Leading white space, an optional sign and digits, read from *pos; anything
// else reads as 0. The value wraps in 32 bits like the reader it stands for.
int32_t read_decimal(const std::wstring& text, size_t& pos) {
  while (pos < text.size() && is_space(text[pos])) ++pos;
  // The sign is consumed whether it is plus or minus, and pos ends on the first character that is
  // not a digit. " -12px" gives -12 and leaves pos at the "p".
  bool negative = false;
  if (pos < text.size() && (text[pos] == L'-' || text[pos] == L'+')) negative = text[pos++] == L'-';
  uint32_t value = 0;
  while (pos < text.size() && text[pos] >= L'0' && text[pos] <= L'9') value = value * 10 + uint32_t(text[pos++] - L'0');
  // Unsigned arithmetic keeps overflow defined: 4294967297 wraps to 1, and negating 12 as 0u - 12
  // gives the bit pattern of -12.
  return int32_t(negative ? 0u - value : value);
}

// Text after the digits is ignored and text without digits gives 0, so callers cannot tell a bad
// number from a written zero.
int32_t decimal(const std::wstring& text) {
  size_t pos = 0;
  return read_decimal(text, pos);
}

// "%x": optional white space, an optional "0x" and hexadecimal digits; false without digits.
bool read_hex(const std::wstring& text, uint32_t& out) {
  size_t pos = 0;
  while (pos < text.size() && is_space(text[pos])) ++pos;
  // The "0x" is skipped only when a hexadecimal digit follows. "0xFF" reads as 255, while a bare
  // "0x" keeps its "0" as a digit and reads as 0 instead of failing.
  if (pos + 1 < text.size() && text[pos] == L'0' && (text[pos + 1] == L'x' || text[pos + 1] == L'X') &&
      pos + 2 < text.size() && std::iswxdigit(text[pos + 2]))
    pos += 2;
  uint32_t value = 0;
  size_t digits = 0;
  for (; pos < text.size(); ++pos, ++digits) {
    const wchar_t c = text[pos];
    uint32_t d;
    if (c >= L'0' && c <= L'9') d = uint32_t(c - L'0');
    else if (c >= L'a' && c <= L'f') d = uint32_t(c - L'a' + 10);
    else if (c >= L'A' && c <= L'F') d = uint32_t(c - L'A' + 10);
    else break;
    // More than eight digits push the oldest ones out at the top, so the last eight decide the
    // value.
    value = value * 16 + d;
  }
  // out is left untouched on failure, which lets a caller set a default first and ignore the
  // result.
  if (!digits) return false;
  out = value;
  return true;
}

// Null means the attribute is missing; one that is present but empty gives a pointer to an empty
// string. The pointer leads into the element, so it must not be used after the element is changed
// or filled again.
const std::wstring* attribute(const XMLElement& element, const wchar_t* name) {
  auto it = element.mAttributes.find(name);
  return it == element.mAttributes.end() ? nullptr : &it->second;
}

std::string narrow(const std::wstring& text) { return WStringToString(text); }

// The path with "\" as "/" and lower-cased, for comparing paths.
std::string normalized(std::string path) {
  NormalizeFilePath(path);
  return path;
}

// A function-local static is built on first use, and that is thread-safe. There is one lock for
// the process, shared by all managers.
std::mutex& common_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

// Lower-cases both sides for each comparison, so "Main" and "MAIN" count as the same key in the
// set of loaded groups.
bool ResourceManager::NoCaseLess::operator()(const std::string& a, const std::string& b) const {
  return StringToLower(a) < StringToLower(b);
}

// Each round reads one number and then jumps past the next comma, so junk after a number is
// dropped and an empty place still yields an entry. "10,,30" gives 10, 0, 30 and "5," gives 5, 0.
// The result is never empty.
void ParseIntList(const std::wstring& text, std::vector<int32_t>& out) {
  out.clear();
  size_t pos = 0;
  for (;;) {
    out.push_back(read_decimal(text, pos));
    const size_t comma = text.find(L',', pos);
    if (comma == std::wstring::npos) break;
    pos = comma + 1;
  }
}

// The id goes back to -1 even when there is no sound manager, because -1 is what LoadNextResource
// takes as "not loaded". Calling it twice releases nothing the second time.
void ResourceManager::SoundRes::DeleteResource() {
  DSoundManager* sound = mApp ? mApp->GetSoundManager() : nullptr;
  if (mSoundId >= 0 && sound) sound->ReleaseSound(mSoundId);
  mSoundId = -1;
}

ResourceManager::ResourceManager(AppHost* app) : mApp(app) {}

// Each record frees its data before it is deleted. Sound records reach the sound manager through
// the application pointer, so a non-null application must still be alive here. The group lists are
// left with dangling pointers, which is harmless only because nothing follows them afterwards.
ResourceManager::~ResourceManager() {
  for (ResMap* map : {&mImageMap, &mSoundMap, &mFontMap}) {
    for (auto& [id, record] : *map) {
      record->DeleteResource();
      delete record;
    }
    map->clear();
  }
}

bool ResourceManager::Fail(const std::string& message) {
  if (mHasFailed) return false;
  mHasFailed = true;
  mError = message;
  if (mXMLParser) {
    if (mXMLParser->GetLineNumber() > 0) mError += " on Line " + std::to_string(mXMLParser->GetLineNumber());
    if (!mXMLParser->GetFileName().empty()) mError += " in File '" + mXMLParser->GetFileName() + "'";
  }
  return false;
}

// ---------------------------------------------------------------------------
// Parsing.

bool ResourceManager::ParseResourcesFile(const std::string& fileName) {
  mXMLParser = std::make_unique<XMLParser>();
  if (!mXMLParser->OpenFile(fileName)) Fail("Resource file not found: " + fileName);
  XMLElement element;
  bool found = false;
  while (!mXMLParser->HasFailed()) {
    if (!mXMLParser->NextElement(&element)) {
      // The end of the data, or the reader's failure.
      if (mXMLParser->HasFailed()) Fail(narrow(mXMLParser->GetErrorText()));
      break;
    }
    if (element.mType == XMLElement::TYPE_START) {
      found = element.mValue == L"ResourceManifest";
      break;
    }
  }
  if (!found) {
    // After a failed open or a reader error this call changes nothing, as the more exact message
    // is already recorded.
    Fail("Expecting ResourceManifest tag");
    mXMLParser.reset();
    return false;
  }
  return ParseResourceGroup();
}

// Reads the sections inside the manifest until the data ends; end tags at this level are passed
// over. Expects the parser made by ParseResourcesFile and destroys it before returning.
bool ResourceManager::ParseResourceGroup() {
  XMLElement element;
  while (!mXMLParser->HasFailed() && mXMLParser->NextElement(&element)) {
    if (element.mType == XMLElement::TYPE_START) {
      if (element.mValue != L"Resources") {
        Fail("Invalid Section '" + narrow(element.mValue) + "'");
        break;
      }
      const std::wstring* id = attribute(element, L"id");
      mCurResGroup = id ? narrow(*id) : std::string();
      // Two sections with the same id share one list, so the second adds to the first. The pointer
      // stays good while more groups are added, because std::map does not move its entries.
      mCurResGroupList = &mResGroupMap[mCurResGroup];
      if (mCurResGroup.empty()) {
        Fail("No id specified.");
        break;
      }
      if (!ParseResources()) break;
    } else if (element.mType == XMLElement::TYPE_TEXT) {
      Fail("Element Not Expected '" + narrow(element.mValue) + "'");
      break;
    }
  }
  // This must come before the reset: both the error text and the line and file that Fail appends
  // are taken from the parser.
  if (mXMLParser->HasFailed()) Fail(narrow(mXMLParser->GetErrorText()));
  mXMLParser.reset();
  return !mHasFailed;
}

// Reads the children of one section and returns true at the section's own end tag. The check after
// each child consumes that child's end tag, so an end tag seen by the loop can only be the
// section's.
bool ResourceManager::ParseResources() {
  XMLElement element;
  for (;;) {
    if (!mXMLParser->NextElement(&element)) return false;
    if (element.mType == XMLElement::TYPE_START) {
      bool ok;
      if (element.mValue == L"Image") ok = ParseImageResource(element);
      else if (element.mValue == L"Sound") ok = ParseSoundResource(element);
      else if (element.mValue == L"Font") ok = ParseFontResource(element);
      else if (element.mValue == L"SetDefaults") ok = ParseSetDefaults(element);
      else return Fail("Invalid Section '" + narrow(element.mValue) + "'");
      if (!ok) return false;
      // Resource elements carry everything in attributes; text or a nested element inside one is
      // an error.
      XMLElement end;
      if (!mXMLParser->NextElement(&end) || end.mType != XMLElement::TYPE_END)
        return Fail("Unexpected element found.");
    } else if (element.mType == XMLElement::TYPE_TEXT) {
      return Fail("Element Not Expected '" + narrow(element.mValue) + "'");
    } else if (element.mType == XMLElement::TYPE_END) {
      return true;
    }
  }
}

// Fills the fields shared by the three kinds and registers the record. The result settles
// ownership: on true the map owns the record, on false it was not inserted and the caller must
// delete it. A failure found later, such as a bad animation type, must therefore not delete it.
bool ResourceManager::ParseCommonResource(XMLElement& element, BaseRes* res, ResMap& map) {
  std::lock_guard<std::mutex> guard(common_lock());
  const std::wstring* path = attribute(element, L"path");
  if (!path || path->empty()) return Fail("No path specified.");
  res->mXMLAttributes = std::map<std::wstring, std::wstring>(element.mAttributes.begin(), element.mAttributes.end());
  res->mFromProgram = false;
  const std::string written = narrow(*path);
  // A path starting with "!" is a marker, not a file, so it gets no default path. "!program" means
  // the program supplies the data, and the loaders pass such records by. With the default path
  // "images/", a plain "logo.png" becomes "images/logo.png".
  if (!written.empty() && written[0] == '!') {
    res->mPath = written;
    if (written == "!program") res->mFromProgram = true;
  } else {
    res->mPath = mDefaultPath + written;
  }
  const std::wstring* id = attribute(element, L"id");
  res->mId = mDefaultIdPrefix + (id ? narrow(*id) : GetFileName(res->mPath, true));
  res->mResGroup = mCurResGroup;
  // On a duplicate id the first record stays in the map and the group list is not touched, so the
  // list never holds a pointer the caller is about to delete.
  if (!map.emplace(res->mId, res).second) return Fail("Resource already defined.");
  if (mCurResGroupList) mCurResGroupList->push_back(res);
  return true;
}

bool ResourceManager::ParseImageResource(XMLElement& element) {
  auto* res = new ImageRes;
  if (!ParseCommonResource(element, res, mImageMap)) {
    delete res;
    return false;
  }
  res->mPurgeBits = mApp ? mApp->GetPurgeImageBits() : true;
  // For this and the next three flags only the presence of the attribute counts: noalpha="false"
  // also turns the search for alpha off.
  res->mAutoFindAlpha = !attribute(element, L"noalpha");
  res->mA4R4G4B4 = attribute(element, L"a4r4g4b4") != nullptr;
  res->mA8R8G8B8 = attribute(element, L"a8r8g8b8") != nullptr;
  res->mMinimizeSubdivisions = attribute(element, L"minsubdivide") != nullptr;
  if (const std::wstring* v = attribute(element, L"alphaimage")) res->mAlphaImage = mDefaultPath + narrow(*v);
  res->mAlphaColor = 0xFFFFFF;
  // Text that read_hex cannot read leaves the default 0xFFFFFF in place.
  if (const std::wstring* v = attribute(element, L"alphacolor")) read_hex(*v, res->mAlphaColor);
  if (const std::wstring* v = attribute(element, L"variant")) res->mVariant = narrow(*v);
  if (const std::wstring* v = attribute(element, L"alphagrid")) res->mAlphaGridImage = mDefaultPath + narrow(*v);
  // No image has more rows or columns of cels than pixels on a side, animated or not: the
  // counts cut the image into frames.
  if (const std::wstring* v = attribute(element, L"rows")) res->mRows = std::min(decimal(*v), kMaxCels);
  // Only the upper end is limited here. Zero or negative counts pass through, and ApplyAlphaGrid
  // checks for them itself.
  if (const std::wstring* v = attribute(element, L"cols")) res->mCols = std::min(decimal(*v), kMaxCels);
  ImageAnimInfo& anim = res->mAnimInfo;
  anim.mAnimType = 0;
  if (const std::wstring* v = attribute(element, L"anim")) {
    const std::string type = StringToLower(narrow(*v));
    if (type == "none") anim.mAnimType = 0;
    else if (type == "once") anim.mAnimType = 1;
    else if (type == "pingpong") anim.mAnimType = 2;
    else if (type == "loop") anim.mAnimType = 3;
    else return Fail("Invalid animation type.");
  }
  if (anim.mAnimType != 0) {
    int32_t begin = 0, end = 0;
    if (const std::wstring* v = attribute(element, L"framedelay")) anim.mFrameDelay = decimal(*v);
    if (const std::wstring* v = attribute(element, L"begindelay")) begin = decimal(*v);
    if (const std::wstring* v = attribute(element, L"enddelay")) end = decimal(*v);
    if (const std::wstring* v = attribute(element, L"perframedelay")) ParseIntList(*v, anim.mPerFrameDelay);
    if (const std::wstring* v = attribute(element, L"framemap")) ParseIntList(*v, anim.mFrameMap);
    // No image has more cels than pixels on a side.
    const int32_t cels = std::clamp(std::max(res->mRows, res->mCols), 0, kMaxCels);
    // The lists come straight from the manifest and can be of any length, so both are cut before
    // Compute works with them.
    if (anim.mFrameMap.size() > size_t(kMaxCels) * 2) anim.mFrameMap.resize(size_t(kMaxCels) * 2);
    if (anim.mPerFrameDelay.size() > size_t(kMaxCels) * 2) anim.mPerFrameDelay.resize(size_t(kMaxCels) * 2);
    anim.Compute(cels, begin, end);
  }
  return true;
}

bool ResourceManager::ParseSoundResource(XMLElement& element) {
  auto* res = new SoundRes;
  res->mApp = mApp;
  if (!ParseCommonResource(element, res, mSoundMap)) {
    delete res;
    return false;
  }
  // Scanning into a local keeps the default of -1 when the text is no number, and DoLoadSound then
  // sets no base volume.
  if (const std::wstring* v = attribute(element, L"volume")) {
    double volume = 0;
    if (std::swscanf(v->c_str(), L"%lf", &volume) == 1) res->mVolume = volume;
  }
  if (const std::wstring* v = attribute(element, L"pan")) res->mPanning = decimal(*v);
  return true;
}

bool ResourceManager::ParseFontResource(XMLElement& element) {
  auto* res = new FontRes;
  if (!ParseCommonResource(element, res, mFontMap)) {
    delete res;
    return false;
  }
  if (const std::wstring* v = attribute(element, L"image")) res->mImagePath = narrow(*v);
  if (const std::wstring* v = attribute(element, L"tags")) res->mTags = narrow(*v);
  // The path still begins with "!" here because ParseCommonResource adds no default path to such
  // names. Cutting five characters turns "!sys:Arial" into the face name "Arial".
  if (res->mPath.compare(0, 5, "!sys:") == 0) {
    res->mSysFont = true;
    res->mPath = res->mPath.substr(5);
    const std::wstring* size = attribute(element, L"size");
    // A missing size counts as 0 and so fails the check below, like a size that is not a number.
    res->mSize = size ? decimal(*size) : 0;
    if (res->mSize < 1) return Fail("SysFont needs point size");
    res->mBold = attribute(element, L"bold") != nullptr;
    res->mItalic = attribute(element, L"italic") != nullptr;
    res->mShadow = attribute(element, L"shadow") != nullptr;
    res->mUnderline = attribute(element, L"underline") != nullptr;
  }
  return true;
}

// The defaults affect only elements parsed after this one. Nothing here resets them at the end of
// a section or file, so they carry over until another SetDefaults replaces them.
bool ResourceManager::ParseSetDefaults(XMLElement& element) {
  auto trimmed = [](std::string s) {
    if (!s.empty() && (s.back() == '/' || s.back() == '\\')) s.pop_back();
    return s;
  };
  if (const std::wstring* v = attribute(element, L"path")) {
    // An empty path is no default path (a lone "/" would be the root here).
    const std::string path = trimmed(narrow(*v));
    // One trailing slash is removed and one added, so "images" and "images/" both give "images/".
    mDefaultPath = path.empty() ? std::string() : path + "/";
  }
  if (const std::wstring* v = attribute(element, L"idprefix")) mDefaultIdPrefix = trimmed(narrow(*v));
  return true;
}

// ---------------------------------------------------------------------------
// Loading.

void ResourceManager::StartLoadResources(const std::string& group) {
  mError.clear();
  mHasFailed = false;
  mCurResGroup = group;
  mCurResGroupList = &mResGroupMap[group];
  mCurResGroupListItr = mCurResGroupList->begin();
  mGroupUseCounts[group] += 1;
}

void ResourceManager::MarkGroupLoaded(const std::string& group) { mLoadedGroups.insert(group); }

bool ResourceManager::IsGroupLoaded(const std::string& group) const { return mLoadedGroups.count(group) != 0; }

int ResourceManager::GetGroupUseCount(const std::string& group) const {
  auto it = mGroupUseCounts.find(group);
  return it == mGroupUseCounts.end() ? 0 : it->second;
}

// The use count rises even when the group is already loaded, so each call needs its own
// DeleteResources. A group without records loads nothing and succeeds.
bool ResourceManager::LoadResources(const std::string& group) {
  mError.clear();
  mHasFailed = false;
  StartLoadResources(group);
  if (IsGroupLoaded(group)) return true;
  while (LoadNextResource()) {
  }
  if (mHasFailed) return false;
  MarkGroupLoaded(group);
  return true;
}

// Loads at most one record per call, so a caller can spread a group over many steps. Records that
// already hold data are skipped within the same call. False means either the end of the group or a
// failure; HadError tells which.
bool ResourceManager::LoadNextResource() {
  if (mHasFailed || !mCurResGroupList) return false;
  while (mCurResGroupListItr != mCurResGroupList->end()) {
    BaseRes* res = *mCurResGroupListItr++;
    if (res->mFromProgram) continue;
    switch (res->mType) {
      case ResType_Image: {
        auto* image = static_cast<ImageRes*>(res);
        if (!image->mImage) return DoLoadImage(image);
        break;
      }
      case ResType_Sound: {
        auto* sound = static_cast<SoundRes*>(res);
        if (sound->mSoundId == -1) return DoLoadSound(sound);
        break;
      }
      case ResType_Font: {
        auto* font = static_cast<FontRes*>(res);
        if (!font->mFont) return DoLoadFont(font);
        break;
      }
    }
  }
  return false;
}

// Takes the low eight bits of each mask pixel as the new alpha and keeps the colour: 0xFF123456
// with a mask pixel of 0xFF808080 becomes 0x80123456.
bool ResourceManager::ApplyAlphaImage(ImageRes* res, MemoryImage* image) {
  std::unique_ptr<ImageLib::Image> alpha(ImageLib::GetImage(res->mAlphaImage, true));
  if (!alpha) return Fail("Failed to load image: " + res->mAlphaImage);
  // One index runs over both pixel arrays, so unequal sizes would read past the end of the mask or
  // shift its rows.
  if (alpha->mWidth != image->mWidth || alpha->mHeight != image->mHeight)
    return Fail("AlphaImage size mismatch between " + res->mPath + " and " + res->mAlphaImage);
  uint32_t* bits = image->GetBits();
  const size_t n = size_t(image->mWidth) * size_t(image->mHeight);
  for (size_t i = 0; i < n; ++i) bits[i] = (bits[i] & 0x00FFFFFF) | (alpha->mBits[i] << 24);
  image->mHasAlpha = 1;
  image->OnBitsChanged();
  return true;
}

// Stamps one cell-sized mask onto each cel of the image, using the row and column counts from the
// manifest.
bool ResourceManager::ApplyAlphaGrid(ImageRes* res, MemoryImage* image) {
  std::unique_ptr<ImageLib::Image> grid(ImageLib::GetImage(res->mAlphaGridImage, true));
  if (!grid) return Fail("Failed to load image: " + res->mAlphaGridImage);
  const int rows = res->mRows, cols = res->mCols;
  // The test avoids a division by zero; the check below then rejects the counts. Division rounds
  // down, so an image 100 wide with 3 columns has cells of 33 and its last pixel column keeps its
  // alpha.
  const int cellW = cols > 0 ? image->mWidth / cols : 0;
  const int cellH = rows > 0 ? image->mHeight / rows : 0;
  if (rows < 1 || cols < 1 || grid->mWidth != cellW || grid->mHeight != cellH)
    return Fail("GridAlphaImage size mismatch between " + res->mPath + " and " + res->mAlphaGridImage);
  uint32_t* bits = image->GetBits();
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      for (int y = 0; y < cellH; ++y)
        for (int x = 0; x < cellW; ++x) {
          // With 16 by 16 cells in an image 64 wide, r = 1, c = 2, y = 5, x = 3 is row 21, column
          // 35, thus index 21 * 64 + 35 = 1379.
          uint32_t& p = bits[size_t(r * cellH + y) * size_t(image->mWidth) + size_t(c * cellW + x)];
          p = (p & 0x00FFFFFF) | (grid->mBits[size_t(y) * size_t(cellW) + size_t(x)] << 24);
        }
  image->mHasAlpha = 1;
  image->OnBitsChanged();
  return true;
}

bool ResourceManager::DoLoadImage(ImageRes* res) {
  // The alpha-only colour is per thread: worker threads decode other images meanwhile.
  ImageLib::gAlphaOnlyColor = res->mAlphaColor;
  std::shared_ptr<MemoryImage> image = mApp ? mApp->GetImage(res->mPath, true) : nullptr;
  // Restored before the failure return, so that the next image decoded on this thread does not
  // inherit this record's colour.
  ImageLib::gAlphaOnlyColor = 0xFFFFFF;
  if (!image) return Fail("Failed to load image: " + res->mPath);
  // An image another user already holds is not changed a second time.
  if (image.use_count() <= 2) {
    if (!res->mAlphaImage.empty()) ApplyAlphaImage(res, image.get());
    if (!res->mAlphaGridImage.empty()) ApplyAlphaGrid(res, image.get());
  }
  res->mImage = image;
  image->mPurgeBits = res->mPurgeBits ? 1 : 0;
  if (res->mAnimInfo.mAnimType != 0) image->mAnimInfo = std::make_unique<ImageAnimInfo>(res->mAnimInfo);
  image->mNumRows = res->mRows;
  image->mNumCols = res->mCols;
  // Purging comes after the alpha steps, which read and write the pixels.
  if (res->mPurgeBits) image->PurgeBits();
  OnResourceLoaded(res);
  return true;
}

bool ResourceManager::DoLoadFont(FontRes* res) {
  std::shared_ptr<Font> font;
  if (res->mSysFont) {
    font = std::make_shared<SysFont>(res->mPath, res->mSize, res->mBold && !IsWin9x(), res->mItalic, res->mUnderline);
  } else if (res->mImagePath.empty()) {
    // A record whose path matches one already loaded shares that Font object instead of reading
    // the file again. Letter case and slash direction do not matter in the match.
    const std::string key = normalized(res->mPath);
    for (auto& [id, record] : mFontMap) {
      auto* other = static_cast<FontRes*>(record);
      if (other != res && other->mFont && normalized(other->mPath) == key) {
        font = other->mFont;
        break;
      }
    }
    if (!font) {
      if (res->mPath.compare(0, 5, "!ref:") == 0) {
        const std::string ref = res->mPath.substr(5);
        // GetFontById does not load, so the font referred to must have been loaded earlier, for
        // example by standing earlier in the group.
        font = GetFontById(ref);
        if (!font) return Fail("Ref font not found: " + ref);
      } else {
        font = GetResourceFont(res->mPath);
        // A descriptor that is not there is a failed load, not an empty font.
        if (!font) return Fail("Failed to load font: " + res->mPath);
      }
    }
  }
  // The cast gives null for other kinds of font and for a null pointer, and both skip this block.
  if (auto* image_font = dynamic_cast<ImageFont*>(font.get())) {
    if (!image_font->IsInitialized()) return Fail("Failed to load font: " + res->mPath);
    if (!res->mTags.empty()) {
      // Tags are split at commas and white space, however long the list.
      std::string tag;
      for (size_t i = 0; i <= res->mTags.size(); ++i) {
        // The loop runs one place past the end and sees a comma there, which flushes the last tag.
        // "bold, 12" adds "bold" at the comma, nothing at the space and "12" at the end.
        const char c = i < res->mTags.size() ? res->mTags[i] : ',';
        if (c == ',' || c == ' ' || c == '\r' || c == '\n' || c == '\t') {
          if (!tag.empty()) image_font->AddTag(tag);
          tag.clear();
        } else {
          tag.push_back(c);
        }
      }
      image_font->Prepare();
    }
  }
  res->mFont = font;
  OnResourceLoaded(res);
  return true;
}

bool ResourceManager::DoLoadSound(SoundRes* res) {
  DSoundManager* sound = mApp ? mApp->GetSoundManager() : nullptr;
  // Without a sound manager the id is -1, so that case ends in the same failure as having no free
  // id.
  const int id = sound ? sound->GetFreeSoundId() : -1;
  if (id < 0) return Fail("Out of free sound ids");
  if (!sound->LoadSound(id, res->mPath)) return Fail("Failed to load sound: " + res->mPath);
  if (res->mVolume >= 0) sound->SetBaseVolume(id, res->mVolume);
  if (res->mPanning != 0) sound->SetBasePan(id, res->mPanning);
  // Stored only after the load has succeeded; after a failure the record still says -1 and can be
  // tried again.
  res->mSoundId = id;
  OnResourceLoaded(res);
  return true;
}

// ---------------------------------------------------------------------------
// Look-ups.

int ResourceManager::GetNumResources(const std::string& group) const {
  // An empty name counts all records, including those supplied by the program, which the count for
  // a named group leaves out.
  if (group.empty()) return int(mImageMap.size() + mSoundMap.size() + mFontMap.size());
  int n = 0;
  for (const ResMap* map : {&mImageMap, &mSoundMap, &mFontMap})
    for (const auto& [id, record] : *map)
      if (record->mResGroup == group && !record->mFromProgram) ++n;
  return n;
}

// Loads a single image on demand, without touching the use count or loaded mark of its group. Null
// stands for an unknown id, a program-supplied record that has no image yet, or a failed load.
std::shared_ptr<MemoryImage> ResourceManager::LoadImageById(const std::string& id) {
  auto it = mImageMap.find(id);
  if (it == mImageMap.end()) return nullptr;
  // The cast relies on each map holding records of one kind only, as the three parse methods
  // ensure by the map they pass.
  auto* res = static_cast<ImageRes*>(it->second);
  if (res->mImage) return res->mImage;
  if (res->mFromProgram) return nullptr;
  return DoLoadImage(res) ? res->mImage : nullptr;
}

std::shared_ptr<Font> ResourceManager::LoadFontById(const std::string& id) {
  auto it = mFontMap.find(id);
  if (it == mFontMap.end()) return nullptr;
  auto* res = static_cast<FontRes*>(it->second);
  if (res->mFont) return res->mFont;
  if (res->mFromProgram) return nullptr;
  return DoLoadFont(res) ? res->mFont : nullptr;
}

// Only looks: a record that is not loaded gives null, the same as an unknown id.
std::shared_ptr<MemoryImage> ResourceManager::GetImageById(const std::string& id) const {
  auto it = mImageMap.find(id);
  return it == mImageMap.end() ? nullptr : static_cast<ImageRes*>(it->second)->mImage;
}

std::shared_ptr<Font> ResourceManager::GetFontById(const std::string& id) const {
  auto it = mFontMap.find(id);
  return it == mFontMap.end() ? nullptr : static_cast<FontRes*>(it->second)->mFont;
}

// Does not load either; a known id whose data is not loaded throws just like an unknown one.
std::shared_ptr<MemoryImage> ResourceManager::GetImageOrThrow(const std::string& id) {
  auto it = mImageMap.find(id);
  if (it != mImageMap.end() && static_cast<ImageRes*>(it->second)->mImage)
    return static_cast<ImageRes*>(it->second)->mImage;
  // The exception names this look-up; the first failure stays recorded.
  const std::string text = "Image resource not found: " + id;
  Fail(text);
  throw ResourceManagerException(text);
}

int ResourceManager::GetSoundOrThrow(const std::string& id) {
  auto it = mSoundMap.find(id);
  if (it != mSoundMap.end() && static_cast<SoundRes*>(it->second)->mSoundId != -1)
    return static_cast<SoundRes*>(it->second)->mSoundId;
  const std::string text = "Sound resource not found: " + id;
  Fail(text);
  throw ResourceManagerException(text);
}

std::shared_ptr<Font> ResourceManager::GetFontOrThrow(const std::string& id) {
  auto it = mFontMap.find(id);
  if (it != mFontMap.end() && static_cast<FontRes*>(it->second)->mFont)
    return static_cast<FontRes*>(it->second)->mFont;
  const std::string text = "Font resource not found: " + id;
  Fail(text);
  throw ResourceManagerException(text);
}

// ---------------------------------------------------------------------------
// Releasing.

void ResourceManager::DeleteResources(const std::string& group) {
  auto it = mGroupUseCounts.find(group);
  if (it == mGroupUseCounts.end())
    it = mGroupUseCounts.emplace(group, 0).first;
  else
    --it->second;
  if (it->second != 0) return;
  DeleteResourcesInMap(mImageMap, group);
  DeleteResourcesInMap(mSoundMap, group);
  DeleteResourcesInMap(mFontMap, group);
  mLoadedGroups.erase(group);
}

// An empty group name matches each record in the map. Records stay registered and only let go of
// their data; an image or font that someone else still holds lives on through its shared pointer.
void ResourceManager::DeleteResourcesInMap(ResMap& map, const std::string& group) {
  for (auto& [id, record] : map)
    if (group.empty() || record->mResGroup == group) record->DeleteResource();
}

}  // namespace Pax

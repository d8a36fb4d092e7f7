// The developer aids of the application object: the function keys, the
// overlays, the texture memory report, the screenshot and the image list.

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>

#include "framework/app/DebugReports.h"
#include "framework/app/PaxAppBase.h"
#include "framework/d3d/D3DInterface.h"
#include "framework/d3d/D3dImages.h"
#include "framework/fonts/SysFont.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/ImageLib.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/media/Sound.h"
#include "framework/util/StringUtil.h"
#include "framework/widgets/WidgetManager.h"
#include "platform/Files.h"
#include "platform/window/Window.h"

namespace Pax {
namespace {

constexpr uint32_t kF3 = 0x72, kF5 = 0x74, kF8 = 0x77, kF10 = 0x79, kF11 = 0x7A;

// Reads until the stream ends instead of asking for a size, because files under /proc report a
// size of 0. A file that cannot be opened gives an empty string, which ProcValueBytes turns into
// -1.
std::string read_text(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Cuts every character down to one char, so it suits ASCII text such as grouped digits.
std::string narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// Draws the lines in white on the image's black, with the font when there is
// one.
void draw_lines(MemoryImage& image, Font* font, const std::vector<std::wstring>& lines) {
  image.FillRect(Rect(0, 0, image.mWidth, image.mHeight), Color(0, 0, 0, 255), 0);
  if (font) {
    Graphics g(&image);
    const Rect clip(0, 0, image.mWidth, image.mHeight);
    for (size_t k = 0; k < lines.size(); ++k) {
      // The extra 4 pixels separate the first line from the rest. With an ascent of 10 and a
      // height of 12 the baselines are 10, 26, 38 and so on.
      const int y = font->GetAscent() + (k ? static_cast<int>(k) * font->GetHeight() + 4 : 0);
      font->DrawString(&g, 2, y, lines[k], Color(255, 255, 255, 255), clip);
    }
  }
  image.OnBitsChanged();
}

// Writes the image's pixels as PNG, or as JPEG of the quality when it is set.
bool write_image(const std::string& path, MemoryImage& image, int jpeg_quality = 0) {
  const uint32_t* bits = image.GetBits();
  // Without pixels or with an empty size nothing is written and the caller gets false.
  if (!bits || image.mWidth <= 0 || image.mHeight <= 0) return false;
  ImageLib::Image out(image.mWidth, image.mHeight);
  if (!out.mBits) return false;
  std::copy(bits, bits + static_cast<size_t>(image.mWidth) * static_cast<size_t>(image.mHeight), out.mBits);
  return jpeg_quality ? ImageLib::WriteJPEGImage(path, &out, jpeg_quality) : ImageLib::WritePNGImage(path, &out);
}

}  // namespace

bool PaxAppBase::IsAltKeyReserved(uint32_t ch) {
  // The mask keeps the value in the range tolower accepts, and the lower-casing makes R and r the
  // same key. The reserved keys are Enter (13) and R.
  ch = static_cast<uint32_t>(std::tolower(static_cast<int>(ch & 0xFF)));
  return ch == 13 || ch == 'r';
}

// F3 and F5 are acted on but still return false, while F8, F10 and F11 return true. Without a
// widget manager both modifiers count as released, so the plain variant of a key runs.
bool PaxAppBase::HandleDebugKey(uint32_t key) {
  const bool shift = mWidgetManager && mWidgetManager->mKeyDown[platform::key::shift];
  const bool ctrl = mWidgetManager && mWidgetManager->mKeyDown[platform::key::control];
  switch (key) {
    case kF3:
      if (shift) {
        // Shift+F3 switches between mode 0 (statistics) and mode 1 (mouse position) and turns the
        // overlay on even if it was hidden.
        if (++mShowFPSMode >= 2) mShowFPSMode = 0;
        mShowFPS = true;
      } else {
        mShowFPS = !mShowFPS;
      }
      if (mWidgetManager) mWidgetManager->MarkAllDirty();
      if (mShowFPS) {
        mOverlayStartMs = platform::window_system().time_ms();
        mOverlayFrames = 0;
        mOverlayFPS = 0;
        // Makes the next DrawDebugOverlay redraw at once with a rate of 0 instead of waiting for a
        // full second of frames.
        mOverlayReset = true;
      }
      return false;
    case kF5:
      mDebugDraw = !mDebugDraw;
      // The device's draw paths draw wireframe while it is set.
      if (mD3DInterface) mD3DInterface->mDebugDraw = mDebugDraw;
      return false;
    case kF8: ReportMemoryUsage(); return true;
    case kF10:
      if (ctrl) {
        // Any multiplier other than 0.25 becomes 0.25, including one set by the playback keys. The
        // exact comparison works because 0.25 has an exact binary form.
        mUpdateMultiplier = mUpdateMultiplier == 0.25 ? 1.0 : 0.25;
      } else if (shift) {
        mStepMode = 0;
        // Leaving step mode restarts the clock and empties the accumulator, so the time spent
        // stepping is not made up by a burst of updates.
        mLastTime = platform::window_system().time_ms();
        mUpdateTimeAccumulator = 0;
      } else {
        mStepMode = 1;
      }
      return true;
    case kF11:
      if (shift) DumpImageList();
      else TakeScreenshot();
      return true;
    default: return false;
  }
}

void PaxAppBase::ResetFrameStats() {
  mFrameVP8Time = 0;
  // The countdown is tested before it is lowered, so after a reset to 100 the next hundred calls
  // keep the peaks and the one after them clears them.
  if (mStatsCountdown-- <= 0) {
    mMaxTriangles = mMaxStateChanges = mMaxVP8Time = mMaxDrawCalls = 0;
    mStatsCountdown = 100;
  }
}

// Only copies a finished overlay image to the lower right corner, 10 pixels from both edges;
// DrawDebugOverlay and DrawMousePosOverlay make the images. Until the image of the current mode
// exists, nothing is drawn. In an 800 pixel wide game the 150 pixel statistics image starts at x
// 640.
void PaxAppBase::DrawOverlayOnScreen() {
  if (!mShowFPS || !mWidgetManager || !mWidgetManager->mImage) return;
  MemoryImage* overlay = mShowFPSMode == 0 ? mStatsImage.get() : mMouseImage.get();
  if (!overlay) return;
  Graphics g(mWidgetManager->mImage);
  g.DrawImage(overlay, mWidth - overlay->mWidth - 10, mHeight - overlay->mHeight - 10);
}

// Keeps the highest figure seen since ResetFrameStats last cleared them, so the overlay shows
// peaks and not the last frame.
void PaxAppBase::UpdateFrameStats(int triangles, int state_changes, int vp8_time, int draw_calls) {
  mMaxTriangles = std::max(mMaxTriangles, triangles);
  mMaxStateChanges = std::max(mMaxStateChanges, state_changes);
  mMaxVP8Time = std::max(mMaxVP8Time, vp8_time);
  mMaxDrawCalls = std::max(mMaxDrawCalls, draw_calls);
}

// The overlays' font when the application gave none: Tahoma 8 (through the
// font matcher), made by the first overlay that needs it.
static Font* debug_font(Font*& font, std::unique_ptr<Font>& own) {
  // font is a plain pointer used for drawing, and own holds the object when it was made here. A
  // font set by the application is therefore used as it is and not owned.
  if (!font) {
    if (!own) own.reset(new SysFont("Tahoma", 8, false, false, false));
    font = own.get();
  }
  return font;
}

// Must run once per drawn frame, because it also counts the frames. The text is rebuilt at most
// once a second, apart from the first call after a reset; the calls between return early and leave
// the old image standing.
void PaxAppBase::DrawDebugOverlay() {
  ++mOverlayFrames;
  const int font_height = debug_font(mDebugFont, mOwnDebugFont)->GetHeight();
  if (!mStatsImage) {
    mStatsImage.reset(new MemoryImage());
    // Line k starts k font heights down plus 4 pixels, so nine lines need 9 heights + 4. The size
    // chosen here holds them for fonts up to 28 pixels high.
    mStatsImage->Create(150, 8 * font_height + 32);
    mStatsImage->SetAlphaFlags(false, false);
    mStatsImage->SetVolatile(true);
    mStatsImage->PurgeBits();
  }
  const double now = platform::window_system().time_ms();
  const double elapsed = now - mOverlayStartMs;
  if (elapsed < 1000 && !mOverlayReset) return;
  // Right after a reset no full interval has been measured, so the rate is given as 0.
  mOverlayFPS = mOverlayReset ? 0 : Debug::FramesPerSecond(mOverlayFrames, elapsed);
  mOverlayReset = false;
  mOverlayStartMs = now;
  mOverlayFrames = 0;

  Debug::OverlayFigures f;
  // The channel and sound figures are not filled in here and keep the defaults of the struct.
  f.fps = mOverlayFPS;
  f.triangles = mMaxTriangles;
  f.state_changes = mMaxStateChanges;
  f.vp8_time = mMaxVP8Time;
  f.draw_calls = mMaxDrawCalls;
  // The process's memory and its peak, and what the system has available.
  const std::string status = read_text("/proc/self/status");
  f.memory = Debug::ProcValueBytes(status, "VmRSS");
  f.peak = Debug::ProcValueBytes(status, "VmHWM");
  f.available = Debug::ProcValueBytes(read_text("/proc/meminfo"), "MemAvailable");
  mOverlayLines = Debug::OverlayLines(f);
  draw_lines(*mStatsImage, mDebugFont, mOverlayLines);
}

void PaxAppBase::DrawMousePosOverlay(int x, int y) {
  if (!mWidgetManager) return;
  const int font_height = debug_font(mDebugFont, mOwnDebugFont)->GetHeight();
  if (!mMouseImage) {
    mMouseImage.reset(new MemoryImage());
    mMouseImage->Create(50, font_height + 4);
    mMouseImage->SetAlphaFlags(false, false);
    mMouseImage->SetVolatile(true);
    mMouseImage->PurgeBits();
  }
  // Shares mOverlayLines with the statistics overlay, so the member holds the text of whichever
  // overlay was drawn last.
  mOverlayLines = {FormatWideString(L"%d,%d", x, y)};
  draw_lines(*mMouseImage, mDebugFont, mOverlayLines);
}

std::string PaxAppBase::MemoryUsageText() {
  int32_t texture_total = 0, packed_total = 0, unpacked_total = 0;
  // Indexed directly by the format kind (1, 2, 4 or 8), so the other slots are not printed. A kind
  // outside 0 to 8 still counts in the texture total.
  int count[9] = {}, bytes[9] = {};
  for (MemoryImage* image : mMemoryImageSet) {
    if (image->mTextureData) {
      const int kind = image->mTextureData->mFormatKind;
      const int32_t texture = image->mTextureData->mByteTotal;
      texture_total += texture;
      if (kind >= 0 && kind < 9) {
        ++count[kind];
        // An image that has compressed bits is charged to its format with the compressed size, any
        // other with its texture size. The unpacked total therefore covers just the images without
        // compressed bits.
        if (image->mCompressedBits) {
          bytes[kind] += image->mCompressedSize;
        } else {
          bytes[kind] += texture;
          unpacked_total += texture;
        }
      }
    }
    // Counted outside the texture test, so images without a texture add to the packed total too
    // and it can exceed the sum of the format lines.
    if (image->mCompressedBits) packed_total += image->mCompressedSize;
  }
  // The division drops the remainder: 1023 bytes show as 0 KB.
  auto kb = [](int32_t b) { return narrow(GroupDigits(b / 1024)); };
  std::string text = FormatString("3D-Mode is %s (3D is %s on this system)\r\n", "On", "Recommended");
  text += FormatString("VSyncUpdates is %s\r\n\r\n", mFractionalUpdates ? "On" : "Off");
  text += FormatString("Num Images: %d\r\n", static_cast<int>(mMemoryImageSet.size()));
  text += FormatString("Num Sounds: %d\r\n", mSoundManager ? mSoundManager->GetNumSounds() : 0);
  text += "Texture Memory: " + kb(texture_total) + " KB\r\n";
  text += "Usage memmory:\n";
  text += FormatString("A8R8G8B8: %d - %s KB\r\n", count[1], kb(bytes[1]).c_str());
  text += FormatString("A4R4G4B4: %d - %s KB\r\n", count[2], kb(bytes[2]).c_str());
  text += FormatString("R5G6B5: %d - %s KB\r\n", count[4], kb(bytes[4]).c_str());
  text += FormatString("Palette8: %d - %s KB\r\n", count[8], kb(bytes[8]).c_str());
  text += "Texture Packed Memory: " + kb(packed_total) + " KB\r\n";
  text += "Texture UnPacked Memory: " + kb(unpacked_total) + " KB\r\n";
  return text;
}

void PaxAppBase::ReportMemoryUsage() {
  std::lock_guard<CriticalSection> l(mD3DInterface->GetCriticalSection());
  ShowMessageBox(MemoryUsageText(), std::string("Video Stats"), 0);
}

// Draws the widgets anew into a memory image instead of reading the screen back. The overlay,
// which DrawOverlayOnScreen puts on the widget manager's own image, is not added here.
void PaxAppBase::TakeScreenshot() {
  MemoryImage image;
  image.Create(mWidth, mHeight);
  image.Clear();
  if (mWidgetManager) {
    Graphics g(&image);
    mWidgetManager->DrawWidgetsTo(&g);
  }
  const std::string base = GetAppDataFolder();
  // Without a data folder of our own nothing is written.
  if (!base.empty()) {
    const std::string folder = RemoveTrailingSlash(base) + "/_screenshots";
    MakeDirectories(folder);
    std::vector<std::string> names;
    // When the folder cannot be listed, names stays empty and the number becomes 1. Other entries,
    // "." and ".." among them, are ignored by NextScreenshotNumber.
    if (DIR* dir = opendir(folder.c_str())) {
      while (dirent* e = readdir(dir)) names.push_back(e->d_name);
      closedir(dir);
    }
    write_image(folder + "/image" + std::to_string(Debug::NextScreenshotNumber(names)) + ".png", image);
  }
  // Restarting the clock keeps the time spent drawing and writing the file from being made up by
  // extra updates.
  mUpdateTimeAccumulator = 0;
  mLastTime = platform::window_system().time_ms();
}

// Writes an HTML table of the registered images plus a thumbnail and a full picture for each one
// that has pixels. The previous dump is removed first, so no pictures of a longer old list stay
// behind.
void PaxAppBase::DumpImageList() {
  const std::string base = GetAppDataFolder();
  // The delete below must never reach a folder that is not ours.
  if (base.empty()) return;
  const std::string folder = RemoveTrailingSlash(base) + "/_dump";
  // Anything under the name that is not a folder (a link planted there) is
  // removed itself, never what it points to; a folder goes with its content.
  struct stat st {};
  if (lstat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
    platform::remove_file(folder.c_str());
  else
    DeleteFolderTree(folder);
  if (!Debug::CreateFolderRetrying(folder)) return;

  std::lock_guard<CriticalSection> l(mD3DInterface->GetCriticalSection());
  // A fixed copy of the set gives every image a position that rows and order can refer to.
  std::vector<MemoryImage*> images(mMemoryImageSet.begin(), mMemoryImageSet.end());
  std::vector<Debug::ImageRow> rows;
  for (MemoryImage* image : images) rows.push_back(Debug::MeasureImage(*image));
  // The rows are ordered by total; keep the images in the same order.
  std::vector<size_t> order(rows.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Has to run before ImageListHtml, which reorders rows itself. Both use a stable sort by falling
  // total, so row N of the table and the files numbered N belong to the same image, even among
  // equal totals.
  std::stable_sort(order.begin(), order.end(), [&rows](size_t a, size_t b) { return rows[a].Total() > rows[b].Total(); });
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char when[64] = {};
  asctime_r(&local, when);
  const std::string html = Debug::ImageListHtml(rows, when);
  {
    std::ofstream out(folder + "/imagelist.html", std::ios::binary);
    out << html;
  }
  for (size_t i = 0; i < order.size(); ++i) {
    MemoryImage copy(*images[order[i]]);
    const uint32_t* bits = copy.GetBits();
    const int w = copy.mWidth, h = copy.mHeight;
    // A skipped image still uses up its number, so the files after it keep matching their rows.
    if (!bits || w <= 0 || h <= 0) continue;
    MemoryImage thumb;
    thumb.Create(64, 64);
    uint32_t* to = thumb.GetBits();
    // Picks one source pixel per thumbnail pixel and stretches both axes to 64, whatever the
    // proportions of the image.
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        to[y * 64 + x] = bits[Debug::ThumbnailSource(y, h) * w + Debug::ThumbnailSource(x, w)];
    thumb.OnBitsChanged();
    char name[32];
    std::snprintf(name, sizeof name, "%04d", static_cast<int>(i));
    write_image(folder + "/thumb" + name + ".jpg", thumb, 80);
    write_image(folder + "/img" + name + ".png", copy);
  }
  mUpdateTimeAccumulator = 0;
  mLastTime = platform::window_system().time_ms();
}

}  // namespace Pax

/*
 * Computes and formats the figures behind the developer reports, without needing the application
 * object. For the image list, MeasureImage turns an image into a row of byte counts and
 * ImageListHtml sorts the rows and prints them with totals. For the overlay, ProcValueBytes takes
 * memory figures out of /proc text, FramesPerSecond gives the rate, and OverlayLines formats both.
 * The remaining helpers choose a screenshot number, sample thumbnails and create the dump folder.
 * Nothing is kept between calls; the results depend on the arguments and, for the folder, on the
 * file system.
 */
#include "framework/app/DebugReports.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "framework/d3d/D3dImages.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/util/StringUtil.h"

namespace Pax {
namespace Debug {
namespace {

std::string group(int32_t v) {
  const std::wstring w = GroupDigits(v);
  return std::string(w.begin(), w.end());
}

// Empty content becomes a non-breaking space, so the table cell is not left without content.
std::string cell(const std::string& content) { return "<TD>" + (content.empty() ? "&nbsp;" : content) + "</TD>\n"; }

}  // namespace

std::string TextureFormatName(int kind) {
  switch (kind) {
    case 1: return "A8R8G8B8";
    case 2: return "A4R4G4B4";
    case 4: return "R5G6B5";
    case 8: return "Palette8";
    default: return std::string();
  }
}

// Buffers an image does not have count as 0. A 64 by 64 image has n = 4096, which gives 16384
// bytes of pixels, 5120 with a palette, and 4096 for either run-length table.
ImageRow MeasureImage(MemoryImage& image) {
  ImageRow r;
  r.width = image.mWidth;
  r.height = image.mHeight;
  const int32_t n = image.mWidth * image.mHeight;
  if (image.mBits) r.bits = 4 * n;
  if (image.mCompressedBits) r.packed = image.mCompressedSize;
  if (image.mColorTable && image.mColorIndices) r.palletized = n + 1024;
  // With a palette the native alpha data is counted as a fixed 1024 bytes, otherwise as 4 bytes
  // per pixel.
  if (image.mNativeAlphaData) r.native_alpha = image.mColorTable && image.mColorIndices ? 1024 : 4 * n;
  if (image.mRLAlphaData) r.rl_alpha = n;
  if (image.mRLAdditiveData) r.rl_additive = n;
  if (image.mTextureData) {
    r.texture = image.mTextureData->mByteTotal;
    r.format = TextureFormatName(image.mTextureData->mFormatKind);
  }
  r.is_volatile = image.mVolatile != 0;
  r.forced = image.mForced != 0;
  r.has_alpha = image.mHasAlpha != 0;
  r.has_trans = image.mHasTrans != 0;
  r.path = image.mFilePath;
  return r;
}

std::string ImageListHtml(std::vector<ImageRow>& rows, const std::string& time_text) {
  // Sorts the caller's vector. The row index then becomes the number in the picture links, so the
  // caller has to write its files in the same order.
  std::stable_sort(rows.begin(), rows.end(), [](const ImageRow& a, const ImageRow& b) { return a.Total() > b.Total(); });
  ImageRow sum;
  int32_t total = 0;
  for (const auto& r : rows) {
    total += r.Total();
    sum.bits += r.bits, sum.packed += r.packed, sum.palletized += r.palletized, sum.texture += r.texture;
    sum.native_alpha += r.native_alpha, sum.rl_alpha += r.rl_alpha, sum.rl_additive += r.rl_additive;
  }
  std::string html = "<HTML><BODY BGCOLOR=EEEEFF><CENTER><FONT SIZE=+2><B>" + time_text + "</B></FONT><BR>\n";
  html += "Total Image Allocation: " + group(total) + " bytes<BR>";
  html += "<TABLE BORDER=1 CELLSPACING=0 CELLPADDING=4>";
  char name[32];
  for (size_t i = 0; i < rows.size(); ++i) {
    const ImageRow& r = rows[i];
    html += "<TR>\n";
    std::snprintf(name, sizeof name, "%04d", static_cast<int>(i));
    html += std::string("<TD><A HREF=img") + name + ".png><IMG SRC=thumb" + name + ".jpg WIDTH=64 HEIGHT=64></A></TD>\n";
    html += "<TD ALIGN=RIGHT>" + std::to_string(r.width) + " x " + std::to_string(r.height) + "<BR>" + group(r.Total()) +
            " bytes</TD>\n";
    html += cell("mBits<BR>" + group(r.bits));
    html += cell("PackedMemory<BR>" + group(r.packed));
    html += cell("Palletized<BR>" + group(r.palletized));
    html += cell("Texture<BR>" + r.format + "<BR>" + group(r.texture));
    html += cell(r.is_volatile ? "Volatile" : "");
    html += cell(r.forced ? "Forced" : "");
    html += cell(r.has_alpha ? "HasAlpha" : "");
    html += cell(r.has_trans ? "HasTrans" : "");
    html += cell("NativeAlpha<BR>" + group(r.native_alpha));
    html += cell("RLAlpha<BR>" + group(r.rl_alpha));
    html += cell("RLAdditive<BR>" + group(r.rl_additive));
    html += cell(r.path);
    html += "</TR>\n";
  }
  html += "<TR>\n<TD>Totals</TD>\n";
  for (int32_t v : {total, sum.bits, sum.packed, sum.palletized, sum.texture}) html += cell(group(v));
  // Fills the four flag columns. With the label, five sums, three alpha sums and an empty path
  // cell this makes 14 cells, as many as an image row has.
  for (int k = 0; k < 4; ++k) html += cell("");
  for (int32_t v : {sum.native_alpha, sum.rl_alpha, sum.rl_additive}) html += cell(group(v));
  html += cell("");
  html += "</TR>\n";
  html += "</TABLE></CENTER></BODY></HTML>";
  return html;
}

// Gaps are not filled: image2.png and image5.png give 6. An empty list gives 1.
int NextScreenshotNumber(const std::vector<std::string>& file_names) {
  int highest = 0;
  for (const auto& name : file_names) {
    int n = 0;
    char rest[8] = {};
    // "image" then a number then exactly ".png".
    if (std::sscanf(name.c_str(), "image%d%7s", &n, rest) == 2 && std::string(rest) == ".png") highest = std::max(highest, n);
  }
  return highest + 1;
}

int ThumbnailSource(int i, int size) {
  // Samples at the middle of the thumbnail pixel. For a size of 128, positions 0 and 63 give 1 and
  // 127; the result stays below size because 63.5 / 64 is less than 1.
  return static_cast<int>(std::floor((i + 0.5) * size)) / 64;
}

int64_t ProcValueBytes(const std::string& text, const std::string& key) {
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // The colon must follow the key directly, so a longer key that begins the same way does not
    // match.
    if (line.compare(0, key.size(), key) == 0 && line.size() > key.size() && line[key.size()] == ':') {
      char* stop = nullptr;
      const long long kb = std::strtoll(line.c_str() + key.size() + 1, &stop, 10);
      // strtoll leaves stop at its start when there are no digits, which tells a missing number
      // from a real 0. "VmRSS:   1234 kB" gives 1263616.
      if (stop == line.c_str() + key.size() + 1 || kb < 0) return -1;
      return static_cast<int64_t>(kb) * 1024;
    }
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return -1;
}

std::vector<std::wstring> OverlayLines(const OverlayFigures& f) {
  // A missing figure arrives as -1 and is shown as 0 MB.
  auto mb = [](int64_t bytes) { return static_cast<int>(bytes < 0 ? 0 : bytes >> 20); };
  return {
      FormatWideString(L"FPS: %d", f.fps),
      FormatWideString(L"Triangles: %d", f.triangles),
      FormatWideString(L"RenderStates: %d", f.state_changes),
      FormatWideString(L"VP8 time: %d", f.vp8_time),
      FormatWideString(L"n_dp: %d", f.draw_calls),
      FormatWideString(L"c(a, p, f): %d, %d, %d", f.channels, f.playing, f.free_channels),
      FormatWideString(L"snds: %d/ %d", f.sounds, 512),
      FormatWideString(L"memory (MB): %d / peak: %d", mb(f.memory), mb(f.peak)),
      FormatWideString(L"mem free (MB): %d", mb(f.available)),
  };
}

int FramesPerSecond(int frames, double elapsed_ms) {
  if (elapsed_ms <= 0) return 0;
  // Adding 0.5 before the cut rounds: 60 frames in 1005 ms are 59.7 and give 60.
  return static_cast<int>(frames * 1000.0 / elapsed_ms + 0.5);
}

bool CreateFolderRetrying(const std::string& folder, int limit_ms) {
  for (int waited = 0;; waited += 100) {
    // Success means that this call made the folder; one that already exists is waited for and not
    // accepted.
    if (mkdir(folder.c_str(), 0700) == 0) return true;
    // Anything but a folder still on its way out is final.
    if (errno != EEXIST && errno != ENOTEMPTY && errno != EBUSY) return false;
    // Only a folder can still be on its way out: anything else in the way
    // stays there.
    struct stat st {};
    if (errno == EEXIST && lstat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return false;
    // Checked after the attempt, so a limit of 5000 gives 51 attempts with 50 pauses, and a limit
    // of 0 still tries once.
    if (waited >= limit_ms) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace Debug
}  // namespace Pax

#pragma once
// The pieces of the developer reports that do not need the application:
// the image list's rows and HTML, the screenshot numbering, the thumbnail
// sampling, the statistics overlay's lines and the memory figures of /proc.

#include <cstdint>
#include <string>
#include <vector>

namespace Pax {

class MemoryImage;

namespace Debug {

// The memory columns of one registered image.
struct ImageRow {
  int width = 0, height = 0;
  int32_t bits = 0, packed = 0, palletized = 0, texture = 0;
  int32_t native_alpha = 0, rl_alpha = 0, rl_additive = 0;
  std::string format;  // texture format name, empty without a texture
  bool is_volatile = false, forced = false, has_alpha = false, has_trans = false;
  std::string path;
  int32_t Total() const { return bits + packed + palletized + native_alpha + rl_alpha + rl_additive + texture; }
};

ImageRow MeasureImage(MemoryImage& image);
// The texture format's name of a texture format kind (1, 2, 4, 8).
std::string TextureFormatName(int kind);

// "_dump/imagelist.html": the rows are put in order of their totals, largest
// first (equal totals keep their order); rows gets that order.
std::string ImageListHtml(std::vector<ImageRow>& rows, const std::string& time_text);

// The number of the next screenshot: one past the highest "image<n>.png".
int NextScreenshotNumber(const std::vector<std::string>& file_names);

// The source coordinate a 64-pixel thumbnail samples for position i.
int ThumbnailSource(int i, int size);

// A "Key:   1234 kB" value of /proc/self/status or /proc/meminfo, in bytes;
// -1 when missing.
int64_t ProcValueBytes(const std::string& text, const std::string& key);

struct OverlayFigures {
  int fps = 0, triangles = 0, state_changes = 0, vp8_time = 0, draw_calls = 0;
  int channels = 32, playing = 0, free_channels = 32;
  int sounds = 0;
  int64_t memory = 0, peak = 0, available = 0;  // bytes
};
// The nine lines of the statistics overlay.
std::vector<std::wstring> OverlayLines(const OverlayFigures& f);
// Frames per second over elapsed milliseconds, rounded.
int FramesPerSecond(int frames, double elapsed_ms);

// Creates the folder, retrying every 100 ms while an old one is still being
// removed, for 5 s at most; something else than a folder in the way fails at
// once.
bool CreateFolderRetrying(const std::string& folder, int limit_ms = 5000);

}  // namespace Debug
}  // namespace Pax

#pragma once
// The least font layer the graphics code needs: a face found by name through
// fontconfig, the extent of one character and its coverage drawn white on
// black into a 32-bit top-down bitmap. Sizes are pixels at 96 dots per inch.

#include <cstdint>
#include <memory>
#include <string>

namespace platform {
namespace fonts {

// Dots per inch of the screen the fonts are measured for.
constexpr int screen_dpi = 96;

class Face {
 public:
  // The best match for the family, null when nothing can be opened.
  // pixel_height is the character (em) height in pixels.
  static std::unique_ptr<Face> open(const std::string& family, int pixel_height, bool bold, bool italic);
  ~Face();
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  // Advance width and line height of one character, in pixels.
  void extent(uint32_t code, int& width, int& height) const;
  // Fills the character's extent box at (x, y) with black and draws its
  // coverage as grey levels (blue, green and red bytes equal, top byte 0).
  // Everything outside the bitmap is left out.
  void draw(uint32_t code, int x, int y, uint32_t* bits, int bitmap_width, int bitmap_height) const;
  // The file the face was read from.
  const std::string& file() const { return file_; }

 struct Library;

 private:
  Face() = default;
  std::shared_ptr<Library> library_;
  void* face_ = nullptr;  // FT_Face
  std::string file_;
  int ascender_ = 0;
  int line_height_ = 0;
};

}  // namespace fonts
}  // namespace platform

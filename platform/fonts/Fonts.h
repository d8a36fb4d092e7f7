#pragma once
// The system font layer: a face found by name through fontconfig (DejaVu Sans
// when the asked-for family is not installed), its size metrics, hinted
// advances, and the coverage of one character drawn white on black into a
// 32-bit top-down bitmap. Sizes are pixels at 96 dots per inch. The layer is
// started by the first face and fontconfig is given back at exit.

#include <cstdint>
#include <memory>
#include <string>

namespace platform {
namespace fonts {

// Dots per inch of the screen the fonts are measured for.
constexpr int screen_dpi = 96;

// The family used for a face that is not installed.
constexpr const char* fallback_family = "DejaVu Sans";

// Points to pixels at the dots per inch, rounded to the nearest pixel.
inline int points_to_pixels(int points, int dpi = screen_dpi) {
  return static_cast<int>((int64_t(points) * dpi + (points >= 0 ? 36 : -36)) / 72);
}

class Face {
 public:
  // The best match for the family, null when nothing can be opened.
  // pixel_height is the character (em) height in pixels. With underline,
  // draw() also draws the face's underline under each character's advance.
  static std::unique_ptr<Face> open(const std::string& family, int pixel_height, bool bold, bool italic,
                                    bool underline = false);
  // The first face of the font file itself, with no look-up and no fallback;
  // null when the file cannot be read as a font.
  static std::unique_ptr<Face> open_file(const std::string& file, int pixel_height, bool underline = false);
  ~Face();
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  // Advance width and line height of one character, in pixels.
  void extent(uint32_t code, int& width, int& height) const;
  // The hinted advance of one character in pixels (0 when it cannot be loaded).
  int advance(uint32_t code) const;
  // From the size metrics: the baseline below the top of a line, and the
  // line height (ascent plus descent).
  int ascent() const { return ascender_; }
  int height() const { return line_height_; }
  // The family fontconfig matched (the face's own family name for a face
  // opened from its file).
  const std::string& family() const { return family_; }
  // Fills the character's extent box at (x, y) with black and draws its
  // coverage as grey levels (blue, green and red bytes equal, top byte 0).
  // Everything outside the bitmap is left out.
  void draw(uint32_t code, int x, int y, uint32_t* bits, int bitmap_width, int bitmap_height) const;
  // The file the face was read from.
  const std::string& file() const { return file_; }

 struct Library;

 private:
  Face() = default;
  // The face at the index of the file at the size; the family is left to the caller.
  static std::unique_ptr<Face> load(const std::string& file, int index, int pixel_height, bool underline);
  std::shared_ptr<Library> library_;
  void* face_ = nullptr;  // FT_Face
  std::string file_;
  std::string family_;
  bool underline_ = false;
  int underline_top_ = 0;  // below the top of the line
  int underline_thickness_ = 0;
  int ascender_ = 0;
  int line_height_ = 0;
};

}  // namespace fonts
}  // namespace platform

/*
 * Finds fonts through fontconfig, opens them with FreeType and draws single characters into 32-bit
 * pixel buffers. open turns a family name into a file and face index, and load opens that face and
 * works out its line metrics in whole pixels. Drawing then uses those metrics to place each glyph
 * in a cell as wide as its advance. Faces share one FreeType library, which lives as long as any
 * of them.
 */
#include "platform/fonts/Fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace platform {
namespace fonts {

// Owns the FreeType instance. The handle stays null when initialisation fails, and load checks for
// that.
struct Face::Library {
  FT_Library handle = nullptr;
  Library() {
    if (FT_Init_FreeType(&handle) != 0) handle = nullptr;
  }
  ~Library() {
    if (handle) FT_Done_FreeType(handle);
  }
};

namespace {

std::shared_ptr<Face::Library> shared_library() {
  static std::mutex lock;
  // Each Face holds a shared pointer, so the library is freed with the last face and made again on
  // the next load.
  static std::weak_ptr<Face::Library> cached;
  std::lock_guard<std::mutex> guard(lock);
  auto library = cached.lock();
  if (!library) {
    library = std::make_shared<Face::Library>();
    cached = library;
  }
  return library;
}

bool same_family(const char* a, const std::string& b) {
  return FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(a), reinterpret_cast<const FcChar8*>(b.c_str())) == 0;
}

// The font file fontconfig chooses for the family, style and weight; false
// when the match is a face of another family (fontconfig always finds one).
bool match(const std::string& family, bool bold, bool italic, std::string& file, int& index,
           std::string& matched) {
  // fontconfig's configuration lives until the process ends; give it back
  // then, so that leak checks see only real leaks.
  static const bool ready = [] {
    if (!FcInit()) return false;
    std::atexit(FcFini);
    return true;
  }();
  if (!ready) return false;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // The configuration's rules and then the defaults must be filled in before FcFontMatch, which
  // expects a completed pattern.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!found) return false;
  FcChar8* path = nullptr;
  bool ok = FcPatternGetString(found, FC_FILE, 0, &path) == FcResultMatch && path;
  // A face lists its family names (and localised ones); one must be the asked-for family.
  bool named = false;
  FcChar8* name = nullptr;
  for (int n = 0; FcPatternGetString(found, FC_FAMILY, n, &name) == FcResultMatch; ++n) {
    if (same_family(reinterpret_cast<const char*>(name), family)) {
      named = true;
      matched = reinterpret_cast<const char*>(name);
      break;
    }
  }
  ok = ok && named;
  if (ok) {
    // The path and name belong to the found pattern, so they are copied before it is destroyed.
    file = reinterpret_cast<const char*>(path);
    int i = 0;
    // The index picks one face in a file that holds several.
    index = FcPatternGetInteger(found, FC_INDEX, 0, &i) == FcResultMatch ? i : 0;
  }
  FcPatternDestroy(found);
  return ok;
}

// FreeType metrics are in 64ths of a pixel. Adding 32 rounds to the nearest: 95 gives 1 and 100
// gives 2.
int round26_6(long v) { return static_cast<int>((v + 32) >> 6); }

}  // namespace

std::unique_ptr<Face> Face::open(const std::string& family, int pixel_height, bool bold, bool italic,
                                 bool underline) {
  if (family.empty() || pixel_height <= 0 || pixel_height > 4096) return nullptr;
  std::string file, matched;
  int index = 0;
  // The fallback family is tried with the same style, and family() data then holds the name that
  // really matched, not the one asked for.
  if (!match(family, bold, italic, file, index, matched) &&
      !match(fallback_family, bold, italic, file, index, matched))
    return nullptr;
  std::unique_ptr<Face> face = load(file, index, pixel_height, underline);
  if (face) face->family_ = matched;
  return face;
}

std::unique_ptr<Face> Face::open_file(const std::string& file, int pixel_height, bool underline) {
  if (file.empty() || pixel_height <= 0 || pixel_height > 4096) return nullptr;
  std::unique_ptr<Face> face = load(file, 0, pixel_height, underline);
  if (face) {
    // A font file may carry no family name, and a null must not reach the string.
    const char* name = static_cast<FT_Face>(face->face_)->family_name;
    face->family_ = name ? name : "";
  }
  return face;
}

std::unique_ptr<Face> Face::load(const std::string& file, int index, int pixel_height, bool underline) {
  std::unique_ptr<Face> face(new Face);
  face->library_ = shared_library();
  if (!face->library_->handle) return nullptr;
  FT_Face handle = nullptr;
  if (FT_New_Face(face->library_->handle, file.c_str(), index, &handle) != 0) return nullptr;
  // The handle is stored before the size is set, so that an early return lets the destructor free
  // it.
  face->face_ = handle;
  face->file_ = file;
  if (FT_Set_Pixel_Sizes(handle, 0, static_cast<FT_UInt>(pixel_height)) != 0) return nullptr;
  face->ascender_ = round26_6(handle->size->metrics.ascender);
  // The descender is negative below the baseline, so subtracting it adds: 950 and -250 give 1200,
  // or 19 pixels.
  face->line_height_ = round26_6(handle->size->metrics.ascender - handle->size->metrics.descender);
  face->underline_ = underline;
  if (FT_IS_SCALABLE(handle)) {
    // Font units to pixels; the position is the top of the line below the baseline.
    const long position = FT_MulFix(handle->underline_position, handle->size->metrics.y_scale);
    const long thickness = FT_MulFix(handle->underline_thickness, handle->size->metrics.y_scale);
    face->underline_thickness_ = std::max(1, round26_6(thickness));
    // FreeType's position is negative below the baseline, so subtracting it moves down; half the
    // thickness then centres the stroke. Ascender 15, position -2 and thickness 2 give row 16.
    face->underline_top_ = face->ascender_ - round26_6(position) - face->underline_thickness_ / 2;
  } else {
    face->underline_thickness_ = 1;
    face->underline_top_ = face->ascender_ + 1;
  }
  return face;
}

Face::~Face() {
  // This runs before the library_ member is released, as a face must be freed before its library.
  if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
}

void Face::extent(uint32_t code, int& width, int& height) const {
  width = advance(code);
  height = line_height_;
}

int Face::advance(uint32_t code) const {
  FT_Face face = static_cast<FT_Face>(face_);
  // A character that cannot be loaded has width 0, so its cell covers no pixels.
  if (FT_Load_Char(face, code, FT_LOAD_DEFAULT) != 0) return 0;
  return round26_6(face->glyph->advance.x);
}

void Face::draw(uint32_t code, int x, int y, uint32_t* bits, int bitmap_width, int bitmap_height) const {
  FT_Face face = static_cast<FT_Face>(face_);
  int width = 0, height = 0;
  // This loads the glyph into the face's single slot, so it must come before the rendering load
  // below, whose bitmap it would replace.
  extent(code, width, height);
  for (int j = std::max(0, y); j < std::min(bitmap_height, y + height); ++j)
    for (int i = std::max(0, x); i < std::min(bitmap_width, x + width); ++i) bits[size_t(j) * bitmap_width + i] = 0;
  if (underline_) {
    for (int j = std::max(0, y + underline_top_); j < std::min(bitmap_height, y + underline_top_ + underline_thickness_);
         ++j)
      for (int i = std::max(0, x); i < std::min(bitmap_width, x + width); ++i)
        bits[size_t(j) * bitmap_width + i] = 0xFFFFFF;
  }
  // On failure the cell is already cleared and underlined.
  if (FT_Load_Char(face, code, FT_LOAD_RENDER) != 0) return;
  const FT_Bitmap& b = face->glyph->bitmap;
  if (b.pixel_mode != FT_PIXEL_MODE_GRAY) return;
  const int left = x + face->glyph->bitmap_left;
  // bitmap_top counts up from the baseline: with y 0, ascender 15 and bitmap_top 11, the glyph
  // starts at row 4.
  const int top = y + ascender_ - face->glyph->bitmap_top;
  for (unsigned row = 0; row < b.rows; ++row) {
    const int ty = top + static_cast<int>(row);
    if (ty < 0 || ty >= bitmap_height) continue;
    // The pitch can be negative for bitmaps stored bottom up, so the offset is computed signed.
    const unsigned char* source = b.buffer + static_cast<long>(row) * b.pitch;
    for (unsigned col = 0; col < b.width; ++col) {
      const int tx = left + static_cast<int>(col);
      if (tx < 0 || tx >= bitmap_width) continue;
      const uint32_t c = source[col];
      if (c == 0) continue;
      uint32_t& pixel = bits[size_t(ty) * bitmap_width + tx];
      const uint32_t have = pixel & 0xFF;
      // Taking the brighter value keeps the underline and any overlapping ink whole. Pixels are
      // grey, so the low byte stands for all three: coverage 0x80 over black gives 0x808080.
      const uint32_t v = std::max(have, c);
      pixel = v | v << 8 | v << 16;
    }
  }
}

}  // namespace fonts
}  // namespace platform

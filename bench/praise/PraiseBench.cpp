// Making the praise pictures of 100 gathered chains (the texts of counts 3 to
// 11 in turn, each looked up in the skin, measured, and drawn in its colour
// into a new cleared picture with a system font) against FreeType measuring
// and drawing the same strings at the same pixel size into new cleared
// 32-bit pictures.

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/effects/BenchSkin.h"
#include "bench/support/BenchHost.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyManager.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"
#include "framework/fonts/SysFont.h"
#include "framework/graphics/MemoryImage.h"
#include "game/effects/FloatStringForSubmitController.h"
#include "game/effects/StringForSubmitImageStarter.h"
#include "platform/fonts/Fonts.h"

namespace {

using corva::lumbrel::StringForSubmitImageStarter;

const int kPoints = 15, kPixels = 20;  // 15 points at 96 dots per inch
const int kImages = 100;
const int kFirst = 3, kLast = 11;
const wchar_t* const kTexts[] = {L"Nice", L"Good!", L"Well done!", L"Great!", L"Perfect!",
                                 L"Wonderful!", L"Excellent!", L"Superb!", L"Magnificent!"};
const uint32_t kColours[] = {0xFFFFFFu, 0xFFE040u, 0x40FF40u, 0x40C0FFu, 0xFF8040u,
                             0xFF40FFu, 0xFFFF80u, 0x80FFFFu, 0xFFC0C0u};

bench_support::BenchHost& host() {
  static bench_support::BenchHost h;
  return h;
}

// The skin with the praise texts and colours.
struct PraiseSkin {
  PraiseSkin() {
    for (int n = kFirst; n <= kLast; ++n) {
      corva::fw::skin()->set_text("root/submit_string/@l" + std::to_string(n), kTexts[n - kFirst]);
      const uint32_t c = kColours[n - kFirst];
      corva::properties::PropertyManager* lang = corva::fw::PropertyManagerSelecter::instance()->manager(
          corva::fw::lang_property_manager_id);
      const std::string set = "root/submit_string/l" + std::to_string(n);
      corva::properties::Properties* s = lang->properties(set);
      if (!s) s = lang->create_properties(set);
      s->add_property(boost::shared_ptr<corva::properties::Property>(new corva::properties::Property(
          "color", std::to_string(c >> 16) + "," + std::to_string((c >> 8) & 0xFF) + "," +
                       std::to_string(c & 0xFF))));
    }
  }
  bench_skin::Scopes scopes;
};

void BM_MakePraiseImages(benchmark::State& state) {
  host();
  PraiseSkin skin;
  StringForSubmitImageStarter::FontPtr font(new Pax::SysFont(nullptr, "DejaVu Sans", kPoints, 0));
  corva::lumbrel::FloatStringForSubmitController strings;
  StringForSubmitImageStarter starter(&font, &strings);
  // The font renders its glyphs once, on its first drawing.
  if (!starter.make_praise_image(kFirst)) state.SkipWithError("no praise text");
  int64_t pixels = 0;
  for (auto _ : state) {
    for (int i = 0; i < kImages; ++i) {
      const boost::shared_ptr<Pax::MemoryImage> image =
          starter.make_praise_image(kFirst + i % (kLast - kFirst + 1));
      pixels += int64_t(image->GetWidth()) * image->GetHeight();
      benchmark::DoNotOptimize(image->GetBits());
    }
  }
  state.counters["pixels_per_image"] =
      benchmark::Counter(double(pixels) / (double(state.iterations()) * kImages));
}
BENCHMARK(BM_MakePraiseImages)->Unit(benchmark::kMicrosecond);

struct FreeType {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  FreeType(const std::string& file, int pixels) {
    FT_Init_FreeType(&lib);
    FT_New_Face(lib, file.c_str(), 0, &face);
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels));
  }
  ~FreeType() {
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
  }
};

// The same strings: measured by their hinted advances, then each glyph
// rendered and written as coverage in the string's colour into a new cleared
// picture as wide as the string and as high as the face's line.
void BM_FreeTypePraiseStrings(benchmark::State& state) {
  auto face = platform::fonts::Face::open("DejaVu Sans", kPixels, false, false);
  if (!face) {
    state.SkipWithError("no DejaVu Sans");
    return;
  }
  FreeType ft(face->file(), kPixels);
  const int ascent = int((ft.face->size->metrics.ascender + 63) >> 6);
  const int height = ascent + int((-ft.face->size->metrics.descender + 63) >> 6);
  int64_t pixels = 0;
  for (auto _ : state) {
    for (int i = 0; i < kImages; ++i) {
      const int n = i % (kLast - kFirst + 1);
      const std::wstring text = kTexts[n];
      const uint32_t rgb = kColours[n];
      int width = 0;
      for (wchar_t c : text) {
        FT_Load_Char(ft.face, FT_ULong(c), FT_LOAD_DEFAULT);
        width += int((ft.face->glyph->advance.x + 32) >> 6);
      }
      std::vector<uint32_t> bits(size_t(width) * height, 0u);
      int pen = 0;
      for (wchar_t c : text) {
        if (FT_Load_Char(ft.face, FT_ULong(c), FT_LOAD_RENDER) != 0) continue;
        const FT_Bitmap& bm = ft.face->glyph->bitmap;
        const int left = pen + ft.face->glyph->bitmap_left, top = ascent - ft.face->glyph->bitmap_top;
        for (unsigned row = 0; row < bm.rows; ++row) {
          const int y = top + int(row);
          if (y < 0 || y >= height) continue;
          for (unsigned col = 0; col < bm.width; ++col) {
            const int x = left + int(col);
            if (x < 0 || x >= width) continue;
            const uint32_t a = bm.buffer[row * bm.pitch + col];
            uint32_t& p = bits[size_t(y) * width + x];
            if (a > (p >> 24)) p = (a << 24) | rgb;
          }
        }
        pen += int((ft.face->glyph->advance.x + 32) >> 6);
      }
      pixels += int64_t(width) * height;
      benchmark::DoNotOptimize(bits.data());
    }
  }
  state.counters["pixels_per_image"] =
      benchmark::Counter(double(pixels) / (double(state.iterations()) * kImages));
}
BENCHMARK(BM_FreeTypePraiseStrings)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// String drawing and measuring of image fonts and system fonts against
// FreeType doing the same work: the same 100-character string at the same
// pixel size into the same 32-bit buffer.

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchHost.h"
#include "framework/fonts/FontResources.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/AppHost.h"
#include "framework/graphics/ImageResources.h"
#include "framework/fonts/SysFont.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "platform/fonts/Fonts.h"

namespace {

using bench_support::BenchHost;

// Created on the first call, and shared by the image font benchmarks; the system font ones pass a
// null pointer instead.
BenchHost& host() {
  static BenchHost h;
  return h;
}

const std::wstring kText =
    L"The quick brown fox jumps over the lazy dog; PACK MY BOX WITH FIVE DOZEN LIQUOR JUGS! 0123456789 ab";
// With the baseline at row 16, eight rows are left below it for descenders and the shadow's
// offset.
constexpr int kWidth = 1024, kHeight = 24, kBaseline = 16;

// The test font with two more layers (a shadow and an outline) over the same atlas.
std::string three_layer_descriptor() {
  const std::string dir = CORVA_FONT_DATA_DIR;
  std::ifstream in(dir + "/test-font.txt");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The descriptor is written to another folder, so the atlas needs its full path. The 15 is the
  // length of the name with its two quotes; if the text lacks it, find gives npos and replace
  // throws.
  text.replace(text.find("'test-font.png'"), 15, "'" + dir + "/test-font.png'");
  // Both layers are derived from Main, so they come after the file's own text. The shadow is
  // shifted by one pixel and ordered at -1, the glow at 1.
  text += "CreateLayerFrom Shadow Main;\nLayerSetOffset Shadow (1, 1);\nLayerSetBaseOrder Shadow -1;\n"
          "LayerSetColorMult Shadow (0, 0, 0, 0.5);\nCreateLayerFrom Glow Main;\nLayerSetDrawMode Glow 1;\n"
          "LayerSetBaseOrder Glow 1;\n";
  // In the temporary folder of the run (TMPDIR), not always /tmp.
  const std::string path = (std::filesystem::temp_directory_path() / "corva-bench-three-layers.txt").string();
  // The unnamed stream is flushed and closed here, before the path is handed to the font. A later
  // call overwrites the same file.
  std::ofstream(path) << text;
  return path;
}

struct FreeType {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  FreeType(const std::string& file, int pixels) {
    FT_Init_FreeType(&lib);
    FT_New_Face(lib, file.c_str(), 0, &face);
    // A width of 0 tells FreeType to use the height for both.
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels));
  }
  ~FreeType() {
    // The face goes first, because it belongs to the library and would be gone after the next
    // call.
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
  }
};

void DrawLayeredString(benchmark::State& state) {
  auto font = std::make_unique<Pax::ImageFont>(&host(), three_layer_descriptor());
  Pax::MemoryImage canvas;
  canvas.Create(kWidth, kHeight);
  // The result is dropped on purpose: the pixels are requested before the loop so that a first
  // request is not timed.
  canvas.GetBits();
  Pax::Graphics g(&canvas);
  int width = 0;
  // After this call the loop below runs no iterations, so the font is not drawn with.
  if (!font->IsInitialized()) state.SkipWithError("the test font did not load");
  for (auto _ : state) {
    // The canvas is not cleared between iterations: text lands on earlier text, and no clearing
    // cost enters the time.
    font->DrawLayeredString(&g, 0, kBaseline, kText, Pax::Color(200, 220, 255, 255), Pax::Rect(), nullptr, &width);
    benchmark::DoNotOptimize(canvas.mBits);
  }
  // A glyph counts once per layer, hence the 3. The flags turn the count into glyphs per second
  // and then invert it: 300 glyphs in 6 microseconds give 2e-8 seconds, shown as 20n.
  state.counters["ns_per_glyph"] = benchmark::Counter(double(kText.size()) * 3,
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}
BENCHMARK(DrawLayeredString);

void ImageFontStringWidth(benchmark::State& state) {
  auto font = std::make_unique<Pax::ImageFont>(&host(), three_layer_descriptor());
  for (auto _ : state) benchmark::DoNotOptimize(font->StringWidth(kText));
  state.counters["ns_per_glyph"] = benchmark::Counter(double(kText.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                                                benchmark::Counter::kInvert);
}
BENCHMARK(ImageFontStringWidth);

void SysFontStringWidth(benchmark::State& state) {
  // Size 9 is in points: at 96 dots per inch that is 9 * 96 / 72 = 12 pixels, the size the
  // FreeType benchmarks set.
  Pax::SysFont font(nullptr, "DejaVu Sans", 9, 0);
  for (auto _ : state) benchmark::DoNotOptimize(font.StringWidth(kText));
  state.counters["ns_per_glyph"] = benchmark::Counter(double(kText.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                                                benchmark::Counter::kInvert);
}
BENCHMARK(SysFontStringWidth);

void SysFontDrawString(benchmark::State& state) {
  Pax::SysFont font(nullptr, "DejaVu Sans", 9, 0);
  Pax::MemoryImage canvas;
  canvas.Create(kWidth, kHeight);
  canvas.GetBits();
  Pax::Graphics g(&canvas);
  // One draw ahead of the loop keeps work done just for the first string out of the measurement.
  font.DrawString(&g, 0, kBaseline, kText, Pax::Color::White, Pax::Rect());
  for (auto _ : state) {
    font.DrawString(&g, 0, kBaseline, kText, Pax::Color::White, Pax::Rect());
    benchmark::DoNotOptimize(canvas.mBits);
  }
  state.counters["ns_per_glyph"] = benchmark::Counter(double(kText.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                                                benchmark::Counter::kInvert);
}
BENCHMARK(SysFontDrawString);

// FreeType measuring: the sum of the hinted advances.
void FreeTypeMeasure(benchmark::State& state) {
  // This face serves to find the font's file; the measuring goes through a separate FreeType face
  // opened on it.
  auto face = platform::fonts::Face::open("DejaVu Sans", 12, false, false);
  FreeType ft(face->file(), 12);
  for (auto _ : state) {
    long width = 0;
    for (wchar_t c : kText) {
      FT_Load_Char(ft.face, FT_ULong(c), FT_LOAD_DEFAULT);
      // Advances are in 1/64 pixel, and adding 32 rounds to the nearest: 480, or 7.5 pixels,
      // becomes 8. The next load overwrites the glyph slot, so the advance is read at once.
      width += (ft.face->glyph->advance.x + 32) >> 6;
    }
    benchmark::DoNotOptimize(width);
  }
  state.counters["ns_per_glyph"] = benchmark::Counter(double(kText.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                                                benchmark::Counter::kInvert);
}
BENCHMARK(FreeTypeMeasure);

// FreeType rendering: each glyph rendered and blended in colour into the
// same kind of memory image the image font draws into.
void FreeTypeRender(benchmark::State& state) {
  auto face = platform::fonts::Face::open("DejaVu Sans", 12, false, false);
  FreeType ft(face->file(), 12);
  Pax::MemoryImage canvas;
  canvas.Create(kWidth, kHeight);
  uint32_t* bits = canvas.GetBits();
  // The same colour as in DrawLayeredString.
  const uint32_t r = 200, gr = 220, b = 255;
  for (auto _ : state) {
    int pen = 0;
    for (wchar_t c : kText) {
      // A glyph that fails to load is passed over together with its advance, so the pen stays
      // where it was.
      if (FT_Load_Char(ft.face, FT_ULong(c), FT_LOAD_RENDER) != 0) continue;
      const FT_Bitmap& bm = ft.face->glyph->bitmap;
      // bitmap_top counts upwards from the baseline while rows count downwards: a top of 9 starts
      // the glyph at row 7.
      const int left = pen + ft.face->glyph->bitmap_left, top = kBaseline - ft.face->glyph->bitmap_top;
      for (unsigned row = 0; row < bm.rows; ++row) {
        const int y = top + int(row);
        if (y < 0 || y >= kHeight) continue;
        for (unsigned col = 0; col < bm.width; ++col) {
          const int x = left + int(col);
          if (x < 0 || x >= kWidth) continue;
          // Rows are pitch bytes apart, which can be more than the width. The byte is the
          // coverage, from 0 to 255.
          const uint32_t a = bm.buffer[row * bm.pitch + col];
          uint32_t& p = bits[size_t(y) * kWidth + x];
          const uint32_t inv = 255 - a;
          const uint32_t pr = (p >> 16) & 0xFF, pg = (p >> 8) & 0xFF, pb = p & 0xFF;
          // Coverage 128 of red 200 over black gives 200 * 128 / 255 = 100. At coverage 0 the
          // colour stays as it was, but alpha is still set to 255.
          p = 0xFF000000u | ((r * a + pr * inv) / 255) << 16 | ((gr * a + pg * inv) / 255) << 8 | ((b * a + pb * inv) / 255);
        }
      }
      // Rounded as in FreeTypeMeasure, so the drawn and the measured widths agree.
      pen += int((ft.face->glyph->advance.x + 32) >> 6);
    }
    benchmark::DoNotOptimize(bits);
  }
  state.counters["ns_per_glyph"] = benchmark::Counter(double(kText.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                                                benchmark::Counter::kInvert);
}
BENCHMARK(FreeTypeRender);

}  // namespace

BENCHMARK_MAIN();

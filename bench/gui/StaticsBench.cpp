// The GUI's text engine and image drawing beside references on the same work: the text spot's
// layout of a 2,000-character paragraph at width 300 against Pango laying out the same text in
// the same DejaVu face, and the clipped and scaled image draws into 800x600 against pixman.

#include <benchmark/benchmark.h>
#include <pango/pangoft2.h>
#include <pixman.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/RatioSummary.h"
#include "corva/fw/gui/ImageDrawing.h"
#include "corva/fw/gui/TextSpot.h"
#include "framework/fonts/SysFont.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"

namespace {

// Times three pieces of GUI work, each as a pair of benchmarks fed by the same generated input:
// one runs the program's own code, the other a library. Text comes from Paragraph, pixels from
// SpritePixels and BackgroundPixels, so both sides of a pair start from equal data. Ours and
// Pixman build their images before the timed loop, and the draws then land at the places given by
// kX and kY. main finds the pairs by function name, so renaming a benchmark means changing its
// string there too.
constexpr int W = 800, H = 600, SW = 256, SH = 256, kLayoutWidth = 300, kPoints = 12;

// About 2,000 characters of words of varied length, separated by single spaces.
std::wstring Paragraph()
{
    static const wchar_t* words[] = {L"spots",  L"draw",   L"where", L"their", L"owner", L"says", L"a",
                                     L"screen", L"passes", L"its",   L"graphics", L"translated",
                                     L"to",     L"the",    L"origin", L"of",  L"every", L"control",
                                     L"and",    L"each",   L"line",   L"breaks", L"at", L"width"};
    std::wstring text;
    unsigned i = 0;
    while (text.size() < 2000) {
        if (!text.empty())
            text += L' ';
        // The i / 3 term shifts the stride of 7 now and then, so the order does not simply repeat
        // every 24 words: i = 0, 1, 2, 3 give indices 0, 7, 14, 22, that is "spots screen origin
        // at".
        text += words[(i * 7 + i / 3) % (sizeof(words) / sizeof(words[0]))];
        ++i;
    }
    // The loop stops only once the text has reached 2000 characters, so the surplus is cut here,
    // possibly in the middle of the last word.
    text.resize(2000);
    return text;
}

void BM_TextSpot_Layout(benchmark::State& state)
{
    boost::shared_ptr<Pax::Font> font(new Pax::SysFont(nullptr, "DejaVu Sans", kPoints, 0));
    corva::fw::TextSpot spot;
    spot.set_dimensions(corva::math::Dimensions2<int>(kLayoutWidth, 10000));
    spot.set_text(Paragraph());
    unsigned lines = 0;
    for (auto _ : state) {
        spot.set_font(font);  // drops the cached lines
        // With the lines dropped, asking for their count is what makes the layout happen inside
        // the timed loop.
        lines = spot.line_count();
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = lines;
}
BENCHMARK(BM_TextSpot_Layout);

void BM_Pango_Layout(benchmark::State& state)
{
    PangoFontMap* map = pango_ft2_font_map_new();
    // At 96 dpi a 12 point face is 12 * 96 / 72 = 16 pixels high. The size in the description
    // string below is a literal, so it must be changed together with kPoints.
    pango_ft2_font_map_set_resolution(PANGO_FT2_FONT_MAP(map), 96, 96);
    PangoContext* context = pango_font_map_create_context(map);
    PangoFontDescription* desc = pango_font_description_from_string("DejaVu Sans 12");
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, desc);
    // Pango measures in units of 1/1024 pixel, so 300 pixels are passed as 307200.
    pango_layout_set_width(layout, kLayoutWidth * PANGO_SCALE);
    // Breaks between words, and inside a word only when it does not fit on a line by itself.
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    const std::wstring wide = Paragraph();
    // Each wide character is narrowed to one byte, which is valid UTF-8 for Pango only while the
    // word list stays ASCII.
    const std::string text(wide.begin(), wide.end());  // ASCII
    int lines = 0;
    for (auto _ : state) {
        pango_layout_set_text(layout, text.c_str(), int(text.size()));  // drops the old layout
        // Pango lays out lazily: without this query the loop would time little more than storing
        // the text.
        lines = pango_layout_get_line_count(layout);
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = lines;
    g_object_unref(layout);
    pango_font_description_free(desc);
    g_object_unref(context);
    g_object_unref(map);
}
BENCHMARK(BM_Pango_Layout);

// A sprite with transparent corners, soft edges and an opaque middle.
std::vector<uint32_t> SpritePixels()
{
    std::vector<uint32_t> px(size_t(SW) * SH);
    for (int y = 0; y < SH; ++y)
        for (int x = 0; x < SW; ++x) {
            const double d = std::hypot(x - 127.5, y - 127.5);
            // Alpha falls with the distance from the centre: 255 inside radius 100, then from 252
            // at 100 down to 9 at 127, and 0 from 128 on. A corner lies about 180 away and is
            // fully transparent.
            const uint32_t a = d < 100 ? 255 : d < 128 ? uint32_t((128 - d) * 9) : 0;
            // Column and row serve directly as red and green, which fits in a byte only while SW
            // and SH are at most 256. The colours are not multiplied by alpha here.
            px[size_t(y * SW + x)] = a << 24 | uint32_t(x) << 16 | uint32_t(y) << 8 | 0x40;
        }
    return px;
}

std::vector<uint32_t> BackgroundPixels()
{
    // A multiplicative hash of the index scatters the colours; pixel 1 becomes 0xFF9E3779. Alpha
    // is 255 throughout, so premultiplying would change nothing and Pixman uses these pixels as
    // they are.
    std::vector<uint32_t> px(size_t(W) * H);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8 & 0xFFFFFF);
    return px;
}

std::vector<uint32_t> Premultiplied(std::vector<uint32_t> px)
{
    for (uint32_t& p : px) {
        const uint32_t a = p >> 24;
        // Division truncates: a channel of 200 at alpha 128 becomes 25600 / 255 = 100. Alpha
        // itself is kept.
        p = a << 24 | ((p >> 16 & 0xFF) * a / 255) << 16 | ((p >> 8 & 0xFF) * a / 255) << 8 | (p & 0xFF) * a / 255;
    }
    return px;
}

// Eight draws across the destination, the first and last cut by its edges.
const int kX[8] = {-100, 60, 160, 260, 360, 460, 560, 680};
// Paired with kX by index. Unscaled, the first draw at (-100, -60) leaves 156x196 pixels visible
// and the last at (680, 420) leaves 120x180.
const int kY[8] = {-60, 100, 200, 344, 50, 300, 150, 420};

// The Graphics draws into dest through a pointer, so dest is declared before g and outlives it.
// The sprite is handed over with its colours not premultiplied, unlike the source in Pixman.
struct Ours {
    Pax::MemoryImage dest{nullptr}, sprite{nullptr};
    std::unique_ptr<Pax::Graphics> g;
    Ours()
    {
        const std::vector<uint32_t> bg = BackgroundPixels(), sp = SpritePixels();
        dest.SetBits(bg.data(), W, H, true);
        sprite.SetBits(sp.data(), SW, SH, true);
        g.reset(new Pax::Graphics(&dest));
    }
};

// The pixman images use the vectors' memory in place, so the vectors must not be resized while the
// images exist. The destructor body releases the images before the vectors go.
struct Pixman {
    std::vector<uint32_t> dst, src;
    pixman_image_t* d;
    pixman_image_t* s;
    Pixman() : dst(BackgroundPixels()), src(Premultiplied(SpritePixels()))
    {
        // The last argument is the row stride in bytes, 800 * 4 = 3200.
        d = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, dst.data(), W * 4);
        s = pixman_image_create_bits(PIXMAN_a8r8g8b8, SW, SH, src.data(), SW * 4);
    }
    ~Pixman()
    {
        pixman_image_unref(d);
        pixman_image_unref(s);
    }
};

void BM_DrawImageClipped(benchmark::State& state)
{
    Ours o;
    for (auto _ : state) {
        for (int i = 0; i < 8; ++i)
            corva::fw::draw_image_clipped(&o.sprite, o.g.get(), kX[i], kY[i], Pax::Color::White, 0);
        benchmark::DoNotOptimize(o.dest.mBits);
    }
}
BENCHMARK(BM_DrawImageClipped);

void BM_Pixman_Clipped(benchmark::State& state)
{
    Pixman p;
    for (auto _ : state) {
        // The full sprite size is passed even for places partly outside; pixman clips the
        // rectangle to the destination itself.
        for (int i = 0; i < 8; ++i)
            pixman_image_composite32(PIXMAN_OP_OVER, p.s, nullptr, p.d, 0, 0, 0, 0, kX[i], kY[i], SW, SH);
        benchmark::DoNotOptimize(p.dst.data());
    }
}
BENCHMARK(BM_Pixman_Clipped);

constexpr float kFactor = 1.5f;

void BM_DrawImageScaled(benchmark::State& state)
{
    Ours o;
    for (auto _ : state) {
        for (int i = 0; i < 8; ++i)
            corva::fw::draw_image_scaled(&o.sprite, o.g.get(), kX[i], kY[i], Pax::Color::White, kFactor, 0);
        benchmark::DoNotOptimize(o.dest.mBits);
    }
}
BENCHMARK(BM_DrawImageScaled);

// pixman with the same 1.5 scale through an inverse transform and a bilinear filter.
void BM_Pixman_Scaled(benchmark::State& state)
{
    Pixman p;
    pixman_transform_t t;
    // The transform maps destination to source, hence the reciprocal: destination column 300 reads
    // around source column 200.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(1.0 / kFactor), pixman_double_to_fixed(1.0 / kFactor));
    pixman_image_set_transform(p.s, &t);
    pixman_image_set_filter(p.s, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    // The composited rectangle is given in destination pixels, rounded to nearest: 256 * 1.5 gives
    // 384.
    const int dw = int(SW * kFactor + 0.5f), dh = int(SH * kFactor + 0.5f);
    for (auto _ : state) {
        for (int i = 0; i < 8; ++i)
            pixman_image_composite32(PIXMAN_OP_OVER, p.s, nullptr, p.d, 0, 0, 0, 0, kX[i], kY[i], dw, dh);
        benchmark::DoNotOptimize(p.dst.data());
    }
}
BENCHMARK(BM_Pixman_Scaled);

} // namespace

int main(int argc, char** argv) {
  return bench_support::run_with_ratios(argc, argv, {
      {"text spot layout", "BM_TextSpot_Layout", "BM_Pango_Layout"},
      {"draw image clipped", "BM_DrawImageClipped", "BM_Pixman_Clipped"},
      {"draw image scaled", "BM_DrawImageScaled", "BM_Pixman_Scaled"}});
}

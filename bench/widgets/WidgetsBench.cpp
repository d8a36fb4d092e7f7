// A screen of 500 widgets (a fill and a small translucent image each) updated
// and drawn into an 800x600 memory image, against pixman compositing the same
// fills and images; and the worst case of dirty marking, where every widget
// overlaps every other and none covers the area opaquely.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <memory>
#include <vector>

#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/WidgetHost.h"
#include "framework/widgets/WidgetManager.h"

namespace {

constexpr int kWidgets = 500, kW = 800, kH = 600, kCellW = 32, kCellH = 24;

struct Host : Pax::WidgetHost {
  int GetFrameTime() const override { return 10; }
  void SetCursorKind(int) override {}
  void ClearForeignCursor() override {}
  bool UpdateAppStep(bool*) override { return false; }
  bool RemoveDialog(int) override { return false; }
  Pax::DialogListener* GetDialogListener() override { return nullptr; }
  bool CopyToClipboard(const std::string&) override { return false; }
  std::string GetClipboard() override { return {}; }
  bool IsAppActive() const override { return true; }
  int GetAppWidth() const override { return kW; }
  int GetAppHeight() const override { return kH; }
};

struct Tile : Pax::Widget {
  void Update() override {
    Pax::Widget::Update();
    ++mTicks;
  }
  void Draw(Pax::Graphics* g) override {
    g->SetColor(mFill);
    g->FillRect(0, 0, mWidth, mHeight);
    g->DrawImage(mImage, 4, 4);
  }
  Pax::Color mFill;
  Pax::Image* mImage = nullptr;
  int mTicks = 0;
};

uint32_t Pixel(int i) {
  const uint32_t a = 96 + (i * 37) % 160;
  const uint32_t c = (i * 2654435761u) & 0xFFFFFF;
  // Premultiplied for pixman; the memory image gets the same values straight.
  return a << 24 | c;
}

struct Screen {
  Screen() : wm(&host) {
    wm.SetScreenMapping({0, 0, kW, kH}, {0, 0, kW, kH});
    image.Create(24, 16);
    uint32_t* bits = image.GetBits();
    for (int i = 0; i < 24 * 16; ++i) bits[i] = Pixel(i);
    image.OnBitsChanged();
    for (int i = 0; i < kWidgets; ++i) {
      tiles.push_back(std::make_unique<Tile>());
      Tile& t = *tiles.back();
      t.Resize((i % 25) * kCellW, (i / 25) * kCellH + (i % 3) * 5, kCellW, kCellH);
      t.mFill = Pax::Color(i % 256, (i * 7) % 256, (i * 13) % 256, i % 2 ? 255 : 160);
      t.mImage = &image;
      wm.AddWidget(&t);
    }
    dest.Create(kW, kH);
  }
  ~Screen() { wm.RemoveAllWidgets(false, false); }
  Host host;
  Pax::WidgetManager wm;
  Pax::MemoryImage image, dest;
  std::vector<std::unique_ptr<Tile>> tiles;
};

void BM_WidgetsUpdateFrame(benchmark::State& state) {
  Screen s;
  for (auto _ : state) benchmark::DoNotOptimize(s.wm.UpdateFrame());
}

void BM_WidgetsDrawTo(benchmark::State& state) {
  Screen s;
  for (auto _ : state) {
    Pax::Graphics g(&s.dest);
    s.wm.DrawWidgetsTo(&g);
  }
}

// The same fills and image draws through one drawing context, without the
// tree: what the traversal adds on top of the drawing itself.
void BM_GraphicsSameScreen(benchmark::State& state) {
  Screen s;
  for (auto _ : state) {
    Pax::Graphics g(&s.dest);
    for (auto& t : s.tiles) {
      g.SetColor(t->mFill);
      g.FillRect(t->mX, t->mY, t->mWidth, t->mHeight);
      g.DrawImage(t->mImage, t->mX + 4, t->mY + 4);
    }
  }
}

// The same fills and image draws as BM_WidgetsDrawTo, composited by pixman.
void BM_PixmanSameScreen(benchmark::State& state) {
  std::vector<uint32_t> dest(kW * kH), src(24 * 16);
  for (int i = 0; i < 24 * 16; ++i) {
    const uint32_t p = Pixel(i), a = p >> 24;
    auto pm = [&](int shift) { return (((p >> shift) & 0xFF) * a / 255) << shift; };
    src[i] = a << 24 | pm(16) | pm(8) | pm(0);
  }
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, dest.data(), kW * 4);
  pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, 24, 16, src.data(), 24 * 4);
  std::vector<pixman_image_t*> fills;
  std::vector<pixman_box32_t> boxes;
  for (int i = 0; i < kWidgets; ++i) {
    const int a = i % 2 ? 255 : 160;
    auto ch = [&](int v) { return static_cast<uint16_t>(v * a / 255 * 257); };
    pixman_color_t c{ch(i % 256), ch((i * 7) % 256), ch((i * 13) % 256), static_cast<uint16_t>(a * 257)};
    fills.push_back(pixman_image_create_solid_fill(&c));
    const int x = (i % 25) * kCellW, y = (i / 25) * kCellH + (i % 3) * 5;
    boxes.push_back({x, y, x + kCellW, y + kCellH});
  }
  for (auto _ : state) {
    for (int i = 0; i < kWidgets; ++i) {
      const pixman_box32_t& b = boxes[i];
      pixman_image_composite32(PIXMAN_OP_OVER, fills[i], nullptr, d, 0, 0, 0, 0, b.x1, b.y1, kCellW, kCellH);
      pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, b.x1 + 4, b.y1 + 4, 24, 16);
    }
    benchmark::DoNotOptimize(dest.data());
  }
  for (auto* f : fills) pixman_image_unref(f);
  pixman_image_unref(s);
  pixman_image_unref(d);
}

// Every widget overlaps every other and has alpha: marking the bottom one
// walks the whole list from each sibling it reaches.
void BM_MarkDirtyOverlappingWorstCase(benchmark::State& state) {
  Host host;
  Pax::WidgetManager wm(&host);
  wm.SetScreenMapping({0, 0, kW, kH}, {0, 0, kW, kH});
  std::vector<std::unique_ptr<Tile>> tiles;
  for (int i = 0; i < kWidgets; ++i) {
    tiles.push_back(std::make_unique<Tile>());
    tiles[i]->Resize(i % 50, i % 40, 600, 400);
    tiles[i]->mHasAlpha = true;
    wm.AddWidget(tiles[i].get());
  }
  for (auto _ : state) {
    for (auto& t : tiles) t->mDirty = false;
    tiles.front()->MarkDirtyOverlapping();
    benchmark::DoNotOptimize(tiles.back()->mDirty);
  }
  wm.RemoveAllWidgets(false, false);
}

}  // namespace

BENCHMARK(BM_WidgetsUpdateFrame);
BENCHMARK(BM_WidgetsDrawTo);
BENCHMARK(BM_GraphicsSameScreen);
BENCHMARK(BM_PixmanSameScreen);
BENCHMARK(BM_MarkDirtyOverlappingWorstCase);
BENCHMARK_MAIN();

// Drawing through the software device against pixman doing the same work on
// the same buffers, and memcpy of the frame as the floor:
//   frame    clear, an 800x600 background, 300 alpha sprites of 64x64,
//            2,000 additive triangles, present;
//   stretch  800x600 onto 1024x768 with bilinear filtering;
//   upload   an opaque 800x600 image into 16-bit texture pieces.
// The summary prints each case's time, its ratio to pixman and its multiple
// of the floor.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "c/g/d3d/D3d.h"
#include "framework/d3d/D3DInterface.h"
#include "framework/d3d/D3dImages.h"
#include "framework/graphics/AppHost.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "tests/framework/d3d/DeviceHost.h"
#include "platform/softdev/SoftDevice.h"

namespace sd = platform::softdev;

namespace {

// Runs three workloads, each as a device, a pixman and a memcpy function, over generated pixels
// and placements that come out the same for every function using them. Each function builds its
// buffers before its state loop and frees them after it, so only the loop is timed. Record
// attaches a milliseconds counter to the run, Summary copies it into gMs under the function's
// name, and main reads gMs once the runs are over. The function names are therefore lookup keys:
// main rebuilds them from a side prefix and a case suffix.
constexpr int W = 800, H = 600;

using Host = device_test::DeviceHost;

// Opaque gradient, red growing with x and green with y. The integer division keeps both below 255:
// x = 400 gives 127 and x = 799 gives 254.
std::vector<uint32_t> Background() {
  std::vector<uint32_t> p(size_t(W) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) p[size_t(y) * W + x] = 0xFF000000u | uint32_t(x * 255 / W) << 16 | uint32_t(y * 255 / H) << 8 | 0x40;
  return p;
}
std::vector<uint32_t> Sprite() {  // premultiplied for pixman; the device gets the straight form
  std::vector<uint32_t> p(64 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // Distance from the sprite's centre, which lies between pixels 31 and 32, in units of 32
      // pixels. Pixel (31, 31) has d of about 0.022 and alpha 249; the corner (0, 0) has d of
      // about 1.39, and the test for d >= 1 keeps its alpha at 0 instead of negative.
      const double d = std::hypot(x - 31.5, y - 31.5) / 32.0;
      p[size_t(y) * 64 + x] = uint32_t(d >= 1 ? 0 : int(255 * (1 - d))) << 24 | 0xFF8040u;
    }
  return p;
}
// Scales each colour channel by alpha, where adding 127 before dividing by 255 rounds to nearest.
// 0x80FF8040 becomes 0x80804020: for red, (255 * 128 + 127) / 255 = 128.
uint32_t Premultiply(uint32_t c) {
  const uint32_t a = c >> 24;
  auto m = [a](uint32_t v) { return (v * a + 127) / 255; };
  return a << 24 | m(c >> 16 & 0xFF) << 16 | m(c >> 8 & 0xFF) << 8 | m(c & 0xFF);
}
struct Placement {
  std::vector<std::pair<int, int>> sprites;
  std::vector<float> tris;  // x, y for three corners
};
// Built once, on the first call, and then shared, so the device and pixman cases of one run draw
// at identical positions. The fixed seed keeps the workload from changing with each start.
const Placement& Places() {
  static const Placement p = [] {
    Placement q;
    std::mt19937 rng(7);
    // Both bounds are inclusive, so a 64-pixel sprite at the largest x, 736, ends exactly at the
    // right edge and is not clipped.
    std::uniform_int_distribution<int> sx(0, W - 64), sy(0, H - 64);
    for (int i = 0; i < 300; ++i) q.sprites.emplace_back(sx(rng), sy(rng));
    // Corners start at least 40 short of the right and bottom edges and legs are at most 40 long,
    // so triangles stay inside the frame too.
    std::uniform_real_distribution<float> px(0, W - 40), py(0, H - 40), leg(4, 40);
    for (int i = 0; i < 2000; ++i) {
      const float x = px(rng), y = py(rng);
      // Each leg is a separate draw, and the braces fix their order from left to right. With all
      // four legs at 10, a triangle at (100, 100) gets the corners (100, 100), (110, 103) and
      // (102, 110).
      q.tris.insert(q.tris.end(), {x, y, x + leg(rng), y + leg(rng) * 0.3f, x + leg(rng) * 0.2f, y + leg(rng)});
    }
    return q;
  }();
  return p;
}

// Milliseconds per iteration by benchmark function name; a function that did not run has no entry.
std::map<std::string, double> gMs;

// The rate flag divides the counter by the measured seconds and the invert flag flips the result,
// leaving milliseconds per iteration. 500 iterations in 2 s give 0.5 / 2 = 0.25, inverted to 4 ms.
void Record(benchmark::State& state, const std::string& key) {
  state.counters["ms"] = benchmark::Counter(double(state.iterations()) * 1e-3,
                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  (void)key;
}

class Summary : public benchmark::ConsoleReporter {
 public:
  // Keeps the normal console output, then picks one value per function. With repetitions, the
  // individual runs and the other aggregates, such as mean and stddev, are passed over.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto it = run.counters.find("ms");
      // The median when repeated, else the single run.
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (it != run.counters.end() && (single || median)) gMs[run.run_name.function_name] = it->second.value;
    }
  }
};

// One started interface for all device cases.
struct Device {
  Host host;
  std::unique_ptr<Pax::D3DInterface> iface;
  std::unique_ptr<Pax::MemoryImage> background, sprite;
  Device(int windowWidth = W, int windowHeight = H) {
    iface.reset(new Pax::D3DInterface(&host));
    // The host holds a plain pointer while iface keeps ownership. It is set before Init, as are
    // the screen and window sizes.
    host.iface = iface.get();
    iface->mScreenWidth = W;
    iface->mScreenHeight = H;
    iface->mWindowWidth = windowWidth;
    iface->mWindowHeight = windowHeight;
    iface->Init();
    background.reset(new Pax::MemoryImage(&host));
    const auto b = Background();
    background->SetBits(b.data(), W, H, true);
    background->mDeviceFlags = 8;  // 32-bit, as pixman's source
    sprite.reset(new Pax::MemoryImage(&host));
    const auto s = Sprite();
    sprite->SetBits(s.data(), 64, 64, true);
  }
  // Members would otherwise be destroyed after this body, and so after the d3d exit call. The
  // explicit resets drop the images while the interface still exists, then the interface, then the
  // module; host goes last as a member.
  ~Device() {
    background.reset();
    sprite.reset();
    iface.reset();
    corva::g::d3d::exit();
  }
};

void DeviceFrame(benchmark::State& state) {
  Device d;
  const Placement& p = Places();
  std::vector<Pax::TriVertex> tris;
  // Every x, y pair becomes one vertex, so 12,000 floats make 6,000 vertices, and the draw call
  // below divides by 3 to get 2,000 triangles.
  for (size_t i = 0; i < p.tris.size(); i += 2) tris.push_back({p.tris[i], p.tris[i + 1], 0, 1, 0, 0, 0, 0, 0x60306090u});
  // Additive triangles go through the untextured triangle path: a fill of one white texel.
  Pax::MemoryImage white(&d.host);
  const uint32_t one = 0xFFFFFFFFu;
  white.SetBits(&one, 1, 1, true);
  for (auto _ : state) {
    {
      // The inner scope ends this Graphics before the flush. A new one each iteration also means
      // the draw mode set for the triangles does not carry over to the next frame's fill and
      // images.
      Pax::Graphics g(d.iface->GetScreenImage());
      g.SetColor(Pax::Color(0, 0, 0, 255));
      g.FillRect(0, 0, W, H);
      g.DrawImage(d.background.get(), 0, 0);
      for (auto& s : p.sprites) g.DrawImage(d.sprite.get(), s.first, s.second);
      g.SetDrawMode(1);
      g.DrawTrianglesTex(&white, tris.data(), int(tris.size() / 3));
    }
    d.iface->Flush();
    benchmark::ClobberMemory();
  }
  // Drops the interface's data for the local image while both still exist; white is destroyed
  // before d.
  d.iface->RemoveImageData(&white);
  Record(state, "frame");
}

// The pixman images wrap these vectors without copying, so drawing lands directly in frame, and
// the vectors must neither be resized nor freed before the unrefs.
void PixmanFrame(benchmark::State& state) {
  std::vector<uint32_t> frame(size_t(W) * H), bg = Background(), sp = Sprite();
  // Pixman's OVER operator expects colour already multiplied by alpha.
  for (auto& c : sp) c = Premultiply(c);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, W, H, frame.data(), W * 4);
  pixman_image_t* bgi = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, bg.data(), W * 4);
  pixman_image_t* spi = pixman_image_create_bits(PIXMAN_a8r8g8b8, 64, 64, sp.data(), 64 * 4);
  pixman_color_t c{0x3030, 0x1818, 0x3636, 0x6060};  // 0x60306090 premultiplied, 16 bits a channel
  pixman_image_t* solid = pixman_image_create_solid_fill(&c);
  const Placement& p = Places();
  std::vector<pixman_triangle_t> tris;
  // Six floats make one triangle, converted to pixman's 16.16 fixed point.
  for (size_t i = 0; i < p.tris.size(); i += 6)
    tris.push_back({{pixman_double_to_fixed(p.tris[i]), pixman_double_to_fixed(p.tris[i + 1])},
                    {pixman_double_to_fixed(p.tris[i + 2]), pixman_double_to_fixed(p.tris[i + 3])},
                    {pixman_double_to_fixed(p.tris[i + 4]), pixman_double_to_fixed(p.tris[i + 5])}});
  const pixman_box32_t all{0, 0, W, H};
  pixman_color_t black{0, 0, 0, 0xFFFF};
  std::vector<uint32_t> shown(frame.size());
  for (auto _ : state) {
    pixman_image_fill_boxes(PIXMAN_OP_SRC, dst, &black, 1, &all);
    pixman_image_composite32(PIXMAN_OP_OVER, bgi, nullptr, dst, 0, 0, 0, 0, 0, 0, W, H);
    for (auto& s : p.sprites) pixman_image_composite32(PIXMAN_OP_OVER, spi, nullptr, dst, 0, 0, 0, 0, s.first, s.second, 64, 64);
    pixman_composite_triangles(PIXMAN_OP_ADD, solid, dst, PIXMAN_a8, 0, 0, 0, 0, int(tris.size()), tris.data());
    std::memcpy(shown.data(), frame.data(), frame.size() * 4);  // the present
    benchmark::ClobberMemory();
  }
  pixman_image_unref(dst);
  pixman_image_unref(bgi);
  pixman_image_unref(spi);
  pixman_image_unref(solid);
  Record(state, "frame");
}

// Copies one 32-bit frame, 800 * 600 * 4 = 1,920,000 bytes.
void FloorFrame(benchmark::State& state) {
  std::vector<uint32_t> a(size_t(W) * H, 1), b(size_t(W) * H);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::ClobberMemory();
  }
  Record(state, "frame");
}

// Works on the software device directly, without the interface the other device cases use. The
// 1024x768 back buffer is the target.
void DeviceStretch(benchmark::State& state) {
  sd::reset_test_config();
  sd::Factory* f = sd::create_factory(31);
  sd::PresentParameters pp;
  pp.back_buffer_width = 1024;
  pp.back_buffer_height = 768;
  pp.back_buffer_format = sd::fmt::x8r8g8b8;
  pp.windowed = true;
  sd::Device* dev = nullptr;
  f->create_device(0, sd::kind_hal, nullptr, sd::create_software_vp, pp, &dev);
  sd::Texture* rt = nullptr;
  dev->create_texture(W, H, 1, sd::usage_render_target, sd::fmt::x8r8g8b8, sd::pool_default, &rt);
  sd::Surface* src = rt->level(0);
  const auto bg = Background();
  // Copied row by row because the surface's pitch may be larger than the W * 4 bytes of a packed
  // row.
  for (int y = 0; y < H; ++y) std::memcpy(src->bits() + size_t(y) * src->pitch(), &bg[size_t(y) * W], W * 4);
  sd::Surface* back = nullptr;
  dev->get_render_target(0, &back);
  for (auto _ : state) {
    dev->stretch_rect(src, nullptr, back, nullptr, 2);
    benchmark::ClobberMemory();
  }
  // Surfaces and texture go before the device that made them, and the device before its factory.
  back->release();
  rt->release();
  dev->release();
  f->release();
  Record(state, "stretch");
}

void PixmanStretch(benchmark::State& state) {
  auto bg = Background();
  std::vector<uint32_t> out(1024 * 768);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_x8r8g8b8, W, H, bg.data(), W * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, 1024, 768, out.data(), 1024 * 4);
  pixman_transform_t t;
  // Pixman's transform maps destination to source, so the scale is the inverse of the enlargement:
  // 800 / 1024 = 0.78125, which takes destination x 512 to source x 400.
  pixman_transform_init_scale(&t, pixman_double_to_fixed(double(W) / 1024), pixman_double_to_fixed(double(H) / 768));
  pixman_image_set_transform(src, &t);
  pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  // Bilinear sampling reaches past the source at the borders: the last column samples around x =
  // 799.1 and needs pixel 800. Padding repeats the edge pixel there instead of blending in
  // transparent black.
  pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, 1024, 768);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  Record(state, "stretch");
}

// Sized by the stretched output, 1024 * 768 * 4 = 3,145,728 bytes, not by the smaller source.
void FloorStretch(benchmark::State& state) {
  std::vector<uint32_t> a(1024 * 768, 1), b(1024 * 768);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::ClobberMemory();
  }
  Record(state, "stretch");
}

void DeviceUpload(benchmark::State& state) {
  Device d;
  d.background->mDeviceFlags = 0;  // opaque: 16-bit pieces
  // A first call outside the loop keeps one-time setup out of the measured time.
  d.iface->PrepareImageTexture(d.background.get());
  for (auto _ : state) {
    // Marks the image as changed before each call, so that every iteration has new content to
    // upload.
    d.background->mChangeCount++;
    d.iface->PrepareImageTexture(d.background.get());
    benchmark::ClobberMemory();
  }
  Record(state, "upload");
}

void PixmanUpload(benchmark::State& state) {
  auto bg = Background();
  std::vector<uint16_t> out(size_t(W) * H);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, bg.data(), W * 4);
  // Pixman takes a uint32_t pointer for any format and a stride in bytes that must be a multiple
  // of 4; W * 2 = 1600 satisfies this, but an odd width would not.
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_r5g6b5, W, H, reinterpret_cast<uint32_t*>(out.data()), W * 2);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, W, H);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  Record(state, "upload");
}

// Two bytes a pixel, as in the 16-bit destination: 960,000 bytes.
void FloorUpload(benchmark::State& state) {
  std::vector<uint16_t> a(size_t(W) * H, 1), b(size_t(W) * H);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 2);
    benchmark::ClobberMemory();
  }
  Record(state, "upload");
}

}  // namespace

// Registered without arguments, and the unit changes only the console's time columns, not the ms
// counter. Renaming a function here also requires changing the names main puts together.
BENCHMARK(DeviceFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(PixmanFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(FloorFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(DeviceStretch)->Unit(benchmark::kMillisecond);
BENCHMARK(PixmanStretch)->Unit(benchmark::kMillisecond);
BENCHMARK(FloorStretch)->Unit(benchmark::kMillisecond);
BENCHMARK(DeviceUpload)->Unit(benchmark::kMillisecond);
BENCHMARK(PixmanUpload)->Unit(benchmark::kMillisecond);
BENCHMARK(FloorUpload)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Summary reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("\n%-10s %12s %12s %12s %12s %12s\n", "case", "device ms", "pixman ms", "floor ms", "dev/pixman",
              "dev/floor");
  for (const char* c : {"Frame", "Stretch", "Upload"}) {
    // Looking up a missing key yields 0, so a case left out by a benchmark filter prints as 0.000.
    const double dv = gMs[std::string("Device") + c], px = gMs[std::string("Pixman") + c],
                 fl = gMs[std::string("Floor") + c];
    // The guards print a ratio of 0 when the divisor was not measured. Device 6 ms, pixman 4 ms
    // and floor 0.5 ms print 1.50 and 12.0.
    std::printf("%-10s %12.3f %12.3f %12.3f %12.2f %12.1f\n", c, dv, px, fl, px > 0 ? dv / px : 0.0,
                fl > 0 ? dv / fl : 0.0);
  }
  return 0;
}

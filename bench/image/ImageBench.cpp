// The image operations against pixman doing the same work on the same
// buffers, with memcpy / memset of the same bytes as the floor.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "c/g/ImageContext.h"
#include "c/g/ImageRow.h"

using namespace corva::g;

namespace {

// Runs five image operations at each of these side lengths, once through the program's own image
// classes and once through pixman, and sets them against plain memory copies and fills. The
// benchmark functions take their pixels from one shared Buffers per size, which keeps its contents
// from one benchmark to the next. main registers the runs under names built by key, TableReporter
// collects their times while they run, and main then looks the times up by the same names to print
// costs per pixel and ratios. Registered name and looked-up name therefore have to stay in step.
const int kSizes[] = {256, 2048};

// The pixman images for the four ImageRows are views on the rows' own pixels with the rows' own
// pitch, so both sides read and write the same memory. The pixels must stay in place for as long
// as the views exist.
struct Buffers {
  int size = 0;
  ImageRow argb;     // a8r8g8b8 source with mixed alpha
  ImageRow opaque;   // x8r8g8b8 source
  ImageRow to565;    // r5g6b5 target
  ImageRow to8888;   // x8r8g8b8 target
  // Target of the floor runs only, so they leave the images untouched.
  std::vector<uint8_t> scratch;
  pixman_image_t* p_argb = nullptr;
  pixman_image_t* p_opaque = nullptr;
  pixman_image_t* p_565 = nullptr;
  pixman_image_t* p_8888 = nullptr;
  pixman_image_t* p_mask = nullptr;

  explicit Buffers(int n) : size(n) {
    argb.create(n, n, PelFmt(pel_type::rgba8888));
    opaque.create(n, n, PelFmt(pel_type::rgbx8888));
    to565.create(n, n, PelFmt(pel_type::rgb565));
    to8888.create(n, n, PelFmt(pel_type::rgbx8888));
    scratch.assign(size_t(n) * n * 4, 0);
    // A fixed seed with arithmetic wrapping at 32 bits gives the same pixels in every run. The
    // first step yields 87628868, whose top two bits are 0, so the first source pixel is fully
    // transparent.
    uint32_t x = 12345;
    for (int i = 0; i < n * n; ++i) {
      x = x * 1664525u + 1013904223u;
      // A quarter transparent, a quarter opaque, the rest in between.
      const uint32_t a = (x >> 30) == 0 ? 0 : (x >> 30) == 1 ? 255 : (x >> 8) & 0xFF;
      const uint32_t colour = x & 0x00FFFFFF;
      // pixman wants premultiplied colours; keep them no larger than alpha.
      const uint32_t r = ((colour >> 16) & 0xFF) * a / 255, g = ((colour >> 8) & 0xFF) * a / 255,
                     b = (colour & 0xFF) * a / 255;
      const uint32_t v = a << 24 | r << 16 | g << 8 | b;
      // Offset 4 * i treats the rows as following one another without padding, which requires a
      // pitch of exactly 4 * n.
      std::memcpy(argb.pixels + 4 * i, &v, 4);
      // Full alpha needs no scaling, so this source keeps the raw colour: the first pixel is
      // 0xFF391C44.
      const uint32_t o = 0xFF000000u | colour;
      std::memcpy(opaque.pixels + 4 * i, &o, 4);
    }
    // Sized by the pitch, so any padding at the row ends is covered too. This also touches the
    // target memory before anything is timed.
    std::memset(to565.pixels, 0x40, size_t(to565.pitch) * n);
    std::memset(to8888.pixels, 0x40, size_t(to8888.pitch) * n);
    p_argb = pixman_image_create_bits(PIXMAN_a8r8g8b8, n, n, reinterpret_cast<uint32_t*>(argb.pixels), argb.pitch);
    p_opaque = pixman_image_create_bits(PIXMAN_x8r8g8b8, n, n, reinterpret_cast<uint32_t*>(opaque.pixels), opaque.pitch);
    // pixman takes the bits as uint32_t* whatever the depth, and the stride in bytes, which must
    // be a multiple of 4 even for 16-bit pixels.
    p_565 = pixman_image_create_bits(PIXMAN_r5g6b5, n, n, reinterpret_cast<uint32_t*>(to565.pixels), to565.pitch);
    p_8888 = pixman_image_create_bits(PIXMAN_x8r8g8b8, n, n, reinterpret_cast<uint32_t*>(to8888.pixels), to8888.pitch);
    // pixman colours have 16 bits per channel: 0x8080 / 0xFFFF equals 128 / 255 exactly, the same
    // alpha as the 128 in blend_ours. Only the mask's alpha counts, so its colour can be zero.
    const pixman_color_t half{0, 0, 0, 0x8080};
    p_mask = pixman_image_create_solid_fill(&half);
  }
  ~Buffers() {
    for (pixman_image_t* i : {p_argb, p_opaque, p_565, p_8888, p_mask}) pixman_image_unref(i);
  }
};

// Builds the set on the first request for a size and keeps it until the program ends. Callers ask
// before their timed loop, so the construction is not measured. The map holds pointers, so a
// returned reference stays valid when another size is added.
Buffers& buffers(int n) {
  static std::map<int, std::unique_ptr<Buffers>> all;
  auto& b = all[n];
  if (!b) b = std::make_unique<Buffers>(n);
  return *b;
}

void finish(benchmark::State& state, int n) {
  // The cast comes first so that the product is 64 bits wide: at size 2048 an int would overflow
  // after 512 iterations.
  state.SetItemsProcessed(int64_t(state.iterations()) * n * n);
}

// --- converting copy a8r8g8b8 -> r5g6b5 ------------------------------------
void copy565_ours(benchmark::State& state) {
  Buffers& b = buffers(int(state.range(0)));
  for (auto _ : state) {
    b.to565.assign(0, 0, &b.argb);
    // Makes the compiler assume that all memory is read here, so the writes of an iteration cannot
    // be dropped as unused.
    benchmark::ClobberMemory();
  }
  finish(state, b.size);
}
void copy565_pixman(benchmark::State& state) {
  Buffers& b = buffers(int(state.range(0)));
  for (auto _ : state) {
    // SRC replaces the target without blending, so the premultiplied colours are converted as they
    // stand and the alpha is discarded.
    pixman_image_composite32(PIXMAN_OP_SRC, b.p_argb, nullptr, b.p_565, 0, 0, 0, 0, 0, 0, b.size, b.size);
    benchmark::ClobberMemory();
  }
  finish(state, b.size);
}

// --- converting copy a8r8g8b8 -> x8r8g8b8 ----------------------------------
void copy8888_ours(benchmark::State& state) {
  Buffers& b = buffers(int(state.range(0)));
  for (auto _ : state) {
    b.to8888.assign(0, 0, &b.argb);
    benchmark::ClobberMemory();
  }
  finish(state, b.size);
}
void copy8888_pixman(benchmark::State& state) {
  Buffers& b = buffers(int(state.range(0)));
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, b.p_argb, nullptr, b.p_8888, 0, 0, 0, 0, 0, 0, b.size, b.size);
    benchmark::ClobberMemory();
  }
  finish(state, b.size);
}

// --- fill -------------------------------------------------------------------
void fill_ours(benchmark::State& state) {
  Buffers& b = buffers(int(state.range(0)));
  for (auto _ : state) {
    b.to8888.fill(0xFF336699);
    benchmark::ClobberMemory();
  }
  finish(state, b.size);
}
void fill_pixman(benchmark::State& state) {
  Buffers& b = buffers(int(state.range(0)));
  for (auto _ : state) {
    // Unlike the image constructors, pixman_fill takes its stride in 32-bit words, hence the
    // division by 4; the 32 is the bits per pixel.
    pixman_fill(reinterpret_cast<uint32_t*>(b.to8888.pixels), b.to8888.pitch / 4, 32, 0, 0, b.size, b.size, 0xFF336699);
    benchmark::ClobberMemory();
  }
  finish(state, b.size);
}

// --- alpha draw: ARGB over an opaque target ---------------------------------
void draw_ours(benchmark::State& state) {
  Buffers& b = buffers(int(state.range(0)));
  ImageContext& c = ImageContext::instance();
  const Rect whole{0, 0, b.size, b.size};
  for (auto _ : state) {
    // The operation is obtained and released in every iteration, so that cost is part of the
    // measured time. Each draw() is paired with a release.
    OpDrawStd* op = c.draw();
    b.to8888.run_binary(whole, &b.argb, nullptr, *op);
    c.release(op);
    benchmark::ClobberMemory();
  }
  finish(state, b.size);
}
void draw_pixman(benchmark::State& state) {
  Buffers& b = buffers(int(state.range(0)));
  for (auto _ : state) {
    // OVER computes source + target * (1 - alpha) on premultiplied colours: a channel of 100 at
    // alpha 128 over 64 gives about 132. The target is not reset, so each iteration draws over the
    // result of the one before.
    pixman_image_composite32(PIXMAN_OP_OVER, b.p_argb, nullptr, b.p_8888, 0, 0, 0, 0, 0, 0, b.size, b.size);
    benchmark::ClobberMemory();
  }
  finish(state, b.size);
}

// --- constant-alpha blend: opaque source, alpha 128 -------------------------
void blend_ours(benchmark::State& state) {
  Buffers& b = buffers(int(state.range(0)));
  ImageContext& c = ImageContext::instance();
  const Rect whole{0, 0, b.size, b.size};
  for (auto _ : state) {
    BOpAlphaK* op = c.alpha_k(128);
    b.to8888.run_binary(whole, &b.opaque, nullptr, *op);
    c.release(op);
    benchmark::ClobberMemory();
  }
  finish(state, b.size);
}
void blend_pixman(benchmark::State& state) {
  Buffers& b = buffers(int(state.range(0)));
  for (auto _ : state) {
    // The mask scales the opaque source to alpha 128, so a channel of 200 over 64 gives about 200
    // * 128 / 255 + 64 * 127 / 255 = 132.
    pixman_image_composite32(PIXMAN_OP_OVER, b.p_opaque, b.p_mask, b.p_8888, 0, 0, 0, 0, 0, 0, b.size, b.size);
    benchmark::ClobberMemory();
  }
  finish(state, b.size);
}

// --- floors -----------------------------------------------------------------
void floor_memcpy(benchmark::State& state) {
  Buffers& b = buffers(int(state.range(0)));
  // Four bytes per pixel for every case, including the r5g6b5 copy, which writes only two.
  const size_t bytes = size_t(b.size) * b.size * 4;
  for (auto _ : state) {
    std::memcpy(b.scratch.data(), b.argb.pixels, bytes);
    benchmark::ClobberMemory();
  }
  finish(state, b.size);
}
void floor_memset(benchmark::State& state) {
  Buffers& b = buffers(int(state.range(0)));
  const size_t bytes = size_t(b.size) * b.size * 4;
  for (auto _ : state) {
    std::memset(b.scratch.data(), 0x5A, bytes);
    benchmark::ClobberMemory();
  }
  finish(state, b.size);
}

// The name is both the label in the table and a part of the registered benchmark names, so it must
// be unique among the cases.
struct Case {
  const char* name;
  void (*ours)(benchmark::State&);
  void (*pixman)(benchmark::State&);
  void (*floor)(benchmark::State&);
  // Has to be one of the names main registers under "floor", or the lookup finds nothing and the
  // floor ratio prints as 0.
  const char* floor_name;
};

const Case kCases[] = {
    {"copy a8r8g8b8->r5g6b5 (SRC)", copy565_ours, copy565_pixman, floor_memcpy, "memcpy"},
    {"copy a8r8g8b8->x8r8g8b8 (SRC)", copy8888_ours, copy8888_pixman, floor_memcpy, "memcpy"},
    {"fill x8r8g8b8", fill_ours, fill_pixman, floor_memset, "memset"},
    {"draw a8r8g8b8 OVER x8r8g8b8", draw_ours, draw_pixman, floor_memcpy, "memcpy"},
    {"blend x8r8g8b8 alpha 128 (OVER, solid mask)", blend_ours, blend_pixman, floor_memcpy, "memcpy"},
};

// Keeps the time per iteration of every run by name.
class TableReporter : public benchmark::ConsoleReporter {
public:
  // Aggregates such as means are skipped; with repetitions a later run overwrites an earlier one
  // of the same name. Passing the runs on to the base class keeps the usual console output.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  // The unit follows from the kNanosecond set at every registration; another unit there would
  // falsify the table.
  std::map<std::string, double> times;  // nanoseconds per iteration
};

// Gives for example "ours/fill x8r8g8b8/256". Arg then appends the size again, so the full
// registered name ends in "/256/256".
std::string key(const std::string& which, const std::string& name, int size) {
  return which + "/" + name + "/" + std::to_string(size);
}

}  // namespace

int main(int argc, char** argv) {
  for (const Case& c : kCases)
    for (int size : kSizes) {
      benchmark::RegisterBenchmark(key("ours", c.name, size).c_str(), c.ours)->Arg(size)->Unit(benchmark::kNanosecond);
      benchmark::RegisterBenchmark(key("pixman", c.name, size).c_str(), c.pixman)->Arg(size)->Unit(benchmark::kNanosecond);
    }
  for (int size : kSizes) {
    benchmark::RegisterBenchmark(key("floor", "memcpy", size).c_str(), floor_memcpy)->Arg(size)->Unit(benchmark::kNanosecond);
    benchmark::RegisterBenchmark(key("floor", "memset", size).c_str(), floor_memset)->Arg(size)->Unit(benchmark::kNanosecond);
  }
  benchmark::Initialize(&argc, argv);
  TableReporter reporter;
  // Fills reporter.times, so the table can only be printed after this call.
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-46s %6s %12s %12s %11s %10s\n", "case", "size", "ours ns/px", "pixman ns/px", "ours/pixman",
              "ours/floor");
  for (const Case& c : kCases)
    for (int size : kSizes) {
      const double px = double(size) * size;
      // Returns nanoseconds per pixel, or 0 for a run that did not take place, for instance
      // because a filter left it out. At size 256, 32768 ns become 32768 / 65536 = 0.5.
      auto find = [&](const std::string& k) {
        // Registered names carry the argument.
        auto it = reporter.times.find(k + "/" + std::to_string(size));
        return it == reporter.times.end() ? 0.0 : it->second / px;
      };
      const double ours = find(key("ours", c.name, size));
      const double pix = find(key("pixman", c.name, size));
      const double floor = find(key("floor", c.floor_name, size));
      // A row needs the program's own time; if only pixman or the floor is missing, the row is
      // printed with that ratio as 0.
      if (ours == 0.0) continue;
      std::printf("%-46s %6d %12.3f %12.3f %11.2f %7.2f (%s)\n", c.name, size, ours, pix,
                  pix > 0 ? ours / pix : 0.0, floor > 0 ? ours / floor : 0.0, c.floor_name);
    }
  benchmark::Shutdown();
  return 0;
}

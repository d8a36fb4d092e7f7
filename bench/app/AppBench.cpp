// One step of the main loop with an empty widget tree, and the frame sink's
// upload of an 800 by 600 frame against a plain copy of the same bytes.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/app/PaxAppBase.h"
#include "platform/window/Headless.h"
#include "platform/window/Sdl.h"

namespace {

void BM_UpdateAppStep(benchmark::State& state) {
  platform::HeadlessWindowSystem ws;
  platform::set_window_system(&ws);
  {
    Pax::PaxAppBase app;
    app.mOnlyOneInstance = false;
    app.mProductName = "BenchApp";
    app.Init();
    for (auto _ : state) benchmark::DoNotOptimize(app.UpdateAppStep());
  }
  platform::set_window_system(nullptr);
}
BENCHMARK(BM_UpdateAppStep);

constexpr int width = 800, height = 600;

void BM_SinkUpload800x600(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  platform::SdlWindowSystem sdl;
  platform::WindowDesc desc;
  desc.width = width;
  desc.height = height;
  const platform::WindowId window = sdl.ok() ? sdl.create_window(desc) : 0;
  if (!window || !sdl.create_frame_sink(window, width, height)) {
    state.SkipWithError("no frame sink");
    return;
  }
  std::vector<uint32_t> frame(size_t(width) * height, 0xFF336699u);
  for (auto _ : state) {
    benchmark::DoNotOptimize(sdl.upload_frame(window, frame.data(), width, height, width * 4));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * width * height * 4);
  sdl.destroy_window(window);
}
BENCHMARK(BM_SinkUpload800x600);

void BM_Memcpy800x600(benchmark::State& state) {
  std::vector<uint32_t> frame(size_t(width) * height, 0xFF336699u), target(frame.size());
  for (auto _ : state) {
    std::memcpy(target.data(), frame.data(), frame.size() * 4);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * width * height * 4);
}
BENCHMARK(BM_Memcpy800x600);

}  // namespace

BENCHMARK_MAIN();

// One step of the main loop with an empty widget tree, and the frame sink's
// upload of an 800 by 600 frame against a plain copy of the same bytes.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/ScratchHome.h"
#include "framework/app/PaxAppBase.h"
#include "platform/window/Headless.h"
#include "platform/window/Sdl.h"

namespace {

// The run's scratch folder (see main).
std::string scratch_folder;

void BM_UpdateAppStep(benchmark::State& state) {
  platform::HeadlessWindowSystem ws;
  platform::set_window_system(&ws);
  {
    Pax::PaxAppBase app;
    app.mOnlyOneInstance = false;
    app.mProductName = "BenchApp";
    // Init enters the program's folder; here it stays in the scratch folder.
    app.mProgramFolder = scratch_folder;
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

int main(int argc, char** argv) {
  // The benchmark's own flags are taken out first: the application reads
  // the command line and would stop at an option it does not know.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Pax::PaxAppBase::SetCommandLineArgs(argc, argv);
  // What the application writes (settings, recordings, logs, its instance
  // lock) goes into a folder of this run. Static: it is removed only after
  // what static objects write at exit.
  static bench_support::ScratchHome home("bench-app");
  if (home.folder().empty()) {
    std::fprintf(stderr, "bench_app: no scratch folder could be made\n");
    return 1;
  }
  scratch_folder = home.folder();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// The presentation of one 800 x 600 frame alone, from the back buffer to the
// headless window: the device's present, the frame kept opaque, the back
// buffer cleared for the next frame and the window's copy. Beside it, one
// memcpy of the frame as the floor.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "c/g/d3d/D3d.h"
#include "framework/d3d/D3DInterface.h"
#include "platform/window/Headless.h"
#include "tests/framework/d3d/DeviceHost.h"

namespace {

constexpr int W = 800, H = 600;

void BM_PresentChain(benchmark::State& state) {
  platform::HeadlessWindowSystem windows;
  platform::set_window_system(&windows);
  platform::WindowDesc desc;
  desc.width = W;
  desc.height = H;
  const platform::WindowId window = windows.create_window(desc);
  {
    device_test::DeviceHost host(W, H);
    std::unique_ptr<Pax::D3DInterface> iface(new Pax::D3DInterface(&host));
    host.iface = iface.get();
    if (!iface->InitFromWindow(window, true)) {
      state.SkipWithError("the interface did not start");
    } else {
      for (auto _ : state) {
        iface->Flush();
        benchmark::ClobberMemory();
      }
    }
    iface.reset();
    corva::g::d3d::exit();
  }
  platform::set_window_system(nullptr);
}

void BM_PresentFloor(benchmark::State& state) {
  std::vector<uint32_t> a(size_t(W) * H, 1), b(size_t(W) * H);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_PresentChain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();

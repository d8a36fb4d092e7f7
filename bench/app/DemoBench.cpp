// An hour of updates (360,000 at 10 ms) with a mouse move each update,
// recorded into the demo stream and replayed, against a std::vector taking
// and giving the same bytes.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "framework/app/PaxAppBase.h"
#include "platform/window/Headless.h"

namespace {

// Recording and replay both loop over this count, so a full replay pass makes one PlayDemoCommands
// call for each recorded update.
constexpr int kUpdates = 360000;

// One update as the loop records it: the frame delta, the update, and a short
// mouse move.
void record_hour(Pax::PaxAppBase& app) {
  // Emptying the stream and zeroing both counters makes every call record the same hour from the
  // start instead of appending to the last one.
  app.mDemoBuffer.Clear();
  app.mUpdateCount = 0;
  app.mLastRecordUpdate = 0;
  for (int i = 0; i < kUpdates; ++i) {
    app.WriteDemoTimingBlock();
    app.mDemoBuffer.WriteBits(1, 1);
    app.mDemoBuffer.WriteBits(0, 1);
    // The move cycles through -3..3 here and -2..2 on the next line, which fits six signed bits
    // (-32..31); i = 9 gives -1 and 2.
    app.mDemoBuffer.WriteBits((i % 7) - 3, 6);
    app.mDemoBuffer.WriteBits((i % 5) - 2, 6);
    app.WriteDemoCommand(23);
    app.mDemoBuffer.WriteLong(10);
    app.WriteDemoCommand(9);
    ++app.mUpdateCount;
  }
}

// The window system is installed before the application is constructed and removed only after it
// is deleted; ws, being a member, outlives both steps.
struct Setup {
  Setup() {
    platform::set_window_system(&ws);
    app = new Pax::PaxAppBase();
    app->mRecordingDemo = true;
  }
  ~Setup() {
    app->mRecordingDemo = false;  // nothing is written to disk
    delete app;
    platform::set_window_system(nullptr);
  }
  platform::HeadlessWindowSystem ws;
  Pax::PaxAppBase* app = nullptr;
};

void BM_DemoRecordHour(benchmark::State& state) {
  Setup s;
  for (auto _ : state) {
    record_hour(*s.app);
    benchmark::DoNotOptimize(s.app->mDemoBuffer.GetDataLen());
  }
  // Each pass clears the stream first, so this is the size of one recorded hour, not a sum over
  // iterations.
  state.counters["bytes"] = s.app->mDemoBuffer.GetDataLen();
}
BENCHMARK(BM_DemoRecordHour)->Unit(benchmark::kMillisecond);

void BM_VectorTakeHourBytes(benchmark::State& state) {
  Setup s;
  record_hour(*s.app);
  const uint8_t* bytes = s.app->mDemoBuffer.GetDataPtr();
  const int n = s.app->mDemoBuffer.GetDataLen();
  for (auto _ : state) {
    // A new vector without reserve each pass, so the time includes its regrowth.
    std::vector<uint8_t> v;
    for (int i = 0; i < n; ++i) v.push_back(bytes[i]);
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_VectorTakeHourBytes)->Unit(benchmark::kMillisecond);

void BM_DemoReplayHour(benchmark::State& state) {
  Setup s;
  record_hour(*s.app);
  Pax::PaxAppBase& app = *s.app;
  app.mRecordingDemo = false;
  for (auto _ : state) {
    // Rewinding the stream and resetting the counters lets every pass replay the single recording
    // made before timing.
    app.mDemoBuffer.ResetRead();
    app.mUpdateCount = 0;
    app.mLastRecordUpdate = 0;
    app.mHeaderNeeded = true;
    app.mPlayingDemo.store(true);
    // The flag is tested before each update, so a pass ends early once playback stops.
    for (int i = 0; i < kUpdates && app.mPlayingDemo.load(); ++i) {
      app.PlayDemoCommands();
      ++app.mUpdateCount;
    }
    benchmark::DoNotOptimize(app.mUpdateDelta);
  }
}
BENCHMARK(BM_DemoReplayHour)->Unit(benchmark::kMillisecond);

void BM_VectorGiveHourBytes(benchmark::State& state) {
  Setup s;
  record_hour(*s.app);
  const std::vector<uint8_t> v(s.app->mDemoBuffer.GetDataPtr(),
                               s.app->mDemoBuffer.GetDataPtr() + s.app->mDemoBuffer.GetDataLen());
  for (auto _ : state) {
    uint32_t sum = 0;
    for (size_t i = 0; i < v.size(); ++i) sum += v[i];
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_VectorGiveHourBytes)->Unit(benchmark::kMillisecond);

}  // namespace

// Building a path from a 2048 x 2048 picture, against a plain scan doing the
// same work on the same pixels: collect {value, x, y} of every non-zero pixel,
// sort them with std::stable_sort when the values differ, keep the points.
//   gradient     values fall along each row and rise down the columns, so the
//                sort has to reorder everything (with ties);
//   one colour   every pixel the same value: reading order, no sort.
// The summary prints each case's time (the median when repeated) and the
// ratio path / plain.
//
// Both keep the memory freed by one iteration for the next (no mmap, no
// trim): the runs time the scan and the sort, not the kernel's first touch
// of some 100 MB of fresh pages per iteration, which on some hosts costs a
// hundred times the work itself.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "corva/fw/gui/PositionsPath.h"
#include "framework/graphics/MemoryImage.h"

namespace {

const int side = 2048;

boost::shared_ptr<Pax::MemoryImage> picture(bool gradient) {
  boost::shared_ptr<Pax::MemoryImage> image(new Pax::MemoryImage);
  image->Create(side, side);
  uint32_t* bits = image->GetBits();
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      bits[size_t(y) * side + size_t(x)] =
          gradient ? 0xFF000000u | uint32_t(side - 1 - x + y) : 0xFFFFFFFFu;
  image->OnBitsChanged();
  return image;
}

void BM_FromImage(benchmark::State& state, bool gradient) {
  const boost::shared_ptr<Pax::MemoryImage> image = picture(gradient);
  corva::fw::PositionsPath path;
  for (auto _ : state) {
    path.assign_image(image);  // the default order: ascending values
    benchmark::DoNotOptimize(&path.position(0));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}

void BM_PlainScan(benchmark::State& state, bool gradient) {
  const boost::shared_ptr<Pax::MemoryImage> image = picture(gradient);
  struct Entry {
    uint32_t value;
    int x, y;
  };
  std::vector<corva::math::Point2<int>> points;
  for (auto _ : state) {
    const uint32_t* bits = image->GetBits();
    std::vector<Entry> entries;
    bool differ = false;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const uint32_t v = bits[size_t(y) * side + size_t(x)];
        if (!v) continue;
        if (!entries.empty() && entries.back().value != v) differ = true;
        entries.push_back(Entry{v, x, y});
      }
    if (differ)
      std::stable_sort(entries.begin(), entries.end(),
                       [](const Entry& a, const Entry& b) { return a.value < b.value; });
    points.clear();
    points.reserve(entries.size());
    for (const Entry& e : entries) points.push_back(corva::math::Point2<int>(e.x, e.y));
    benchmark::DoNotOptimize(points.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}

// Keeps the time per iteration of every case by name: the median of the
// repetitions when there are some, else the one run.
class Summary : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const std::string name = r.run_name.function_name;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        times[name] = r.GetAdjustedRealTime();
      else if (r.run_type == Run::RT_Iteration && r.repetitions <= 1)
        times[name] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;  // milliseconds per iteration
};

}  // namespace

int main(int argc, char** argv) {
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, -1);
  const char* const cases[2] = {"gradient", "one_colour"};
  for (int i = 0; i < 2; ++i) {
    const bool gradient = i == 0;
    benchmark::RegisterBenchmark((std::string("from_image/") + cases[i]).c_str(), BM_FromImage, gradient)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("plain/") + cases[i]).c_str(), BM_PlainScan, gradient)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  Summary reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-12s %14s %10s %12s\n", "picture", "from_image ms", "plain ms", "path/plain");
  for (const char* c : cases) {
    const auto ours = reporter.times.find(std::string("from_image/") + c);
    const auto plain = reporter.times.find(std::string("plain/") + c);
    if (ours == reporter.times.end() || plain == reporter.times.end()) continue;
    std::printf("%-12s %14.2f %10.2f %12.2f\n", c, ours->second, plain->second,
                plain->second > 0 ? ours->second / plain->second : 0.0);
  }
  benchmark::Shutdown();
  return 0;
}

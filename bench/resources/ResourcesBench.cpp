// The group resource manager against a plain thread pool: 2,000 small PNG
// files loaded through the manager's workers (1 and 4) and decoded by four
// plain threads with libpng's simplified interface; the CPU the idle planner
// and workers use; one clean pass over 5,000 resources. The runs count the
// processor time of all their threads; the plain pool also runs keeping every
// image until its end, as the manager keeps its resources.

#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/RatioSummary.h"
#include "resources/GroupResourceManager.h"

using corva::resources::GroupResourceManager;
using corva::resources::Resource;
using corva::resources::ResourceDesc;
using corva::resources::ResourceLoader;

namespace {

constexpr int file_count = 2000;

// Decodes one PNG file to RGBA; empty on failure.
std::vector<png_byte> decode(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::vector<png_byte> pixels;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return pixels;
  image.format = PNG_FORMAT_RGBA;
  pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) pixels.clear();
  png_image_free(&image);
  return pixels;
}

// 2,000 files of 32 x 32 pixels in a temporary folder, made once.
struct Files {
  Files() {
    folder = (std::filesystem::temp_directory_path() / ("corva-bench-png-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder + "/data");
    std::vector<png_byte> pixels(32 * 32 * 4);
    for (int index = 0; index < file_count; ++index) {
      for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<png_byte>((i * 7 + index) & 0xFF);
      png_image image{};
      image.version = PNG_IMAGE_VERSION;
      image.width = 32;
      image.height = 32;
      image.format = PNG_FORMAT_RGBA;
      const std::string path = folder + "/data/p" + std::to_string(index) + ".png";
      png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr);
      paths.push_back(path);
    }
  }
  ~Files() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string folder;
  std::vector<std::string> paths;
};

Files& files() {
  static Files made;
  return made;
}

double process_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec + now.tv_nsec * 1e-9;
}

class PngResource : public Resource {
 public:
  PngResource(const std::string& path, const std::string& options, std::vector<png_byte> pixels)
      : Resource(path, options), pixels_(std::move(pixels)) {}
  std::int32_t memory_size() override { return static_cast<std::int32_t>(pixels_.size()); }
  bool is_empty() override { return pixels_.empty(); }

 private:
  std::vector<png_byte> pixels_;
};

class PngLoader : public ResourceLoader {
 public:
  std::shared_ptr<Resource> load(const std::string& path, const std::string& options) override {
    return std::make_shared<PngResource>(path, options, decode(path));
  }
};

void ManagerWorkers(benchmark::State& state) {
  const std::vector<std::string>& paths = files().paths;
  const double cpu_start = process_cpu_seconds();
  for (auto _ : state) {
    GroupResourceManager manager;
    manager.register_loader("png", std::make_shared<PngLoader>());
    manager.set_worker_count(static_cast<std::int32_t>(state.range(0)));
    manager.start(files().folder + "/none/grm.dat", "", 0);
    auto group = manager.group("level");
    for (const std::string& path : paths) group->add("png", path, "");
    manager.wait_group("level");
    manager.begin_loading(nullptr);
    while (!manager.is_loading_complete()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    manager.shutdown();
  }
  // The processor time of every thread a run takes: what the waits and the
  // bookkeeping cost besides the decoding, whatever else runs on the machine.
  state.counters["cpu_ms_per_run"] = (process_cpu_seconds() - cpu_start) * 1e3 / double(state.iterations());
  state.SetItemsProcessed(state.iterations() * file_count);
}
BENCHMARK(ManagerWorkers)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

void PlainPool4(benchmark::State& state) {
  const std::vector<std::string>& paths = files().paths;
  const double cpu_start = process_cpu_seconds();
  for (auto _ : state) {
    std::atomic<int> next{0};
    std::atomic<std::size_t> bytes{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < 4; ++t)
      pool.emplace_back([&] {
        for (int i = next++; i < file_count; i = next++) bytes += decode(paths[i]).size();
      });
    for (std::thread& thread : pool) thread.join();
    benchmark::DoNotOptimize(bytes.load());
  }
  state.counters["cpu_ms_per_run"] = (process_cpu_seconds() - cpu_start) * 1e3 / double(state.iterations());
  state.SetItemsProcessed(state.iterations() * file_count);
}
BENCHMARK(PlainPool4)->UseRealTime()->Unit(benchmark::kMillisecond);

// The plain pool keeping every decoded image until the run ends, as the
// manager keeps its resources: the memory the results take, and its release.
void PlainPool4Kept(benchmark::State& state) {
  const std::vector<std::string>& paths = files().paths;
  const double cpu_start = process_cpu_seconds();
  for (auto _ : state) {
    std::atomic<int> next{0};
    std::vector<std::vector<png_byte>> kept(paths.size());
    std::vector<std::thread> pool;
    for (int t = 0; t < 4; ++t)
      pool.emplace_back([&] {
        for (int i = next++; i < file_count; i = next++) kept[i] = decode(paths[i]);
      });
    for (std::thread& thread : pool) thread.join();
    benchmark::DoNotOptimize(kept.data());
  }
  state.counters["cpu_ms_per_run"] = (process_cpu_seconds() - cpu_start) * 1e3 / double(state.iterations());
  state.SetItemsProcessed(state.iterations() * file_count);
}
BENCHMARK(PlainPool4Kept)->UseRealTime()->Unit(benchmark::kMillisecond);

// The planner (1 ms passes) and four idle workers (10 ms sleeps) for half a
// second: the share of one processor they use.
void PlannerIdleCpu(benchmark::State& state) {
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    GroupResourceManager manager;
    manager.set_worker_count(4);
    manager.start(files().folder + "/none/grm.dat", "", 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double cpu_start = process_cpu_seconds();
    const auto wall_start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    cpu += process_cpu_seconds() - cpu_start;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    manager.shutdown();
  }
  state.counters["cpu_share_percent"] = 100.0 * cpu / wall;
}
BENCHMARK(PlannerIdleCpu)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

class Sized : public Resource {
 public:
  Sized(const std::string& path, const std::string& options) : Resource(path, options) {}
  std::int32_t memory_size() override { return 100 * 1024; }
};

class SizedLoader : public ResourceLoader {
 public:
  std::shared_ptr<Resource> load(const std::string& path, const std::string& options) override {
    return std::make_shared<Sized>(path, options);
  }
};

// 5,000 resources of 100 KiB (about 488 MiB) in a level-0 group: the pass
// drops resources until the total is below 200 MiB (range 0), or finds
// every resource held and drops nothing (range 1).
void Clean5000(benchmark::State& state) {
  GroupResourceManager manager;
  manager.register_loader("t", std::make_shared<SizedLoader>());
  std::vector<ResourceDesc> descs;
  for (int index = 0; index < 5000; ++index) {
    descs.emplace_back("t", "data/r" + std::to_string(index), "");
    manager.group("all")->add("t", descs.back().path, "");
  }
  manager.set_group_loaded("all", 0);
  std::vector<std::shared_ptr<Resource>> held;
  for (auto _ : state) {
    state.PauseTiming();
    held.clear();
    for (const ResourceDesc& desc : descs) {
      auto made = manager.load_resource(desc);
      if (state.range(0) == 1) held.push_back(made);
    }
    state.ResumeTiming();
    manager.clean();
  }
  state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(Clean5000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench_support::run_with_ratios(argc, argv, {
      {"manager 4 / pool", "ManagerWorkers/4/real_time", "PlainPool4/real_time"},
      {"manager 4 / kept", "ManagerWorkers/4/real_time", "PlainPool4Kept/real_time"}});
}

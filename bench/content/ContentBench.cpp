// The content generator run as the build runs it (all processors), into a
// new temporary folder each time: its wall-clock time, with the number of
// files and bytes of the data folder it makes as counters.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

#ifdef CONTENT_SCRIPT

void BM_GenerateContent(benchmark::State& state) {
  std::string pattern = (fs::temp_directory_path() / "content-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const fs::path folder = pattern;
  int64_t files = 0, bytes = 0;
  int run = 0;
  for (auto _ : state) {
    const fs::path out = folder / ("run" + std::to_string(run++));
    const std::string command = std::string("ASAN_OPTIONS=detect_leaks=0 '") + CONTENT_PYTHON + "' '" +
                                CONTENT_SCRIPT + "' --out '" + out.string() + "' --font-tool '" + CONTENT_FONT_TOOL +
                                "' --synth-tool '" + CONTENT_SYNTH_TOOL + "' > /dev/null";
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (status != 0) {
      state.SkipWithError("the generator failed");
      break;
    }
    files = bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out))
      if (entry.is_regular_file()) {
        ++files;
        bytes += static_cast<int64_t>(entry.file_size());
      }
  }
  std::error_code error;
  fs::remove_all(folder, error);
  state.counters["files"] = static_cast<double>(files);
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_GenerateContent)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);

#endif

}  // namespace

BENCHMARK_MAIN();

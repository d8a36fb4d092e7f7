#pragma once
// A console reporter that also keeps each benchmark's time (the median when
// repeated), and a table of ours against the reference for named pairs.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench_support {

class RatioSummary : public benchmark::ConsoleReporter {
 public:
  struct Pair {
    const char* name;
    const char* ours;
    const char* theirs;
  };

  std::map<std::string, double> times;  // ns per iteration, by name
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if ((r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") ||
          (r.run_type == Run::RT_Iteration && r.repetitions <= 1)) {
        const double ns = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e9;
        // By the function's name, and by the whole name with its arguments
        // ("BM_Stretch/800/600") where a function runs with several.
        times[r.run_name.function_name] = ns;
        times[r.run_name.str()] = ns;
      }
    ConsoleReporter::ReportRuns(runs);
  }

  // One line per pair both of whose times were measured, in microseconds.
  void print_ratios(const std::vector<Pair>& pairs) const {
    std::printf("\n%-18s %14s %14s %10s\n", "case", "ours us", "reference us", "ratio");
    for (const Pair& p : pairs) {
      auto a = times.find(p.ours), b = times.find(p.theirs);
      if (a == times.end() || b == times.end() || b->second <= 0) continue;
      std::printf("%-18s %14.1f %14.3f %10.2f\n", p.name, a->second / 1e3, b->second / 1e3, a->second / b->second);
    }
  }
};

// Runs the benchmarks the command line selects and prints the table of the
// pairs after them: a bench's whole main.
inline int run_with_ratios(int argc, char** argv, const std::vector<RatioSummary::Pair>& pairs) {
  benchmark::Initialize(&argc, argv);
  RatioSummary reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios(pairs);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench_support

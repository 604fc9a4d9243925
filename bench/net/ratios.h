// What the network benchmarks share to print each figure beside its peer's
// after the table.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace benchratio {

// Keeps every run's real time per iteration, and its per_second counter when
// it has one, so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ns;
  std::map<std::string, double> rate;
  std::map<std::string, double> cpu;
  std::map<std::string, std::map<std::string, double>> counters;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred || !(r.iterations || r.run_type == Run::RT_Aggregate)) continue;
      ns[r.benchmark_name()] = r.GetAdjustedRealTime();
      cpu[r.benchmark_name()] = r.GetAdjustedCPUTime();
      auto it = r.counters.find("per_second");
      if (it != r.counters.end()) rate[r.benchmark_name()] = it->second.value;
      for (const auto& [key, counter] : r.counters) counters[r.benchmark_name()][key] = counter.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// Without arguments each figure is the median of interleaved repetitions,
// which keeps the ratios steady on a busy machine.
inline void Initialize(int argc, char** argv) {
  static std::vector<char*> args;
  args.assign(argv, argv + argc);
  static char reps[] = "--benchmark_repetitions=5";
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  static char aggregates[] = "--benchmark_report_aggregates_only=true";
  if (argc == 1) args.insert(args.end(), {reps, interleave, aggregates});
  int n = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&n, args.data());
}

// The median of `name` when it was repeated, else its one figure; 0 when it did not run.
inline double Median(const std::map<std::string, double>& m, const std::string& name) {
  auto it = m.find(name + "_median");
  if (it == m.end()) it = m.find(name);
  return it == m.end() ? 0.0 : it->second;
}

// The run's figures by benchmark name: f(name) is the time in ns, f.Rate(name)
// the per_second counter (medians when repeated; 0 when it did not run).
class Figures {
 public:
  explicit Figures(const RatioReporter& reporter) : reporter_(reporter) {}
  double operator()(const std::string& name) const { return Median(reporter_.ns, name); }
  double Rate(const std::string& name) const { return Median(reporter_.rate, name); }
  double Cpu(const std::string& name) const { return Median(reporter_.cpu, name); }
  // A counter of the run (its median when repeated); 0 when absent.
  double Counter(const std::string& name, const std::string& key) const {
    auto it = reporter_.counters.find(name + "_median");
    if (it == reporter_.counters.end()) it = reporter_.counters.find(name);
    if (it == reporter_.counters.end()) return 0.0;
    auto c = it->second.find(key);
    return c == it->second.end() ? 0.0 : c->second;
  }

 private:
  const RatioReporter& reporter_;
};

// The title above a table of ratios.
inline void PrintRatiosHeading() { std::printf("\nRatios (ours / peer, lower is better):\n"); }

// One row of a ratio table, printed only when both sides ran.
inline void PrintRatio(const char* what, double a, double b, const char* target) {
  if (a > 0 && b > 0) std::printf("%-58s %6.2fx  (target %s)\n", what, a / b, target);
}

// A benchmark's only ratio, on its own line after the table.
inline void PrintLoneRatio(const char* what, double a, double b, const char* target) {
  if (a > 0 && b > 0) std::printf("\n%s   %6.2fx  (target %s)\n", what, a / b, target);
}

// Runs the benchmarks the command line picked (after Initialize) and hands
// their figures to `print`.
template <class Print>
int RunAndPrint(Print print) {
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print(Figures(reporter));
  benchmark::Shutdown();
  return 0;
}

}  // namespace benchratio

#pragma once
// Medians and spreads of repeated timings, for the benchmark tools that time
// two sides in one process. The spread is the middle half of the runs (the
// 25th to the 75th percentile): on a shared machine a few runs are always far
// off, and the middle half shows how much the rest agree.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <vector>

struct TBenchSpread {
  double median = 0, low = 0, high = 0;  // median, 25th and 75th percentile
};

inline double BenchPercentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

inline TBenchSpread BenchSpreadOf(const std::vector<double>& values) {
  return {BenchPercentile(values, 0.5), BenchPercentile(values, 0.25), BenchPercentile(values, 0.75)};
}

// Seconds that f takes.
template <typename F>
double BenchSeconds(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// "label  median 12.345 ms  spread 12.000-12.900 ms" from timings in seconds.
inline void PrintBenchTimes(const char* label, const std::vector<double>& seconds) {
  const TBenchSpread s = BenchSpreadOf(seconds);
  std::printf("%-12s median %10.3f ms  spread %.3f-%.3f ms\n", label, s.median * 1e3, s.low * 1e3, s.high * 1e3);
}

// "ratio label 1.36 (per-run ratios, spread 1.30-1.41)": the ratio of the
// medians, and the middle half of the ratios of the two sides run by run.
inline void PrintBenchRatio(const char* label, const std::vector<double>& top, const std::vector<double>& bottom) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < top.size() && i < bottom.size(); ++i) {
    if (bottom[i] > 0) ratios.push_back(top[i] / bottom[i]);
  }
  const double b = BenchPercentile(bottom, 0.5);
  const TBenchSpread r = BenchSpreadOf(ratios);
  std::printf("ratio %s %.2f (per-run ratios, spread %.2f-%.2f)\n", label, b > 0 ? BenchPercentile(top, 0.5) / b : 0.0,
              r.low, r.high);
}

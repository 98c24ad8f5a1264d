// Building the history from a folder of 1,000 scan logs (list, read, find the
// two lines and the marker of each) against reading the same files alone.
//   build/bench/bench/history_bench
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "reports/uHistory.h"
#include "reports/uScanLog.h"
#include "util/uUtils.h"

namespace {

constexpr int kLogs = 1000;
constexpr int kItemsPerLog = 20;  // a typical scan lists a few dozen items

// Builds the log folder once, on the first call, and all three benchmarks share it. It first
// deletes any folder left by an earlier run, so the listing finds exactly the logs written here
// and the count check in BM_LoadHistoryEntries holds. Every log carries the same text; only the
// file name, taken from the clock, differs.
const std::string& Folder() {
  static const std::string folder = [] {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "nb-history-bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string prefix = dir.string() + "/";
    TScanResult result;
    result.Scanned = 345;
    for (int i = 0; i < kItemsPerLog; ++i) {
      TUnitInfo& item = result.Listed.emplace_back();
      // Items 0, 7 and 14 are threats, so each log lists 3 threats among 20 items.
      item.Status = i % 7 ? usSecure : usThreat;
      item.Kind = ukStartup;
      item.Name = "Item " + std::to_string(i);
      item.FileName = "C:\\Program Files\\Vendor\\tool" + std::to_string(i) + ".exe";
      item.Description = "A description of the item, as long as the databases give them.";
    }
    const std::string text = ScanLogText("Nettlebane 1.4", result);
    for (int i = 0; i < kLogs; ++i) {
      // Day 1 + i / 100 gives days 1 to 10. Within the 100 logs of one day, hour (i % 24) and
      // minute (i % 60) repeat together only every 120 values of i, so no two clocks are equal.
      const TLogClock clock{2008, 1, static_cast<std::uint16_t>(1 + i / 100), static_cast<std::uint16_t>(i % 24),
                            static_cast<std::uint16_t>(i % 60), static_cast<std::uint16_t>(i % 37)};
      WriteScanLogFile(prefix, MakeLogFileName(clock), text);
    }
    return prefix;
  }();
  return folder;
}

void BM_LoadHistoryEntries(benchmark::State& state) {
  const std::string& folder = Folder();
  for (auto _ : state) {
    std::vector<THistoryEntry> entries = LoadHistoryEntries(folder);
    // Fewer or more than kLogs entries means logs were lost or extra files were picked up, so the
    // timing would not compare with BM_ReadFilesAlone.
    if (entries.size() != static_cast<size_t>(kLogs)) return state.SkipWithError("wrong number of logs");
    benchmark::DoNotOptimize(entries.data());
  }
}

void BM_ReadFilesAlone(benchmark::State& state) {
  const std::string& folder = Folder();
  std::vector<std::string> paths;
  // The paths are listed once, outside the timed loop, so only the reading is measured. This takes
  // every entry in the folder, not only *.log.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) paths.push_back(entry.path().string());
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (const std::string& path : paths) bytes += ReadFileToString(path).data.size();
    benchmark::DoNotOptimize(bytes);
  }
}

// The folder listing alone, the part of the history that reads no file.
void BM_ListLogsAlone(benchmark::State& state) {
  const std::string& folder = Folder();
  for (auto _ : state) benchmark::DoNotOptimize(ListMatchingFiles(folder, "*.log").size());
}

BENCHMARK(BM_ListLogsAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadHistoryEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFilesAlone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Inspecting a large DLL (the i686 libstdc++ Debian ships, about 20 MB with
// some 5,800 exports) against reading the same file whole, and against the
// inspection of the bytes already in memory (the parsing cost alone).
//   build/host/bench/pe_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "describe/GX_PeInfo.h"

namespace {

// Finds the DLL once and caches the path. The error_code overload keeps a missing directory from
// throwing: the loop then yields nothing and the path stays empty.
std::string LargeDll() {
  static const std::string path = [] {
    std::error_code error;
    for (const auto& dir : std::filesystem::directory_iterator("/usr/lib/gcc/i686-w64-mingw32", error)) {
      const auto candidate = dir.path() / "libstdc++-6.dll";
      // Only the copy under a "-posix" directory counts. If several match, the first one the
      // iterator yields wins.
      if (dir.path().string().ends_with("-posix") && std::filesystem::exists(candidate)) return candidate.string();
    }
    return std::string();
  }();
  return path;
}

void BM_InspectFile(benchmark::State& state) {
  const std::string path = LargeDll();
  if (path.empty()) return state.SkipWithError("no i686 libstdc++-6.dll");
  for (auto _ : state) {
    // Constructed inside the loop, so every iteration opens and parses the whole file.
    const TPEFileInfo info(path, 0);
    benchmark::DoNotOptimize(info.ExportList().data());
  }
}

void BM_ReadWholeFile(benchmark::State& state) {
  const std::string path = LargeDll();
  if (path.empty()) return state.SkipWithError("no i686 libstdc++-6.dll");
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    // The size query and the buffer allocation are timed along with the read.
    std::vector<char> bytes(std::filesystem::file_size(path));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    benchmark::DoNotOptimize(bytes.data());
  }
}

void BM_InspectInMemory(benchmark::State& state) {
  const std::string path = LargeDll();
  if (path.empty()) return state.SkipWithError("no i686 libstdc++-6.dll");
  // The file is read once, before timing. The span views text, so text must outlive every
  // TPEFileInfo built on it.
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto bytes = std::as_bytes(std::span(text));
  for (auto _ : state) {
    const TPEFileInfo info(std::make_unique<TMemoryByteSource>(bytes), path, 0);
    benchmark::DoNotOptimize(info.ExportList().data());
  }
}

}  // namespace

BENCHMARK(BM_InspectFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWholeFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InspectInMemory)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

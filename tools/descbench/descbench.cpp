// descbench [--runs N] [FILE]
// What opening an item in the description window reads from its file, against
// reading the same file whole, alternating in this one process so that machine
// noise hits both alike:
//   inspect  InspectItemFile: version strings, the signature check (which hashes
//            the whole image when it is signed) and the imports and exports listing
//   read     ReadFileToString of the whole file
// Without FILE it makes a 20 MB image: a copy of this program with zero bytes
// appended, in the temporary folder, removed afterwards.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "describe/win32/uItemFile.h"
#include "util/uUtils.h"
#include "util/win32/uProgram.h"

namespace {

constexpr std::size_t kMadeFileBytes = 20u * 1024u * 1024u;
constexpr int kDefaultRuns = 15;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

template <typename F>
double TimeMs(F&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  int runs = kDefaultRuns;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else {
      file = arg;
    }
  }
  bool made = false;
  if (file.empty()) {
    const TReadFileResult self = ReadFileToString(ProgramFileName());
    if (!self.ok()) {
      std::fprintf(stderr, "descbench: cannot read the program file\n");
      return 2;
    }
    std::string image = self.data;
    image.resize(std::max(kMadeFileBytes, image.size()), '\0');
    file = GetTempDir() + "descbench_" + std::to_string(GetCurrentProcessId()) + ".dll";
    if (WriteStringToFile(file, image) != TFileError::None) {
      std::fprintf(stderr, "descbench: cannot write %s\n", file.c_str());
      return 2;
    }
    made = true;
  }
  const TReadFileResult probe = ReadFileToString(file);
  if (!probe.ok()) {
    std::fprintf(stderr, "descbench: cannot read %s\n", file.c_str());
    return 2;
  }
  const TItemFileFacts facts = InspectItemFile(file, TRegView::Default);
  std::printf("file: %s (%zu bytes)\nsigned by: %s\n", file.c_str(), probe.data.size(),
              SignedByText(facts.Signature).c_str());

  std::vector<double> inspect, read;
  std::size_t sink = 0;
  for (int run = 0; run < runs; ++run) {
    inspect.push_back(TimeMs([&] { sink += InspectItemFile(file, TRegView::Default).ImportExportHtml.size(); }));
    read.push_back(TimeMs([&] { sink += ReadFileToString(file).data.size(); }));
  }
  if (made) DeleteFileNamed(file);
  const double inspectMs = Median(inspect), readMs = Median(read);
  std::printf("runs: %d\ninspect: %.2f ms (median)\nread:    %.2f ms (median)\ninspect/read: %.2f\n(%zu)\n", runs,
              inspectMs, readMs, readMs > 0 ? inspectMs / readMs : 0.0, sink % 10);
  return 0;
}

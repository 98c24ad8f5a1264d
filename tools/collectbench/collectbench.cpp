// collectbench [--runs N]
// The sides run in this one process, alternating, so machine noise hits them alike:
//   collect     TActiveXCollector::Collect as the scan runs it
//   bare walk   the same class keys opened and their texts read with plain
//               registry calls into one fixed buffer: no items, no files
//   walk+files  the bare walk plus the file work the collection must do: the
//               existence test and the version strings of every existing server,
//               each file once per walk, as the collection caches them
// Prints the medians, their spread (the middle half of the runs) and the ratios.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "../common/uBenchStats.h"

#include "inventory/win32/uActiveXCollector.h"
#include "util/win32/uFileVersion.h"
#include "util/win32/uHandles.h"
#include "util/win32/uSystemDirs.h"
#include "util/win32/uWideText.h"

namespace {

struct TWalkCounts {
  int classes = 0;
  int servers = 0;
};

// A default or named text value into the caller's buffer; empty when absent.
// The bare walk calls the same wide functions as the collector.
const wchar_t* ReadText(HKEY key, const wchar_t* name, std::vector<wchar_t>& buffer) {
  DWORD size = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t)), type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return L"";
  }
  buffer[std::min<size_t>(size / sizeof(wchar_t), buffer.size() - 1)] = L'\0';
  return buffer.data();
}

TWalkCounts BareWalk(bool withFiles) {
  TWalkCounts counts;
  HKEY root = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_ALL_ACCESS, &root) != ERROR_SUCCESS) return counts;
  TRegKey classes(root);
  wchar_t name[256];
  std::vector<wchar_t> text(4096);
  std::unordered_set<std::wstring> filesRead;  // one walk's files, each read once
  for (DWORD index = 0;; ++index) {
    DWORD length = sizeof name / sizeof *name;
    if (RegEnumKeyExW(classes.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY opened = nullptr;
    if (RegOpenKeyExW(classes.get(), name, 0, KEY_ALL_ACCESS, &opened) != ERROR_SUCCESS) continue;
    TRegKey classKey(opened);
    ++counts.classes;
    ReadText(classKey.get(), nullptr, text);
    const wchar_t* server = nullptr;
    if (RegOpenKeyExW(classKey.get(), L"InprocServer32", 0, KEY_ALL_ACCESS, &opened) == ERROR_SUCCESS) {
      TRegKey inproc(opened);
      server = ReadText(inproc.get(), nullptr, text);
    } else if (RegOpenKeyExW(classKey.get(), L"InstalledVersion", 0, KEY_ALL_ACCESS, &opened) == ERROR_SUCCESS) {
      TRegKey installed(opened);
      server = ReadText(installed.get(), L"Path", text);
    }
    if (server && *server) ++counts.servers;
    if (withFiles && server && *server && filesRead.insert(server).second) {
      const std::string path = WideToUtf8(server);
      TFileVersionStrings strings;
      if (SystemFileExists(path)) ReadFileVersionStrings(path, strings);
    }
  }
  return counts;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 15;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
  }
  std::vector<double> collects, walks, fileWalks;
  TWalkCounts counts;
  int items = 0;
  for (int run = 0; run < runs; ++run) {
    collects.push_back(BenchSeconds([&] { ActiveXCollector().Collect(); }));
    items = ActiveXCollector().Count();
    walks.push_back(BenchSeconds([&] { counts = BareWalk(false); }));
    fileWalks.push_back(BenchSeconds([&] { BareWalk(true); }));
  }
  std::printf("classes walked: %d (with a server path: %d), items collected: %d, runs: %d\n", counts.classes,
              counts.servers, items, runs);
  PrintBenchTimes("collect", collects);
  PrintBenchTimes("bare walk", walks);
  PrintBenchTimes("walk+files", fileWalks);
  PrintBenchRatio("collect/bare walk", collects, walks);
  PrintBenchRatio("collect/walk+files", collects, fileWalks);
  return 0;
}

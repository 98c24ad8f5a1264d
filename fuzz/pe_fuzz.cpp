// Inspects arbitrary bytes as a PE file: every construction either succeeds or
// raises the inspector's own error; anything else (a crash, a sanitizer report,
// another exception) is a fault.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "describe/GX_PeInfo.h"

namespace {
// Real headers and tables are small; larger inputs only slow the search down.
constexpr std::size_t kMaxInputSize = 1 << 20;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInputSize) return -1;
  const auto bytes = std::as_bytes(std::span(data, size));
  // The first byte picks the number format, so both formats and an invalid one run.
  const std::uint8_t numberFormat = size > 0 ? data[0] % 3 : 0;
  try {
    const TPEFileInfo info(std::make_unique<TMemoryByteSource>(bytes), "fuzz", numberFormat);
    std::size_t total = info.FormatText().size();
    for (const TImportExport& module : info.ImportList()) {
      total += module.ModuleName.size();
      for (const TImportExportItem& item : module.Items) total += item.EntryName.size();
    }
    for (const std::string& line : info.ExportList()) total += line.size();
    if (total == SIZE_MAX) __builtin_trap();  // keeps the walk from being optimised away
  } catch (const EPEFileError&) {
  }
  return 0;
}

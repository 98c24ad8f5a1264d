// Any bytes as a ZIP archive: the directory, then every entry it lists.
#include <cstddef>
#include <cstdint>
#include <span>

#include "zip/uZip.h"

// Enough for many entries and a deflate stream that inflates to the entry cap.
constexpr std::size_t kMaxInput = 1 << 20;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::span<const std::uint8_t> archive(data, size);
  const TZipDirectory directory = ReadZipDirectory(archive);
  for (const TZipEntryInfo& entry : directory.entries) {
    const TZipData extracted = ExtractZipEntry(archive, entry);
    if (extracted.ok() && extracted.data.size() != entry.size) __builtin_trap();
    if (!extracted.ok() && !extracted.data.empty()) __builtin_trap();
  }
  return 0;
}

// Reads arbitrary bytes as an image's version information: first as a whole
// file (headers, sections, three resource directories, the data entry), then
// the block found, or else the bytes themselves, as a version block. Whatever
// the bytes, every read stays inside them and the block stays under its cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "util/uVersionResource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
  TMemoryByteSource source(bytes);
  TBoundedReader reader(source);
  std::string block;
  const TVersionBlockRead read = ReadVersionBlock(reader, block);
  if (read == TVersionBlockRead::Found && (block.empty() || block.size() > kMaxVersionBlockBytes)) std::abort();
  if (read != TVersionBlockRead::Found) block.assign(reinterpret_cast<const char*>(data), size);
  TFileVersionStrings strings;
  if (ParseVersionStrings(block, strings)) {
    // Each string is text of the block: never longer than the block's UTF-16
    // turned into UTF-8 (at most three bytes per unit).
    for (const std::string* text : {&strings.CompanyName, &strings.FileDescription, &strings.Comments,
                                    &strings.FileVersion, &strings.ProductVersion, &strings.ProductName})
      if (text->size() > block.size() / 2 * 3) std::abort();
  }
  return 0;
}

/*
 * TPeImage appends every table to one growing buffer, and each Add returns the RVA its bytes will
 * have, so later tables can point at earlier ones. SetImports and SetExports also record their
 * table's RVA as a data directory, and SetResources records one given by the caller. Bytes() can
 * be called at any point: it writes the headers from the current state, pads them to the section's
 * file offset and appends the buffer. Inspect runs the inspector on such bytes and keeps either
 * the result or the error. ImportLines turns that result into text that tests can compare.
 */
#pragma once
// Builds small PE32 images in memory for the inspector's tests: one section
// (RVA 0x1000 at file offset 0x200) that grows as tables are added, so every
// offset a test wants to cut or patch at is known.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "describe/GX_PeInfo.h"

namespace pe_test {

using TBytes = std::vector<std::byte>;

// Writes little-endian and first grows the buffer with zero bytes, so a write past the end needs
// no earlier resize; 0x14C at offset 68 gives bytes 0x4C, 0x01.
inline void PutU16(TBytes& b, std::size_t at, std::uint16_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = std::byte(v & 0xFF);
  b[at + 1] = std::byte(v >> 8);
}
// The low half goes first, which keeps the 32-bit value little-endian as well.
inline void PutU32(TBytes& b, std::size_t at, std::uint32_t v) {
  PutU16(b, at, static_cast<std::uint16_t>(v & 0xFFFF));
  PutU16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}
// Copies no terminator, and skips the copy for empty text.
inline void PutText(TBytes& b, std::size_t at, std::string_view text) {
  if (b.size() < at + text.size()) b.resize(at + text.size());
  if (!text.empty()) std::memcpy(b.data() + at, text.data(), text.size());
}

// Only three of a descriptor's five fields; SetImports leaves bytes 4 to 11 of each 20-byte entry
// zero.
struct TDescriptor {
  std::uint32_t OriginalFirstThunk = 0;
  std::uint32_t Name = 0;
  std::uint32_t FirstThunk = 0;
};

// Written at fixed offsets into a 40-byte block; bytes 4 to 15 stay zero, and Base starts at 1
// unless a test sets it.
struct TExportDirectory {
  std::uint32_t Characteristics = 0;
  std::uint32_t Base = 1;
  std::uint32_t NumberOfFunctions = 0;
  std::uint32_t NumberOfNames = 0;
  std::uint32_t AddressOfFunctions = 0;
  std::uint32_t AddressOfNames = 0;
  std::uint32_t AddressOfNameOrdinals = 0;
};

class TPeImage {
public:
  // The offsets chain from e_lfanew 64: file header 68, optional header 88, section table 312; one
  // 40-byte section entry ends at 352, below 0x200.
  static constexpr std::uint32_t kLfanew = 64;
  static constexpr std::uint32_t kFileHeader = kLfanew + 4;
  static constexpr std::uint32_t kOptionalHeader = kFileHeader + 20;
  static constexpr std::uint32_t kSectionTable = kOptionalHeader + 224;
  static constexpr std::uint32_t kSectionRva = 0x1000;
  static constexpr std::uint32_t kSectionFile = 0x200;

  // No alignment is applied: the first Add returns 0x1000, and after a 13-byte string the next
  // returns 0x100D.
  std::uint32_t Add(const TBytes& bytes) {
    const std::uint32_t rva = kSectionRva + static_cast<std::uint32_t>(data_.size());
    data_.insert(data_.end(), bytes.begin(), bytes.end());
    return rva;
  }
  std::uint32_t AddString(std::string_view text) {
    TBytes b;
    PutText(b, 0, text);
    b.push_back(std::byte{0});
    return Add(b);
  }
  // Forwards to the vector overload so that brace lists such as {a, b, 0} work.
  std::uint32_t AddU32s(std::initializer_list<std::uint32_t> values) { return AddU32s(std::vector(values)); }
  std::uint32_t AddU32s(const std::vector<std::uint32_t>& values) {
    TBytes b;
    for (std::size_t i = 0; i < values.size(); ++i) PutU32(b, 4 * i, values[i]);
    return Add(b);
  }
  std::uint32_t AddU16s(const std::vector<std::uint16_t>& values) {
    TBytes b;
    for (std::size_t i = 0; i < values.size(); ++i) PutU16(b, 2 * i, values[i]);
    return Add(b);
  }
  // A hint/name entry: 16-bit hint, then the name and a NUL, with no padding to an even length.
  std::uint32_t AddHintName(std::uint16_t hint, std::string_view name) {
    TBytes b;
    PutU16(b, 0, hint);
    PutText(b, 2, name);
    b.push_back(std::byte{0});
    return Add(b);
  }
  // Descriptors one after another, ended by one with Name 0; sets data directory 1.
  std::uint32_t SetImports(const std::vector<TDescriptor>& descriptors) {
    TBytes b;
    for (std::size_t i = 0; i < descriptors.size(); ++i) {
      PutU32(b, 20 * i, descriptors[i].OriginalFirstThunk);
      PutU32(b, 20 * i + 12, descriptors[i].Name);
      PutU32(b, 20 * i + 16, descriptors[i].FirstThunk);
    }
    // The 20 zero bytes added here are the terminating descriptor; an empty list yields only it.
    b.resize(b.size() + 20);
    return importDirectory_ = Add(b);
  }
  std::uint32_t SetExports(const TExportDirectory& d) {
    TBytes b(40);
    PutU32(b, 0, d.Characteristics);
    PutU32(b, 16, d.Base);
    PutU32(b, 20, d.NumberOfFunctions);
    PutU32(b, 24, d.NumberOfNames);
    PutU32(b, 28, d.AddressOfFunctions);
    PutU32(b, 32, d.AddressOfNames);
    PutU32(b, 36, d.AddressOfNameOrdinals);
    return exportDirectory_ = Add(b);
  }
  // Sets data directory 2, the resources' root directory.
  void SetResources(std::uint32_t rva) { resourceDirectory_ = rva; }
  // The address the next Add will give.
  std::uint32_t NextRva() const { return kSectionRva + static_cast<std::uint32_t>(data_.size()); }
  // Maps an address in the only section back to its file position, for example 0x1010 to 0x210; it
  // only holds for addresses from 0x1000 upward.
  static std::uint32_t FileOffset(std::uint32_t rva) { return rva - kSectionRva + kSectionFile; }

  TBytes Bytes() const {
    TBytes b;
    PutText(b, 0, "MZ");
    PutU32(b, 60, kLfanew);
    PutText(b, kLfanew, std::string_view("PE\0\0", 4));
    PutU16(b, kFileHeader, 0x14C);      // i386
    PutU16(b, kFileHeader + 2, 1);      // NumberOfSections
    PutU16(b, kFileHeader + 16, 224);   // SizeOfOptionalHeader
    PutU16(b, kOptionalHeader, 0x10B);  // PE32
    // NumberOfRvaAndSizes; the directories follow at +96 in 8-byte pairs, so export is at 96,
    // import at 104 and resource at 112, with every size left zero.
    PutU32(b, kOptionalHeader + 92, 16);
    PutU32(b, kOptionalHeader + 96, exportDirectory_);
    PutU32(b, kOptionalHeader + 104, importDirectory_);
    PutU32(b, kOptionalHeader + 112, resourceDirectory_);
    PutText(b, kSectionTable, ".data");
    const auto size = static_cast<std::uint32_t>(data_.size());
    // The virtual size and the raw size are both the buffer's length, so each RVA the builder
    // handed out lies inside the section.
    PutU32(b, kSectionTable + 8, size);
    PutU32(b, kSectionTable + 12, kSectionRva);
    PutU32(b, kSectionTable + 16, size);
    PutU32(b, kSectionTable + 20, kSectionFile);
    // Zero-fills up to 0x200 so the appended buffer starts exactly where FileOffset expects.
    b.resize(kSectionFile);
    b.insert(b.end(), data_.begin(), data_.end());
    return b;
  }

private:
  TBytes data_;
  std::uint32_t importDirectory_ = 0;
  std::uint32_t exportDirectory_ = 0;
  std::uint32_t resourceDirectory_ = 0;
};

// The outcome of inspecting bytes in memory: the inspector or the error it raised.
struct TInspection {
  // The byte source is built over *Bytes, and keeping the buffer behind a pointer keeps its
  // address fixed when the TInspection is returned.
  std::unique_ptr<TBytes> Bytes;
  std::unique_ptr<TPEFileInfo> Info;
  std::optional<TPEErrorKind> Error;
  std::string Message;
};

inline TInspection Inspect(TBytes bytes, std::uint8_t numberFormat = 0) {
  TInspection result;
  result.Bytes = std::make_unique<TBytes>(std::move(bytes));
  try {
    result.Info = std::make_unique<TPEFileInfo>(std::make_unique<TMemoryByteSource>(*result.Bytes), "memory",
                                                numberFormat);
  } catch (const EPEFileError& e) {
    // Only EPEFileError is caught; any other exception leaves Inspect.
    result.Error = e.Kind;
    result.Message = e.what();
  }
  return result;
}

// One line per module as the console tool prints it: "module: name, #ordinal".
inline std::vector<std::string> ImportLines(const TPEFileInfo& info) {
  std::vector<std::string> lines;
  for (const TImportExport& module : info.ImportList()) {
    std::string line = module.ModuleName + ":";
    // The first item follows the colon after a blank, and the rest after ", ". An item without a
    // name shows as "#" and its number, for example "kernel32.dll: Sleep, #7".
    const char* separator = " ";
    for (const TImportExportItem& item : module.Items) {
      line += separator;
      line += item.EntryName.empty() ? "#" + std::to_string(item.EntryNumber) : std::string(item.EntryName);
      separator = ", ";
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace pe_test

/*
 * Reads a Windows executable image while the inspector is constructed, in a fixed order: headers,
 * then classification, then the import table and export directory for standard PE images only.
 * ReadHeaders records the section table offset that FindSection needs later. Classify decides
 * whether the tables are read at all. Each step returns a TResult, and Raise in the constructors
 * turns any error into an EPEFileError, so no inspector exists half-read. RVAs of each table
 * become file offsets through the one section that holds that table's directory.
 */
#include "describe/GX_PeInfo.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <utility>

#include "util/uText.h"

namespace {

// Field offsets in the PE/COFF structures.
constexpr std::size_t kDosLfanew = 60;
constexpr std::size_t kFileNumberOfSections = 2;
constexpr std::size_t kOptMagic = 0;
// These offsets are in the PE32 optional header layout; ReadAll reads the tables only for
// StandardPE, so no PE32+ image reaches them.
constexpr std::size_t kOptExportDirRva = 96;   // data directory 0
constexpr std::size_t kOptImportDirRva = 104;  // data directory 1
constexpr std::size_t kSecVirtualSize = 8;
constexpr std::size_t kSecVirtualAddress = 12;
constexpr std::size_t kSecPointerToRawData = 20;
constexpr std::size_t kImpOriginalFirstThunk = 0;
constexpr std::size_t kImpName = 12;
constexpr std::size_t kImpFirstThunk = 16;
constexpr std::size_t kExpCharacteristics = 0;
constexpr std::size_t kExpBase = 16;
constexpr std::size_t kExpNumberOfFunctions = 20;
constexpr std::size_t kExpNumberOfNames = 24;
constexpr std::size_t kExpAddressOfFunctions = 28;
constexpr std::size_t kExpAddressOfNames = 32;
constexpr std::size_t kExpAddressOfNameOrdinals = 36;

constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kImportDescriptorSize = 20;
constexpr std::uint16_t kPEPlusMagic = 0x20B;
// A thunk with its top bit set imports by ordinal, and its low 16 bits hold that ordinal;
// otherwise the thunk is the RVA of a hint and a name.
constexpr std::uint32_t kImportByOrdinalFlag = 0x80000000u;
// Longest names read; anything longer is cut.
constexpr std::size_t kMaxModuleNameLength = 1024;
constexpr std::size_t kMaxEntryNameLength = 256;

const char kInvalidFormat[] = "Invalid PE file format";
const char kNoSignature[] = ": No PE signature found";
const char kStreamReadError[] = "Stream read error";

// Both sides are folded, and bytes are compared as unsigned char, so "abc" sorts before "ABD" and
// bytes above 0x7F sort after every ASCII letter.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(LowerAsciiChar(x)) < static_cast<unsigned char>(LowerAsciiChar(y));
  });
}

// Sorts lines by LessIgnoringCase, keeping equal lines in their order. Each line is
// folded once up front: folding inside every comparison cost more than the reading.
void SortIgnoringCase(std::vector<std::string>& lines) {
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(lines.size());
  // Each key keeps its line's index, so the unfolded lines can be moved into the sorted key order
  // afterwards.
  for (std::size_t i = 0; i < lines.size(); ++i) keys.emplace_back(LowerCaseAscii(lines[i]), i);
  // std::string compares its bytes as unsigned char, as LessIgnoringCase does.
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> sorted;
  sorted.reserve(lines.size());
  for (auto& key : keys) sorted.push_back(std::move(lines[key.second]));
  lines = std::move(sorted);
}

// Unknown, and any value outside the enumeration, falls through to the final return.
const char* FormatTextOf(TPEFileFormat format) {
  switch (format) {
    case TPEFileFormat::StandardPE: return "Standard PE";
    case TPEFileFormat::PEPlus: return "Unsupported PEPlus Format";
    case TPEFileFormat::NE: return "Unsupported 16-bit NE Format";
    case TPEFileFormat::LE: return "Unsupported LE Format";
    case TPEFileFormat::Unknown: break;
  }
  return "Unsupported (Unknown)";
}

}  // namespace

// A null Source raises FileOpen with the opener's own error text; later failures raise with an
// empty system text.
TPEFileInfo::TPEFileInfo(const std::string& fileName, std::uint8_t numberFormat, TFileOpener open)
    : fileName_(fileName), numberFormat_(numberFormat) {
  TOpenResult opened = open(fileName);
  if (!opened.Source) Raise(TPEErrorKind::FileOpen, opened.ErrorText);
  source_ = std::move(opened.Source);
  if (TResult error = ReadAll()) Raise(*error);
}

TPEFileInfo::TPEFileInfo(std::unique_ptr<TByteSource> source, std::string fileName, std::uint8_t numberFormat)
    : fileName_(std::move(fileName)), numberFormat_(numberFormat), source_(std::move(source)) {
  if (TResult error = ReadAll()) Raise(*error);
}

void TPEFileInfo::Raise(TPEErrorKind kind, const std::string& systemText) const {
  std::string message;
  switch (kind) {
    case TPEErrorKind::FileOpen: message = "Cannot open file \"" + fileName_ + "\". " + systemText; break;
    case TPEErrorKind::InvalidFormat: message = kInvalidFormat; break;
    case TPEErrorKind::NoSignature: message = std::string(kInvalidFormat) + kNoSignature; break;
    case TPEErrorKind::StreamRead: message = kStreamReadError; break;
  }
  throw EPEFileError(kind, message);
}

// The reader and its window live only for this call. A format other than StandardPE counts as
// success with empty lists, and imports never produce an error, so only the export arrays can fail
// a readable file.
TPEFileInfo::TResult TPEFileInfo::ReadAll() {
  TBoundedReader reader(*source_);
  if (TResult error = ReadHeaders(reader)) return error;
  Classify();
  if (fileFormat_ != TPEFileFormat::StandardPE) return std::nullopt;
  ReadImports(reader);
  return ReadExports(reader);
}

TPEFileInfo::TResult TPEFileInfo::ReadHeaders(TBoundedReader& reader) {
  // The 64-byte DOS header must lie at offset 0, so a file shorter than that is InvalidFormat.
  if (!reader.ReadExact(0, dosHeader_.Bytes)) return TPEErrorKind::InvalidFormat;
  // e_lfanew is signed; a negative offset has nothing at it, like one past the end.
  const TFilePos signaturePos = static_cast<std::int32_t>(dosHeader_.U32<kDosLfanew>());
  if (!reader.ReadExact(signaturePos, signature_.Bytes)) return TPEErrorKind::NoSignature;
  // Headers follow one another directly: with e_lfanew 0x80, the file header starts at 0x84, the
  // optional header at 0x98, and the section table at 0x98 + 224 = 0x178.
  const TFilePos fileHeaderPos = signaturePos + static_cast<TFilePos>(signature_.Bytes.size());
  if (!reader.ReadExact(fileHeaderPos, fileHeader_.Bytes)) return TPEErrorKind::InvalidFormat;
  const TFilePos optionalHeaderPos = fileHeaderPos + static_cast<TFilePos>(fileHeader_.Bytes.size());
  if (!reader.ReadExact(optionalHeaderPos, optionalHeader_.Bytes)) return TPEErrorKind::InvalidFormat;
  // Right after the PE32-sized optional header whatever SizeOfOptionalHeader says.
  sectionTableOffset_ = optionalHeaderPos + static_cast<TFilePos>(optionalHeader_.Bytes.size());
  return std::nullopt;
}

void TPEFileInfo::Classify() {
  // Only PE requires four signature bytes; NE and LE are recognised by their first two bytes
  // alone.
  const auto sig = [this](std::size_t i) { return std::to_integer<char>(signature_.Bytes[i]); };
  if (sig(0) == 'P' && sig(1) == 'E' && sig(2) == 0 && sig(3) == 0) {
    // Only the PE32+ magic marks PEPlus; any other magic, including a corrupt one, is treated as a
    // standard PE.
    fileFormat_ = optionalHeader_.U16<kOptMagic>() == kPEPlusMagic ? TPEFileFormat::PEPlus
                                                                  : TPEFileFormat::StandardPE;
  } else if (sig(0) == 'N' && sig(1) == 'E') {
    fileFormat_ = TPEFileFormat::NE;
  } else if (sig(0) == 'L' && sig(1) == 'E') {
    fileFormat_ = TPEFileFormat::LE;
  } else {
    fileFormat_ = TPEFileFormat::Unknown;
  }
  formatText_ = std::string("Executable format\t") + FormatTextOf(fileFormat_);
}

std::optional<TPEFileInfo::TSection> TPEFileInfo::FindSection(TBoundedReader& reader, std::uint32_t rva) const {
  // Read as signed 16-bit, a count of 0x8000 or more is negative and the loop finds no section.
  const auto count = static_cast<std::int16_t>(fileHeader_.U16<kFileNumberOfSections>());
  for (std::int32_t i = 0; i < count; ++i) {
    TRecord<kSectionHeaderSize> header;
    // Later headers lie further on, so a header cut off by the end of the file ends the table.
    if (!reader.ReadExact(sectionTableOffset_ + static_cast<TFilePos>(kSectionHeaderSize) * i, header.Bytes)) {
      break;
    }
    const TSection section{header.U32<kSecVirtualAddress>(), header.U32<kSecVirtualSize>(),
                           header.U32<kSecPointerToRawData>()};
    // The end is summed in 64 bits so it cannot wrap. For example, VA 0x1000 with size 0x2000
    // holds RVAs 0x1000 to 0x2FFF, and the first section that matches wins.
    if (section.VirtualAddress <= rva &&
        rva < std::uint64_t{section.VirtualAddress} + section.VirtualSize) {
      return section;
    }
  }
  return std::nullopt;
}

namespace {

// Converts the RVAs of one table with the delta of the section holding its
// directory. 64-bit so that no sum wraps; a negative result lies outside the file.
class TRvaMap {
public:
  // The delta is VA minus raw pointer. For example, VA 0x3000 and raw 0x400 give a delta of
  // 0x2C00, so RVA 0x3010 maps to file offset 0x410. Every RVA of the table uses this delta, even
  // one that lies in another section.
  TRvaMap(std::uint32_t virtualAddress, std::uint32_t pointerToRawData)
      : delta_(TFilePos{virtualAddress} - TFilePos{pointerToRawData}) {}
  TFilePos operator()(std::uint32_t rva) const { return TFilePos{rva} - delta_; }

private:
  TFilePos delta_;
};

}  // namespace

void TPEFileInfo::ReadImports(TBoundedReader& reader) {
  importList_.clear();
  const std::uint32_t directoryRva = optionalHeader_.U32<kOptImportDirRva>();
  const std::optional<TSection> section = FindSection(reader, directoryRva);
  // No section holds the directory RVA, for example because it is zero: the list stays empty and
  // no error is raised.
  if (!section) return;
  const TRvaMap toFile(section->VirtualAddress, section->PointerToRawData);

  // Keyed by the lower-cased name, so descriptors naming one module in different case add to a
  // single entry that keeps the first spelling.
  std::unordered_map<std::string, std::size_t> moduleByFoldedName;
  // Counts entries over all descriptors together, for kMaxImportEntries.
  std::size_t entryCount = 0;
  // A record is used only when it lies wholly in the file with at least one byte after it.
  const auto usable = [&reader](TFilePos pos, std::size_t size) {
    return reader.Holds(pos, size) && pos + static_cast<TFilePos>(size) < reader.Size();
  };

  TFilePos descriptorPos = toFile(directoryRva);
  for (std::size_t d = 0; d < kMaxImportDescriptors && entryCount < kMaxImportEntries;
       ++d, descriptorPos += kImportDescriptorSize) {
    TRecord<kImportDescriptorSize> descriptor;
    if (!usable(descriptorPos, descriptor.Bytes.size())) break;
    reader.ReadExact(descriptorPos, descriptor.Bytes);
    const std::uint32_t nameRva = descriptor.U32<kImpName>();
    // A descriptor with a zero name RVA ends the chain.
    if (nameRva == 0) break;

    std::string moduleName = reader.ReadCString(toFile(nameRva), kMaxModuleNameLength);
    auto [found, added] = moduleByFoldedName.try_emplace(LowerCaseAscii(moduleName), importList_.size());
    if (added) importList_.push_back(TImportExport{std::move(moduleName), {}});
    std::vector<TImportExportItem>& items = importList_[found->second].Items;

    const std::uint32_t originalFirstThunk = descriptor.U32<kImpOriginalFirstThunk>();
    // OriginalFirstThunk is preferred; FirstThunk is used only when it is zero.
    const std::uint32_t thunkRva = originalFirstThunk != 0 ? originalFirstThunk : descriptor.U32<kImpFirstThunk>();
    TFilePos thunkPos = toFile(thunkRva);
    for (std::size_t t = 0; t < kMaxThunksPerDescriptor && entryCount < kMaxImportEntries; ++t, thunkPos += 4) {
      TRecord<4> thunkBytes;
      if (!usable(thunkPos, thunkBytes.Bytes.size())) break;
      reader.ReadExact(thunkPos, thunkBytes.Bytes);
      const std::uint32_t thunk = thunkBytes.U32<0>();
      if (thunk == 0) break;
      TImportExportItem item;
      if (thunk & kImportByOrdinalFlag) {
        // For example, thunk 0x80000010 gives ordinal 16.
        item.EntryNumber = static_cast<std::int32_t>(thunk & 0xFFFFu);
      } else {
        // A hint cut off by the end of the file keeps the bytes that exist; the rest read as zero.
        TRecord<2> hint;
        reader.ReadUpTo(toFile(thunk), hint.Bytes);
        // The hint is read as signed 16-bit, so 0xFFFF is reported as -1.
        item.EntryNumber = static_cast<std::int16_t>(hint.U16<0>());
        // The name starts right after the 2-byte hint.
        item.EntryName = reader.ReadCString(toFile(thunk) + 2, kMaxEntryNameLength);
      }
      items.push_back(std::move(item));
      ++entryCount;
    }
  }
  // Modules are sorted only after every descriptor has been read; the items within a module keep
  // their read order.
  std::stable_sort(importList_.begin(), importList_.end(), [](const TImportExport& a, const TImportExport& b) {
    return LessIgnoringCase(a.ModuleName, b.ModuleName);
  });
}

TPEFileInfo::TResult TPEFileInfo::ReadExports(TBoundedReader& reader) {
  exportList_.clear();
  const std::uint32_t directoryRva = optionalHeader_.U32<kOptExportDirRva>();
  const std::optional<TSection> section = FindSection(reader, directoryRva);
  if (!section) return std::nullopt;
  const TRvaMap toFile(section->VirtualAddress, section->PointerToRawData);

  TRecord<40> directory;
  // A directory cut off by the end of the file describes nothing that could be read.
  if (!reader.ReadExact(toFile(directoryRva), directory.Bytes)) return std::nullopt;
  // A nonzero Characteristics field is taken to mean there are no exports to list; this is not an
  // error.
  if (directory.U32<kExpCharacteristics>() != 0) return std::nullopt;

  // Each field is read as signed 32-bit, so a value of 2^31 or more becomes negative and yields no
  // exports. For example, 10 functions and 3 names give 3 lines.
  const std::int32_t count = std::min({static_cast<std::int32_t>(directory.U32<kExpNumberOfFunctions>()),
                                       static_cast<std::int32_t>(directory.U32<kExpNumberOfNames>()),
                                       kMaxExportNames});
  if (count <= 0) return std::nullopt;
  const TFilePos ordinalsPos = toFile(directory.U32<kExpAddressOfNameOrdinals>());
  const TFilePos namesPos = toFile(directory.U32<kExpAddressOfNames>());
  const TFilePos functionsPos = toFile(directory.U32<kExpAddressOfFunctions>());
  const std::uint32_t base = directory.U32<kExpBase>();
  // Both arrays are read to the end unless a read fails first, so an array
  // too short for count entries is bound to fail: say so before building lines.
  if (!reader.Holds(ordinalsPos, 2 * std::uint64_t(count)) || !reader.Holds(namesPos, 4 * std::uint64_t(count))) {
    return TPEErrorKind::StreamRead;
  }

  exportList_.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    TRecord<2> ordinalIndex;
    TRecord<4> nameRva;
    TRecord<4> address;
    if (!reader.ReadExact(ordinalsPos + 2 * TFilePos{i}, ordinalIndex.Bytes) ||
        !reader.ReadExact(namesPos + 4 * TFilePos{i}, nameRva.Bytes)) {
      return TPEErrorKind::StreamRead;
    }
    std::string line = reader.ReadCString(toFile(nameRva.U32<0>()), kMaxEntryNameLength);
    // The address comes from the functions array at the name's ordinal index, not at i. The index
    // is at most 65535, so this read can still fail where the earlier bounds check passed.
    if (!reader.ReadExact(functionsPos + 4 * TFilePos{ordinalIndex.U16<0>()}, address.Bytes)) {
      return TPEErrorKind::StreamRead;
    }
    // The ordinal is reported as a signed 32-bit number, so Base + index wraps like one.
    const auto ordinal = static_cast<std::int32_t>(base + ordinalIndex.U16<0>());
    line += '\t';
    line += FormatNumber(ordinal);
    line += '\t';
    // The address is an RVA, shown as signed 32-bit in the chosen number format.
    line += FormatNumber(static_cast<std::int32_t>(address.U32<0>()));
    exportList_.push_back(std::move(line));
  }
  // Each line starts with its name, so sorting the lines sorts by name.
  SortIgnoringCase(exportList_);
  return std::nullopt;
}

// The value is printed through uint32, so -1 shows as "$ffffffff". Nine characters plus the NUL
// fit in the 16-byte buffer.
std::string TPEFileInfo::FormatNumber(std::int32_t value) const {
  switch (numberFormat_) {
    case 0: return std::to_string(value);
    case 1: {
      char text[16];
      std::snprintf(text, sizeof text, "$%x", static_cast<unsigned>(static_cast<std::uint32_t>(value)));
      return text;
    }
    default: return {};
  }
}

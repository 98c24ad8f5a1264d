#pragma once
// Inspection of a Windows executable image: the modules it imports with the
// names taken from each, and the functions it exports. An inspector does all of
// its reading while it is constructed and is read-only afterwards.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "util/uByteReader.h"
#include "describe/uStdFile.h"

enum class TPEFileFormat { StandardPE, PEPlus, NE, LE, Unknown };

enum class TPEErrorKind {
  FileOpen,       // "Cannot open file \"%s\". %s"
  InvalidFormat,  // "Invalid PE file format": too short for the DOS, file or optional header
  NoSignature,    // "Invalid PE file format: No PE signature found": nothing at e_lfanew
  StreamRead,     // "Stream read error": an export array cut short
};

// The one error an inspector raises; construction fails with it and nothing of
// the inspector survives.
class EPEFileError : public std::runtime_error {
public:
  EPEFileError(TPEErrorKind kind, const std::string& message) : std::runtime_error(message), Kind(kind) {}
  TPEErrorKind Kind;
};

struct TImportExportItem {
  std::string EntryName;         // empty for an import by ordinal
  std::int32_t EntryNumber = 0;  // the ordinal, or for an import by name its hint (sign-extended)
};

// The entries imported from one module, in the order they were read.
struct TImportExport {
  std::string ModuleName;
  std::vector<TImportExportItem> Items;
};

class TPEFileInfo {
public:
  // Opens fileName with open (on Windows, pass OpenWinFile) and reads it.
  // Throws EPEFileError.
  TPEFileInfo(const std::string& fileName, std::uint8_t numberFormat, TFileOpener open = OpenStdFile);
  // Reads an already opened source; fileName is only kept for the caller.
  TPEFileInfo(std::unique_ptr<TByteSource> source, std::string fileName, std::uint8_t numberFormat);

  TPEFileInfo(const TPEFileInfo&) = delete;
  TPEFileInfo& operator=(const TPEFileInfo&) = delete;

  const std::string& FileName() const noexcept { return fileName_; }
  std::uint8_t NumberFormat() const noexcept { return numberFormat_; }
  TPEFileFormat FileFormat() const noexcept { return fileFormat_; }
  // "Executable format", a TAB and the classification's text.
  const std::string& FormatText() const noexcept { return formatText_; }
  // Modules sorted by name without regard to case; each name appears once.
  const std::vector<TImportExport>& ImportList() const noexcept { return importList_; }
  // "name<TAB>ordinal<TAB>address" lines sorted without regard to case.
  const std::vector<std::string>& ExportList() const noexcept { return exportList_; }

  // Number text of a value: decimal for format 0, "$" and lower-case hex for
  // format 1, empty for any other format.
  std::string FormatNumber(std::int32_t value) const;

  // Caps on what a crafted file can make the inspector read or hold. No real
  // image comes near them; a file that reaches one gives the entries read so far.
  //
  // An image imports from at most a few hundred modules; a descriptor chain
  // running through a huge file would otherwise cost a module-name read each.
  static constexpr std::size_t kMaxImportDescriptors = 8192;
  // A module exports at most 65535 functions (ordinals are 16-bit), so no real
  // thunk array is longer; without a cap every descriptor could share one
  // thunk array that runs through the whole file.
  static constexpr std::size_t kMaxThunksPerDescriptor = 65536;
  // Bounds the entries (up to 256 name bytes each, about 75 MB in the worst
  // case) that many descriptors sharing long thunk arrays could produce.
  static constexpr std::size_t kMaxImportEntries = 256 * 1024;
  // Export names index 16-bit ordinals and linkers refuse more than 65535
  // exports; a crafted count of two thousand million would otherwise build that
  // many lines of up to 256 name bytes.
  static constexpr std::int32_t kMaxExportNames = 65536;

private:
  struct TSection {
    std::uint32_t VirtualAddress;
    std::uint32_t VirtualSize;
    std::uint32_t PointerToRawData;
  };
  using TResult = std::optional<TPEErrorKind>;  // nullopt: no error

  // The one place an EPEFileError is thrown.
  [[noreturn]] void Raise(TPEErrorKind kind, const std::string& systemText = {}) const;
  TResult ReadAll();
  TResult ReadHeaders(TBoundedReader& reader);
  void Classify();
  void ReadImports(TBoundedReader& reader);
  TResult ReadExports(TBoundedReader& reader);
  std::optional<TSection> FindSection(TBoundedReader& reader, std::uint32_t rva) const;

  std::string fileName_;
  std::uint8_t numberFormat_;
  std::unique_ptr<TByteSource> source_;  // the open file, closed with the inspector

  TRecord<64> dosHeader_;
  TRecord<4> signature_;
  TRecord<20> fileHeader_;
  TRecord<224> optionalHeader_;  // always the PE32 layout with sixteen data directories
  TFilePos sectionTableOffset_ = 0;

  TPEFileFormat fileFormat_ = TPEFileFormat::Unknown;
  std::string formatText_;
  std::vector<TImportExport> importList_;
  std::vector<std::string> exportList_;
};

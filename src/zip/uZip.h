#pragma once
// Reading and writing PKWARE ZIP archives over zlib: stored and deflated
// entries, no encryption, no ZIP64, a single disk. Archives come from disk and
// from the network, so the reader treats every byte as hostile: each offset and
// size is checked against the archive before it is read, and no allocation is
// sized by the input beyond kMaxZipEntrySize.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Largest inflated entry the reader produces and the writer accepts. A database
// text holds well under 100 bytes per record, so this is room for several
// hundred thousand records after years of appended updates, while an entry that
// claims or inflates to more cannot take a 32-bit process's address space.
inline constexpr std::size_t kMaxZipEntrySize = 64u * 1024u * 1024u;

enum class TZipError {
  None,
  Empty,                   // zero bytes: not an archive at all
  NoEndRecord,             // no end-of-central-directory record in the last 64 KiB
  MultiDisk,               // spanned archives are not supported
  Zip64,                   // 64-bit size or count markers: not supported
  BadCentralDirectory,     // directory outside the archive, truncated or wrong signature
  BadLocalHeader,          // local header outside the archive or wrong signature
  DataOutOfRange,          // compressed bytes run past the end of the archive
  Encrypted,               // encrypted entries are not supported
  UnsupportedMethod,       // anything but stored (0) and deflated (8)
  EntryTooLarge,           // declared or actual size above kMaxZipEntrySize
  SizeMismatch,            // inflated to a size other than the declared one
  InflateFailed,           // the deflate stream is corrupt or ends early
  CrcMismatch,             // the data does not carry the declared CRC-32
  EntryMissing,            // no entry of that name
  TooManyEntries,          // writer: more than a ZIP directory can count
  NameTooLong,             // writer: entry name above 65535 bytes
  ArchiveTooLarge,         // writer: offsets would not fit 32 bits
  DeflateFailed,           // writer: zlib refused to compress
};

// A short English description of the error, for tools and logs.
std::string_view ZipErrorText(TZipError error);

struct TZipEntryInfo {
  std::string name;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc32 = 0;
  std::uint32_t compressedSize = 0;
  std::uint32_t size = 0;
  std::uint32_t localHeaderOffset = 0;
  std::uint32_t externalAttributes = 0;
};

struct TZipDirectory {
  TZipError error = TZipError::None;
  std::vector<TZipEntryInfo> entries;  // in central directory order
  bool ok() const noexcept { return error == TZipError::None; }
};

struct TZipData {
  TZipError error = TZipError::None;
  std::string data;
  bool ok() const noexcept { return error == TZipError::None; }
};

// Reads the central directory of an archive held in memory.
TZipDirectory ReadZipDirectory(std::span<const std::uint8_t> archive);

// Extracts one entry listed by ReadZipDirectory for the same bytes, checking its
// sizes and CRC-32.
TZipData ExtractZipEntry(std::span<const std::uint8_t> archive, const TZipEntryInfo& entry);
// The same checks, into a buffer of the caller's that holds exactly entry.size
// bytes: for a caller that keeps the text in one buffer sized once. The caller
// sizes it from the directory, so it checks entry.size against
// kMaxZipEntrySize first; a lying size then costs room the inflated bytes do
// not fill, never more than that cap.
TZipError ExtractZipEntryInto(std::span<const std::uint8_t> archive, const TZipEntryInfo& entry,
                              std::span<char> out);

// An archive in memory with its directory: the bytes are owned, so entries can
// be extracted by name for as long as the reader lives.
class TZipReader {
public:
  // Takes the archive's bytes; error() tells whether the directory was readable.
  explicit TZipReader(std::string bytes);

  TZipError error() const noexcept { return directory_.error; }
  const std::vector<TZipEntryInfo>& entries() const noexcept { return directory_.entries; }
  // The first entry of that exact name (names are compared byte for byte).
  TZipData Extract(std::string_view name) const;

private:
  std::span<const std::uint8_t> bytes() const noexcept;

  std::string bytes_;
  TZipDirectory directory_;
};

// Builds an archive in memory: entries in the order added, each compressed with
// raw deflate at the highest level and marked with the MS-DOS archive attribute.
class TZipWriter {
public:
  TZipError AddEntry(std::string_view name, std::string_view data);
  // The finished archive; the writer is empty again afterwards.
  std::string Finish();

private:
  struct Written {
    std::string name;
    std::uint32_t crc32;
    std::uint32_t compressedSize;
    std::uint32_t size;
    std::uint32_t localHeaderOffset;
  };
  std::string body_;  // local headers and data, as they will appear in the archive
  std::vector<Written> written_;
  std::uint64_t directoryBytes_ = 0;  // central directory headers still to be written
};

// CRC-32 as ZIP uses it (zlib's crc32).
std::uint32_t ZipCrc32(std::string_view data);

#include "zip/uZip.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "util/uByteReader.h"

namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kEndRecordSignature = 0x06054b50;
constexpr std::uint64_t kLocalHeaderSize = 30;
constexpr std::uint64_t kCentralHeaderSize = 46;
constexpr std::uint64_t kEndRecordSize = 22;
// The end record's comment length is 16 bits, so the record starts at most this
// far before the end of the archive.
constexpr std::uint64_t kMaxEndRecordDistance = kEndRecordSize + 0xFFFF;

constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;
constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagStrongEncryption = 0x0040;
// Deflate option bits 1-2 = 01: "maximum compression", what level 9 is.
constexpr std::uint16_t kFlagMaximumCompression = 0x0002;
constexpr std::uint16_t kVersionNeeded = 20;  // 2.0: deflate
constexpr std::uint32_t kDosArchiveAttribute = 0x20;
// Time stamps are never read back, so every entry carries 1980-01-01 00:00 and
// the same inputs always give the same archive bytes.
constexpr std::uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
constexpr std::uint16_t kDosTime = 0;
// Inflate output grows from this size towards the declared size, so a lying
// header costs memory only as far as the data really inflates.
constexpr std::size_t kInflateFirstChunk = 64 * 1024;

// Every read of the archive goes through the bounded reader: an offset and
// length are checked against the bytes (in 64 bits, so the check cannot
// overflow) first. Archive offsets are 32-bit fields plus a 16-bit length or
// two, far inside the reader's signed 64-bit positions.
TFilePos At(std::uint64_t offset) { return static_cast<TFilePos>(offset); }

std::span<const std::byte> AsBytes(std::span<const std::uint8_t> bytes) { return std::as_bytes(bytes); }

std::optional<std::uint64_t> FindEndRecord(TBoundedReader& view) {
  const auto size = static_cast<std::uint64_t>(view.Size());
  if (size < kEndRecordSize) return std::nullopt;
  const std::uint64_t last = size - kEndRecordSize;
  const std::uint64_t first = last > kMaxEndRecordDistance ? last - kMaxEndRecordDistance : 0;
  for (std::uint64_t pos = last + 1; pos-- > first;) {
    if (view.U32(At(pos)) != kEndRecordSignature) continue;
    // A signature inside a comment or the data is not the record: the comment
    // length of the real one reaches at most to the end of the archive.
    const auto commentLength = view.U16(At(pos + 20));
    if (commentLength && view.Holds(At(pos + kEndRecordSize), *commentLength)) return pos;
  }
  return std::nullopt;
}

std::string_view AsText(std::span<const std::byte> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A raw-deflate inflate stream reading one input; ended however its user returns.
struct TRawInflate {
  z_stream stream{};
  bool ok;
  explicit TRawInflate(std::span<const std::byte> input) : ok(inflateInit2(&stream, -MAX_WBITS) == Z_OK) {
    // zlib counts input in uInt; entries are far below that (32-bit sizes).
    stream.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
  }
  ~TRawInflate() {
    if (ok) inflateEnd(&stream);
  }
  TRawInflate(const TRawInflate&) = delete;
  TRawInflate& operator=(const TRawInflate&) = delete;
};

TZipError Inflate(std::span<const std::byte> input, std::uint32_t declaredSize, std::string& out) {
  TRawInflate inflater(input);
  if (!inflater.ok) return TZipError::InflateFailed;
  z_stream& stream = inflater.stream;

  // One byte beyond the declared size, so an entry that inflates further is seen.
  const std::size_t limit = static_cast<std::size_t>(declaredSize) + 1;
  out.resize(std::min(limit, kInflateFirstChunk));
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef*>(out.data()) + stream.total_out;
    stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
    const int rc = inflate(&stream, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) return TZipError::InflateFailed;
    if (stream.avail_out != 0) return TZipError::InflateFailed;  // input ran out first
    if (out.size() >= limit) return TZipError::SizeMismatch;     // inflates beyond its size
    out.resize(std::min(limit, out.size() * 2));
  }
  out.resize(stream.total_out);
  if (stream.total_out != declaredSize) return TZipError::SizeMismatch;
  return TZipError::None;
}

void PutU16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
void PutU32(std::string& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

std::optional<std::string> DeflateRaw(std::string_view data) {
  z_stream stream{};
  // Highest level and the largest window and memory zlib offers.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    return std::nullopt;
  }
  struct End {
    z_stream* s;
    ~End() { deflateEnd(s); }
  } end{&stream};
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) return std::nullopt;
  out.resize(stream.total_out);
  return out;
}

}  // namespace

std::string_view ZipErrorText(TZipError error) {
  switch (error) {
    case TZipError::None: return "no error";
    case TZipError::Empty: return "the file is empty";
    case TZipError::NoEndRecord: return "not a ZIP archive (no end of central directory)";
    case TZipError::MultiDisk: return "spanned ZIP archives are not supported";
    case TZipError::Zip64: return "ZIP64 archives are not supported";
    case TZipError::BadCentralDirectory: return "corrupt central directory";
    case TZipError::BadLocalHeader: return "corrupt local file header";
    case TZipError::DataOutOfRange: return "entry data runs past the end of the archive";
    case TZipError::Encrypted: return "encrypted entries are not supported";
    case TZipError::UnsupportedMethod: return "unsupported compression method";
    case TZipError::EntryTooLarge: return "entry larger than the supported maximum";
    case TZipError::SizeMismatch: return "entry size differs from its declared size";
    case TZipError::InflateFailed: return "corrupt compressed data";
    case TZipError::CrcMismatch: return "CRC-32 mismatch";
    case TZipError::EntryMissing: return "entry not found";
    case TZipError::TooManyEntries: return "too many entries";
    case TZipError::NameTooLong: return "entry name too long";
    case TZipError::ArchiveTooLarge: return "archive too large";
    case TZipError::DeflateFailed: return "compression failed";
  }
  return "unknown error";
}

TZipDirectory ReadZipDirectory(std::span<const std::uint8_t> archive) {
  TZipDirectory result;
  TMemoryByteSource bytes(AsBytes(archive));
  TBoundedReader view(bytes);
  if (archive.empty()) {
    result.error = TZipError::Empty;
    return result;
  }
  const auto end = FindEndRecord(view);
  if (!end) {
    result.error = TZipError::NoEndRecord;
    return result;
  }
  // The record was found with room for all 22 bytes, so these reads succeed.
  const std::uint16_t disk = *view.U16(At(*end + 4));
  const std::uint16_t directoryDisk = *view.U16(At(*end + 6));
  const std::uint16_t entriesOnDisk = *view.U16(At(*end + 8));
  const std::uint16_t entryCount = *view.U16(At(*end + 10));
  const std::uint32_t directorySize = *view.U32(At(*end + 12));
  const std::uint32_t directoryOffset = *view.U32(At(*end + 16));
  if (entryCount == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) {
    result.error = TZipError::Zip64;
    return result;
  }
  if (disk != 0 || directoryDisk != 0 || entriesOnDisk != entryCount) {
    result.error = TZipError::MultiDisk;
    return result;
  }
  if (static_cast<std::uint64_t>(directoryOffset) + directorySize > *end) {
    result.error = TZipError::BadCentralDirectory;
    return result;
  }
  TMemoryByteSource directoryBytes(*view.View(directoryOffset, directorySize));
  TBoundedReader directory(directoryBytes);

  std::uint64_t pos = 0;
  for (std::uint16_t i = 0; i < entryCount; ++i) {
    if (directory.U32(At(pos)) != kCentralHeaderSignature || !directory.Holds(At(pos), kCentralHeaderSize)) {
      result.error = TZipError::BadCentralDirectory;
      result.entries.clear();
      return result;
    }
    TZipEntryInfo entry;
    entry.flags = *directory.U16(At(pos + 8));
    entry.method = *directory.U16(At(pos + 10));
    entry.crc32 = *directory.U32(At(pos + 16));
    entry.compressedSize = *directory.U32(At(pos + 20));
    entry.size = *directory.U32(At(pos + 24));
    const std::uint16_t nameLength = *directory.U16(At(pos + 28));
    const std::uint16_t extraLength = *directory.U16(At(pos + 30));
    const std::uint16_t commentLength = *directory.U16(At(pos + 32));
    entry.externalAttributes = *directory.U32(At(pos + 38));
    entry.localHeaderOffset = *directory.U32(At(pos + 42));
    const auto name = directory.View(At(pos + kCentralHeaderSize), nameLength);
    const std::uint64_t next = pos + kCentralHeaderSize + nameLength + extraLength + commentLength;
    if (!name || !directory.Holds(At(pos), next - pos)) {
      result.error = TZipError::BadCentralDirectory;
      result.entries.clear();
      return result;
    }
    if (entry.compressedSize == 0xFFFFFFFF || entry.size == 0xFFFFFFFF ||
        entry.localHeaderOffset == 0xFFFFFFFF) {
      result.error = TZipError::Zip64;
      result.entries.clear();
      return result;
    }
    entry.name.assign(AsText(*name));
    result.entries.push_back(std::move(entry));
    pos = next;
  }
  return result;
}

namespace {

// The checks both extractions share: an entry that can be extracted, and where
// its compressed bytes are.
TZipError LocateEntryData(std::span<const std::uint8_t> archive, const TZipEntryInfo& entry,
                          std::span<const std::byte>& data) {
  TMemoryByteSource bytes(AsBytes(archive));
  TBoundedReader view(bytes);
  if ((entry.flags & (kFlagEncrypted | kFlagStrongEncryption)) != 0) return TZipError::Encrypted;
  if (entry.method != kMethodStored && entry.method != kMethodDeflated) return TZipError::UnsupportedMethod;
  if (entry.size > kMaxZipEntrySize) return TZipError::EntryTooLarge;
  const std::uint64_t header = entry.localHeaderOffset;
  if (view.U32(At(header)) != kLocalHeaderSignature || !view.Holds(At(header), kLocalHeaderSize)) {
    return TZipError::BadLocalHeader;
  }
  // The local header's own sizes may be zero (data descriptor); the directory's
  // are authoritative. Only its name and extra lengths place the data.
  const std::uint64_t dataOffset =
      header + kLocalHeaderSize + *view.U16(At(header + 26)) + *view.U16(At(header + 28));
  const auto compressed = view.View(At(dataOffset), entry.compressedSize);
  if (!compressed) return TZipError::DataOutOfRange;
  if (entry.method == kMethodStored && entry.compressedSize != entry.size) return TZipError::SizeMismatch;
  data = *compressed;
  return TZipError::None;
}

// Inflates into a buffer of exactly the declared size: the stream must end
// exactly at its end.
TZipError InflateInto(std::span<const std::byte> input, std::span<char> out) {
  TRawInflate inflater(input);
  if (!inflater.ok) return TZipError::InflateFailed;
  z_stream& stream = inflater.stream;
  // The output too is counted in uInt: entries are capped at kMaxZipEntrySize.
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  int rc = inflate(&stream, Z_FINISH);
  if (rc == Z_STREAM_END) return stream.total_out == out.size() ? TZipError::None : TZipError::SizeMismatch;
  if ((rc != Z_OK && rc != Z_BUF_ERROR) || stream.avail_out != 0) return TZipError::InflateFailed;  // corrupt, or input ran out
  // The buffer is full and the stream has not ended: one byte of room more
  // tells an entry that inflates beyond its size from one whose input ends
  // too early, as growing the output would.
  char beyond = 0;
  stream.next_out = reinterpret_cast<Bytef*>(&beyond);
  stream.avail_out = 1;
  rc = inflate(&stream, Z_FINISH);
  if (stream.avail_out == 0) return TZipError::SizeMismatch;
  if (rc == Z_STREAM_END) return TZipError::None;
  return TZipError::InflateFailed;
}

}  // namespace

TZipData ExtractZipEntry(std::span<const std::uint8_t> archive, const TZipEntryInfo& entry) {
  TZipData result;
  std::span<const std::byte> compressed;
  result.error = LocateEntryData(archive, entry, compressed);
  if (!result.ok()) return result;
  if (entry.method == kMethodStored) {
    result.data.assign(AsText(compressed));
  } else {
    result.error = Inflate(compressed, entry.size, result.data);
    if (!result.ok()) {
      result.data.clear();
      return result;
    }
  }
  if (ZipCrc32(result.data) != entry.crc32) {
    result.error = TZipError::CrcMismatch;
    result.data.clear();
  }
  return result;
}

TZipError ExtractZipEntryInto(std::span<const std::uint8_t> archive, const TZipEntryInfo& entry,
                              std::span<char> out) {
  std::span<const std::byte> compressed;
  if (const TZipError error = LocateEntryData(archive, entry, compressed); error != TZipError::None) return error;
  if (out.size() != entry.size) return TZipError::SizeMismatch;
  if (entry.method == kMethodStored) {
    if (!compressed.empty()) std::memcpy(out.data(), compressed.data(), compressed.size());
  } else if (const TZipError error = InflateInto(compressed, out); error != TZipError::None) {
    return error;
  }
  if (ZipCrc32(std::string_view(out.data(), out.size())) != entry.crc32) return TZipError::CrcMismatch;
  return TZipError::None;
}

TZipReader::TZipReader(std::string bytes) : bytes_(std::move(bytes)) {
  directory_ = ReadZipDirectory(this->bytes());
}

std::span<const std::uint8_t> TZipReader::bytes() const noexcept {
  return {reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size()};
}

TZipData TZipReader::Extract(std::string_view name) const {
  if (!directory_.ok()) return TZipData{directory_.error, {}};
  for (const TZipEntryInfo& entry : directory_.entries) {
    if (entry.name == name) return ExtractZipEntry(bytes(), entry);
  }
  return TZipData{TZipError::EntryMissing, {}};
}

TZipError TZipWriter::AddEntry(std::string_view name, std::string_view data) {
  if (name.size() > 0xFFFF) return TZipError::NameTooLong;
  if (data.size() > kMaxZipEntrySize) return TZipError::EntryTooLarge;
  if (written_.size() >= 0xFFFF) return TZipError::TooManyEntries;
  const auto compressed = DeflateRaw(data);
  if (!compressed) return TZipError::DeflateFailed;
  // Every offset and size in the archive, the end record's included, is 32 bits.
  const std::uint64_t directoryBytes = directoryBytes_ + kCentralHeaderSize + name.size();
  const std::uint64_t total = static_cast<std::uint64_t>(body_.size()) + kLocalHeaderSize + name.size() +
                              compressed->size() + directoryBytes + kEndRecordSize;
  if (total >= 0xFFFFFFFF) return TZipError::ArchiveTooLarge;
  directoryBytes_ = directoryBytes;

  Written w{std::string(name), ZipCrc32(data), static_cast<std::uint32_t>(compressed->size()),
            static_cast<std::uint32_t>(data.size()), static_cast<std::uint32_t>(body_.size())};
  PutU32(body_, kLocalHeaderSignature);
  PutU16(body_, kVersionNeeded);
  PutU16(body_, kFlagMaximumCompression);
  PutU16(body_, kMethodDeflated);
  PutU16(body_, kDosTime);
  PutU16(body_, kDosDate);
  PutU32(body_, w.crc32);
  PutU32(body_, w.compressedSize);
  PutU32(body_, w.size);
  PutU16(body_, static_cast<std::uint16_t>(name.size()));
  PutU16(body_, 0);  // no extra field
  body_.append(name);
  body_.append(*compressed);
  written_.push_back(std::move(w));
  return TZipError::None;
}

std::string TZipWriter::Finish() {
  std::string archive = std::move(body_);
  const std::uint32_t directoryOffset = static_cast<std::uint32_t>(archive.size());
  for (const Written& w : written_) {
    PutU32(archive, kCentralHeaderSignature);
    PutU16(archive, kVersionNeeded);  // made by: MS-DOS (high byte 0), version 2.0
    PutU16(archive, kVersionNeeded);
    PutU16(archive, kFlagMaximumCompression);
    PutU16(archive, kMethodDeflated);
    PutU16(archive, kDosTime);
    PutU16(archive, kDosDate);
    PutU32(archive, w.crc32);
    PutU32(archive, w.compressedSize);
    PutU32(archive, w.size);
    PutU16(archive, static_cast<std::uint16_t>(w.name.size()));
    PutU16(archive, 0);  // extra
    PutU16(archive, 0);  // comment
    PutU16(archive, 0);  // disk
    PutU16(archive, 0);  // internal attributes
    PutU32(archive, kDosArchiveAttribute);
    PutU32(archive, w.localHeaderOffset);
    archive.append(w.name);
  }
  const std::uint32_t directorySize = static_cast<std::uint32_t>(archive.size() - directoryOffset);
  PutU32(archive, kEndRecordSignature);
  PutU16(archive, 0);
  PutU16(archive, 0);
  PutU16(archive, static_cast<std::uint16_t>(written_.size()));
  PutU16(archive, static_cast<std::uint16_t>(written_.size()));
  PutU32(archive, directorySize);
  PutU32(archive, directoryOffset);
  PutU16(archive, 0);  // comment
  body_.clear();
  written_.clear();
  directoryBytes_ = 0;
  return archive;
}

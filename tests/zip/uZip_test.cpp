/*
 * Tests the ZIP writer and reader. Archives written by TZipWriter are read back, then patched,
 * truncated or bit-flipped, and each fault must give its own TZipError and never wrong data. Most
 * extractions go through Extract, which runs both TZipReader::Extract and the path that reads the
 * directory and fills a caller-sized buffer, and requires the two to agree. The CRC-32 routine is
 * compared with known values and with zlib, and on non-Windows hosts archives are exchanged with
 * Python's zipfile and Info-ZIP's tools in a temporary directory.
 */
#include "zip/uZip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "util/uUtils.h"

namespace {

// Reads and writes little-endian fields, the byte order of every ZIP header field. The last byte
// of GetU32 is widened before the shift by 24, so a top bit set there stays in the unsigned
// result.
std::uint32_t GetU32(const std::string& b, std::size_t at) {
  return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8 |
         static_cast<std::uint8_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24;
}
void PutU32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutU16(std::string& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}

std::string TwoEntryArchive() {
  TZipWriter writer;
  // The entry order, the names and the CRLF data are fixed, because the interop test checks
  // exactly these against Python's reader.
  EXPECT_EQ(writer.AddEntry("DB", "line one\r\nline two\r\n"), TZipError::None);
  EXPECT_EQ(writer.AddEntry("ver", "39600.25"), TZipError::None);
  return writer.Finish();
}

// Offsets inside an archive made by TZipWriter with one entry.
struct Layout {
  // The only entry's local header starts at offset 0, since TZipWriter writes it first.
  std::size_t endRecord, directory, local = 0;
};
Layout LayoutOf(const std::string& archive) {
  Layout l;
  // The end record is the last 22 bytes because TZipWriter writes no archive comment; its field at
  // 16 holds the central directory's offset.
  l.endRecord = archive.size() - 22;
  l.directory = GetU32(archive, l.endRecord + 16);
  return l;
}

std::string OneEntryArchive(std::string_view data) {
  TZipWriter writer;
  EXPECT_EQ(writer.AddEntry("e", data), TZipError::None);
  return writer.Finish();
}

// The extraction into a buffer the caller sizes from the directory.
TZipData ExtractInto(const std::string& archive, std::string_view name) {
  // Each step mirrors what a caller of the lower-level interface must do. It reads the directory,
  // finds the entry by exact name, refuses sizes above kMaxZipEntrySize before allocating, and
  // then inflates into a buffer sized from the directory's declared size.
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size());
  const TZipDirectory directory = ReadZipDirectory(bytes);
  if (!directory.ok()) return {directory.error, {}};
  for (const TZipEntryInfo& entry : directory.entries) {
    if (entry.name != name) continue;
    if (entry.size > kMaxZipEntrySize) return {TZipError::EntryTooLarge, {}};
    TZipData result{TZipError::None, std::string(entry.size, '\0')};
    result.error = ExtractZipEntryInto(bytes, entry, {result.data.data(), result.data.size()});
    // Data from a failed extraction is dropped, so a partial buffer never compares equal to good
    // data.
    if (!result.ok()) result.data.clear();
    return result;
  }
  return {TZipError::EntryMissing, {}};
}

// Both extractions must give the same error (and the same data).
TZipData Extract(const std::string& archive, std::string_view name) {
  const TZipReader reader(archive);
  TZipData data = reader.Extract(name);
  const TZipData into = ExtractInto(archive, name);
  EXPECT_EQ(into.error, data.error);
  EXPECT_EQ(into.data, data.data);
  return data;
}

// Most hostile cases patch the one-entry archive, whose entry is named "e".
TZipError ExtractError(const std::string& archive, std::string_view name = "e") { return Extract(archive, name).error; }

}  // namespace

TEST(Zip, WrittenEntriesReadBackInOrder) {
  const std::string big(300000, 'x');
  TZipWriter writer;
  ASSERT_EQ(writer.AddEntry("DB", big), TZipError::None);
  ASSERT_EQ(writer.AddEntry("ver", "1"), TZipError::None);
  ASSERT_EQ(writer.AddEntry("empty", ""), TZipError::None);
  const TZipReader reader(writer.Finish());
  ASSERT_EQ(reader.error(), TZipError::None);
  ASSERT_EQ(reader.entries().size(), 3u);
  EXPECT_EQ(reader.entries()[0].name, "DB");
  EXPECT_EQ(reader.entries()[1].name, "ver");
  for (const TZipEntryInfo& e : reader.entries()) {
    EXPECT_EQ(e.method, 8);
    EXPECT_EQ(e.externalAttributes, 0x20u);
  }
  // 300000 repeated letters must deflate to under 1000 bytes, which shows the writer really
  // compresses rather than storing.
  EXPECT_LT(reader.entries()[0].compressedSize, 1000u);
  EXPECT_EQ(reader.Extract("DB").data, big);
  EXPECT_EQ(reader.Extract("ver").data, "1");
  EXPECT_TRUE(reader.Extract("empty").ok());
  EXPECT_EQ(reader.Extract("db").error, TZipError::EntryMissing);  // names are compared exactly
}

TEST(Zip, HostileArchivesGiveClearErrors) {
  const std::string good = OneEntryArchive("hello hello hello");
  const Layout l = LayoutOf(good);
  struct Case { const char* what; std::string archive; TZipError expected; };
  // Each case patches its own copy of the good archive, so one case never leaks into the next.
  auto patched = [&](auto patch) {
    std::string b = good;
    patch(b);
    return b;
  };
  // The offsets follow the standard ZIP layout. In the end record they are 4 for the disk number,
  // 8 and 10 for entry counts and 16 for the directory offset. In the directory entry they are 8
  // for flags, 10 for method, 16 for CRC, 20 and 24 for the compressed and full sizes, 28 for the
  // name length and 42 for the local header offset. In the local header, 26 is the name length and
  // 30 the name.
  const Case cases[] = {
      {"zero bytes", "", TZipError::Empty},
      {"not an archive", "just some text that is long enough to search", TZipError::NoEndRecord},
      {"end record cut off", good.substr(0, good.size() - 1), TZipError::NoEndRecord},
      {"directory past its end record", patched([&](std::string& b) { PutU32(b, l.endRecord + 16, l.directory + 1); }),
       TZipError::BadCentralDirectory},
      {"directory offset far outside", patched([&](std::string& b) { PutU32(b, l.endRecord + 16, 0x7FFFFFF0); }),
       TZipError::BadCentralDirectory},
      {"more entries than the directory holds", patched([&](std::string& b) {
         // Both counts claim 2 entries while the directory holds only one, so the second entry
         // would have to be read past its end.
         PutU16(b, l.endRecord + 8, 2);
         PutU16(b, l.endRecord + 10, 2);
       }), TZipError::BadCentralDirectory},
      {"name running past the directory", patched([&](std::string& b) { PutU16(b, l.directory + 28, 500); }),
       TZipError::BadCentralDirectory},
      {"spanned", patched([&](std::string& b) { PutU16(b, l.endRecord + 4, 1); }), TZipError::MultiDisk},
      {"ZIP64 marker", patched([&](std::string& b) { PutU32(b, l.directory + 20, 0xFFFFFFFF); }), TZipError::Zip64},
      {"local header outside", patched([&](std::string& b) { PutU32(b, l.directory + 42, 0x10000000); }),
       TZipError::BadLocalHeader},
      {"local header signature", patched([&](std::string& b) { b[0] = 'X'; }), TZipError::BadLocalHeader},
      {"compressed size past the end", patched([&](std::string& b) { PutU32(b, l.directory + 20, 0x01000000); }),
       TZipError::DataOutOfRange},
      {"local name length past the end", patched([&](std::string& b) { PutU16(b, 26, 0xFFFF); }),
       TZipError::DataOutOfRange},
      {"declared size above the cap", patched([&](std::string& b) {
         // One more than the cap must be refused from the directory alone, before any buffer is
         // sized from it.
         PutU32(b, l.directory + 24, static_cast<std::uint32_t>(kMaxZipEntrySize + 1));
       }), TZipError::EntryTooLarge},
      {"declared size too small", patched([&](std::string& b) { PutU32(b, l.directory + 24, 3); }),
       TZipError::SizeMismatch},
      {"declared size too large", patched([&](std::string& b) { PutU32(b, l.directory + 24, 1000); }),
       TZipError::SizeMismatch},
      {"compressed size too small", patched([&](std::string& b) { PutU32(b, l.directory + 20, 2); }),
       TZipError::InflateFailed},
      {"wrong CRC", patched([&](std::string& b) { PutU32(b, l.directory + 16, GetU32(b, l.directory + 16) ^ 1); }),
       TZipError::CrcMismatch},
      {"encrypted", patched([&](std::string& b) { PutU16(b, l.directory + 8, 1); }), TZipError::Encrypted},
      {"bzip2", patched([&](std::string& b) { PutU16(b, l.directory + 10, 12); }), TZipError::UnsupportedMethod},
      {"stored with differing sizes", patched([&](std::string& b) { PutU16(b, l.directory + 10, 0); }),
       TZipError::SizeMismatch},
      {"corrupt deflate data", patched([&](std::string& b) { b[30 + 1] = '\xFF'; b[30 + 2] = '\xFF'; }),
       TZipError::InflateFailed},
  };
  // Each case is extracted by both paths, so both must give the same error.
  for (const Case& c : cases) EXPECT_EQ(ExtractError(c.archive), c.expected) << c.what;
}

TEST(Zip, AnEntryInflatingFarBeyondItsDeclaredSizeStopsAtIt) {
  // 32 MiB of zeros deflate to about 32 KiB; the directory claims 100 bytes.
  std::string bomb = OneEntryArchive(std::string(32u << 20, '\0'));
  const Layout l = LayoutOf(bomb);
  // Only the declared full size is patched. The compressed data still inflates to 32 MiB, so the
  // reader must stop once it has one byte more than declared.
  PutU32(bomb, l.directory + 24, 100);
  const auto start = std::chrono::steady_clock::now();
  // The time limit shows that the reader stopped early rather than inflating all 33554432 bytes
  // and comparing afterwards.
  EXPECT_EQ(ExtractError(bomb), TZipError::SizeMismatch);
  // Inflating everything would take far longer than stopping after 101 bytes.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(Zip, EveryTruncationAndEveryByteFlipIsAnErrorOrTheRightData) {
  const std::string good = TwoEntryArchive();
  // Every proper prefix loses at least the last byte of the end record, so none may give the
  // entry.
  for (std::size_t size = 0; size < good.size(); ++size) {
    EXPECT_NE(Extract(good.substr(0, size), "DB").error, TZipError::None) << size;
  }
  for (std::size_t at = 0; at < good.size(); ++at) {
    // Three masks per byte flip the lowest bit, the highest bit and all bits, so both single-bit
    // faults and whole-byte changes are covered.
    for (const std::uint8_t mask : {0x01, 0x80, 0xFF}) {
      std::string bad = good;
      bad[at] = static_cast<char>(bad[at] ^ mask);
      const TZipData db = Extract(bad, "DB");
      // Flips in unread fields (times, attributes) change nothing; any other
      // flip must be caught, never give different data.
      if (db.ok()) {
        EXPECT_EQ(db.data, "line one\r\nline two\r\n") << at;
      }
    }
  }
}

TEST(ZipCrc32, KnownValues) {
  const struct {
    std::string_view data;
    std::uint32_t crc;
  } cases[] = {
      {"", 0x00000000},
      {"a", 0xE8B7BE43},
      {"123456789", 0xCBF43926},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339},
      // 64 bytes and more take the folding path where the processor has it.
      {"The quick brown fox jumps over the lazy dog. The quick brown fox jumps over the lazy dog.", 0x9AE90AA7},
  };
  for (const auto& c : cases) EXPECT_EQ(ZipCrc32(c.data), c.crc) << c.data;
}

// The folding path and the byte-wise tail must together give zlib's value for
// every length around the block sizes (16, 64), every start alignment and
// contents that stress the carries (all zeros, all ones, random), and for
// every single-bit change of a block.
TEST(ZipCrc32, EqualsZlibForEveryLengthAlignmentAndContent) {
  // zlib's crc32 started from 0 is the reference, since it computes the same CRC-32 that ZIP uses.
  const auto zlibCrc = [](std::string_view data) {
    return static_cast<std::uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  };
  // A fixed seed keeps the random contents, and any failing offset or length, the same on each
  // run.
  std::mt19937 random(7);
  std::string randomBytes(70000, '\0');
  for (char& c : randomBytes) c = static_cast<char>(random());
  const std::string contents[] = {std::string(70000, '\0'), std::string(70000, '\xFF'), randomBytes};
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  // Lengths of 1023 to 1025 and ones just past 4096 and 65536 hit block edges. The largest, 69984
  // plus an offset of at most 15, ends at byte 69999, inside the 70000-byte buffers.
  for (const std::size_t n : {1023u, 1024u, 1025u, 4096u + 15u, 65536u + 63u, 69984u}) lengths.push_back(n);
  for (const std::string& content : contents) {
    // Offsets 0 to 15 shift the start across each alignment of a 16-byte block.
    for (std::size_t offset = 0; offset < 16; ++offset) {
      for (const std::size_t n : lengths) {
        const std::string_view data(content.data() + offset, n);
        ASSERT_EQ(ZipCrc32(data), zlibCrc(data)) << "offset " << offset << " length " << n;
      }
    }
  }
  std::string block = randomBytes.substr(0, 200);
  const std::uint32_t unchanged = ZipCrc32(block);
  // All 1600 bits of the 200-byte block are flipped one at a time and restored afterwards. CRC-32
  // catches every single-bit change, so each flip must change the value and still match zlib.
  for (std::size_t bit = 0; bit < block.size() * 8; ++bit) {
    block[bit / 8] = static_cast<char>(block[bit / 8] ^ (1 << (bit % 8)));
    const std::uint32_t changed = ZipCrc32(block);
    EXPECT_NE(changed, unchanged) << bit;
    EXPECT_EQ(changed, zlibCrc(block)) << bit;
    block[bit / 8] = static_cast<char>(block[bit / 8] ^ (1 << (bit % 8)));
  }
}

TEST(Zip, WriterRefusesWhatAReaderCouldNotTake) {
  TZipWriter writer;
  // 0x10000 characters is one more than the 16-bit name length field can hold.
  EXPECT_EQ(writer.AddEntry(std::string(0x10000, 'n'), "x"), TZipError::NameTooLong);
  EXPECT_EQ(writer.AddEntry("big", std::string(kMaxZipEntrySize + 1, '\0')), TZipError::EntryTooLarge);
  EXPECT_EQ(writer.AddEntry("ok", "x"), TZipError::None);
  // Refused entries leave the writer usable, and the archive holds only the one accepted entry.
  EXPECT_EQ(TZipReader(writer.Finish()).entries().size(), 1u);
}

// Independent readers and writers: Python's zipfile, Info-ZIP's zip and unzip.
class ZipInterop : public ::testing::Test {
protected:
  void SetUp() override {
#ifdef _WIN32
    // On Windows the test is skipped, so dir_ stays empty and TearDown removes nothing.
    GTEST_SKIP() << "python3, zip and unzip are Debian tools; the host build runs this";
#else
    if (std::system("python3 -c 1 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 missing";
    // A random suffix keeps runs that share the temporary directory apart.
    dir_ = std::filesystem::temp_directory_path() / ("nb-zip-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir_);
#endif
  }
  void TearDown() override {
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // Each command runs in the test's directory through the shell, and its exit status is returned
  // for the caller to check.
  int Run(const std::string& command) const { return std::system(("cd '" + dir_.string() + "' && " + command).c_str()); }
  std::filesystem::path dir_;
};

TEST_F(ZipInterop, StandardReadersAcceptTheWrittenArchive) {
  ASSERT_EQ(WriteStringToFile(Path("a.zip"), TwoEntryArchive()), TFileError::None);
  // unzip -t tests each entry's data and CRC, and -qq silences the output, so only the exit status
  // matters.
  EXPECT_EQ(Run("unzip -tqq a.zip"), 0);
  const char* check =
      "python3 - <<'EOF'\n"
      "import zipfile\n"
      "z = zipfile.ZipFile('a.zip')\n"
      "assert z.testzip() is None\n"
      "assert z.namelist() == ['DB', 'ver'], z.namelist()\n"
      "assert z.read('DB') == b'line one\\r\\nline two\\r\\n'\n"
      "assert z.read('ver') == b'39600.25'\n"
      "for i in z.infolist():\n"
      "    assert i.compress_type == zipfile.ZIP_DEFLATED and i.external_attr == 0x20 and i.create_system == 0, i\n"
      "EOF";
  EXPECT_EQ(Run(check), 0);
}

TEST_F(ZipInterop, ReadsArchivesOfOtherWriters) {
  // Python writes a stored entry, a deflated one and an empty one, with an archive comment that
  // contains the end record's signature. A reader that scans backwards for that signature must not
  // mistake the comment for the record.
  const char* make =
      "python3 - <<'EOF'\n"
      "import zipfile\n"
      "with zipfile.ZipFile('py.zip', 'w') as z:\n"
      "    z.writestr('stored', b'plain' * 50, compress_type=zipfile.ZIP_STORED)\n"
      "    z.writestr('deflated', b'packed' * 5000, compress_type=zipfile.ZIP_DEFLATED, compresslevel=1)\n"
      "    z.writestr('empty', b'')\n"
      "    z.comment = b'PK\\x05\\x06 a comment that looks like an end record'\n"
      "EOF\n"
      "printf 'streamed data\\n' | zip -q streamed.zip -";  // data descriptor, sizes only in the directory
  ASSERT_EQ(Run(make), 0);

  // ReadFileToString's data is passed straight to the reader; a failed read would leave it empty
  // and fail the error check below.
  const TZipReader py(ReadFileToString(Path("py.zip")).data);
  ASSERT_EQ(py.error(), TZipError::None);
  std::string plain, packed;
  for (int i = 0; i < 50; ++i) plain += "plain";
  EXPECT_EQ(py.Extract("stored").data, plain);
  for (int i = 0; i < 5000; ++i) packed += "packed";
  EXPECT_EQ(py.Extract("deflated").data, packed);
  EXPECT_TRUE(py.Extract("empty").ok());

  const TZipReader streamed(ReadFileToString(Path("streamed.zip")).data);
  ASSERT_EQ(streamed.error(), TZipError::None);
  // zip names an entry read from standard input "-", so that is the name extracted here.
  EXPECT_EQ(streamed.Extract("-").data, "streamed data\n");
}

#include "util/uUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

TEST(SplitString, TrimsPiecesAndDropsEmptyOnes) {
  struct Case { std::string_view text; std::vector<std::string> expected; };
  const Case cases[] = {
      {"a\tb\tc", {"a", "b", "c"}},
      {"a\t\tb", {"a", "b"}},                // an empty field vanishes
      {"\tX\ta.exe", {"X", "a.exe"}},
      {"  a  \t \x01 b\x1f\t", {"a", "b"}},  // codes 0 to 32 trimmed at both ends
      {"a b\tc", {"a b", "c"}},              // inner blanks stay
      {"", {}},
      {"\t\t \t", {}},
      {std::string_view("a\0\tb", 4), {"a", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitString('\t', c.text), c.expected) << c.text;
}

TEST(SplitLines, AcceptsEveryLineEndAndKeepsEmptyLines) {
  struct Case { std::string_view text; std::vector<std::string> expected; };
  const Case cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},          // a trailing terminator adds no line
      {"a\nb", {"a", "b"}},                // a final line without terminator is kept
      {"a\rb\r\nc\nd", {"a", "b", "c", "d"}},
      {"\r\n\r\na\r\n\r\n", {"", "", "a", ""}},
      {"a\n\rb", {"a", "", "b"}},          // LF CR is two line ends
      {"a\r\r\nb", {"a", "", "b"}},
      {"", {}},
      {"\r\n", {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitLines(c.text), c.expected);
}

TEST(XorString, FlipsEveryByteAndIsItsOwnInverse) {
  const std::string text("\x00\x01\xB3\xFFz", 5);
  const std::string scrambled = XorString(text, 0xB3);
  ASSERT_EQ(scrambled.size(), text.size());
  EXPECT_EQ(scrambled, std::string("\xB3\xB2\x00\x4C\xC9", 5));
  EXPECT_EQ(XorString(scrambled, 0xB3), text);
}

// Words of eight bytes and the bytes after the last whole word: every length
// and start alignment, each byte flipped by the key and nothing outside touched.
TEST(XorInPlace, FlipsExactlyTheBytesGivenAtEveryLengthAndAlignment) {
  for (std::size_t offset = 0; offset < 8; ++offset) {
    for (std::size_t size = 0; size <= 40; ++size) {
      std::string buffer(offset + size + 8, '\0');
      for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<char>(i * 37);
      const std::string before = buffer;
      XorInPlace({buffer.data() + offset, size}, 0xB3);
      for (std::size_t i = 0; i < buffer.size(); ++i) {
        const bool inside = i >= offset && i < offset + size;
        ASSERT_EQ(static_cast<unsigned char>(buffer[i]),
                  static_cast<unsigned char>(before[i]) ^ (inside ? 0xB3 : 0))
            << offset << " " << size << " " << i;
      }
    }
  }
}

// Counted sixteen bytes at a time, each beside the next: every ending at
// every offset of a block, CR LF pairs split across blocks, and texts long
// enough for the per-lane counts to be summed more than once.
TEST(CountLines, CountsWhatSplitLinesGives) {
  const struct {
    const char* what;
    std::string text;
  } fixed[] = {
      {"empty", ""},
      {"one line without an end", "abc"},
      {"lone CRs", "\r\r\r"},
      {"CR LF pairs", "a\r\nb\r\n"},
      {"LF CR", "\n\r"},
      {"a pair at the 16-byte border", std::string(15, 'x') + "\r\n" + std::string(20, 'y')},
      {"4080 LFs and more: lanes summed twice", std::string(255 * 16 * 2 + 5, '\n')},
      {"as many CR LF pairs", [] {
         std::string t;
         for (int i = 0; i < 255 * 16 + 3; ++i) t += "\r\n";
         return t;
       }()},
  };
  for (const auto& c : fixed) EXPECT_EQ(CountLines(c.text), SplitLines(c.text).size()) << c.what;
  std::mt19937 random(2612);
  const std::string_view alphabet("\r\nab");
  for (int round = 0; round < 4000; ++round) {
    std::string text(std::uniform_int_distribution<int>(0, 600)(random), ' ');
    for (char& c : text) c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    ASSERT_EQ(CountLines(text), SplitLines(text).size()) << testing::PrintToString(text);
  }
}

TEST(WithTrailingSeparator, AddsOneOnlyWhereNoneEndsTheName) {
  const struct {
    const char* folder;
    char separator;
    const char* expected;
  } cases[] = {
      {"C:\\logs", '\\', "C:\\logs\\"}, {"C:\\logs\\", '\\', "C:\\logs\\"}, {"C:\\logs/", '\\', "C:\\logs/"},
      {"dir", '/', "dir/"},               {"dir\\", '/', "dir\\"},             {"", '\\', ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WithTrailingSeparator(c.folder, c.separator), c.expected) << c.folder;
}

TEST(MatchesFileMask, WildcardsIgnoringCase) {
  struct Case { std::string_view name, mask; bool expected; };
  const Case cases[] = {
      {"a.db1", "*.db1", true},   {"A.DB1", "*.db1", true},  {"a.db2", "*.db1", false},
      {"a.db1.bak", "*.db1", false}, {".db1", "*.db1", true}, {"x.db1", "?.db1", true},
      {"xy.db1", "?.db1", false}, {"abc", "a*b*c", true},    {"ac", "a*b*c", false},
      {"", "*", true},            {"a", "", false},          {"aaaaaaaaaaaaaaaab", "*a*a*a*a*c", false},
      // "?" is one character of a UTF-8 name, not one byte.
      {"upd\xC3\xA9.db4", "upd?.db4", true}, {"\xF0\x9F\x98\x80.db4", "?.db4", true},
      {"\xD0\x98\xD0\xB2.db4", "?.db4", false}, {"\xD0\x98\xD0\xB2.db4", "*?.db4", true},
      {"upd\xC3\xA9.DB4", "*.db4", true},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesFileMask(c.name, c.mask), c.expected) << c.name << " ~ " << c.mask;
}

class FileRoutines : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("nb-utils-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

TEST_F(FileRoutines, WriteTruncatesAndReadReturnsEveryByte) {
  const std::string name = Path("f.bin");
  ASSERT_EQ(WriteStringToFile(name, std::string(100000, '\xAA')), TFileError::None);
  const std::string binary("\0\r\n\x1A\xFF", 5);
  ASSERT_EQ(WriteStringToFile(name, binary), TFileError::None);  // shorter: the file is truncated
  EXPECT_EQ(ReadFileToString(name).data, binary);
  ASSERT_EQ(WriteStringToFile(name, ""), TFileError::None);
  const TReadFileResult empty = ReadFileToString(name);
  EXPECT_TRUE(empty.ok());
  EXPECT_EQ(empty.data, "");
}

// The file is read into a buffer of its size in one go and then to its end:
// sizes around the 64 KiB the remainder is read in must come back whole.
TEST_F(FileRoutines, ReadReturnsFilesOfEverySizeWhole) {
  for (const std::size_t size : {1u, 4095u, 65535u, 65536u, 65537u, 3u * 65536u + 7u}) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 + i / 251);
    const std::string name = Path("sized.bin");
    ASSERT_EQ(WriteStringToFile(name, bytes), TFileError::None);
    const TReadFileResult read = ReadFileToString(name, size);  // exactly at the cap
    EXPECT_TRUE(read.ok()) << size;
    EXPECT_EQ(read.data, bytes) << size;
    EXPECT_EQ(ReadFileToString(name, size - 1).error, TFileError::ReadFailed) << size;
  }
}

TEST_F(FileRoutines, ReadingFailsClearly) {
  EXPECT_EQ(ReadFileToString(Path("missing")).error, TFileError::OpenFailed);
  ASSERT_EQ(WriteStringToFile(Path("big"), std::string(70000, 'x')), TFileError::None);
  const TReadFileResult capped = ReadFileToString(Path("big"), 69999);
  EXPECT_EQ(capped.error, TFileError::ReadFailed);
  EXPECT_TRUE(capped.data.empty());
  EXPECT_TRUE(ReadFileToString(Path("big"), 70000).ok());
  EXPECT_EQ(WriteStringToFile(Path("no-such-dir/f"), "x"), TFileError::OpenFailed);
}

TEST_F(FileRoutines, ListsOnlyMatchingRegularFilesSortedWithTheDirectoryInFront) {
  for (const char* name : {"b.db1", "a.db1", "c.db2", "C.DB1"}) ASSERT_EQ(WriteStringToFile(Path(name), "x"), TFileError::None);
  std::filesystem::create_directory(dir_ / "d.db1");  // a folder is not an update file
  const std::string directory = dir_.string() + "/";
  EXPECT_EQ(ListMatchingFiles(directory, "*.db1"),
            (std::vector<std::string>{directory + "C.DB1", directory + "a.db1", directory + "b.db1"}));
  EXPECT_TRUE(ListMatchingFiles(directory + "missing/", "*").empty());
}

TEST_F(FileRoutines, TempDirEndsWithASeparator) {
  const std::string dir = GetTempDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_TRUE(dir.back() == '/' || dir.back() == '\\');
  EXPECT_TRUE(std::filesystem::is_directory(dir));
}

TEST_F(FileRoutines, CreateDirectoriesMakesParentsAndPathExistsSeesEveryKind) {
  struct Case {
    std::string path;
    bool created;
  };
  ASSERT_EQ(WriteStringToFile(Path("file"), "x"), TFileError::None);
  const Case cases[] = {
      {Path("a/b/c"), true},
      {Path("a/b/c") + "/", true},  // a trailing separator
      {Path("a"), true},            // exists already
      {Path("file"), false},        // a file stands there
      {Path("file/sub"), false},    // under a file
  };
  for (const Case& c : cases) EXPECT_EQ(CreateDirectories(c.path), c.created) << c.path;
  EXPECT_TRUE(PathExists(Path("a/b/c")));
  EXPECT_TRUE(PathExists(Path("file")));
  EXPECT_FALSE(PathExists(Path("missing")));
}

// A reader (a scan loading a database) holds the file for one read while a
// merge puts the new one in place. Windows refuses that replace until the
// reader lets go; elsewhere it succeeds at once. Either way the replace ends
// done, and the reader reads the old bytes whole.
TEST_F(FileRoutines, ReplacingAFileAReaderHoldsWaitsForTheReader) {
  const std::string target = Path("db"), source = Path("db.new");
  ASSERT_EQ(WriteStringToFile(target, "old bytes"), TFileError::None);
  ASSERT_EQ(WriteStringToFile(source, "new bytes, longer"), TFileError::None);
  auto reader = std::make_unique<std::filebuf>();  // opened as ReadFileToString opens
  ASSERT_TRUE(reader->open(dir_ / "db", std::ios::in | std::ios::binary));
  std::string readMeanwhile(9, '\0');
  std::thread letGo([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    reader->sgetn(readMeanwhile.data(), static_cast<std::streamsize>(readMeanwhile.size()));
    reader.reset();
  });
  const bool replaced = MoveFileOverWhenFree(source, target, 10000);
  letGo.join();
  EXPECT_TRUE(replaced);
  EXPECT_EQ(readMeanwhile, "old bytes");
  EXPECT_EQ(ReadFileToString(target).data, "new bytes, longer");
  EXPECT_FALSE(FileExists(source));
}

// Only a held target is waited for: a move that cannot succeed fails at once.
TEST_F(FileRoutines, AReplaceThatCannotSucceedDoesNotWait) {
  ASSERT_EQ(WriteStringToFile(Path("file"), "x"), TFileError::None);
  std::filesystem::create_directory(dir_ / "folder");
  struct Case { std::string source, target; };
  const Case cases[] = {{Path("missing"), Path("file")}, {Path("file"), Path("folder")}};
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(MoveFileOverWhenFree(c.source, c.target, 60000)) << c.source << " -> " << c.target;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.source << " -> " << c.target;
  }
  EXPECT_EQ(ReadFileToString(Path("file")).data, "x");
}

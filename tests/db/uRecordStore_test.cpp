// Records written over their own lines: every record of a load must read what
// its line's parser made of the untouched line, whatever the later lines wrote.
#include <gtest/gtest.h>

#include <random>

#include "db/uActiveXDB.h"
#include "db/uBHODB.h"
#include "db/uIEButtonDB.h"
#include "db/uRecordStore.h"
#include "db/uServiceDB.h"
#include "db/uStartupDB.h"
#include "util/uStoredText.h"
#include "util/uUtils.h"

namespace {

struct TExpected {
  std::string key;
  char verdict;
  std::string description, entryName;
};

// What each line gives when parsed alone, from a copy of the text no record was written over.
std::vector<TExpected> ParsedAlone(std::string_view text, TDBLineParser parse) {
  std::vector<TExpected> records;
  int lineNumber = 0;
  for (const std::string& line : SplitLines(text)) {
    TRecordDraft draft;
    std::string message;
    const std::string utf8 = StoredTextToUtf8(line);
    if (parse(lineNumber++, utf8, draft, message)) {
      records.push_back({draft.Key.Text(), draft.Verdict, draft.Description.Text(), draft.EntryName.Text()});
    }
  }
  return records;
}

void ExpectSameRecords(std::string_view text, TDBLineParser parse) {
  TTextBuffer buffer = TTextBuffer::OfSize(text.size());
  std::copy(text.begin(), text.end(), buffer.data());
  const auto store = BuildRecordStore(std::move(buffer), text.size() + 1, parse, [](const std::string&) {});
  const std::vector<TExpected> expected = ParsedAlone(text, parse);
  ASSERT_EQ(store->Records().size(), expected.size()) << testing::PrintToString(std::string(text));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const TVirusItem& got = store->Records()[i];
    ASSERT_EQ(got.Key(), expected[i].key) << i << " " << testing::PrintToString(std::string(text));
    ASSERT_EQ(got.Verdict, expected[i].verdict) << i;
    ASSERT_EQ(got.Description(), expected[i].description) << i;
    ASSERT_EQ(got.EntryName(), expected[i].entryName) << i;
  }
}

struct TFormat {
  const char* name;
  TDBLineParser parse;
};
const TFormat kFormats[] = {{"startup", ParseStartupLine}, {"bho", ParseBHOLine}, {"activex", ParseActiveXLine},
                            {"iebutton", ParseIEButtonLine}, {"service", ParseServiceLine}};

// Bytes above 0x7F become three bytes, as a multi-byte conversion may make them:
// such lines outgrow their place and go to the overflow block.
TStoredTextCodec GrowingCodec() {
  return {[](std::string_view stored) {
            std::string utf8;
            for (const char c : stored) {
              if (static_cast<unsigned char>(c) < 0x80) utf8 += c;
              else utf8 += std::string("\xE2\x82") + static_cast<char>(0x80 | (c & 0x3F));
            }
            return utf8;
          },
          [](std::string_view utf8) { return std::string(utf8); }};
}

}  // namespace

TEST(RecordStore, ShapesAtTheEdgesOfTheirRoom) {
  const std::string_view texts[] = {
      "n\tL\tid\ta\tb\r\n",             // five fields: the texts fill the line and its CR exactly
      "n\tL\tid\ta\tb",                 // the same without an end of line: overflow
      "n\tL\tid\ta\tb\nn\tL\tid\ta\tb\r",  // LF and a lone CR
      "X\nX\rX",                        // one-character lines give "{}", the last without room
      "X 0123456789012345678901234567890123456789description\r\n",
      "\r\n\r\n\n\r",                   // empty lines only
      "Run\tX\tEVIL.exe\tsome text\r\nsvc\tO\tSvc.EXE\td",
      "  \t a \t\t b \t c \t d \t e \t f \r\n",
      "",
  };
  for (const TFormat& format : kFormats) {
    for (const std::string_view text : texts) {
      SCOPED_TRACE(format.name);
      ExpectSameRecords(text, format.parse);
    }
  }
}

TEST(RecordStore, RandomTextsGiveWhatEachLineGivesAlone) {
  const TStoredTextCodec previous = SetStoredTextCodec(GrowingCodec());
  std::mt19937 random(20261212);
  const std::string_view alphabet("\t\t\t \r\nab{AZ}X\xE9", 14);
  for (int round = 0; round < 3000; ++round) {
    std::string text(std::uniform_int_distribution<int>(0, 60)(random), ' ');
    for (char& c : text) c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    ExpectSameRecords(text, kFormats[round % std::size(kFormats)].parse);
    if (HasFatalFailure()) break;
  }
  SetStoredTextCodec(previous);
}

// Lines and fields are found sixteen bytes at a time: texts long enough for
// several blocks, with ends and separators at every offset of a block. Half
// the texts are plain ASCII (checked once as a whole), half carry one byte
// above 0x7F somewhere (each line converted on its own), under a codec that
// makes such a byte longer.
TEST(RecordStore, LongTextsGiveWhatEachLineGivesAlone) {
  const TStoredTextCodec previous = SetStoredTextCodec(GrowingCodec());
  std::mt19937 random(1612);
  const std::string_view alphabet("\t\t \r\n\nab{AZ}X0123456789-");
  for (int round = 0; round < 2000; ++round) {
    std::string text(std::uniform_int_distribution<int>(0, 300)(random), ' ');
    for (char& c : text) c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    if (round % 2 == 1 && !text.empty()) {
      text[std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random)] = '\xE9';
    }
    ExpectSameRecords(text, kFormats[round % std::size(kFormats)].parse);
    if (HasFatalFailure()) break;
  }
  SetStoredTextCodec(previous);
}

TEST(RecordStore, FieldsAreSplitAsSplitStringSplitsThem) {
  std::mt19937 random(7);
  const std::string_view alphabet("\t\t a\x01\x7F\xA0\x20", 8);
  for (int round = 0; round < 5000; ++round) {
    std::string line(std::uniform_int_distribution<int>(0, 24)(random), ' ');
    for (char& c : line) c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    std::array<std::string_view, 3> fields;
    const std::size_t count = SplitRecordFields('\t', line, fields);
    const std::vector<std::string> expected = SplitString('\t', line);
    ASSERT_EQ(count, expected.size()) << testing::PrintToString(line);
    for (std::size_t i = 0; i < std::min(count, fields.size()); ++i) ASSERT_EQ(fields[i], expected[i]);
  }
}

TEST(RecordStore, LongFieldsAreSplitAsSplitStringSplitsThem) {
  std::mt19937 random(16);
  const std::string_view alphabet("\taaaaaaaa bbbbbbb\x01\x7F\xA0");
  for (int round = 0; round < 3000; ++round) {
    std::string line(std::uniform_int_distribution<int>(0, 120)(random), ' ');
    for (char& c : line) c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    std::array<std::string_view, 5> fields;
    const std::size_t count = SplitRecordFields('\t', line, fields);
    const std::vector<std::string> expected = SplitString('\t', line);
    ASSERT_EQ(count, expected.size()) << testing::PrintToString(line);
    for (std::size_t i = 0; i < std::min(count, fields.size()); ++i) ASSERT_EQ(fields[i], expected[i]);
  }
}

// Every size up to past the widest fixed move, each byte in its place and not
// one written before or after (texts are composed next to each other).
TEST(RecordStore, ShortTextCopiesEveryByteAndNothingElse) {
  std::string source(150, '\0');
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>('A' + i % 53);
  for (std::size_t size = 0; size <= 140; ++size) {
    std::string out(size + 16, '#');
    CopyShortText(out.data() + 8, source.data() + 3, size);
    EXPECT_EQ(out, std::string(8, '#') + source.substr(3, size) + std::string(8, '#')) << size;
  }
}

// The inspector's reading rules on small images built in memory, where every
// offset is known: imports, exports, headers, section lookup and the caps.
#include "describe/GX_PeInfo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "PeImage.h"

using namespace pe_test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(PeImports, MergesModulesCaseInsensitivelyUnderFirstSpellingAndSortsThem) {
  TPeImage image;
  const auto byName = [&image](std::uint16_t hint, const char* name) { return image.AddHintName(hint, name); };
  const std::uint32_t zlib = image.AddU32s({byName(1, "inflate"), 0});
  const std::uint32_t kernel = image.AddU32s({byName(2, "Sleep"), 0x80000010u, 0});
  const std::uint32_t zlibAgain = image.AddU32s({0x80000003u, byName(3, "deflate"), 0});
  const std::uint32_t adv = image.AddU32s({byName(4, "RegOpenKeyA"), 0});
  image.SetImports({{zlib, image.AddString("zlib1.dll"), 0},
                    {kernel, image.AddString("kernel32.dll"), 0},
                    {zlibAgain, image.AddString("ZLIB1.DLL"), 0},
                    {0, image.AddString("ADVAPI32.dll"), adv}});  // no OriginalFirstThunk: FirstThunk is read
  const TInspection r = Inspect(image.Bytes());
  ASSERT_TRUE(r.Info) << r.Message;
  EXPECT_THAT(ImportLines(*r.Info), ElementsAre("ADVAPI32.dll: RegOpenKeyA", "kernel32.dll: Sleep, #16",
                                                "zlib1.dll: inflate, #3, deflate"));
  EXPECT_THAT(r.Info->ExportList(), IsEmpty());
}

TEST(PeImports, EntryNumbersAreOrdinalsOrSignExtendedHints) {
  struct Case { std::uint32_t thunk; std::uint16_t hint; std::int32_t number; bool byName; };
  const Case cases[] = {
      {0x80000001u, 0, 1, false},
      {0x8001FFFEu, 0, 0xFFFE, false},  // low 16 bits, zero-extended
      {0xFFFFFFFFu, 0, 0xFFFF, false},
      {0, 0x0042, 0x42, true},
      {0, 0x7FFF, 0x7FFF, true},
      {0, 0x8000, -32768, true},        // hints are sign-extended
      {0, 0xFFFF, -1, true},
  };
  for (const Case& c : cases) {
    TPeImage image;
    const std::uint32_t thunk = c.byName ? image.AddHintName(c.hint, "Func") : c.thunk;
    image.SetImports({{image.AddU32s({thunk, 0}), image.AddString("m.dll"), 0}});
    const TInspection r = Inspect(image.Bytes());
    ASSERT_TRUE(r.Info) << r.Message;
    ASSERT_EQ(r.Info->ImportList().size(), 1u);
    ASSERT_EQ(r.Info->ImportList()[0].Items.size(), 1u);
    const TImportExportItem& item = r.Info->ImportList()[0].Items[0];
    EXPECT_EQ(item.EntryNumber, c.number) << std::hex << c.thunk << " hint " << c.hint;
    EXPECT_EQ(item.EntryName, c.byName ? "Func" : "");
  }
}

TEST(PeImports, NamesAreCutAtTheirCaps) {
  TPeImage image;
  const std::string longModule(1500, 'm');
  const std::string longEntry(400, 'e');
  image.SetImports({{image.AddU32s({image.AddHintName(0, longEntry), 0}), image.AddString(longModule), 0}});
  const TInspection r = Inspect(image.Bytes());
  ASSERT_TRUE(r.Info) << r.Message;
  ASSERT_EQ(r.Info->ImportList().size(), 1u);
  EXPECT_EQ(r.Info->ImportList()[0].ModuleName, std::string(1024, 'm'));
  ASSERT_EQ(r.Info->ImportList()[0].Items.size(), 1u);
  EXPECT_EQ(r.Info->ImportList()[0].Items[0].EntryName, std::string(256, 'e'));
}

// The stop rules that depend on where the file ends: a record is used only when
// something follows it, names are cut at the end, and a missing NUL is no error.
TEST(PeImports, EndOfFileRules) {
  {  // The thunk array is the last thing in the file: its last thunk ends the file and is not used.
    TPeImage image;
    const std::uint32_t name = image.AddHintName(5, "First");
    const std::uint32_t module = image.AddString("m.dll");
    const std::uint32_t thunkRva = 0x1000 + 0x1000;  // placed after the descriptors below
    image.SetImports({{thunkRva, module, 0}});
    TBytes bytes = image.Bytes();
    bytes.resize(TPeImage::FileOffset(thunkRva));
    PutU32(bytes, bytes.size(), name);
    PutU32(bytes, bytes.size(), 0x3000);  // ends the file: not used
    TInspection r = Inspect(bytes);
    ASSERT_TRUE(r.Info) << r.Message;
    EXPECT_THAT(ImportLines(*r.Info), ElementsAre("m.dll: First"));
  }
  {  // Hint/name entry and module name running past the end: the part that exists.
    TPeImage image;
    const std::uint32_t thunks = image.AddU32s({0x1000 + 0x1000, 0});
    image.SetImports({{thunks, 0x1000 + 0x1000 + 4, 0}});
    TBytes bytes = image.Bytes();
    bytes.resize(TPeImage::FileOffset(0x2000));
    PutU16(bytes, bytes.size(), 0x0102);
    PutText(bytes, bytes.size(), "Fudll");  // the entry name; the module name starts at "dll"
    TInspection r = Inspect(bytes);
    ASSERT_TRUE(r.Info) << r.Message;
    ASSERT_EQ(r.Info->ImportList().size(), 1u);
    EXPECT_EQ(r.Info->ImportList()[0].ModuleName, "dll");
    ASSERT_EQ(r.Info->ImportList()[0].Items.size(), 1u);
    EXPECT_EQ(r.Info->ImportList()[0].Items[0].EntryNumber, 0x0102);
    EXPECT_EQ(r.Info->ImportList()[0].Items[0].EntryName, "Fudll");
  }
  {  // Descriptor chain without a terminator: the descriptor that ends the file is not used.
    TPeImage image;
    const std::uint32_t thunks = image.AddU32s({0x80000001u, 0});
    const std::uint32_t a = image.AddString("a.dll");
    const std::uint32_t b = image.AddString("b.dll");
    image.SetImports({{thunks, a, 0}, {thunks, b, 0}});
    TBytes bytes = image.Bytes();
    bytes.resize(bytes.size() - 20);  // drop the terminator: the "b.dll" descriptor now ends the file
    TInspection r = Inspect(bytes);
    ASSERT_TRUE(r.Info) << r.Message;
    EXPECT_THAT(ImportLines(*r.Info), ElementsAre("a.dll: #1"));
  }
}

TEST(PeImports, DirectoryOutsideEverySectionGivesNoImports) {
  for (const std::uint32_t rva : {0u, 0xFFFu, 0x100000u, 0xFFFFFFFFu}) {
    TPeImage image;
    image.SetImports({{image.AddU32s({0x80000001u, 0}), image.AddString("m.dll"), 0}});
    TBytes bytes = image.Bytes();
    PutU32(bytes, TPeImage::kOptionalHeader + 104, rva);
    const TInspection r = Inspect(bytes);
    ASSERT_TRUE(r.Info) << r.Message;
    EXPECT_THAT(r.Info->ImportList(), IsEmpty()) << rva;
  }
}

// Crafted files that would otherwise make the reader run for a very long time:
// the result stops at the named caps.
TEST(PeImports, CraftedChainsStopAtTheCaps) {
  {  // One thunk array running far past what any module exports.
    TPeImage image;
    std::vector<std::uint32_t> thunks(TPEFileInfo::kMaxThunksPerDescriptor + 100, 0x80000007u);
    thunks.push_back(0);
    image.SetImports({{image.AddU32s(thunks), image.AddString("m.dll"), 0}});
    const TInspection r = Inspect(image.Bytes());
    ASSERT_TRUE(r.Info) << r.Message;
    ASSERT_EQ(r.Info->ImportList().size(), 1u);
    EXPECT_EQ(r.Info->ImportList()[0].Items.size(), TPEFileInfo::kMaxThunksPerDescriptor);
  }
  {  // Many descriptors sharing one long thunk array.
    TPeImage image;
    std::vector<std::uint32_t> thunks(TPEFileInfo::kMaxThunksPerDescriptor, 0x80000007u);
    thunks.push_back(0);
    const std::uint32_t shared = image.AddU32s(thunks);
    const std::uint32_t name = image.AddString("m.dll");
    image.SetImports(std::vector<TDescriptor>(64, TDescriptor{shared, name, 0}));
    const TInspection r = Inspect(image.Bytes());
    ASSERT_TRUE(r.Info) << r.Message;
    ASSERT_EQ(r.Info->ImportList().size(), 1u);
    EXPECT_EQ(r.Info->ImportList()[0].Items.size(), TPEFileInfo::kMaxImportEntries);
  }
  {  // A descriptor chain longer than any real import table.
    TPeImage image;
    const std::uint32_t thunks = image.AddU32s({0});
    std::vector<TDescriptor> chain;
    for (int i = 0; i < 9000; ++i) chain.push_back({thunks, image.AddString("m" + std::to_string(i)), 0});
    image.SetImports(chain);
    const TInspection r = Inspect(image.Bytes());
    ASSERT_TRUE(r.Info) << r.Message;
    EXPECT_EQ(r.Info->ImportList().size(), TPEFileInfo::kMaxImportDescriptors);
  }
}

namespace {

// A DLL exporting four functions by name, the names not in ordinal order, and
// one more function by ordinal only.
TPeImage ExportingImage(std::uint32_t base = 10, std::uint32_t numberOfFunctions = 5, std::uint32_t numberOfNames = 4) {
  TPeImage image;
  const std::uint32_t functions = image.AddU32s({0x1111, 0x2222, 0x3333, 0x4444, 0x80000000u});
  const std::uint32_t names = image.AddU32s(
      {image.AddString("zeta"), image.AddString("Alpha"), image.AddString("beta"), image.AddString("alp")});
  const std::uint32_t ordinals = image.AddU16s({0, 2, 1, 4});
  image.SetExports({0, base, numberOfFunctions, numberOfNames, functions, names, ordinals});
  return image;
}

}  // namespace

TEST(PeExports, LinesCarryBiasedOrdinalAndAddressOfTheirOwnFunctionSorted) {
  struct Case { std::uint8_t format; std::vector<std::string> lines; };
  const Case cases[] = {
      {0, {"alp\t14\t-2147483648", "Alpha\t12\t13107", "beta\t11\t8738", "zeta\t10\t4369"}},
      {1, {"alp\t$e\t$80000000", "Alpha\t$c\t$3333", "beta\t$b\t$2222", "zeta\t$a\t$1111"}},
      {7, {"alp\t\t", "Alpha\t\t", "beta\t\t", "zeta\t\t"}},  // a format with no number text
  };
  for (const Case& c : cases) {
    const TInspection r = Inspect(ExportingImage().Bytes(), c.format);
    ASSERT_TRUE(r.Info) << r.Message;
    EXPECT_EQ(r.Info->ExportList(), c.lines) << int(c.format);
    EXPECT_THAT(r.Info->ImportList(), IsEmpty());
  }
}

TEST(PeExports, CountIsTheSmallerOfTheTwoCountsAsSigned) {
  struct Case { std::uint32_t functions, names; std::size_t lines; };
  const Case cases[] = {
      {5, 4, 4}, {5, 2, 2}, {1, 4, 1}, {0, 4, 0},
      {0x80000000u, 4, 0},  // a negative count lists nothing
      {5, 0xFFFFFFFFu, 0},
  };
  for (const Case& c : cases) {
    const TInspection r = Inspect(ExportingImage(10, c.functions, c.names).Bytes());
    ASSERT_TRUE(r.Info) << r.Message;
    EXPECT_EQ(r.Info->ExportList().size(), c.lines) << c.functions << " " << c.names;
  }
}

TEST(PeExports, BaseWrapsAsSigned32Bit) {
  const TInspection r = Inspect(ExportingImage(0xFFFFFFFFu).Bytes());
  ASSERT_TRUE(r.Info) << r.Message;
  EXPECT_EQ(r.Info->ExportList()[3], "zeta\t-1\t4369");
  EXPECT_EQ(r.Info->ExportList()[0], "alp\t3\t-2147483648");
}

TEST(PeExports, DirectoryWithCharacteristicsOrCutShortGivesNoExports) {
  TBytes flagged = ExportingImage().Bytes();
  PutU32(flagged, flagged.size() - 40, 1);  // Characteristics: the directory is the last thing added
  TBytes cut = ExportingImage().Bytes();
  cut.resize(cut.size() - 1);
  for (const TBytes& bytes : {flagged, cut}) {
    const TInspection r = Inspect(bytes);
    ASSERT_TRUE(r.Info) << r.Message;
    EXPECT_THAT(r.Info->ExportList(), IsEmpty());
  }
}

TEST(PeExports, ArraysCutShortFailWithStreamReadError) {
  // Each export array placed last in the file, then cut by a byte.
  for (int array = 0; array < 3; ++array) {
    TPeImage image;
    const std::uint32_t n0 = image.AddString("a");
    const std::uint32_t n1 = image.AddString("b");
    std::uint32_t functions = 0, names = 0, ordinals = 0;
    if (array != 0) functions = image.AddU32s({0x10, 0x20});
    if (array != 1) names = image.AddU32s({n0, n1});
    if (array != 2) ordinals = image.AddU16s({0, 1});
    const std::uint32_t directory = image.SetExports({});
    const std::uint32_t last = directory + 40;
    if (array == 0) functions = image.AddU32s({0x10, 0x20});
    if (array == 1) names = image.AddU32s({n0, n1});
    if (array == 2) ordinals = image.AddU16s({0, 1});
    TBytes bytes = image.Bytes();
    const std::size_t at = TPeImage::FileOffset(directory);
    PutU32(bytes, at + 20, 2);
    PutU32(bytes, at + 24, 2);
    PutU32(bytes, at + 28, functions);
    PutU32(bytes, at + 32, names);
    PutU32(bytes, at + 36, ordinals);
    PutU32(bytes, TPeImage::kSectionTable + 8, 0x10000);  // the section reaches past the file's end
    ASSERT_EQ(TPeImage::FileOffset(last) + (array == 2 ? 4u : 8u), bytes.size());
    {
      const TInspection whole = Inspect(bytes);
      ASSERT_TRUE(whole.Info) << array << whole.Message;
      EXPECT_THAT(whole.Info->ExportList(), ElementsAre("a\t1\t16", "b\t2\t32"));
    }
    bytes.pop_back();
    const TInspection r = Inspect(bytes);
    EXPECT_EQ(r.Error, TPEErrorKind::StreamRead) << "array " << array;
    EXPECT_EQ(r.Message, "Stream read error");
  }
}

TEST(PeExports, NamesPastTheEndAreCutThere) {
  TPeImage image;
  const std::uint32_t functions = image.AddU32s({0x10, 0x20});
  const std::uint32_t ordinals = image.AddU16s({0, 1});
  const std::uint32_t nameTail = 0x1000 + 0x1000;
  const std::uint32_t names = image.AddU32s({nameTail, nameTail + 100});  // the second lies past the end
  image.SetExports({0, 1, 2, 2, functions, names, ordinals});
  TBytes bytes = image.Bytes();
  PutU32(bytes, TPeImage::kSectionTable + 8, 0x10000);
  bytes.resize(TPeImage::FileOffset(nameTail));
  PutText(bytes, bytes.size(), "unterminated");
  const TInspection r = Inspect(bytes);
  ASSERT_TRUE(r.Info) << r.Message;
  EXPECT_THAT(r.Info->ExportList(), ElementsAre("\t2\t32", "unterminated\t1\t16"));
}

TEST(PeExports, HugeCountsStopAtTheCap) {
  const std::size_t n = TPEFileInfo::kMaxExportNames + 10;
  TPeImage image;
  const std::uint32_t functions = image.AddU32s({0x10});
  const std::uint32_t names = image.AddU32s(std::vector<std::uint32_t>(n, image.AddString("same")));
  const std::uint32_t ordinals = image.AddU16s(std::vector<std::uint16_t>(n, 0));
  image.SetExports({0, 1, 0x7FFFFFFF, 0x7FFFFFFF, functions, names, ordinals});
  const TInspection r = Inspect(image.Bytes());
  ASSERT_TRUE(r.Info) << r.Message;
  EXPECT_EQ(r.Info->ExportList().size(), static_cast<std::size_t>(TPEFileInfo::kMaxExportNames));
}

TEST(PeHeaders, ClassificationAndTheReadsEveryFormatNeeds) {
  struct Case { const char* signature; std::uint16_t magic; std::size_t length; TPEFileFormat format; const char* text; };
  const std::size_t full = TPeImage::kSectionTable;  // DOS header, signature and 244 header bytes
  const Case cases[] = {
      {"PE\0\0", 0x10B, full, TPEFileFormat::StandardPE, "Standard PE"},
      {"PE\0\0", 0x20B, full, TPEFileFormat::PEPlus, "Unsupported PEPlus Format"},
      {"PE\0\0", 0x107, full, TPEFileFormat::StandardPE, "Standard PE"},
      {"NE\x05\x01", 0, full, TPEFileFormat::NE, "Unsupported 16-bit NE Format"},
      {"LE\0\0", 0, full, TPEFileFormat::LE, "Unsupported LE Format"},
      {"PE\0\1", 0x10B, full, TPEFileFormat::Unknown, "Unsupported (Unknown)"},
      {"LX\0\0", 0, full, TPEFileFormat::Unknown, "Unsupported (Unknown)"},
  };
  for (const Case& c : cases) {
    TPeImage image;
    image.SetImports({{image.AddU32s({0x80000001u, 0}), image.AddString("m.dll"), 0}});
    TBytes bytes = image.Bytes();
    PutText(bytes, TPeImage::kLfanew, std::string_view(c.signature, 4));
    PutU16(bytes, TPeImage::kOptionalHeader, c.magic);
    if (c.format != TPEFileFormat::StandardPE) bytes.resize(c.length);  // nothing is read past the headers
    const TInspection r = Inspect(bytes);
    ASSERT_TRUE(r.Info) << c.text << ": " << r.Message;
    EXPECT_EQ(r.Info->FileFormat(), c.format);
    EXPECT_EQ(r.Info->FormatText(), std::string("Executable format\t") + c.text);
    EXPECT_EQ(r.Info->ImportList().size(), c.format == TPEFileFormat::StandardPE ? 1u : 0u) << c.text;
    if (c.format == TPEFileFormat::NE) {
      bytes.pop_back();  // one byte short of the optional header
      EXPECT_EQ(Inspect(bytes).Message, "Invalid PE file format");
    }
  }
}

TEST(PeHeaders, ShortOrMisplacedHeadersFailWithTheirMessages) {
  const std::string invalid = "Invalid PE file format";
  const std::string noSignature = "Invalid PE file format: No PE signature found";
  struct Case { const char* what; std::size_t length; std::int64_t lfanew; std::string message; };
  const Case cases[] = {
      {"empty", 0, 64, invalid},
      {"cut at 63 bytes", 63, 64, invalid},
      {"cut inside the signature", 66, 64, noSignature},
      {"e_lfanew at the end", 512, 512, noSignature},
      {"e_lfanew far past the end", 512, 0x7FFFFFFF, noSignature},
      {"e_lfanew negative", 512, -4, noSignature},
      {"file header cut short", TPeImage::kFileHeader + 19, 64, invalid},
      {"optional header cut short", TPeImage::kSectionTable - 1, 64, invalid},
  };
  for (const Case& c : cases) {
    TBytes bytes = TPeImage().Bytes();
    PutU32(bytes, 60, static_cast<std::uint32_t>(c.lfanew));
    bytes.resize(c.length);
    const TInspection r = Inspect(bytes);
    EXPECT_EQ(r.Message, c.message) << c.what;
    EXPECT_FALSE(r.Info) << c.what;
  }
  {  // A text file long enough for the DOS header, its offset-60 bytes pointing past its end.
    std::string text;
    while (text.size() < 200) text += "Just some text that is not an executable. ";
    TBytes bytes;
    PutText(bytes, 0, text);
    EXPECT_EQ(Inspect(bytes).Message, noSignature);
  }
  {  // The headers need not start with "MZ", only e_lfanew counts.
    TBytes bytes = TPeImage().Bytes();
    PutText(bytes, 0, "XY");
    EXPECT_TRUE(Inspect(bytes).Info);
  }
}

TEST(PeHeaders, SectionTableFollowsA224ByteOptionalHeaderWhateverItsStatedSize) {
  for (const std::uint16_t stated : {0, 96, 224, 240, 0xFFFF}) {
    TPeImage image;
    image.SetImports({{image.AddU32s({0x80000001u, 0}), image.AddString("m.dll"), 0}});
    TBytes bytes = image.Bytes();
    PutU16(bytes, TPeImage::kFileHeader + 16, stated);
    const TInspection r = Inspect(bytes);
    ASSERT_TRUE(r.Info) << r.Message;
    EXPECT_THAT(ImportLines(*r.Info), ElementsAre("m.dll: #1")) << stated;
  }
}

TEST(PeSections, LookupUsesTheFirstHoldingSectionAndItsDelta) {
  // Two sections: the import table lies in the second; its names are converted
  // with that section's delta even when they lie in the first.
  TPeImage image;
  const std::uint32_t thunks = image.AddU32s({0x80000002u, 0});
  const std::uint32_t name = image.AddString("m.dll");
  const std::uint32_t directory = image.SetImports({{thunks, name, 0}});
  TBytes bytes = image.Bytes();
  const std::size_t second = TPeImage::kSectionTable + 40;
  PutU16(bytes, TPeImage::kFileHeader + 2, 2);
  PutU32(bytes, TPeImage::kSectionTable + 8, directory - 0x1000);  // first section ends before the directory
  PutU32(bytes, second + 8, 0x100);
  PutU32(bytes, second + 12, directory);
  PutU32(bytes, second + 20, TPeImage::FileOffset(directory));
  const TInspection two = Inspect(bytes);
  ASSERT_TRUE(two.Info) << two.Message;
  EXPECT_THAT(ImportLines(*two.Info), ElementsAre("m.dll: #2"));

  struct Case { const char* what; std::int16_t sections; };
  for (const Case& c : {Case{"no sections", 0}, Case{"negative count", -1}, Case{"first section only", 1}}) {
    PutU16(bytes, TPeImage::kFileHeader + 2, static_cast<std::uint16_t>(c.sections));
    const TInspection r = Inspect(bytes);
    ASSERT_TRUE(r.Info) << r.Message;
    EXPECT_THAT(r.Info->ImportList(), IsEmpty()) << c.what;
  }
  // A table longer than the file: the headers past the end are not there.
  PutU16(bytes, TPeImage::kFileHeader + 2, 0x7FFF);
  PutU32(bytes, second + 12, 0xF0000000u);
  const TInspection r = Inspect(bytes);
  ASSERT_TRUE(r.Info) << r.Message;
  EXPECT_THAT(r.Info->ImportList(), IsEmpty());
}

TEST(PeFormatNumber, DecimalHexOrNothing) {
  struct Case { std::uint8_t format; std::int32_t value; const char* text; };
  const Case cases[] = {
      {0, 0, "0"}, {0, 4096, "4096"}, {0, -1, "-1"}, {0, INT32_MIN, "-2147483648"},
      {1, 0, "$0"}, {1, 4096, "$1000"}, {1, 0xABCDEF, "$abcdef"}, {1, -1, "$ffffffff"},
      {2, 5, ""}, {255, 5, ""},
  };
  for (const Case& c : cases) {
    const TInspection r = Inspect(TPeImage().Bytes(), c.format);
    ASSERT_TRUE(r.Info) << r.Message;
    EXPECT_EQ(r.Info->FormatNumber(c.value), c.text) << int(c.format) << " " << c.value;
  }
}

// The export order is defined by a stable sort that folds A-Z to a-z in every
// comparison; the inspector folds each line once. Random names from a tiny
// alphabet (case pairs, a byte above 0x7F, the TAB that ends a name) with many
// equal keys prove the two orders identical, ties included.
TEST(PeExports, OrderEqualsAStableCaseBlindSortOfTheLines) {
  const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  const auto lessIgnoringCase = [&](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) {
      return static_cast<unsigned char>(fold(x)) < static_cast<unsigned char>(fold(y));
    });
  };
  const std::string alphabet = "aAbB_\xE9";
  std::mt19937 random(20261212);
  for (int round = 0; round < 200; ++round) {
    const int count = 1 + static_cast<int>(random() % 40);
    TPeImage image;
    const std::vector<std::uint32_t> functions = {7, 8, 9};
    std::vector<std::uint32_t> names;
    std::vector<std::uint16_t> ordinals;
    std::vector<std::string> expected;  // the lines in reading order
    for (int i = 0; i < count; ++i) {
      std::string name;
      for (int n = static_cast<int>(random() % 4); n > 0; --n) name += alphabet[random() % alphabet.size()];
      // Few ordinals, so lines that differ only in case tie and their order shows.
      const auto ordinal = static_cast<std::uint16_t>(random() % functions.size());
      names.push_back(image.AddString(name));
      ordinals.push_back(ordinal);
      expected.push_back(name + "\t" + std::to_string(ordinal) + "\t" + std::to_string(functions[ordinal]));
    }
    const std::uint32_t f = image.AddU32s(functions), n = image.AddU32s(names), o = image.AddU16s(ordinals);
    const auto size = static_cast<std::uint32_t>(count);
    image.SetExports({0, 0, size, size, f, n, o});
    const TInspection r = Inspect(image.Bytes());
    ASSERT_TRUE(r.Info) << r.Message;
    std::stable_sort(expected.begin(), expected.end(), lessIgnoringCase);
    ASSERT_EQ(r.Info->ExportList(), expected) << "round " << round;
  }
}

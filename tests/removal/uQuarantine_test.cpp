/*
 * Tests the quarantine manifest format: an entry written by FormatManifest must parse back equal
 * with ParseManifest. Malformed or oversized texts must be refused with an error, and keys written
 * without a view must read as the Default view. The helpers for plain names, list lines and id
 * order must behave as shown. Sample packs the hard cases into one entry: a name with blanks, a
 * percent sign, line breaks and non-ASCII bytes, binary and empty values, and one key path in both
 * views.
 */
#include "removal/uQuarantine.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>

namespace {

TQuarantineEntry Sample() {
  TQuarantineEntry entry;
  entry.Id = "20261212-101010-1";
  entry.When = "2026-12-12 10:10:10";
  entry.Removal = "ActiveX";
  // The literal %41 must be escaped; the "bad escape" case finds it written as %2541, the percent
  // sign escaped as %25.
  entry.Name = "name with blanks %41 and\r\nlines \xC3\xA9";
  entry.CLSID = "{6E627465-7374-4E42-9C0D-3C0C5E4F1301}";
  entry.FileName = "C:\\Program Files\\x y.dll";
  entry.Keys.push_back({0x80000000u, "CLSID\\{x}", true, {{"", 1, std::string("a\0b\0\0\0", 6)}}});
  entry.Keys.push_back({0x80000000u, "CLSID\\{x}\\InprocServer32", true, {}});
  entry.Keys.push_back({0x80000001u, "Software\\Run", false,
                        {{"bin", 3, std::string("\x00\xFF\r\n%", 5)}, {"multi", 7, std::string("a\0\0b\0\0\0\0", 8)},
                         {"empty", 3, ""}, {" lead", 4, "\x01\x00\x00\x00"}}});
  // The same value in both views of a 64-bit system: two keys of one path.
  entry.Keys.push_back({0x80000002u, "Software\\Run", false, {{"twin", 1, "x"}}, TRegView::Bits32});
  entry.Keys.push_back({0x80000002u, "Software\\Run", false, {{"twin", 1, "x"}}, TRegView::Bits64});
  entry.Files.push_back({"C:\\Program Files\\x y.dll", "file1.bin"});
  return entry;
}

TEST(QuarantineManifest, EveryFieldComesBackExactly) {
  TQuarantineEntry entry = Sample();
  // Both restored states are written and read, since the manifest keeps a restored field.
  for (bool restored : {false, true}) {
    entry.Restored = restored;
    std::string error;
    const auto parsed = ParseManifest(FormatManifest(entry), &error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(*parsed, entry);
  }
  // Shows that empty texts and lists come back too; only the id is set, since a manifest without
  // one is refused.
  TQuarantineEntry bare;  // no keys, no files, empty texts
  bare.Id = "x";
  const auto parsed = ParseManifest(FormatManifest(bare));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, bare);
}

TEST(QuarantineManifest, MalformedManifestsAreRefused) {
  const std::string good = FormatManifest(Sample());
  // Assumes the pattern is present: if find returned npos, replace would throw out_of_range.
  auto replaced = [&good](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Case {
    const char* what;
    std::string text;
  };
  // Each case breaks one rule of a good manifest. For example, deleting the first key line leaves
  // that key's value line before any key.
  const Case cases[] = {
      {"empty", ""},
      {"other header", replaced("quarantine 1", "quarantine 2")},
      {"unknown record", good + "run C:\\x.exe\r\n"},
      {"bad escape", replaced("%2541", "%G541")},
      {"cut escape", good + "name %4\r\n"},
      {"odd hex", replaced("00FF0D0A25", "00FF0D0A2")},
      {"bad hex", replaced("00FF0D0A25", "00FF0D0A2Z")},
      {"value before any key", replaced("key 80000000 1 CLSID\\{x}\r\n", "")},
      {"stored name with a folder", replaced("file1.bin", "..\\..\\evil.exe")},
      {"stored name dot-dot", replaced("file1.bin", "..")},
      {"id with a folder", replaced("id 20261212-101010-1", "id ..\\x")},
      {"no id", replaced("id 20261212-101010-1\r\n", "")},
      {"bad state", replaced("restored 0", "restored yes")},
      {"bad root", replaced("key 80000001", "key 8000000G")},
      {"bad type", replaced("value 3 bin", "value -3 bin")},
      {"unknown view", replaced("Software\\Run 32-bit", "Software\\Run 16-bit")},
      {"empty view", replaced("Software\\Run 32-bit", "Software\\Run %")},
      {"field after the view", replaced("Software\\Run 32-bit", "Software\\Run 32-bit x")},
      {"extra field", replaced("restored 0", "restored 0 1")},
      {"too large", good + std::string(kMaxManifestBytes, '\n')},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseManifest(c.text, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

// A key line of four fields is accepted and given the Default view.
TEST(QuarantineManifest, KeysOfEarlierEntriesAreOfTheDefaultView) {
  // As written before the views were told apart: four fields a key.
  const std::string earlier =
      "Nettlebane quarantine 1\r\nid x\r\nkey 80000001 0 Software\\Run\r\nvalue 1 a 6100\r\n";
  const auto parsed = ParseManifest(earlier);
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->Keys.size(), 1u);
  EXPECT_EQ(parsed->Keys[0].View, TRegView::Default);
  // And a default-view key is still written so.
  EXPECT_NE(FormatManifest(*parsed).find("key 80000001 0 Software\\Run\r\n"), std::string::npos);
}

TEST(QuarantineManifest, PlainNamesAndListLines) {
  struct Case {
    const char* name;
    bool plain;
  };
  const Case cases[] = {{"file1.bin", true}, {"20261212-101010-1", true}, {"", false}, {".", false},
                        {"..", false},       {"a\\b", false},           {"a/b", false}, {"C:x", false},
                        {"a\nb", false}};
  // Plain names refuse empty names, dot names, either slash, a drive colon and a line break.
  for (const Case& c : cases) EXPECT_EQ(IsPlainName(c.name), c.plain) << c.name;

  const std::string line = QuarantineListLine(Sample(), "unverified");
  // The list line is tab-separated and stays on one line even though the sample name holds line
  // breaks.
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_EQ(line.rfind("20261212-101010-1\t2026-12-12 10:10:10\tunverified\tActiveX\t", 0), 0u);
}

}  // namespace

// QuarantineIdBefore compares ids of the same second by their trailing number as a number, so 2
// sorts before 10. Ids whose number or form it cannot read go last, here the one ending in x and
// then odd.
TEST(QuarantineManifest, IdsOfOneSecondSortByTheirNumber) {
  std::vector<std::string> ids = {"20261213-101500-10", "20261213-101500-2", "20261213-101459-11",
                                  "20261213-101500-1", "odd", "20261213-101500-x"};
  std::sort(ids.begin(), ids.end(), QuarantineIdBefore);
  const std::vector<std::string> expected = {"20261213-101459-11", "20261213-101500-1", "20261213-101500-2",
                                             "20261213-101500-10", "20261213-101500-x", "odd"};
  EXPECT_EQ(ids, expected);
}

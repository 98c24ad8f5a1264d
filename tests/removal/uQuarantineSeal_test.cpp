// What an entry's seal covers and how a check answers, with a stand-in MAC (the
// Windows programs use HMAC-SHA256 under the machine's key; that the system's
// HMAC is right is tested under Wine).
#include "removal/uQuarantineSeal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

// A keyed stand-in: four 64-bit FNV-1a hashes of the key and the parts'
// concatenation. Like a MAC it changes with the key and with every byte; unlike
// one it is not secret, which the logic here does not rely on. It sees only the
// concatenation, so two inputs that concatenate alike collide, as they would
// under HMAC.
TQuarantineMac FakeMac(std::string key) {
  // The key goes first, ended by a zero byte, then each part is appended with no separator; each
  // round hashes that whole input and appends the hash low byte first.
  return [key](TMacParts parts) -> std::optional<std::string> {
    std::string input = key + '\0';
    for (std::string_view part : parts) input += part;
    std::string mac;
    // Each round adds eight bytes, and the loop stops once kSealMacBytes is reached.
    for (std::uint64_t seed = 1; mac.size() < kSealMacBytes; ++seed) {
      // Mixing the seed into the starting value makes each round's bytes differ even though every
      // round hashes the same input.
      std::uint64_t hash = 0xcbf29ce484222325ull ^ seed;
      for (unsigned char c : input) hash = (hash ^ c) * 0x100000001b3ull;
      for (int i = 0; i < 8; ++i) mac += static_cast<char>((hash >> (8 * i)) & 0xFF);
    }
    return mac;
  };
}

// A sealed entry of two data files in memory: the bytes of its manifest, its
// seal and its folder's files, as a writer leaves them.
struct TSealedFolder {
  std::string manifest;
  // nullopt means the folder has no seal file, which is how the NoSeal case is made.
  std::optional<std::string> seal;
  // Keyed by stored name, the same names the manifest's Files list as Stored.
  std::map<std::string, std::string> files;
  // Counts every reader call, misses included, so a case can prove no data file was consulted.
  int reads = 0;

  // The reader captures this, so the folder must outlive it; a name not in files gives nullopt,
  // which the "a data file gone" case expects to become FileUnreadable.
  TReadStoredFile Reader() {
    return [this](const std::string& stored) -> std::optional<std::string> {
      ++reads;
      const auto it = files.find(stored);
      if (it == files.end()) return std::nullopt;
      return it->second;
    };
  }
};

// One key with one value and two saved files; the value data holds zero bytes, hence the explicit
// length of 10.
TQuarantineEntry SampleEntry() {
  TQuarantineEntry entry;
  entry.Id = "20260102-030405-1";
  entry.When = "2026-01-02 03:04:05";
  entry.Removal = "ActiveX";
  entry.Name = "Startup Notepad";
  entry.Keys.push_back({0x80000002u,
                        "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                        false,
                        {{"Notepad", 1, std::string("n\0o\0t\0e\0\0\0", 10)}}});
  // The stored names here must match the keys that Seal puts into the folder's files, or
  // SealFileTag would tag empty bytes.
  entry.Files.push_back({"C:\\windows\\system32\\a.dll", "file1.bin"});
  entry.Files.push_back({"C:\\windows\\system32\\b.dll", "file2.bin"});
  return entry;
}

// Tags each data file with SealFileTag over its stored name and bytes, in the manifest's order,
// then seals the manifest with those tags. The dereferences rely on the MAC returning a value,
// which FakeMac does.
TSealedFolder Seal(const TQuarantineEntry& entry, const TQuarantineMac& mac) {
  TSealedFolder folder;
  folder.manifest = FormatManifest(entry);
  folder.files = {{"file1.bin", "first file's bytes"}, {"file2.bin", "second file's bytes"}};
  std::vector<TSealedFile> tags;
  for (const TSavedFile& file : entry.Files)
    tags.push_back({file.Stored, *SealFileTag(mac, file.Stored, folder.files[file.Stored])});
  folder.seal = FormatSeal(*SealEntry(mac, folder.manifest, tags));
  return folder;
}

// Replaces the first occurrence only; a missing pattern fails the current test and returns the
// text unchanged, so a mistyped case cannot pass as untouched.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(QuarantineSeal, EveryChangeToAnEntryIsFoundAndNamed) {
  const TQuarantineMac mac = FakeMac("this machine");
  const TQuarantineEntry entry = SampleEntry();
  struct Case {
    const char* what;
    std::function<void(TSealedFolder&)> change;
    TQuarantineMac mac;
    TSealVerdict verdict;
    std::string detail;
    bool readsFiles;  // the data files are read only once the entry MAC holds
  };
  // Reseals the same entry under a different key: manifest and files stay the same, but every MAC
  // differs, so the check under this machine's key fails at the entry MAC.
  auto anotherKey = [&entry](TSealedFolder& folder) { folder = Seal(entry, FakeMac("another machine")); };
  const std::vector<Case> cases = {
      {"untouched", [](TSealedFolder&) {}, mac, TSealVerdict::Authentic, "", true},
      {"no seal (an earlier version's entry)", [](TSealedFolder& f) { f.seal.reset(); }, mac, TSealVerdict::NoSeal, "",
       false},
      {"seal not a seal", [](TSealedFolder& f) { f.seal = "garbage"; }, mac, TSealVerdict::SealDamaged, "not a seal",
       false},
      {"seal without its mac", [](TSealedFolder& f) { f.seal = f.seal->substr(0, f.seal->find("mac ")); }, mac,
       TSealVerdict::SealDamaged, "no mac", false},
      {"a value's data changed", [](TSealedFolder& f) { f.manifest = Replaced(f.manifest, "6E006F00", "6E006E00"); },
       mac, TSealVerdict::EntryMismatch, "", false},
      {"a file's path changed",
       [](TSealedFolder& f) { f.manifest = Replaced(f.manifest, "system32\\a.dll", "system32\\x.dll"); }, mac,
       TSealVerdict::EntryMismatch, "", false},
      {"marked restored by hand",
       [](TSealedFolder& f) { f.manifest = Replaced(f.manifest, "restored 0", "restored 1"); }, mac,
       TSealVerdict::EntryMismatch, "", false},
      {"the listed name changed",
       [](TSealedFolder& f) { f.manifest = Replaced(f.manifest, "Startup%20Notepad", "Startup%20Notepae"); }, mac,
       TSealVerdict::EntryMismatch, "", false},
      {"sealed under another machine's key", anotherKey, mac, TSealVerdict::EntryMismatch, "", false},
      {"the seal's two file records swapped",
       [](TSealedFolder& f) {
         // Moves the file2.bin record before the file1.bin record and keeps the mac line last; the
         // expected EntryMismatch shows the entry MAC covers the order of file records.
         const std::size_t first = f.seal->find("file file1.bin"), second = f.seal->find("file file2.bin");
         const std::size_t end = f.seal->find("mac ");
         f.seal = f.seal->substr(0, first) + f.seal->substr(second, end - second) +
                  f.seal->substr(first, second - first) + f.seal->substr(end);
       },
       mac, TSealVerdict::EntryMismatch, "", false},
      {"a data file's byte flipped", [](TSealedFolder& f) { f.files["file2.bin"][3] ^= 0x01; }, mac,
       TSealVerdict::FileChanged, "file2.bin", true},
      {"the two data files swapped", [](TSealedFolder& f) { std::swap(f.files["file1.bin"], f.files["file2.bin"]); },
       mac, TSealVerdict::FileChanged, "file1.bin", true},
      {"a data file cut short", [](TSealedFolder& f) { f.files["file1.bin"].pop_back(); }, mac,
       TSealVerdict::FileChanged, "file1.bin", true},
      {"a data file gone", [](TSealedFolder& f) { f.files.erase("file2.bin"); }, mac, TSealVerdict::FileUnreadable,
       "file2.bin", true},
      {"no key to check with", [](TSealedFolder&) {}, [](TMacParts) { return std::optional<std::string>(); },
       TSealVerdict::KeyUnusable, "", false},
      {"no MAC function at all", [](TSealedFolder&) {}, TQuarantineMac(), TSealVerdict::KeyUnusable, "", false},
      {"a MAC of the wrong length", [](TSealedFolder&) {},
       [](TMacParts) { return std::optional<std::string>(std::string(16, 'x')); }, TSealVerdict::KeyUnusable, "",
       false},
  };
  // Each case starts from a freshly sealed folder, so one case's change never leaks into the next.
  for (const Case& c : cases) {
    TSealedFolder folder = Seal(entry, mac);
    c.change(folder);
    // Parsing must succeed even after the edits, since they keep the manifest's format and only
    // the seal can catch them.
    const auto parsed = ParseManifest(folder.manifest);
    ASSERT_TRUE(parsed) << c.what;
    TQuarantineSeal checked;
    // CheckSeal gets the raw manifest text as well as the parsed entry. When the two data files
    // are swapped, the Detail is file1.bin, the first one listed.
    const TSealCheck check = CheckSeal(c.mac, folder.manifest, *parsed, folder.seal, folder.Reader(), &checked);
    EXPECT_EQ(check.Verdict, c.verdict) << c.what;
    EXPECT_EQ(check.Detail, c.detail) << c.what;
    // KeyUnusable reads nothing even for a MAC of the wrong length, so that failure comes before
    // any data file is opened.
    EXPECT_EQ(folder.reads > 0, c.readsFiles) << c.what;
    EXPECT_EQ(checked.Files.empty(), !check.ok()) << c.what << ": the seal is handed out only when it holds";
  }
}

// A seal whose MAC holds but that names other files than its manifest: never
// what the writer makes, refused all the same.
TEST(QuarantineSeal, ASealOfOtherFilesThanTheManifestsIsRefused) {
  // A hand-built file list that differs from the manifest's two files: none, one, an extra name,
  // the right names reversed, or a duplicate. The MAC holds over each list, so only the comparison
  // with the manifest's files refuses them.
  const TQuarantineMac mac = FakeMac("this machine");
  const TQuarantineEntry entry = SampleEntry();
  const std::string manifest = FormatManifest(entry);
  // One tag serves every record: its value does not matter, because the refusal must come before
  // any data file is read to compare tags.
  const std::string tag = *SealFileTag(mac, "file1.bin", "x");
  const std::vector<std::vector<TSealedFile>> lists = {
      {},
      {{"file1.bin", tag}},
      {{"file1.bin", tag}, {"file3.bin", tag}},
      {{"file2.bin", tag}, {"file1.bin", tag}},
      {{"file1.bin", tag}, {"file2.bin", tag}, {"file2.bin", tag}},
  };
  for (const auto& files : lists) {
    const std::string seal = FormatSeal(*SealEntry(mac, manifest, files));
    // An empty folder: any read would miss, and reads must stay zero.
    TSealedFolder folder;
    const TSealCheck check = CheckSeal(mac, manifest, entry, seal, folder.Reader());
    EXPECT_EQ(check.Verdict, TSealVerdict::FileMismatch) << seal;
    EXPECT_EQ(folder.reads, 0);
  }
}

// The lengths and labels in the MAC's input keep every boundary: inputs that
// differ only in where one field ends and the next begins never share a MAC.
TEST(QuarantineSeal, DifferentInputsNeverShareAMac) {
  const TQuarantineMac mac = FakeMac("k");
  // A tag used only as a record's content in the entry MAC cases below.
  const std::string tag = *SealFileTag(mac, "file1.bin", "x");
  struct Case {
    const char* what;
    std::optional<std::string> a, b;
  };
  const Case cases[] = {
      {"name and bytes split elsewhere", SealFileTag(mac, "file1.bin", "Xy"), SealFileTag(mac, "file1.binX", "y")},
      {"the same bytes under another name", SealFileTag(mac, "file1.bin", "same"),
       SealFileTag(mac, "file2.bin", "same")},
      {"manifest and file name split elsewhere", SealEntry(mac, "ab", {{"c", tag}})->Mac,
       SealEntry(mac, "a", {{"bc", tag}})->Mac},
      {"a file more or less", SealEntry(mac, "m", {})->Mac, SealEntry(mac, "m", {{"f", tag}})->Mac},
      {"a file tag is no entry MAC", SealFileTag(mac, "", ""), SealEntry(mac, "", {})->Mac},
      {"another key", SealFileTag(mac, "f", "x"), SealFileTag(FakeMac("K"), "f", "x")},
  };
  for (const Case& c : cases) {
    // Both results must exist and have the full length before inequality means anything.
    ASSERT_TRUE(c.a && c.b) << c.what;
    EXPECT_EQ(c.a->size(), kSealMacBytes) << c.what;
    EXPECT_NE(*c.a, *c.b) << c.what;
  }
}

TEST(QuarantineSeal, TheBytesRestoredAreCheckedAgainstTheSeal) {
  const TQuarantineMac mac = FakeMac("k");
  // SealedFileMatches must find the stored name in this seal and match the tag of the given bytes.
  const TQuarantineSeal seal = *SealEntry(
      mac, "m",
      {{"file1.bin", *SealFileTag(mac, "file1.bin", "one")}, {"file2.bin", *SealFileTag(mac, "file2.bin", "two")}});
  struct Case {
    const char* stored;
    const char* bytes;
    bool matches;
  };
  // Bytes of the other file, a trailing blank, a name the seal lacks, and empty bytes all fail.
  const Case cases[] = {{"file1.bin", "one", true},   {"file2.bin", "two", true},  {"file1.bin", "two", false},
                        {"file1.bin", "one ", false}, {"file3.bin", "one", false}, {"file2.bin", "", false}};
  for (const Case& c : cases)
    EXPECT_EQ(SealedFileMatches(mac, seal, c.stored, c.bytes), c.matches) << c.stored << " " << c.bytes;
  // Also fails when the key used to check differs from the one used to seal.
  EXPECT_FALSE(SealedFileMatches(FakeMac("other"), seal, "file1.bin", "one"));
}

TEST(QuarantineSeal, SealsReadBackExactlyAndMalformedOnesAreRefused) {
  const TQuarantineMac mac = FakeMac("k");
  const TQuarantineSeal seal = *SealEntry(
      mac, "m", {{"file1.bin", *SealFileTag(mac, "file1.bin", "1")}, {"a b%.bin", *SealFileTag(mac, "a b%.bin", "")}});
  const std::string good = FormatSeal(seal);
  std::string error;
  const auto parsed = ParseSeal(good, &error);
  ASSERT_TRUE(parsed) << error;
  EXPECT_EQ(*parsed, seal);
  // An entry with no files still formats to a seal that parses, with an empty file list.
  const auto bare = ParseSeal(FormatSeal(*SealEntry(mac, "", {})));
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->Files.empty());

  // The mac line through the end of the text, used to build the bad-mac cases.
  const std::string macLine = good.substr(good.find("mac "));
  // Serves as a full-length tag in the record after the mac; shortened to 62 or lengthened to 66
  // digits, it makes the bad macs.
  const std::string hex64(64, 'A');
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"another header", Replaced(good, "seal 1", "seal 2")},
      {"a manifest instead", "Nettlebane quarantine 1\r\nid x\r\n"},
      {"no mac", good.substr(0, good.find("mac "))},
      {"a record after the mac", good + "file file9.bin " + hex64 + "\r\n"},
      {"two macs", good + macLine},
      {"unknown record", Replaced(good, "file file1.bin", "data file1.bin")},
      {"short mac", Replaced(good, macLine, "mac " + hex64.substr(2) + "\r\n")},
      {"long mac", Replaced(good, macLine, "mac " + hex64 + "00\r\n")},
      {"mac not hex", Replaced(good, macLine, "mac " + std::string(64, 'G') + "\r\n")},
      {"mac field missing", Replaced(good, macLine, "mac\r\n")},
      {"file name not plain", Replaced(good, "file file1.bin", "file ..%5Cx.bin")},
      {"file name empty", Replaced(good, "file file1.bin", "file %")},
      {"file field extra", Replaced(good, "file file1.bin ", "file file1.bin x ")},
      {"too large", good + std::string(kMaxSealBytes, '\n')},
  };
  // Every malformed text must be refused with a non-empty error. The "too large" case appends
  // kMaxSealBytes newlines, so it exceeds the limit whatever the good seal's length.
  for (const auto& c : cases) {
    error.clear();
    EXPECT_FALSE(ParseSeal(c.text, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

// A default TSealCheck counts as ok: then the state is quarantined or restored. Any failing
// verdict gives unverified, whether or not the entry was restored.
TEST(QuarantineSeal, StatesAndRefusalsNameTheEntryAndTheReason) {
  TListedEntry entry;
  entry.Id = "20260102-030405-1";
  struct Case {
    bool restored;
    TSealCheck check;
    const char* state;
    const char* refusal;  // the words the refusal must hold, after the entry's name
  };
  const Case cases[] = {
      {false, {}, "quarantined", ""},
      {true, {}, "restored", ""},
      {false,
       {TSealVerdict::NoSeal, ""},
       "unverified",
       "not authenticated by this machine's quarantine key: it has no manifest.mac (made by an earlier version"},
      {true,
       {TSealVerdict::EntryMismatch, ""},
       "unverified",
       "not authenticated by this machine's quarantine key: its manifest changed, or it was made with another "
       "machine's quarantine key"},
      {false, {TSealVerdict::FileChanged, "file2.bin"}, "unverified", "its data file file2.bin changed"},
      {false, {TSealVerdict::FileUnreadable, "file1.bin"}, "unverified", "its data file file1.bin cannot be read"},
      {false,
       {TSealVerdict::SealDamaged, "line 2: bad file"},
       "unverified",
       "its manifest.mac is damaged (line 2: bad file)"},
      {false,
       {TSealVerdict::KeyUnusable, "this machine has no quarantine key yet"},
       "unverified",
       "cannot be checked: this machine has no quarantine key yet"},
  };
  // The same entry is reused, with only Restored and Seal set per case.
  for (const Case& c : cases) {
    entry.Restored = c.restored;
    entry.Seal = c.check;
    EXPECT_STREQ(QuarantineStateName(entry), c.state);
    // An ok check has no refusal text to test.
    if (c.check.ok()) continue;
    const std::string text = UnverifiedEntryText(entry.Id, c.check);
    // The refusal must start with "entry", the id and a blank. Details such as a damaged seal's
    // line message appear in the reason, in parentheses.
    EXPECT_EQ(text.rfind("entry 20260102-030405-1 ", 0), 0u) << text;
    EXPECT_NE(text.find(c.refusal), std::string::npos) << text;
  }
}

}  // namespace

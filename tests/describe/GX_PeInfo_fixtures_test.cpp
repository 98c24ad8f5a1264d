// The inspector on real images made by the build (see CMakeLists.txt beside
// this file) and on damaged copies of them, read through files on disk.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "PeFixtures.h"
#include "describe/GX_PeInfo.h"

using namespace pe_test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

// The export lines without their addresses, which depend on the linker.
std::vector<std::string> NamesAndOrdinals(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) out.push_back(line.substr(0, line.rfind('\t')));
  return out;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

template <typename T, typename Key>
bool SortedIgnoringCase(const std::vector<T>& items, Key key) {
  return std::is_sorted(items.begin(), items.end(),
                        [&](const T& a, const T& b) { return Lower(key(a)) < Lower(key(b)); });
}

// File offsets of the export directory and its three arrays, for cutting copies.
struct TExportLayout {
  std::size_t directory, functions, names, ordinals;
};

std::uint32_t U32At(const TBytes& b, std::size_t at) {
  return std::to_integer<std::uint32_t>(b.at(at)) | std::to_integer<std::uint32_t>(b.at(at + 1)) << 8 |
         std::to_integer<std::uint32_t>(b.at(at + 2)) << 16 | std::to_integer<std::uint32_t>(b.at(at + 3)) << 24;
}

TExportLayout LocateExports(const TBytes& b) {
  const std::size_t lfanew = U32At(b, 60);
  const std::size_t sections = U32At(b, lfanew + 4 + 2) & 0xFFFF;
  const std::uint32_t rva = U32At(b, lfanew + 24 + 96);
  for (std::size_t i = 0; i < sections; ++i) {
    const std::size_t header = lfanew + 248 + 40 * i;
    const std::uint32_t va = U32At(b, header + 12);
    if (va <= rva && rva < va + U32At(b, header + 8)) {
      const auto file = [&](std::uint32_t r) { return std::size_t{r - va + U32At(b, header + 20)}; };
      const std::size_t dir = file(rva);
      return {dir, file(U32At(b, dir + 28)), file(U32At(b, dir + 32)), file(U32At(b, dir + 36))};
    }
  }
  ADD_FAILURE() << "no export directory";
  return {};
}

}  // namespace

TEST(PeFixtures, DllExportsSortedWithTheirOwnOrdinalsNamedOnly) {
  const TPEFileInfo info(FixturePath("fxlib.dll"), 0);
  EXPECT_EQ(info.FileFormat(), TPEFileFormat::StandardPE);
  EXPECT_EQ(info.FormatText(), "Executable format\tStandard PE");
  EXPECT_THAT(NamesAndOrdinals(info.ExportList()),
              ElementsAre("Fx_Alpha_First\t5", "fx_beta\t2", "fx_data_item\t4", "fx_mid_value\t3", "fx_zeta_last\t1"));
  for (const std::string& line : info.ExportList()) {
    const std::string address = line.substr(line.rfind('\t') + 1);
    EXPECT_TRUE(!address.empty() && address.find_first_not_of("0123456789") == std::string::npos) << line;
  }
  const TPEFileInfo hex(FixturePath("fxlib.dll"), 1);
  EXPECT_THAT(NamesAndOrdinals(hex.ExportList()), ElementsAre("Fx_Alpha_First\t$5", "fx_beta\t$2", "fx_data_item\t$4",
                                                              "fx_mid_value\t$3", "fx_zeta_last\t$1"));
}

TEST(PeFixtures, ProgramImportsByNameAndByOrdinal) {
  const TPEFileInfo info(FixturePath("fxapp.exe"), 0);
  EXPECT_THAT(info.ExportList(), IsEmpty());
  const auto fxlib = std::find_if(info.ImportList().begin(), info.ImportList().end(),
                                  [](const TImportExport& m) { return m.ModuleName == "fxlib.dll"; });
  ASSERT_NE(fxlib, info.ImportList().end());
  std::vector<std::string> names;
  for (const TImportExportItem& item : fxlib->Items) names.emplace_back(item.EntryName);
  EXPECT_THAT(names, ElementsAre("fx_beta", "", "fx_mid_value", "fx_zeta_last"));
  EXPECT_EQ(fxlib->Items[1].EntryNumber, 9);
  EXPECT_TRUE(SortedIgnoringCase(info.ImportList(), [](const TImportExport& m) { return m.ModuleName; }));
}

TEST(PeFixtures, SixtyFourBitImageIsClassifiedWithEmptyLists) {
  const TPEFileInfo info(FixturePath("fx64.exe"), 0);
  EXPECT_EQ(info.FileFormat(), TPEFileFormat::PEPlus);
  EXPECT_EQ(info.FormatText(), "Executable format\tUnsupported PEPlus Format");
  EXPECT_THAT(info.ImportList(), IsEmpty());
  EXPECT_THAT(info.ExportList(), IsEmpty());
}

TEST(PeFixtures, RuntimeDllsGiveSortedListsOfUniqueModules) {
  for (const char* name : {"libstdc++-6.dll", "libgcc_s_dw2-1.dll", "libwinpthread-1.dll"}) {
    const TPEFileInfo info(FixturePath(name), 0);
    EXPECT_FALSE(info.ImportList().empty()) << name;
    EXPECT_FALSE(info.ExportList().empty()) << name;
    EXPECT_TRUE(SortedIgnoringCase(info.ExportList(), [](const std::string& s) { return s; })) << name;
    std::vector<std::string> modules;
    for (const TImportExport& m : info.ImportList()) modules.push_back(Lower(m.ModuleName));
    EXPECT_TRUE(std::adjacent_find(modules.begin(), modules.end()) == modules.end()) << name;
  }
}

TEST(PeFixtures, DamagedCopiesGiveTheirErrors) {
  const TBytes original = ReadFixture("fxlib.dll");
  const std::size_t lfanew = U32At(original, 60);
  const TExportLayout exports = LocateExports(original);
  const std::string invalid = "Invalid PE file format";
  struct Case { const char* what; TBytes bytes; std::string message; };
  const auto cut = [&original](std::size_t length) { return TBytes(original.begin(), original.begin() + length); };
  TBytes farLfanew = original;
  PutU32(farLfanew, 60, static_cast<std::uint32_t>(original.size()));
  const Case cases[] = {
      {"cut at 63 bytes", cut(63), invalid},
      {"e_lfanew past the end", farLfanew, invalid + ": No PE signature found"},
      {"cut before the signature", cut(lfanew + 2), invalid + ": No PE signature found"},
      {"file header cut short", cut(lfanew + 4 + 10), invalid},
      {"optional header cut short", cut(lfanew + 24 + 100), invalid},
      {"function array cut short", cut(exports.functions + 2), "Stream read error"},
      {"name array cut short", cut(exports.names + 6), "Stream read error"},
      {"ordinal array cut short", cut(exports.ordinals + 3), "Stream read error"},
  };
  for (const Case& c : cases) {
    const TTempFile file(c.bytes);
    try {
      const TPEFileInfo info(file.Path(), 0);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const EPEFileError& e) {
      EXPECT_EQ(e.what(), c.message) << c.what;
    }
  }
}

TEST(PeFixtures, NamesPastTheEndOfACutCopyAreCut) {
  TBytes bytes = ReadFixture("fxlib.dll");
  const TExportLayout exports = LocateExports(bytes);
  // The linker writes the ordinal array, the DLL name and then the export names in
  // sorted order; keep the first three bytes of the first name, "Fx_Alpha_First".
  const std::size_t numberOfNames = U32At(bytes, exports.directory + 24);
  const std::size_t firstName = exports.ordinals + 2 * numberOfNames + std::string("fxlib.dll").size() + 1;
  bytes.resize(firstName + 3);
  const TTempFile file(bytes);
  const TPEFileInfo info(file.Path(), 0);
  EXPECT_THAT(NamesAndOrdinals(info.ExportList()), ElementsAre("\t1", "\t2", "\t3", "\t4", "Fx_\t5"));
}

TEST(PeFixtures, EveryTruncationGivesAResultOrAnError) {
  for (const char* name : {"fxlib.dll", "fxapp.exe"}) {
    const TBytes original = ReadFixture(name);
    const std::size_t lfanew = U32At(original, 60);
    const TInspection whole = Inspect(original);
    ASSERT_TRUE(whole.Info) << name;
    for (std::size_t length = 0; length <= original.size(); ++length) {
      const TInspection r = Inspect(TBytes(original.begin(), original.begin() + length));
      if (length < 64) {
        EXPECT_EQ(r.Error, TPEErrorKind::InvalidFormat) << length;
      } else if (length < lfanew + 4) {
        EXPECT_EQ(r.Error, TPEErrorKind::NoSignature) << length;
      } else if (length < lfanew + 248) {
        EXPECT_EQ(r.Error, TPEErrorKind::InvalidFormat) << length;
      } else if (r.Info) {
        EXPECT_LE(r.Info->ExportList().size(), whole.Info->ExportList().size()) << length;
      } else {
        EXPECT_EQ(r.Error, TPEErrorKind::StreamRead) << length;
      }
    }
  }
}

TEST(PeFile, MissingFileFailsWithTheOpenMessage) {
  const std::string path = FixturePath("no-such-file.dll");
  try {
    const TPEFileInfo info(path, 0);
    ADD_FAILURE() << "no error";
  } catch (const EPEFileError& e) {
    EXPECT_EQ(e.Kind, TPEErrorKind::FileOpen);
    EXPECT_THAT(e.what(), StartsWith("Cannot open file \"" + path + "\". "));
    EXPECT_GT(std::string(e.what()).size(), path.size() + 20);
  }
}

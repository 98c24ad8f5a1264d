// Items whose names and paths hold letters inside and outside the ANSI code
// page (1252 under Wine): Latin accents, Cyrillic, CJK, an emoji. Each Run
// value, class registration and service points at a real file with a version
// resource in a folder of such a name; each must be listed with its real path,
// its version read and its verdict taken from a matching record of a database
// stored, as every database is, in the ANSI code page.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/uBaseDB.h"
#include "inventory/win32/uActiveXCollector.h"
#include "inventory/win32/uBHOCollector.h"
#include "inventory/win32/uRegistrySandbox.h"
#include "inventory/win32/uServiceCollector.h"
#include "inventory/win32/uStartupCollector.h"
#include "scan/uScanRules.h"
#include "scan/win32/uScanSystem.h"
#include "support/uTestPaths.h"
#include "util/uStoredText.h"
#include "util/uText.h"
#include "util/uUtils.h"
#include "util/win32/uWideText.h"

namespace {

// The fixture DLL: FileVersion 2.10.0.3, CompanyName "Fixture Maker".
constexpr char kFixtureDll[] = "tests/update/verfix_21003.dll";
// All four copies are made from one DLL, so every case expects this same version and company; only
// the name, path and record text differ from case to case.
constexpr char kFixtureVersion[] = "2.10.0.3";
constexpr char kFixtureCompany[] = "Fixture Maker";

// One folder and file per script: PathOf joins them under base_, while ansiKey is the spelling the
// records carry, so a record matches only if the program maps the UTF-8 path to the same ANSI
// text.
struct TNameCase {
  const char* label;
  const char* folder;   // UTF-8
  const char* file;     // UTF-8
  const char* ansiKey;  // the file name as a database stores it (code page 1252)
  const char* classId;  // without braces
};

// In the latin case the file name itself differs between its UTF-8 and ANSI spellings; in the
// others only the folder is non-ASCII. The tests assert counts of 4, so adding a case means
// changing those counts too.
const TNameCase kCases[] = {
    {"latin", "Caf\xC3\xA9 D\xC3\xA9j\xC3\xA0", "outil-\xC3\xA9.dll", "outil-\xE9.dll",
     "7A3E0001-5EC1-4A11-9ABC-00AA00BB0101"},
    {"cyrillic", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "ivan.dll", "ivan.dll", "7A3E0001-5EC1-4A11-9ABC-00AA00BB0102"},
    {"cjk", "\xE4\xB8\xAD\xE6\x96\x87\xE7\x9B\xAE\xE5\xBD\x95", "zh.dll", "zh.dll",
     "7A3E0001-5EC1-4A11-9ABC-00AA00BB0103"},
    {"emoji", "emoji \xF0\x9F\x98\x80", "emoji.dll", "emoji.dll", "7A3E0001-5EC1-4A11-9ABC-00AA00BB0104"},
};

// The process id makes the temporary folder, the registry key and the service names unique to this
// test process.
std::string Pid() { return std::to_string(GetCurrentProcessId()); }

// A database of the given ANSI record text, loaded the way the program loads one.
template <typename TDB>
void LoadDB(TDB& db, const std::string& records, const std::string& fileName) {
  // The records are wrapped in the same container format that database files on disk use, and are
  // then read back through the normal load path.
  const TContainerBytes container = EncodeContainer(records, "46000");
  // An ASSERT failing here ends only this helper, so the test keeps running; the startup test's
  // count check then catches the empty database.
  ASSERT_EQ(WriteStringToFile(fileName, container.bytes), TFileError::None);
  // The file is deleted right after loading, so the test relies on the database keeping its
  // records in memory.
  db.LoadFromFile(fileName);
  DeleteFileNamed(fileName);
}

class NonAsciiNames : public ::testing::Test {
protected:
  void SetUp() override {
    // The codec in use is saved here and put back in TearDown, so forcing ANSI stored text affects
    // only this fixture's tests.
    previousCodec_ = SetStoredTextCodec({});
    UseAnsiStoredText();
    // The ansiKey bytes are written for code page 1252; on any other code page the records would
    // not match.
    ASSERT_EQ(GetACP(), 1252u) << "the cases are written for the code page Wine uses by default";
    // base_ ends in a backslash, so PathOf and DBFile can append to it directly.
    base_ = GetTempDir() + "nb-names-" + Pid() + "\\";
    // Every file operation goes through the wide API. With the ANSI API, the names would pass
    // through code page 1252, which cannot spell the Cyrillic, CJK or emoji folders.
    ASSERT_TRUE(CreateDirectoryW(Utf8ToWide(base_).c_str(), nullptr));
    const std::wstring fixture = Utf8ToWide(BuildPath(kFixtureDll));
    for (const TNameCase& c : kCases) {
      const std::string folder = base_ + c.folder;
      ASSERT_TRUE(CreateDirectoryW(Utf8ToWide(folder).c_str(), nullptr)) << c.label;
      // With FALSE as the last argument, a copy left behind by an earlier run is overwritten
      // rather than failing.
      ASSERT_TRUE(CopyFileW(fixture.c_str(), Utf8ToWide(PathOf(c)).c_str(), FALSE)) << c.label;
    }
  }
  // Each file is removed before its folder and each folder before base_, because a folder must be
  // empty to be removed. Results are ignored so cleanup goes on after a partial SetUp.
  void TearDown() override {
    for (const TNameCase& c : kCases) {
      DeleteFileW(Utf8ToWide(PathOf(c)).c_str());
      RemoveDirectoryW(Utf8ToWide(base_ + c.folder).c_str());
    }
    RemoveDirectoryW(Utf8ToWide(base_).c_str());
    SetStoredTextCodec(previousCodec_);
  }
  std::string PathOf(const TNameCase& c) const { return base_ + c.folder + "\\" + c.file; }
  std::string DBFile(const char* extension) const { return base_ + "db" + extension; }

  std::string base_;
  TStoredTextCodec previousCodec_;
};

}  // namespace

TEST_F(NonAsciiNames, RunValuesAreListedWithTheirRealPathVersionAndVerdict) {
  std::string records;
  // Fields are separated by tabs: name, letter, ANSI file name, description. These L records are
  // expected to give usSecure.
  for (const TNameCase& c : kCases) records += std::string("Tool\tL\t") + c.ansiKey + "\trecord " + c.label + "\r\n";
  TStartupDB startup;
  LoadDB(startup, records, DBFile(".nb1"));
  // Four records mean the ANSI text was parsed line by line.
  ASSERT_EQ(startup.Count(), 4);
  TBHODB bho;
  TActiveXDB activeX;
  TServiceDB services;
  TIEButtonDB buttons;
  TWin32ScanSystem system;
  TScanRules rules({startup, bho, activeX, services, buttons}, system);

  const std::string keyPath = "Software\\NettlebaneTests\\NonAscii-" + Pid();
  TStartupCollection collection;
  {
    // The writer is scoped so its key is closed before RegDeleteTreeW runs. The collection reads
    // the Run key while the key still exists.
    TKeyWriter key(HKEY_CURRENT_USER, keyPath);
    ASSERT_TRUE(key.valid());
    // The value name carries the non-ASCII folder; the data is the quoted path followed by a
    // switch.
    for (const TNameCase& c : kCases) key.String(std::string("Tool ") + c.folder, "\"" + PathOf(c) + "\" /Start");
    ASSERT_TRUE(collection.ReadRunKey(kRegCurrentUser, "\\" + keyPath));
  }
  // The key is deleted before any assertion, so a failing ASSERT leaves no key behind.
  RegDeleteTreeW(HKEY_CURRENT_USER, Utf8ToWide(keyPath).c_str());

  ASSERT_EQ(collection.Count(), 4);
  for (const TNameCase& c : kCases) {
    SCOPED_TRACE(c.label);
    TUnitInfo* found = nullptr;
    for (int i = 0; i < collection.Count(); ++i) {
      // Items are matched by value name, because the collection's order is not assumed.
      if (collection.Items(i).Name == std::string("Tool ") + c.folder) found = &collection.Items(i);
    }
    ASSERT_NE(found, nullptr);
    // Before the rules run, FileName holds the whole command lowered by ASCII rules. For example,
    // /Start becomes /start while the non-ASCII letters stay as written.
    EXPECT_EQ(found->FileName, LowerCaseAscii("\"" + PathOf(c) + "\" /start"));
    bool listed = false;
    rules.ProcessItem(TScanSection::Startup, *found, [&] { listed = true; });
    EXPECT_TRUE(listed);
    // Processing strips the quotes and the switch, leaving only the lowered path.
    EXPECT_EQ(found->FileName, LowerCaseAscii(PathOf(c)));
    // The lowered path still names the file, because file names are matched without regard to
    // case.
    EXPECT_TRUE(system.FileExists(found->FileName));
    EXPECT_EQ(found->Version, kFixtureVersion);
    EXPECT_EQ(found->Company, kFixtureCompany);
    EXPECT_EQ(found->Status, usSecure);
    EXPECT_EQ(found->Description, std::string("record ") + c.label);
  }
}

TEST_F(NonAsciiNames, ClassRegistrationsAreListedWithTheirRealPathVersionAndVerdict) {
  std::string bhoRecords, activeXRecords;
  for (const TNameCase& c : kCases) {
    // Browser helper object lines: letter, blank, class id, padding to column 40, text.
    bhoRecords += std::string("L ") + c.classId + "  helper " + c.label + "\r\n";
    // ActiveX records put the name first and use the letter X; they are expected to give usThreat.
    activeXRecords += std::string("Control ") + c.label + "\tX\t" + c.classId + "\r\n";
  }
  TStartupDB startup;
  TBHODB bho;
  LoadDB(bho, bhoRecords, DBFile(".nb2"));
  TActiveXDB activeX;
  LoadDB(activeX, activeXRecords, DBFile(".nb3"));
  TServiceDB services;
  TIEButtonDB buttons;
  TWin32ScanSystem system;
  TScanRules rules({startup, bho, activeX, services, buttons}, system);

  TRegistrySandbox sandbox;
  ASSERT_TRUE(sandbox.ok());
  for (const TNameCase& c : kCases) {
    const std::string id = std::string("{") + c.classId + "}";
    // A temporary writer with no values only creates the key; the helper object is registered by
    // this key existing.
    TKeyWriter(HKEY_LOCAL_MACHINE,
               "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\" + id);
    // The CLSID key's default value is what both collectors list as the item's Name.
    TKeyWriter(HKEY_CLASSES_ROOT, "CLSID\\" + id).String("", std::string("Class ") + c.folder);
    // The InprocServer32 default value names the server file that the collectors read.
    TKeyWriter(HKEY_CLASSES_ROOT, "CLSID\\" + id + "\\InprocServer32").String("", PathOf(c));
  }
  TBHOCollection bhoItems;
  bhoItems.Collect();
  TActiveXCollector classItems;
  classItems.Collect();
  // The BHO collector finds the four helper keys, and the ActiveX collector finds all four CLSID
  // entries.
  ASSERT_EQ(bhoItems.Count(), 4);
  ASSERT_EQ(classItems.Count(), 4);

  // Each item is paired with its case by CLSID, so the collectors' order does not matter.
  for (int i = 0; i < 4; ++i) {
    for (TUnitInfo* item : {&bhoItems.Items(i), &classItems.Items(i)}) {
      const TNameCase* c = nullptr;
      for (const TNameCase& candidate : kCases) {
        if (item->CLSID == std::string("{") + candidate.classId + "}") c = &candidate;
      }
      ASSERT_NE(c, nullptr) << item->CLSID;
      SCOPED_TRACE(c->label);
      EXPECT_EQ(item->Name, std::string("Class ") + c->folder);
      EXPECT_EQ(item->FileName, PathOf(*c));
      EXPECT_EQ(item->Company, kFixtureCompany);  // the collector found the file and read it
      const bool isBHO = item->Kind == ukBHO;
      bool listed = false;
      rules.ProcessItem(isBHO ? TScanSection::BHO : TScanSection::ActiveX, *item, [&] { listed = true; });
      EXPECT_TRUE(listed);
      // Unlike Run values and services, class items keep the path's case after processing.
      EXPECT_EQ(item->FileName, PathOf(*c));
      if (isBHO) {
        EXPECT_EQ(item->Version, kFixtureVersion);
        EXPECT_EQ(item->Status, usSecure);
        EXPECT_EQ(item->Description, std::string("helper ") + c->label);
      } else {
        EXPECT_EQ(item->Status, usThreat);
        EXPECT_EQ(item->Description, std::string("Control ") + c->label);
      }
    }
  }
}

namespace {

// A service of our own whose image path is one of the fixture files; deleted by the destructor.
class TNamedService {
public:
  // Opens the service manager and creates a demand-start service whose display name equals its
  // name. On failure the handle stays empty, which Created reports.
  TNamedService(const std::string& name, const std::string& imagePath) {
    manager_.reset(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    const std::wstring wideName = Utf8ToWide(name);
    service_.reset(CreateServiceW(manager_.get(), wideName.c_str(), wideName.c_str(), SERVICE_ALL_ACCESS,
                                  SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                                  Utf8ToWide(imagePath).c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
  }
  ~TNamedService() {
    // Only a service that was created is marked for deletion.
    if (service_) DeleteService(service_.get());
  }
  bool Created() const { return service_.valid(); }

private:
  // manager_ is declared first, so it is destroyed after service_.
  TServiceHandle manager_, service_;
};

}  // namespace

TEST_F(NonAsciiNames, ServicesAreListedWithTheirRealImagePathVersionAndVerdict) {
  // A record names the services it is for, so the service names are ASCII;
  // their image paths are not.
  auto serviceName = [](const TNameCase& c) { return std::string("NbSvc-") + c.label + "-" + Pid(); };
  std::string records;
  for (const TNameCase& c : kCases) {
    // Record fields are: service name, X, ANSI file name, description. These records are expected
    // to give usThreat.
    records += serviceName(c) + "\tX\t" + c.ansiKey + "\tservice " + c.label + "\r\n";
  }
  TStartupDB startup;
  TBHODB bho;
  TActiveXDB activeX;
  TServiceDB services;
  LoadDB(services, records, DBFile(".nb4"));
  TIEButtonDB buttons;
  TWin32ScanSystem system;
  TScanRules rules({startup, bho, activeX, services, buttons}, system);

  // Holding the services in unique_ptrs deletes them when the test ends, even after a failed
  // ASSERT.
  std::vector<std::unique_ptr<TNamedService>> created;
  for (const TNameCase& c : kCases) {
    // The image path is the bare, unquoted file path.
    created.push_back(std::make_unique<TNamedService>(serviceName(c), PathOf(c)));
    ASSERT_TRUE(created.back()->Created()) << c.label;
  }
  TServiceCollection collection;
  // Collect lists every service on the system, so each case is looked up by its name.
  collection.Collect();
  for (const TNameCase& c : kCases) {
    SCOPED_TRACE(c.label);
    TUnitInfo* found = nullptr;
    for (int i = 0; i < collection.Count(); ++i) {
      if (collection.Items(i).Name == serviceName(c)) found = &collection.Items(i);
    }
    ASSERT_NE(found, nullptr);
    // Straight after collection the path keeps its case; processing then lowers it by ASCII rules.
    EXPECT_EQ(found->FileName, PathOf(c));
    bool listed = false;
    rules.ProcessItem(TScanSection::Services, *found, [&] { listed = true; });
    EXPECT_TRUE(listed);
    EXPECT_EQ(found->FileName, LowerCaseAscii(PathOf(c)));
    EXPECT_EQ(found->Version, kFixtureVersion);
    EXPECT_EQ(found->Status, usThreat);
    EXPECT_EQ(found->Description, std::string("service ") + c.label);
  }
}

// A whole scan through the scan factory, as the window and nbscan run it, on
// registrations that name the same files: the run's one cache of file
// existence and version strings (shared by the class collectors and the
// verdicts) gives every item the answers the system gives, and lives for one
// run only: a file that appears, or changes, between two scans is seen by the
// second. The class collectors leave the server's company to the verdicts of
// the classes that have a record, and take it back after the run.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "db/uBaseDB.h"
#include "inventory/win32/uActiveXCollector.h"
#include "inventory/win32/uRegistrySandbox.h"
#include "scan/win32/uScanFactory.h"
#include "support/uTestPaths.h"
#include "util/uText.h"
#include "util/uUtils.h"
#include "util/win32/uWideText.h"

namespace {

struct TFixtureFile {
  const char* dll;
  const char* company;
  const char* version;
};
const TFixtureFile kMicrosoftFile = {"tests/update/verfix_ms.dll", "Microsoft Corporation", "5.1.0.0"};
const TFixtureFile kMakerFile = {"tests/update/verfix_21003.dll", "Fixture Maker", "2.10.0.3"};

constexpr char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char kHelpers[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\";
// Two classes with records (the first a threat record and a legitimate one),
// one without, one browser helper object without a record: all on one server.
constexpr char kPreferred[] = "7A3E0002-5EC1-4A11-9ABC-00AA00BB0201";
constexpr char kThreat[] = "7A3E0002-5EC1-4A11-9ABC-00AA00BB0202";
constexpr char kUnlisted[] = "7A3E0002-5EC1-4A11-9ABC-00AA00BB0203";
constexpr char kHelper[] = "7A3E0002-5EC1-4A11-9ABC-00AA00BB0204";

std::string Braced(const char* id) { return std::string("{") + id + "}"; }

// HKEY_CURRENT_USER of this process redirected to a throw-away key as well,
// so the run's startup walk sees only the test's Run values.
class TCurrentUserSandbox {
public:
  TCurrentUserSandbox() {
    RegCreateKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key_.put(), nullptr);
    ok_ = key_ && RegOverridePredefKey(HKEY_CURRENT_USER, key_.get()) == ERROR_SUCCESS;
  }
  ~TCurrentUserSandbox() {
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    key_.reset();
    RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
  }
  bool ok() const { return ok_; }

private:
  std::string path_ = "Software\\NettlebaneTests\\User-" + std::to_string(GetCurrentProcessId());
  TRegKey key_;
  bool ok_ = false;
};

class TListed : public IScanEvents {
public:
  std::map<std::string, TUnitInfo> items;  // by name
  void OnSectionProgress(const std::string&, std::int32_t, std::int32_t) override {}
  void OnStatus(const std::string&) override {}
  void OnProgress(const std::string&, std::int32_t, std::int32_t) override {}
  void OnItemFound(TUnitInfo& item, std::int32_t) override { items[item.Name] = item; }
  void OnFinish() override {}
};

class ScanFileCache : public ::testing::Test {
protected:
  void SetUp() override {
    base_ = GetTempDir() + "nb-filecache-" + std::to_string(GetCurrentProcessId()) + "\\";
    ASSERT_TRUE(CreateDirectoryW(Utf8ToWide(base_).c_str(), nullptr));
    const std::string records = std::string("Control One\tX\t") + kPreferred + "\r\nControl One\tL\t" + kPreferred +
                                "\r\nControl Two\tX\t" + kThreat + "\r\n";
    ASSERT_EQ(WriteStringToFile(base_ + "dbase.nb3", EncodeContainer(records, "46000").bytes), TFileError::None);
    factory_.LoadDatabases(base_);  // the other four are missing: their records are not needed
  }
  void TearDown() override {
    DeleteFileW(Utf8ToWide(Program()).c_str());
    DeleteFileW(Utf8ToWide(Server()).c_str());
    DeleteFileW(Utf8ToWide(base_ + "dbase.nb3").c_str());
    factory_.LoadDatabases(base_);  // nothing left: the process's databases are empty again
    RemoveDirectoryW(Utf8ToWide(base_).c_str());
  }
  std::string Program() const { return base_ + "tool.exe"; }
  std::string Server() const { return base_ + "server.dll"; }
  void Place(const TFixtureFile& file) {
    for (const std::string& to : {Program(), Server()}) {
      ASSERT_TRUE(CopyFileW(Utf8ToWide(BuildPath(file.dll)).c_str(), Utf8ToWide(to).c_str(), FALSE)) << to;
    }
  }
  std::map<std::string, TUnitInfo> Scan() {
    TListed listed;
    TScanGate gate;
    gate.FixedPauses = false;
    factory_.NewRun(listed, gate)->Execute();
    return listed.items;
  }

  std::string base_;
  TScanFactory factory_;
};

}  // namespace

TEST_F(ScanFileCache, EveryRunSeesTheFilesAsTheyAreThen) {
  TRegistrySandbox sandbox;
  ASSERT_TRUE(sandbox.ok());
  TCurrentUserSandbox user;
  ASSERT_TRUE(user.ok());
  // Two Run values naming one program, spelt differently.
  TKeyWriter(HKEY_CURRENT_USER, kRunKey)
      .String("Tool One", Program() + " /one")
      .String("Tool Two", "\"" + Program() + "\"");
  for (const char* id : {kPreferred, kThreat, kUnlisted, kHelper}) {
    TKeyWriter(HKEY_CLASSES_ROOT, "CLSID\\" + Braced(id)).String("", std::string("Class ") + id);
    TKeyWriter(HKEY_CLASSES_ROOT, "CLSID\\" + Braced(id) + "\\InprocServer32").String("", Server());
  }
  TKeyWriter(HKEY_LOCAL_MACHINE, kHelpers + Braced(kHelper));

  struct TStep {
    const char* label;
    const TFixtureFile* file;  // null: no files
    TUnitStatus preferredStatus;
  };
  const TStep steps[] = {
      {"no files yet", nullptr, usThreat},
      // A Microsoft server: the legitimate record wins for the class with both.
      {"the files appear", &kMicrosoftFile, usSecure},
      {"the files change", &kMakerFile, usThreat},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.label);
    if (step.file) Place(*step.file);
    const std::string company = step.file ? step.file->company : "";
    const std::string version = step.file ? step.file->version : "";
    const std::map<std::string, TUnitInfo> items = Scan();

    for (const char* name : {"Tool One", "Tool Two"}) {
      SCOPED_TRACE(name);
      ASSERT_EQ(items.count(name), 1u);
      const TUnitInfo& item = items.at(name);
      EXPECT_EQ(item.FileName, LowerCaseAscii(Program()));
      EXPECT_EQ(item.Company, company);
      EXPECT_EQ(item.Version, version);
      EXPECT_EQ(item.Status, usUnknown);
    }
    const std::string preferred = std::string("Class ") + kPreferred, threat = std::string("Class ") + kThreat;
    const std::string helper = std::string("Class ") + kHelper;
    ASSERT_EQ(items.count(preferred), 1u);
    EXPECT_EQ(items.at(preferred).Company, company);
    EXPECT_EQ(items.at(preferred).Status, step.preferredStatus);
    ASSERT_EQ(items.count(threat), 1u);
    EXPECT_EQ(items.at(threat).Company, company);
    EXPECT_EQ(items.at(threat).Status, usThreat);
    EXPECT_EQ(items.count(std::string("Class ") + kUnlisted), 0u);
    ASSERT_EQ(items.count(helper), 1u);
    EXPECT_EQ(items.at(helper).Company, company);
    EXPECT_EQ(items.at(helper).Version, version);
  }

  // After the run the collector reads server files itself again, every class's.
  ActiveXCollector().Collect();
  bool seen = false;
  for (int i = 0; i < ActiveXCollector().Count(); ++i) {
    const TUnitInfo& item = ActiveXCollector().Items(i);
    if (item.CLSID != Braced(kUnlisted)) continue;
    seen = true;
    EXPECT_EQ(item.Company, kMakerFile.company);
  }
  EXPECT_TRUE(seen);
}

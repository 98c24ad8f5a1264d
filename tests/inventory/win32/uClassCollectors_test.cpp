// Browser helper object and ActiveX collectors over registrations made in a
// registry sandbox of the Wine prefix, with a DLL of our own as the server.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "inventory/win32/uActiveXCollector.h"
#include "inventory/win32/uBHOCollector.h"
#include "support/uRegistryLink.h"
#include "support/uTestPaths.h"
#include "uRegistrySandbox.h"
#include "util/uErrors.h"
#include "util/win32/uFileVersion.h"
#include "util/win32/uRegistry.h"

namespace {

const std::string kBHOList = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";
const std::string kServerCompany = "Nettlebane Fixture Works";
const std::string kServerDescription = "Class server fixture";

std::string ServerDll() { return BuildPath("tests/inventory/nbserver.dll"); }

std::string Id(int n) {
  char id[48];
  snprintf(id, sizeof id, "{5C1A2B3D-0000-4E11-9ABC-0000000000%02d}", n);
  return id;
}

TKeyWriter Class(const std::string& id) { return TKeyWriter(HKEY_CLASSES_ROOT, "CLSID\\" + id); }
TKeyWriter ClassSub(const std::string& id, const char* sub) {
  return TKeyWriter(HKEY_CLASSES_ROOT, "CLSID\\" + id + "\\" + sub);
}
TKeyWriter Registration(const std::string& id) { return TKeyWriter(HKEY_LOCAL_MACHINE, kBHOList + "\\" + id); }

std::string Expand(const std::string& text) {
  char out[MAX_PATH];
  return ExpandEnvironmentStringsA(text.c_str(), out, MAX_PATH) ? out : "";
}

// An item with stale texts, as a reused record would have.
TUnitInfo StaleItem(TUnitKind kind) {
  TUnitInfo item;
  item.Kind = kind;
  item.Name = item.CLSID = item.FileName = item.Company = item.Description = "stale";
  return item;
}

struct TExpected {
  bool classOpened;
  std::string name, clsid, fileName, company, description;
};

void ExpectItem(const TUnitInfo& item, const TExpected& e, const std::string& label) {
  EXPECT_EQ(item.Name, e.name) << label;
  EXPECT_EQ(item.CLSID, e.clsid) << label;
  EXPECT_EQ(item.FileName, e.fileName) << label;
  EXPECT_EQ(item.Company, e.company) << label;
  EXPECT_EQ(item.Description, e.description) << label;
  EXPECT_TRUE(item.Version.empty() && item.RegKey.empty()) << label;
  EXPECT_EQ(item.RootKey, 0u) << label;
  EXPECT_EQ(item.Status, usUnknown) << label;
  EXPECT_EQ(item.Signature, nullptr) << label;
}

std::string RaisedBy(const std::function<void()>& call) {
  try {
    call();
  } catch (const ENbError& e) {
    return e.what();
  }
  return "(nothing raised)";
}

class ClassCollectors : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(sandbox_.ok()) << "registry override unavailable"; }
  TRegistrySandbox sandbox_;
};

}  // namespace

TEST_F(ClassCollectors, BHOReadItemFollowsRegistrationClassAndServer) {
  // The expanded path exists and has version information; stored unexpanded it is no file.
  const std::string systemDll = "%SystemRoot%\\system32\\kernel32.dll";
  ASSERT_FALSE(ReadFileVersionStrings(Expand(systemDll)).CompanyName.empty());

  Registration(Id(1)).Dword("NoExplorer", 1);  // no class key at all
  Registration(Id(2)).Dword("NoExplorer", 0);
  Class(Id(2)).String("", "Fixture helper");
  ClassSub(Id(2), "InprocServer32").String("", ServerDll());
  Registration(Id(3));  // no NoExplorer value
  Class(Id(3)).String("", "Helper of a deleted file");
  ClassSub(Id(3), "InprocServer32").String("", "C:\\Nowhere\\gone.dll");
  Registration(Id(4)).Dword("NoExplorer", 2);
  Class(Id(4)).String("", "Unexpanded helper");
  ClassSub(Id(4), "InprocServer32").String("", systemDll, REG_EXPAND_SZ);
  Class(Id(5)).String("", "Class without server key");  // and no registration key

  struct Case { std::string id; bool loadedByExplorer; TExpected e; };
  const Case cases[] = {
      {Id(1), false, {false, "", "", "", "", ""}},
      {Id(2), true, {true, "Fixture helper", Id(2), ServerDll(), kServerCompany, kServerDescription}},
      {Id(3), true, {true, "Helper of a deleted file", Id(3), "C:\\Nowhere\\gone.dll", "", ""}},
      {Id(4), true, {true, "Unexpanded helper", Id(4), systemDll, "", ""}},
      {Id(5), true, {true, "Class without server key", Id(5), "", "", ""}},
  };
  for (const Case& c : cases) {
    TUnitInfo item = StaleItem(ukBHO);
    EXPECT_EQ(BHOCollection().ReadItem(c.id, item), c.e.classOpened) << c.id;
    ExpectItem(item, c.e, c.id);
    EXPECT_EQ(item.LoadedByExplorer, c.loadedByExplorer) << c.id;
  }
}

TEST_F(ClassCollectors, ActiveXReadItemFallsBackToTheInstallRecordOnlyWithoutServerKey) {
  Class(Id(1)).String("", "Control with server");
  ClassSub(Id(1), "InprocServer32").String("", ServerDll());
  Class(Id(2)).String("", "Downloaded control");
  ClassSub(Id(2), "InstalledVersion").String("Path", ServerDll());
  Class(Id(3)).String("", "Empty server path");
  ClassSub(Id(3), "InprocServer32");  // present, no default value
  ClassSub(Id(3), "InstalledVersion").String("Path", ServerDll());
  Class(Id(4)).String("", "Folder as server");
  ClassSub(Id(4), "InprocServer32").String("", Expand("%SystemRoot%"));
  Class(Id(5));  // no name, no server, no install record

  const TExpected cases[] = {
      {true, "Control with server", Id(1), ServerDll(), kServerCompany, kServerDescription},
      {true, "Downloaded control", Id(2), ServerDll(), kServerCompany, kServerDescription},
      {true, "Empty server path", Id(3), "", "", ""},
      {true, "Folder as server", Id(4), Expand("%SystemRoot%"), "", ""},
      {true, "", Id(5), "", "", ""},
      {false, "", "", "", "", ""},  // Id(6): no class key
  };
  for (int i = 0; i < 6; ++i) {
    TUnitInfo item = StaleItem(ukActiveX);
    EXPECT_EQ(ActiveXCollector().ReadItem(Id(i + 1), item), cases[i].classOpened) << Id(i + 1);
    ExpectItem(item, cases[i], Id(i + 1));
    EXPECT_EQ(item.Kind, ukActiveX);
    EXPECT_FALSE(item.LoadedByExplorer);
  }
}

// A value of a wrong type no longer stops the read: its field stays empty, the
// item says what could not be read and where, the collector lists the place,
// and every other value of the registration is still read.
TEST_F(ClassCollectors, ValuesOfAWrongTypeAreSkippedAndNamed) {
  Registration(Id(1)).String("NoExplorer", "1");
  Registration(Id(2)).String("NoExplorer", "a text too long for a number");
  Class(Id(2)).String("", "Registered with a text NoExplorer");
  Class(Id(3)).Dword("", 7);
  ClassSub(Id(3), "InprocServer32").String("", ServerDll());
  Class(Id(4)).String("", "Numeric server");
  ClassSub(Id(4), "InprocServer32").Dword("", 7);
  Class(Id(5)).String("", "Numeric install path");
  ClassSub(Id(5), "InstalledVersion").Dword("Path", 7);

  const std::string classes = "HKEY_CLASSES_ROOT\\CLSID\\";
  const std::string registrations = "HKEY_LOCAL_MACHINE\\" + kBHOList + "\\";
  struct Case {
    std::function<bool(TUnitInfo&)> read;
    TCollector& collector;
    std::string place, message, name, fileName;
  };
  const Case cases[] = {
      {[](TUnitInfo& i) { return BHOCollection().ReadItem(Id(1), i); }, BHOCollection(), registrations + Id(1),
       "Invalid data type for 'NoExplorer'", "", ""},
      {[](TUnitInfo& i) { return BHOCollection().ReadItem(Id(2), i); }, BHOCollection(), registrations + Id(2),
       "Failed to get data for 'NoExplorer'", "Registered with a text NoExplorer", ""},
      {[](TUnitInfo& i) { return BHOCollection().ReadItem(Id(3), i); }, BHOCollection(), classes + Id(3),
       "Invalid data type for ''", "", ServerDll()},
      {[](TUnitInfo& i) { return ActiveXCollector().ReadItem(Id(3), i); }, ActiveXCollector(), classes + Id(3),
       "Invalid data type for ''", "", ServerDll()},
      {[](TUnitInfo& i) { return ActiveXCollector().ReadItem(Id(4), i); }, ActiveXCollector(),
       classes + Id(4) + "\\InprocServer32", "Invalid data type for ''", "Numeric server", ""},
      {[](TUnitInfo& i) { return ActiveXCollector().ReadItem(Id(5), i); }, ActiveXCollector(),
       classes + Id(5) + "\\InstalledVersion", "Invalid data type for 'Path'", "Numeric install path", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    TUnitInfo item;
    EXPECT_EQ(RaisedBy([&] { c.read(item); }), "(nothing raised)");
    EXPECT_EQ(item.ReadError, c.message + " in " + c.place);
    EXPECT_EQ(item.Name, c.name);
    EXPECT_EQ(item.FileName, c.fileName);
    EXPECT_FALSE(item.CLSID.empty());  // the class id still names the registration
    if (&c.collector == &BHOCollection()) {
      EXPECT_TRUE(item.LoadedByExplorer);  // the shell's reading is not known
    }
    ASSERT_FALSE(c.collector.Skipped().empty());
    EXPECT_EQ(c.collector.Skipped().back().Place, c.place);
    EXPECT_EQ(c.collector.Skipped().back().Message, c.message);
  }
}

TEST_F(ClassCollectors, GetCLSIDListGivesTheSubkeysOrNothing) {
  std::vector<std::string> list = {"left over"};
  EXPECT_FALSE(BHOCollection().GetCLSIDList(list));
  EXPECT_TRUE(list.empty());
  list = {"left over"};
  EXPECT_FALSE(ActiveXCollector().GetCLSIDList(list));
  EXPECT_TRUE(list.empty());

  Registration(Id(2));
  Registration(Id(1));
  Class(Id(3));
  ASSERT_TRUE(BHOCollection().GetCLSIDList(list));
  EXPECT_EQ(list, RegSubKeyNames(OpenRegKey(kRegLocalMachine, kBHOList).get()));
  EXPECT_EQ(list.size(), 2u);
  ASSERT_TRUE(ActiveXCollector().GetCLSIDList(list));
  EXPECT_EQ(list, std::vector<std::string>{Id(3)});
}

TEST_F(ClassCollectors, BHOCollectKeepsClasslessRegistrationsAndGoesPastABadValue) {
  BHOCollection().Collect();
  EXPECT_EQ(BHOCollection().Count(), 0);  // no list key at all

  Registration(Id(1)).Dword("NoExplorer", 1);  // class key missing
  Registration(Id(2));
  Class(Id(2)).String("", "Second");
  ClassSub(Id(2), "InprocServer32").String("", ServerDll());
  BHOCollection().Collect();
  ASSERT_EQ(BHOCollection().Count(), 2);
  for (int i = 0; i < 2; ++i) {
    const TUnitInfo& item = BHOCollection().Items(i);
    EXPECT_EQ(item.Kind, ukBHO);
    EXPECT_EQ(item.LoadedByExplorer, item.CLSID == Id(2)) << i;
    EXPECT_EQ(item.Name.empty(), item.CLSID.empty()) << i;
  }

  EXPECT_TRUE(BHOCollection().Skipped().empty());

  Registration(Id(3)).String("NoExplorer", "1");
  Registration(Id(4));
  Class(Id(4)).String("", "Fourth");
  EXPECT_EQ(RaisedBy([] { BHOCollection().Collect(); }), "(nothing raised)");
  // The bad registration is listed, marked, and the ones after it are read as usual.
  ASSERT_EQ(BHOCollection().Count(), 4);
  for (int i = 0; i < 4; ++i) {
    const TUnitInfo& item = BHOCollection().Items(i);
    const bool bad = item.CLSID == Id(3);
    EXPECT_EQ(item.ReadError.empty(), !bad) << item.CLSID;
    if (item.CLSID == Id(4)) {
      EXPECT_EQ(item.Name, "Fourth");
    }
  }
  ASSERT_EQ(BHOCollection().Skipped().size(), 1u);
  EXPECT_EQ(BHOCollection().Skipped()[0].Message, "Invalid data type for 'NoExplorer'");
}

TEST_F(ClassCollectors, ActiveXCollectListsEveryClassAndGoesPastABadValue) {
  // Servers shared by several classes, as most are: each class gets the strings
  // of its own server, whichever class read the file first.
  Class(Id(1)).String("", "First");
  ClassSub(Id(1), "InprocServer32").String("", ServerDll());
  Class(Id(2));
  Class(Id(3)).String("", "Third");
  ClassSub(Id(3), "InstalledVersion").String("Path", "C:\\Downloaded\\ctl.ocx");
  Class(Id(4)).String("", "Fourth");
  ClassSub(Id(4), "InprocServer32").String("", "C:\\Downloaded\\ctl.ocx");
  Class(Id(5)).String("", "Fifth");
  ClassSub(Id(5), "InstalledVersion").String("Path", ServerDll());
  ActiveXCollector().Collect();
  ActiveXCollector().Collect();  // a second collection replaces the first
  ASSERT_EQ(ActiveXCollector().Count(), 5);
  const std::vector<std::string> order = RegSubKeyNames(OpenRegKey(kRegClassesRoot, "CLSID").get());
  for (int i = 0; i < 5; ++i) {
    const TUnitInfo& item = ActiveXCollector().Items(i);
    EXPECT_EQ(item.Kind, ukActiveX);
    EXPECT_EQ(item.CLSID, order[static_cast<size_t>(i)]);
    EXPECT_FALSE(item.LoadedByExplorer);
    const bool ours = item.FileName == ServerDll();
    EXPECT_EQ(item.Company, ours ? kServerCompany : "") << item.CLSID;
    EXPECT_EQ(item.Description, ours ? kServerDescription : "") << item.CLSID;
  }

  EXPECT_TRUE(ActiveXCollector().Skipped().empty());

  ClassSub(Id(2), "InprocServer32").Dword("", 1);
  EXPECT_EQ(RaisedBy([] { ActiveXCollector().Collect(); }), "(nothing raised)");
  ASSERT_EQ(ActiveXCollector().Count(), 5);
  for (int i = 0; i < 5; ++i) {
    const TUnitInfo& item = ActiveXCollector().Items(i);
    EXPECT_EQ(item.ReadError.empty(), item.CLSID != Id(2)) << item.CLSID;
    if (item.CLSID == Id(5)) {
      EXPECT_EQ(item.Company, kServerCompany);  // classes after it are read whole
    }
  }
  ASSERT_EQ(ActiveXCollector().Skipped().size(), 1u);
  EXPECT_EQ(ActiveXCollector().Skipped()[0].Place, "HKEY_CLASSES_ROOT\\CLSID\\" + Id(2) + "\\InprocServer32");
}

// Keys that are there but do not open (links into a loop of links, the real
// failure under Wine) and a class id of 255 characters, beside ordinary
// classes: each odd one is listed as not read and noted where it is, a server
// key that does not open is not replaced by the install record's decoy, and
// every ordinary class is read whole.
TEST_F(ClassCollectors, KeysThatDoNotOpenAndLongClassIdsHideNothing) {
  TLoopKey loop;
  ASSERT_TRUE(loop.ok());
  const std::string longId(255, 'L');
  Class(Id(1)).String("", "Before");
  ClassSub(Id(1), "InprocServer32").String("", ServerDll());
  TLinkKey classLink(HKEY_CLASSES_ROOT, "CLSID\\" + Id(2), loop.NtPath());
  Class(Id(3)).String("", "Hidden server");
  TLinkKey serverLink(HKEY_CLASSES_ROOT, "CLSID\\" + Id(3) + "\\InprocServer32", loop.NtPath());
  ClassSub(Id(3), "InstalledVersion").String("Path", ServerDll());  // a harmless decoy
  Class(longId).String("", "Long id");
  ClassSub(longId, "InprocServer32").String("", ServerDll());
  Class(Id(5)).String("", "After");
  ClassSub(Id(5), "InprocServer32").String("", ServerDll());
  ASSERT_TRUE(classLink.ok() && serverLink.ok());

  ActiveXCollector().Collect();
  ASSERT_EQ(ActiveXCollector().Count(), 5);
  const std::string classes = "HKEY_CLASSES_ROOT\\CLSID\\";
  struct Expected { std::string id, name, fileName, readErrorPlace; };
  const Expected expected[] = {
      {Id(1), "Before", ServerDll(), ""},
      {Id(2), "", "", classes + Id(2)},
      {Id(3), "Hidden server", "", classes + Id(3) + "\\InprocServer32"},
      {longId, "Long id", ServerDll(), ""},
      {Id(5), "After", ServerDll(), ""},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.id.substr(0, 40));
    const TUnitInfo* item = nullptr;
    for (int i = 0; i < ActiveXCollector().Count(); ++i)
      if (ActiveXCollector().Items(i).CLSID == e.id) item = &ActiveXCollector().Items(i);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Name, e.name);
    EXPECT_EQ(item->FileName, e.fileName);
    EXPECT_EQ(item->Company, e.fileName.empty() ? "" : kServerCompany);
    if (e.readErrorPlace.empty()) {
      EXPECT_EQ(item->ReadError, "");
    } else {
      EXPECT_EQ(item->ReadError.rfind("Failed to open the key: ", 0), 0u) << item->ReadError;
      EXPECT_EQ(item->ReadError.substr(item->ReadError.size() - e.readErrorPlace.size()), e.readErrorPlace);
    }
  }
  ASSERT_EQ(ActiveXCollector().Skipped().size(), 2u);
  EXPECT_EQ(ActiveXCollector().Skipped()[0].Place, classes + Id(2));
  EXPECT_EQ(ActiveXCollector().Skipped()[1].Place, classes + Id(3) + "\\InprocServer32");

  // A browser helper object whose registration key does not open: still
  // listed with its class, loaded by the shell as far as is known, and noted.
  Registration(Id(5)).Dword("NoExplorer", 1);
  TLinkKey registrationLink(HKEY_LOCAL_MACHINE, kBHOList + "\\" + Id(1), loop.NtPath());
  ASSERT_TRUE(registrationLink.ok());
  BHOCollection().Collect();
  ASSERT_EQ(BHOCollection().Count(), 2);
  for (int i = 0; i < 2; ++i) {
    const TUnitInfo& item = BHOCollection().Items(i);
    const bool linked = item.CLSID == Id(1);
    EXPECT_EQ(item.Name, linked ? "Before" : "After");
    EXPECT_EQ(item.LoadedByExplorer, linked);
    EXPECT_EQ(item.ReadError.empty(), !linked);
  }
  ASSERT_EQ(BHOCollection().Skipped().size(), 1u);
  EXPECT_EQ(BHOCollection().Skipped()[0].Place, "HKEY_LOCAL_MACHINE\\" + kBHOList + "\\" + Id(1));
}

// A key its parent lists that then opens as "not found" (a link that leads
// nowhere, or a key deleted between the listing and the open) is not absent:
// the class or registration is listed as not read and noted, like one that
// does not open for any other reason. Only a key looked up by name (a helper
// object's class) may be absent.
TEST_F(ClassCollectors, AListedKeyThatOpensAsNotFoundIsNotedNotDropped) {
  const std::wstring nowhere =
      L"\\Registry\\Machine\\Software\\NettlebaneTests\\Nowhere-" + std::to_wstring(GetCurrentProcessId());
  Class(Id(1)).String("", "Before");
  ClassSub(Id(1), "InprocServer32").String("", ServerDll());
  TLinkKey classLink(HKEY_CLASSES_ROOT, "CLSID\\" + Id(2), nowhere);
  Registration(Id(3));  // a helper object with no class key: absent, not unread
  TLinkKey registrationLink(HKEY_LOCAL_MACHINE, kBHOList + "\\" + Id(4), nowhere);
  Class(Id(4)).String("", "Linked helper");
  ASSERT_TRUE(classLink.ok() && registrationLink.ok());

  ActiveXCollector().Collect();
  std::vector<std::string> listed;
  for (int i = 0; i < ActiveXCollector().Count(); ++i) {
    const TUnitInfo& item = ActiveXCollector().Items(i);
    listed.push_back(item.CLSID + (item.ReadError.empty() ? " read" : " unread"));
  }
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{Id(1) + " read", Id(2) + " unread", Id(4) + " read"}));
  ASSERT_EQ(ActiveXCollector().Skipped().size(), 1u);
  EXPECT_EQ(ActiveXCollector().Skipped()[0].Place, "HKEY_CLASSES_ROOT\\CLSID\\" + Id(2));

  BHOCollection().Collect();
  listed.clear();
  for (int i = 0; i < BHOCollection().Count(); ++i) {
    const TUnitInfo& item = BHOCollection().Items(i);
    listed.push_back(item.CLSID + " " + item.Name + (item.ReadError.empty() ? " read" : " unread"));
  }
  std::sort(listed.begin(), listed.end());
  // The class id of a helper object without a class key is not known to be its own.
  EXPECT_EQ(listed, (std::vector<std::string>{"  read", Id(4) + " Linked helper unread"}));
  ASSERT_EQ(BHOCollection().Skipped().size(), 1u);
  EXPECT_EQ(BHOCollection().Skipped()[0].Place, "HKEY_LOCAL_MACHINE\\" + kBHOList + "\\" + Id(4));
}

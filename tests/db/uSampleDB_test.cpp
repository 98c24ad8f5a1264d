// The sample databases the build packs beside the program: they must load
// without a message, and the records meant for a standard Wine prefix must be
// found the way a scan asks for them.
#include <gtest/gtest.h>

#include <set>

#include "db/uActiveXDB.h"
#include "db/uBHODB.h"
#include "db/uDatabaseSet.h"
#include "db/uIEButtonDB.h"
#include "db/uServiceDB.h"
#include "db/uStartupDB.h"
#include "dbTestSupport.h"

namespace {

std::string SampleDB(const char* name) { return std::string(NB_BINARY_DIR) + "/src/" + name; }

}  // namespace

TEST(SampleDatabases, LoadCleanlyWithEveryVerdictLetter) {
  dbtest::TMessageCollector collector;
  for (const TDatabaseRow& row : Databases()) {
    const std::unique_ptr<TBaseDB> db = row.make();
    db->LoadFromFile(SampleDB(row.fileName));
    ASSERT_EQ(db->LoadStatus(), TContainerStatus::Ok) << row.fileName;
    EXPECT_EQ(db->DateText(), "2026-01-01") << row.fileName;
    std::set<char> letters;
    for (const TVirusItem& item : db->ItemList()) letters.insert(item.Verdict);
    for (const char letter : std::string("XLOUNY")) EXPECT_TRUE(letters.count(letter)) << row.fileName << " " << letter;
  }
  EXPECT_TRUE(collector.messages.empty());
}

TEST(SampleDatabases, KnowTheComponentsOfAWinePrefix) {
  TActiveXDB activeX;
  TServiceDB services;
  TIEButtonDB buttons;
  activeX.LoadFromFile(SampleDB("dbase.nb3"));
  services.LoadFromFile(SampleDB("dbase.nb4"));
  buttons.LoadFromFile(SampleDB("dbase.nb5"));

  struct ServiceCase { const char* file; const char* name; char verdict; };
  const ServiceCase serviceCases[] = {
      {"rpcss.exe", "RpcSs", 'L'},           {"spoolsv.exe", "Spooler", 'O'},
      {"winmgmt.exe", "Winmgmt", 'U'},       {"termsv.exe", "TermService", 'X'},
      {"svchost.exe -k netsvcs", "Schedule", 'L'}, {"msiexec.exe /V", "MSIServer", 'L'},
  };
  for (const ServiceCase& c : serviceCases) {
    const PVirusItem item = services.FindService(c.file, c.name);
    ASSERT_NE(item, nullptr) << c.name;
    EXPECT_EQ(item->Verdict, c.verdict) << c.name;
  }

  TArrViruses items;
  ASSERT_EQ(activeX.FindItems("{25336920-03F9-11CF-8FD0-00AA00686F13}", items), 1);
  EXPECT_EQ(items[0]->Description(), "HTML Document (mshtml.dll system)");
  EXPECT_EQ(activeX.FindItems("{5C1A2B3D-0000-4E11-9ABC-00AA00BB0010}", items), 2);  // threat, then vendor's
  // Not in the ActiveX database: the toolbar button database answers.
  EXPECT_EQ(activeX.FindItems("{EAB22AC3-30C1-11CF-A7EB-0000C05BAE0B}", items), 0);
  ASSERT_NE(buttons.FindItem("{EAB22AC3-30C1-11CF-A7EB-0000C05BAE0B}"), nullptr);
}

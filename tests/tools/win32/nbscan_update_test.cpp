// nbscan --update end to end under Wine against the update server started by
// the test: the same steps as the window's update page, headless.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "db/uStartupDB.h"
#include "db/uBHODB.h"
#include "db/win32/uSignedUpdates.h"
#include "support/uRunProcess.h"
#include "support/uStoredSettings.h"
#include "support/uTestPaths.h"
#include "support/uUpdateServer.h"
#include "util/uUtils.h"
#include "util/win32/uRegistry.h"

namespace {

std::string Records(const std::string& stem, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += stem + std::to_string(i) + "\tX\t" + stem + ".exe\tcomment\r\n";
  return text;
}

class NbscanUpdateTest : public ::testing::Test {
protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    static int counter = 0;
    dir_ = std::string(temp) + "nbscan-update-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(++counter) + "\\";
    CreateDirectoryA(dir_.c_str(), nullptr);
    // Databases dated 2025-12-09 (46000).
    Write(dir_ + "dbase.nb1", Records("old", 2), "46000");
    Write(dir_ + "dbase.nb2", "", "46000");
  }
  void TearDown() override {
    for (const std::string& name : ListMatchingFiles(dir_ + "updates\\rejected\\", "*")) DeleteFileA(name.c_str());
    RemoveDirectoryA((dir_ + "updates\\rejected").c_str());
    for (const std::string& name : ListMatchingFiles(dir_ + "updates\\", "*")) DeleteFileA(name.c_str());
    RemoveDirectoryA((dir_ + "updates").c_str());
    for (const std::string& name : ListMatchingFiles(dir_, "*")) DeleteFileA(name.c_str());
    RemoveDirectoryA(dir_.c_str());
  }
  static void Write(const std::string& file, const std::string& records, const std::string& version) {
    const TContainerBytes container = EncodeContainer(records, version);
    ASSERT_EQ(WriteStringToFile(file, container.bytes), TFileError::None);
  }
  // The console's text mode writes CR LF; the checks read lines.
  static TProcessResult Plain(TProcessResult result) {
    std::erase(result.out, '\r');
    return result;
  }
  TProcessResult Update(const std::string& server) {
    return Plain(RunProcess("\"" + BuildPath("src/nbscan.exe") + "\" --update --server " + server + " --db-dir \"" +
                      dir_.substr(0, dir_.size() - 1) + "\""));
  }
  int StartupRecords() {
    TStartupDB db;
    db.LoadFromFile(dir_ + "dbase.nb1");
    return db.Count();
  }
  std::string StartupBytes() const { return ReadFileToString(dir_ + "dbase.nb1").data; }
  std::string dir_;
};

TEST_F(NbscanUpdateTest, NoUpdates) {
  TUpdateServer server;
  ASSERT_TRUE(server.ok());
  const TProcessResult run = Update(server.Url());
  EXPECT_EQ(run.exitCode, 0u) << run.out;
  EXPECT_NE(run.out.find("Checking new version...\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("You have latest version."), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Updates not found."), std::string::npos) << run.out;
  const std::string requests = server.Requests();
  EXPECT_NE(requests.find("GET /check_ver.php?product=nettlebane&ver=1401 HTTP/1.0\r\n"), std::string::npos)
      << requests;
  EXPECT_NE(requests.find("GET /updates.php?data1=2025-12-09&data2=2025-12-09&data3=1899-12-30&data5=1899-12-30"
                          "&data4=1899-12-30 "),
            std::string::npos)
      << requests;
}

TEST_F(NbscanUpdateTest, OneFileMergedThenASecondFailingWith404IsMergedByTheNextRun) {
  TUpdateServer server("--fault updates/b.db1=404x1");
  ASSERT_TRUE(server.ok());
  Write(server.dir() + "updates\\a.db1", Records("first", 3), "46100");
  Write(server.dir() + "updates\\b.db1", Records("second", 4), "46101");

  const TProcessResult first = Update(server.Url());
  EXPECT_EQ(first.exitCode, 2u) << first.out;
  EXPECT_NE(first.out.find("\na.db1\n"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("Error 404 : Not Found"), std::string::npos) << first.out;
  EXPECT_EQ(first.out.find("Updating completed"), std::string::npos) << first.out;
  EXPECT_TRUE(FileExists(dir_ + "updates\\a.db1"));  // kept for the next run
  EXPECT_EQ(StartupRecords(), 2);

  const TProcessResult second = Update(server.Url());
  EXPECT_EQ(second.exitCode, 0u) << second.out;
  EXPECT_NE(second.out.find("Updating completed : "), std::string::npos) << second.out;
  EXPECT_EQ(StartupRecords(), 2 + 3 + 4);  // a.db1 once, b.db1 once
  EXPECT_TRUE(ListMatchingFiles(dir_ + "updates\\", "*").empty());
  // Downloads after the version check carry its Accept-Language.
  const std::string requests = server.Requests();
  const std::size_t download = requests.find("GET /updates/b.db1 HTTP/1.0");
  ASSERT_NE(download, std::string::npos);
  EXPECT_NE(requests.find("Accept-Language: ****", download), std::string::npos) << requests;
}

TEST_F(NbscanUpdateTest, AnAnnouncementEndsTheRun) {
  TUpdateServer server("--new-version 9999 --release-date 2026-07-15 --download-url http://e.org/nb.exe");
  ASSERT_TRUE(server.ok());
  Write(server.dir() + "updates\\a.db1", Records("first", 3), "46100");
  const TProcessResult run = Update(server.Url());
  EXPECT_EQ(run.exitCode, 0u) << run.out;
  EXPECT_NE(run.out.find("New version has been found: Nettlebane 9.9.9.9"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Released: 2026-07-15"), std::string::npos) << run.out;
  EXPECT_EQ(server.Requests().find("updates.php"), std::string::npos);
  EXPECT_EQ(StartupRecords(), 2);
}

TEST_F(NbscanUpdateTest, AHostileListWritesNothingOutsideTheUpdatesFolder) {
  TUpdateServer probe;  // only for its folder: the list file must exist before the server starts
  const std::string list = "..\\..\\evil.db1\r\n..\\evil.exe\r\nC:\\evil.db1\r\nsub/evil.db1\r\nevil.db1:ads\r\n"
                           "CON.db1\r\nNUL.db2\r\nCOM1.db3\r\n\r\n" + std::string(300, 'x') + ".db1\r\n"
                           "<script>alert(1)</script>.db1\r\ngood.db1\r\n";
  ASSERT_EQ(WriteStringToFile(probe.dir() + "list.txt", list), TFileError::None);
  TUpdateServer server("--list-file " + probe.unixDir() + "/list.txt");
  ASSERT_TRUE(server.ok());
  Write(server.dir() + "updates\\good.db1", Records("good", 1), "46100");
  const TProcessResult run = Update(server.Url());
  EXPECT_EQ(run.exitCode, 2u) << run.out;  // refused names are an error of the server
  EXPECT_NE(run.out.find("Not an update file name, skipped: ..\\..\\evil.db1"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Not an update file name, skipped: <script>alert(1)</script>.db1"), std::string::npos);
  EXPECT_NE(run.out.find("\ngood.db1\n"), std::string::npos) << run.out;
  EXPECT_EQ(StartupRecords(), 3);
  // Only the good file was requested; nothing landed anywhere else.
  const std::string requests = server.Requests();
  EXPECT_EQ(requests.find("evil"), std::string::npos) << requests;
  EXPECT_EQ(requests.find("GET /updates/CON"), std::string::npos) << requests;
  EXPECT_EQ(ListMatchingFiles(dir_, "*evil*").size(), 0u);
  EXPECT_FALSE(FileExists("C:\\evil.db1"));
  EXPECT_TRUE(ListMatchingFiles(dir_ + "updates\\", "*").empty());
}

TEST_F(NbscanUpdateTest, TheRegistryNamesTheServerAndTheCommandLineWins) {
  TUpdateServer fromRegistry;
  TUpdateServer fromCommandLine("--fault updates.php=500");
  ASSERT_TRUE(fromRegistry.ok() && fromCommandLine.ok());
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Nettlebane", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  TRegKey settings(key);
  const std::string address = fromRegistry.Url();
  RegSetValueExA(key, "UpdateServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(address.c_str()),
                 static_cast<DWORD>(address.size() + 1));
  const TProcessResult registryRun = Plain(RunProcess("\"" + BuildPath("src/nbscan.exe") +
                                                      "\" --update --db-dir \"" + dir_.substr(0, dir_.size() - 1) +
                                                      "\""));
  const std::size_t registryRequests = fromRegistry.Requests().size();
  const TProcessResult overridden = Update(fromCommandLine.Url());
  RegDeleteValueA(key, "UpdateServer");
  EXPECT_EQ(registryRun.exitCode, 0u) << registryRun.out;
  EXPECT_NE(registryRun.out.find("Updates not found."), std::string::npos) << registryRun.out;
  EXPECT_GT(registryRequests, 0u);
  // --server wins over the registry: only that server was asked, and its error ends the run.
  EXPECT_EQ(fromRegistry.Requests().size(), registryRequests);
  EXPECT_EQ(overridden.exitCode, 2u) << overridden.out;
  EXPECT_NE(overridden.out.find("Error 500 : Internal Server Error"), std::string::npos) << overridden.out;
  EXPECT_NE(fromCommandLine.Requests().find("GET /updates.php?"), std::string::npos);
}

// The stored proxy settings, which the window's update follows, are followed
// here too: every request of the run goes through the proxy.
TEST_F(NbscanUpdateTest, EveryRequestGoesThroughTheStoredProxy) {
  TUpdateServer origin;
  TUpdateServer proxy;
  ASSERT_TRUE(origin.ok() && proxy.ok());
  Write(origin.dir() + "updates\\a.db1", Records("first", 3), "46100");
  {
    TStoredSettings settings({"UseProxy", "ProxyAddr", "ProxyPort", "ProxyUserName", "ProxyPasswordProtected",
                              "ProxyPassword", "LastCheck"});
    ASSERT_TRUE(settings.ok());
    settings.SetNumber("UseProxy", 1);
    settings.SetText("ProxyAddr", "127.0.0.1");
    settings.SetText("ProxyPort", std::to_string(proxy.port()));
    settings.SetText("ProxyUserName", "");
    const TProcessResult run = Update(origin.Url());
    EXPECT_EQ(run.exitCode, 0u) << run.out;
    EXPECT_NE(run.out.find("You have latest version."), std::string::npos) << run.out;
  }
  EXPECT_EQ(StartupRecords(), 5);
  const std::string proxied = proxy.Requests();
  for (const std::string& path : {std::string("check_ver.php?"), std::string("updates.php?"), std::string("updates/a.db1")}) {
    EXPECT_NE(proxied.find("GET " + origin.Url(path)), std::string::npos) << path << "\n" << proxied;
  }
}

// What the list request meets is told with the server's own words and the
// client's bounds, as for the file downloads.
TEST_F(NbscanUpdateTest, AFailedListIsToldWithTheServersOwnReason) {
  struct Case {
    const char* fault;
    const char* line;
  };
  const Case cases[] = {
      {"\"updates.php=404:Gone Fishing\"", "Error 404 : Gone Fishing"},
      {"updates.php=503:Back_Soon", "Error 503 : Back_Soon"},
      {"updates.php=redirect:6", "Error 0 : Too many redirections"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    TUpdateServer server(std::string("--fault ") + c.fault);
    ASSERT_TRUE(server.ok());
    const TProcessResult run = Update(server.Url());
    EXPECT_EQ(run.exitCode, 2u) << run.out;
    EXPECT_NE(run.out.find(c.line), std::string::npos) << run.out;
  }
}

// A body shorter than its Content-Length is no answer: a half-sent update file
// or list ends the run with an error, and no database byte or date changes.
TEST_F(NbscanUpdateTest, AHalfSentFileOrListChangesNothing) {
  struct Case {
    const char* what;
    std::string fault;
    const char* notRequested;  // a download the run must not make
  };
  const std::string update = EncodeContainer(Records("second", 4), "46101").bytes;
  const Case cases[] = {
      {"half an update file", "updates/b.db1=cut:" + std::to_string(update.size() / 2), nullptr},
      // "a.db1\r\nb.db1\r\n" cut after its first line: a list that looks whole.
      {"half the list", "updates.php=cut:7", "GET /updates/a.db1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TUpdateServer server("--fault " + c.fault);
    ASSERT_TRUE(server.ok());
    Write(server.dir() + "updates\\a.db1", Records("first", 3), "46100");
    ASSERT_EQ(WriteStringToFile(server.dir() + "updates\\b.db1", update), TFileError::None);
    const std::string before = StartupBytes();
    const TProcessResult run = Update(server.Url());
    EXPECT_EQ(run.exitCode, 2u) << run.out;
    EXPECT_NE(run.out.find("The answer was cut short"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Updating completed"), std::string::npos) << run.out;
    EXPECT_EQ(StartupBytes(), before);
    if (c.notRequested) {
      EXPECT_EQ(server.Requests().find(c.notRequested), std::string::npos);
    }
    for (const std::string& name : ListMatchingFiles(dir_ + "updates\\", "*")) DeleteFileA(name.c_str());
  }
}

// An update file dated before the database it would change (an old file served
// again) changes no byte of it, is named and set aside, and fails the run.
TEST_F(NbscanUpdateTest, AnUpdateOlderThanItsDatabaseChangesNothingAndIsNamed) {
  TUpdateServer probe;  // the reference server lists only newer files: this list names an old one
  ASSERT_EQ(WriteStringToFile(probe.dir() + "list.txt", "old.db1\r\n"), TFileError::None);
  TUpdateServer server("--list-file " + probe.unixDir() + "/list.txt");
  ASSERT_TRUE(server.ok());
  Write(server.dir() + "updates\\old.db1", Records("stale", 3), "45900");
  const std::string before = StartupBytes();
  const TProcessResult run = Update(server.Url());
  EXPECT_EQ(run.exitCode, 2u) << run.out;
  EXPECT_NE(run.out.find("Older than its database, moved to updates\\rejected\\: old.db1"), std::string::npos)
      << run.out;
  EXPECT_EQ(StartupBytes(), before);
  EXPECT_TRUE(FileExists(dir_ + "updates\\rejected\\old.db1"));
}

// The same update served again under another name, as new as the database it
// went into, adds nothing the second time: it is named and set aside.
TEST_F(NbscanUpdateTest, AnUpdateServedAgainUnderAnotherNameAddsNothing) {
  std::string merged;
  {
    TUpdateServer server;
    ASSERT_TRUE(server.ok());
    Write(server.dir() + "updates\\a.db1", Records("first", 3), "46100");
    merged = ReadFileToString(server.dir() + "updates\\a.db1").data;
    const TProcessResult run = Update(server.Url());
    ASSERT_EQ(run.exitCode, 0u) << run.out;
  }
  TUpdateServer probe;  // the reference server lists only newer files: this list names the same one
  ASSERT_EQ(WriteStringToFile(probe.dir() + "list.txt", "again.db1\r\n"), TFileError::None);
  TUpdateServer server("--list-file " + probe.unixDir() + "/list.txt");
  ASSERT_TRUE(server.ok());
  ASSERT_EQ(WriteStringToFile(server.dir() + "updates\\again.db1", merged), TFileError::None);
  const std::string before = StartupBytes();
  const TProcessResult run = Update(server.Url());
  EXPECT_EQ(run.exitCode, 2u) << run.out;
  EXPECT_NE(run.out.find("Already merged into its database, moved to updates\\rejected\\: again.db1"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(StartupBytes(), before);
}

// An update file that is no database is named, kept aside in the rejected
// folder of updates and fails the run; it does not stay in the way of the next
// update.
TEST_F(NbscanUpdateTest, AnUpdateFileThatIsNoDatabaseIsNamedAndMovedAside) {
  TUpdateServer probe;  // only for its folder: the list file must exist before the server starts
  ASSERT_EQ(WriteStringToFile(probe.dir() + "list.txt", "bad.db1\r\n"), TFileError::None);
  {
    TUpdateServer server("--list-file " + probe.unixDir() + "/list.txt");
    ASSERT_TRUE(server.ok());
    ASSERT_EQ(WriteStringToFile(server.dir() + "updates\\bad.db1", "not a database"), TFileError::None);
    const std::string before = StartupBytes();
    const TProcessResult run = Update(server.Url());
    EXPECT_EQ(run.exitCode, 2u) << run.out;
    EXPECT_NE(run.out.find("Not a valid update file, moved to updates\\rejected\\: bad.db1"), std::string::npos)
        << run.out;
    EXPECT_EQ(StartupBytes(), before);
    EXPECT_TRUE(FileExists(dir_ + "updates\\rejected\\bad.db1"));
    EXPECT_FALSE(FileExists(dir_ + "updates\\bad.db1"));
  }
  TUpdateServer next;
  ASSERT_TRUE(next.ok());
  Write(next.dir() + "updates\\good.db1", Records("good", 3), "46100");
  const TProcessResult run = Update(next.Url());
  EXPECT_EQ(run.exitCode, 0u) << run.out;
  EXPECT_EQ(StartupRecords(), 5);
}

// Only update files a trusted key signed merge. One that is unsigned, changed
// after signing or signed by a key the program does not know changes no byte of
// any database, not even the databases of the signed files beside it; it is
// named, set aside with its signature, and the run fails.
TEST_F(NbscanUpdateTest, AnUpdateNotSignedByATrustedKeyChangesNothingAndIsNamed) {
  struct Case {
    const char* what;
    std::string faults;
    TServerSigning signing;
    bool changed;  // a.db1's signature on disk is the one of other bytes
    std::string line;
  };
  const std::string unsignedLine = "Not signed by the update service, moved to updates\\rejected\\: a.db1";
  const std::string badLine =
      "Signature does not match (the file was changed or signed by an unknown key), moved to "
      "updates\\rejected\\: a.db1";
  const Case cases[] = {
      {"unsigned", "--fault updates/a.db1.sig=404", TServerSigning::TestKey, false, unsignedLine},
      {"changed after signing", "", TServerSigning::TestKey, true, badLine},
      {"signed by an unknown key", "", TServerSigning::OtherKey, false, badLine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TUpdateServer server(c.faults, c.signing);
    ASSERT_TRUE(server.ok());
    Write(server.dir() + "updates\\a.db1", Records("forged", 3), "46100");
    Write(server.dir() + "updates\\b.db2", "{00000000-0000-0000-0000-00000000000B}\tX\tb.dll\tb\r\n", "46100");
    if (c.changed) {
      // The server's signature of other bytes, kept on disk as a.db1's.
      Write(server.dir() + "updates\\other.db5", Records("other", 1), "46100");
      const std::string signature = server.Request("updates/other.db5.sig");
      ASSERT_EQ(signature.size(), 384u);
      ASSERT_EQ(WriteStringToFile(server.dir() + "updates\\a.db1.sig", signature), TFileError::None);
      DeleteFileA((server.dir() + "updates\\other.db5").c_str());
    }
    const std::string startup = StartupBytes();
    const std::string helpers = ReadFileToString(dir_ + "dbase.nb2").data;
    const TProcessResult run = Update(server.Url());
    EXPECT_EQ(run.exitCode, 2u) << run.out;
    EXPECT_NE(run.out.find(c.line), std::string::npos) << run.out;
    EXPECT_EQ(StartupBytes(), startup);
    EXPECT_EQ(ReadFileToString(dir_ + "dbase.nb2").data, helpers);
    EXPECT_TRUE(FileExists(dir_ + "updates\\rejected\\a.db1"));
    EXPECT_FALSE(FileExists(dir_ + "updates\\a.db1"));
    if (c.signing == TServerSigning::TestKey) {
      EXPECT_TRUE(FileExists(dir_ + "updates\\b.db2"));  // signed: it waits for the next run
      EXPECT_TRUE(FileExists(dir_ + "updates\\b.db2.sig"));
    }
    TearDown();
    SetUp();
  }
}

// An administrator may allow unsigned files for a server that signs nothing
// (the value under HKEY_LOCAL_MACHINE). A signature that is there must still
// verify.
TEST_F(NbscanUpdateTest, UnsignedUpdatesMergeOnlyWhereTheAdministratorsValueAllowsThem) {
  struct TAllowUnsigned {
    TAllowUnsigned() {
      TRegKey key = CreateRegKey(kRegLocalMachine, kUpdatePolicyKeyPath);
      EXPECT_TRUE(key && WriteRegInteger(key.get(), kAllowUnsignedUpdatesValueName, 1));
    }
    ~TAllowUnsigned() {
      if (TRegKey key = OpenRegKey(kRegLocalMachine, kUpdatePolicyKeyPath)) {
        DeleteRegValue(key.get(), kAllowUnsignedUpdatesValueName);
      }
    }
  };
  {
    TUpdateServer server("", TServerSigning::None);
    ASSERT_TRUE(server.ok());
    Write(server.dir() + "updates\\a.db1", Records("plain", 3), "46100");
    const TProcessResult refused = Update(server.Url());
    EXPECT_EQ(refused.exitCode, 2u) << refused.out;
    EXPECT_EQ(StartupRecords(), 2);
    DeleteFileA((dir_ + "updates\\rejected\\a.db1").c_str());

    TAllowUnsigned allow;
    const TProcessResult allowed = Update(server.Url());
    EXPECT_EQ(allowed.exitCode, 0u) << allowed.out;
    EXPECT_EQ(StartupRecords(), 2 + 3);
  }
  TUpdateServer server("", TServerSigning::OtherKey);
  ASSERT_TRUE(server.ok());
  Write(server.dir() + "updates\\b.db1", Records("foreign", 3), "46200");
  TAllowUnsigned allow;
  const TProcessResult run = Update(server.Url());
  EXPECT_EQ(run.exitCode, 2u) << run.out;
  EXPECT_NE(run.out.find("Signature does not match"), std::string::npos) << run.out;
  EXPECT_EQ(StartupRecords(), 2 + 3);
}

// A merge keeps the database it replaces; `--update --rollback` puts it back
// byte for byte, once, and says so for each database.
TEST_F(NbscanUpdateTest, RollbackPutsThePreviousGenerationBack) {
  TUpdateServer server;
  ASSERT_TRUE(server.ok());
  Write(server.dir() + "updates\\a.db1", Records("first", 3), "46100");
  const std::string before = StartupBytes();
  const TProcessResult updated = Update(server.Url());
  ASSERT_EQ(updated.exitCode, 0u) << updated.out;
  ASSERT_EQ(StartupRecords(), 5);
  const auto rollback = [&] {
    return Plain(RunProcess("\"" + BuildPath("src/nbscan.exe") + "\" --update --rollback --db-dir \"" +
                            dir_.substr(0, dir_.size() - 1) + "\""));
  };
  const TProcessResult first = rollback();
  EXPECT_EQ(first.exitCode, 0u) << first.out;
  EXPECT_NE(first.out.find("dbase.nb1: the previous generation is back, v.46000 (2025-12-09) 2 records.\n"),
            std::string::npos)
      << first.out;
  EXPECT_NE(first.out.find("dbase.nb2: no previous generation\n"), std::string::npos) << first.out;
  EXPECT_EQ(StartupBytes(), before);
  const TProcessResult second = rollback();
  EXPECT_EQ(second.exitCode, 2u) << second.out;
  EXPECT_NE(second.out.find("dbase.nb1: no previous generation\n"), std::string::npos) << second.out;
  EXPECT_EQ(StartupBytes(), before);
}

}  // namespace

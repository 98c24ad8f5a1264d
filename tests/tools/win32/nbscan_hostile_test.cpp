// nbscan end to end against hostile registrations in the Wine prefix: values
// and keys of unexpected kinds written beside normal entries (and before them,
// so a scan that stops at the first odd one would miss the normal ones). Every
// normal entry must still be listed with its verdict, every odd one named.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/uBaseDB.h"
#include "support/uRunProcess.h"
#include "support/uTestPaths.h"
#include "util/uUtils.h"
#include "util/win32/uHandles.h"

namespace {

const std::string kPid = std::to_string(GetCurrentProcessId());
const std::string kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kRunOnce = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const std::string kBHOList = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";

// Class ids of this test's registrations, unique per test process.
std::string Guid(int n) {
  char text[40];
  snprintf(text, sizeof text, "5C1A2B3D-%04X-4E11-9ABC-0000000000%02d", static_cast<unsigned>(GetCurrentProcessId()) & 0xFFFF, n);
  return text;
}
std::string Id(int n) { return "{" + Guid(n) + "}"; }

struct TRunKey {
  HKEY root;
  const char* rootName;
  const std::string& path;
};
const TRunKey kRunKeys[] = {{HKEY_CURRENT_USER, "HKEY_CURRENT_USER", kRun},
                            {HKEY_CURRENT_USER, "HKEY_CURRENT_USER", kRunOnce},
                            {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", kRun},
                            {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", kRunOnce}};

// The odd value kinds written into every Run and RunOnce key.
struct TOddValue {
  const char* kind;
  DWORD type;
  std::string data;
};
const TOddValue kOddValues[] = {{"Dword", REG_DWORD, std::string("\x01\x00\x00\x00", 4)},
                                {"Binary", REG_BINARY, std::string("\xDE\xAD\xBE\xEF\x00\x01", 6)},
                                {"Multi", REG_MULTI_SZ, std::string("a.exe\0b.exe\0\0", 13)}};

void SetValue(HKEY root, const std::string& path, const std::string& name, DWORD type, const std::string& data) {
  TRegKey key;
  ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr),
            ERROR_SUCCESS)
      << path;
  ASSERT_EQ(RegSetValueExA(key.get(), name.empty() ? nullptr : name.c_str(), 0, type,
                           reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size())),
            ERROR_SUCCESS)
      << path << " " << name;
}
void SetText(HKEY root, const std::string& path, const std::string& name, const std::string& text) {
  SetValue(root, path, name, REG_SZ, std::string(text.c_str(), text.size() + 1));
}

// Key names may have 255 characters on Windows; Wine caps the length of the
// whole path instead (about 260), so under Wine the test uses the longest
// name each parent takes, below 255 where the parent's path is long.
size_t LongestKeyName(HKEY root, const std::string& parent) {
  for (size_t length = 255; length > 16; --length) {
    const std::string path = parent + "\\" + std::string(length, 'n');
    TRegKey key;
    if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr) ==
        ERROR_SUCCESS) {
      key.reset();
      RegDeleteKeyA(root, path.c_str());
      return length;
    }
  }
  return 0;
}

class NbscanHostileTest : public ::testing::Test {
protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    dir_ = std::string(temp) + "nbscan-hostile-" + kPid + "\\";
    CreateDirectoryA(dir_.c_str(), nullptr);
    const size_t longest = std::min(LongestKeyName(HKEY_LOCAL_MACHINE, kBHOList),
                                    LongestKeyName(HKEY_CLASSES_ROOT, "CLSID\\" + std::string(40, 'x')));
    ASSERT_GE(longest, 100u);
    longName_ = "NbLong-" + kPid + "-" + std::string(longest - 8 - kPid.size(), 'k');
    WriteHostileRegistrations();
    WriteNormalEntries();
  }
  void TearDown() override {
    for (const TRunKey& k : kRunKeys) {
      TRegKey key;
      if (RegOpenKeyExA(k.root, k.path.c_str(), 0, KEY_ALL_ACCESS, key.put()) != ERROR_SUCCESS) continue;
      for (const std::string& name : runValues_) RegDeleteValueA(key.get(), name.c_str());
    }
    for (const std::string& id : classKeys_) RegDeleteTreeA(HKEY_CLASSES_ROOT, ("CLSID\\" + id).c_str());
    for (const std::string& id : registrations_) RegDeleteTreeA(HKEY_LOCAL_MACHINE, (kBHOList + "\\" + id).c_str());
    for (const char* name : {"dbase.nb1", "dbase.nb2", "dbase.nb3", "dbase.nb4", "dbase.nb5"})
      DeleteFileA((dir_ + name).c_str());
    RemoveDirectoryA(dir_.c_str());
  }

  // Written first: each precedes the normal entries of its key in enumeration order.
  void WriteHostileRegistrations() {
    for (const TRunKey& k : kRunKeys) {
      for (const TOddValue& v : kOddValues) {
        const std::string name = std::string("NbOdd") + v.kind + "-" + kPid;
        SetValue(k.root, k.path, name, v.type, v.data);
        runValues_.push_back(name);
        odd_.push_back(std::string(k.rootName) + "\\" + k.path + ": Invalid data type for '" + name + "'");
      }
    }
    // A class whose name is a number: the ActiveX and (as a registration) BHO walks.
    SetValue(HKEY_CLASSES_ROOT, "CLSID\\" + Id(1), "", REG_DWORD, std::string("\x07\x00\x00\x00", 4));
    SetText(HKEY_CLASSES_ROOT, "CLSID\\" + Id(1) + "\\InprocServer32", "", "c:\\nowhere\\numeric.dll");
    classKeys_.push_back(Id(1));
    odd_.push_back("HKEY_CLASSES_ROOT\\CLSID\\" + Id(1) + ": Invalid data type for ''");
    // A browser helper object whose NoExplorer is binary.
    SetValue(HKEY_LOCAL_MACHINE, kBHOList + "\\" + Id(2), "NoExplorer", REG_BINARY, std::string("\x01\x00", 2));
    registrations_.push_back(Id(2));
    odd_.push_back("HKEY_LOCAL_MACHINE\\" + kBHOList + "\\" + Id(2) + ": Invalid data type for 'NoExplorer'");
    // Odd in size, not in kind: a key name of the longest length and a 32 KB command.
    SetText(HKEY_LOCAL_MACHINE, kBHOList + "\\" + longName_, "", "");
    registrations_.push_back(longName_);
    SetText(HKEY_CLASSES_ROOT, "CLSID\\" + longName_, "", "Long named helper");
    SetText(HKEY_CLASSES_ROOT, "CLSID\\" + longName_ + "\\InprocServer32", "", "c:\\nowhere\\long.dll");
    classKeys_.push_back(longName_);
    const std::string huge = "c:\\nowhere\\" + std::string(32 * 1024, 'h') + ".exe";
    SetText(HKEY_CURRENT_USER, kRun, "NbHuge-" + kPid, huge);
    runValues_.push_back("NbHuge-" + kPid);
  }

  void WriteNormalEntries() {
    for (size_t i = 0; i < std::size(kRunKeys); ++i) {
      const std::string name = "NbNormal" + std::to_string(i) + "-" + kPid;
      SetText(kRunKeys[i].root, kRunKeys[i].path, name, "c:\\nowhere\\nbnormal" + std::to_string(i) + ".exe");
      runValues_.push_back(name);
    }
    SetText(HKEY_LOCAL_MACHINE, kBHOList + "\\" + Id(3), "", "");
    registrations_.push_back(Id(3));
    SetText(HKEY_CLASSES_ROOT, "CLSID\\" + Id(3), "", "NbNormalHelper");
    SetText(HKEY_CLASSES_ROOT, "CLSID\\" + Id(3) + "\\InprocServer32", "", "c:\\nowhere\\helper.dll");
    classKeys_.push_back(Id(3));
    SetText(HKEY_CLASSES_ROOT, "CLSID\\" + Id(4), "", "NbNormalControl");
    SetText(HKEY_CLASSES_ROOT, "CLSID\\" + Id(4) + "\\InprocServer32", "", "c:\\nowhere\\control.dll");
    classKeys_.push_back(Id(4));
  }

  // The records that give the normal entries their verdicts; `threat` makes
  // the last Run entry a threat.
  void WriteDatabases(bool threat) {
    std::string startup;
    for (int i = 0; i < 4; ++i) {
      const char letter = i == 3 && threat ? 'X' : 'L';
      startup += "NbNormal" + std::to_string(i) + "\t" + letter + "\tnbnormal" + std::to_string(i) + ".exe\tknown\r\n";
    }
    const std::string bho = "O " + Guid(3) + "  watched helper\r\n";
    const std::string activeX = "Known control\tL\t" + Guid(4) + "\r\n";
    const std::pair<const char*, std::string> files[] = {
        {"dbase.nb1", startup}, {"dbase.nb2", bho}, {"dbase.nb3", activeX}, {"dbase.nb4", ""}, {"dbase.nb5", ""}};
    for (const auto& [name, records] : files)
      ASSERT_EQ(WriteStringToFile(dir_ + name, EncodeContainer(records, "46000").bytes), TFileError::None);
  }

  TProcessResult Nbscan() {
    return RunProcess("\"" + BuildPath("src/nbscan.exe") + "\" --no-wait --csv --db-dir \"" + dir_ + "\"",
                      120000);
  }

  std::string dir_;
  std::string longName_;
  std::vector<std::string> runValues_, classKeys_, registrations_;
  std::vector<std::string> odd_;  // "place: message" of every odd registration
};

bool Has(const std::string& out, const std::string& part) { return out.find(part) != std::string::npos; }

}  // namespace

TEST_F(NbscanHostileTest, OddRegistrationsAreNamedAndHideNoNormalEntry) {
  struct TRun {
    bool threat;
    DWORD exitCode;
  };
  // A threat decides the status; without one, what could not be read does.
  for (const TRun run : {TRun{true, 1}, TRun{false, 2}}) {
    SCOPED_TRACE(run.threat ? "with a threat" : "without a threat");
    WriteDatabases(run.threat);
    const TProcessResult result = Nbscan();
    EXPECT_EQ(result.exitCode, run.exitCode) << result.out.substr(0, 4000);

    // Every normal entry, listed with its verdict.
    const std::vector<std::string> normalRows = {
        "Secure,Startup,NbNormal0-" + kPid + ",c:\\nowhere\\nbnormal0.exe,known",
        "Secure,Startup,NbNormal1-" + kPid + ",c:\\nowhere\\nbnormal1.exe,known",
        "Secure,Startup,NbNormal2-" + kPid + ",c:\\nowhere\\nbnormal2.exe,known",
        std::string(run.threat ? "Threat" : "Secure") + ",Startup,NbNormal3-" + kPid + ",c:\\nowhere\\nbnormal3.exe,known",
        "Suspicious,BHO,NbNormalHelper,c:\\nowhere\\helper.dll,watched helper",
        "Secure,ActiveX,NbNormalControl,c:\\nowhere\\control.dll,Known control",
        // Odd only in size: listed like any other.
        "Unknown,BHO,Long named helper,c:\\nowhere\\long.dll,",
        "Unknown,Startup,NbHuge-" + kPid + ",c:\\nowhere\\hhhh",
    };
    for (const std::string& row : normalRows) EXPECT_TRUE(Has(result.out, row)) << row;

    // Every odd one, named on standard error and listed as a suspicious row.
    for (const std::string& place : odd_) EXPECT_TRUE(Has(result.out, "nbscan: could not read " + place)) << place;
    for (const TRunKey& k : kRunKeys) {
      for (const TOddValue& v : kOddValues) {
        const std::string name = std::string("NbOdd") + v.kind + "-" + kPid;
        const std::string row = "Suspicious,Startup," + name + ",,Invalid data type for '" + name + "' in " +
                                k.rootName + "\\" + k.path;
        EXPECT_TRUE(Has(result.out, row)) << row;
      }
    }
    EXPECT_TRUE(Has(result.out, "Suspicious,ActiveX,,c:\\nowhere\\numeric.dll,Invalid data type for ''"));
    EXPECT_FALSE(Has(result.out, longName_ + ":")) << "the long key name is no fault";
  }
}

// Process listing and termination against real processes under Wine: a small
// waiting program of ours (fixtures/nbsleeper.c) copied under several names
// into two folders, so exactly the right copies must end.
#include "removal/win32/uProcessControl.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/uTestPaths.h"
#include "util/uCommandLine.h"
#include "util/uText.h"
#include "util/win32/uHandles.h"
#include "util/win32/uProcessList.h"
#include "util/win32/uWideText.h"

namespace {

// How long a terminated process may take to be seen as ended.
constexpr DWORD kEndTimeoutMs = 5000;

std::string TempFolder(const std::string& tag) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  std::string folder = WideToUtf8(temp) + "nbproc-" + tag + "-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryW(Utf8ToWide(folder).c_str(), nullptr);
  return folder + "\\";
}

// A copy of the waiting program started under a given path; terminated and
// deleted by the destructor if a test left it running.
class TRunningCopy {
public:
  explicit TRunningCopy(std::string path) : path_(std::move(path)) {
    CopyFileW(Utf8ToWide(BuildPath("tests/removal/nbsleeper.exe")).c_str(), Utf8ToWide(path_).c_str(), FALSE);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::wstring line = L"\"" + Utf8ToWide(path_) + L"\"";
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                       &info)) {
      process_.reset(info.hProcess);
      TKernelHandle thread(info.hThread);
      id_ = info.dwProcessId;
    }
  }
  ~TRunningCopy() {
    if (Running()) TerminateProcess(process_.get(), 1);
    if (process_) WaitForSingleObject(process_.get(), kEndTimeoutMs);
    process_.reset();
    DeleteFileW(Utf8ToWide(path_).c_str());
  }
  bool Started() const { return process_.valid(); }
  bool Running() const { return process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT; }
  bool Ended() const { return process_ && WaitForSingleObject(process_.get(), kEndTimeoutMs) == WAIT_OBJECT_0; }
  DWORD Id() const { return id_; }
  const std::string& Path() const { return path_; }

private:
  std::string path_;
  TKernelHandle process_;
  DWORD id_ = 0;
};

// Two folders with copies: A\nbtarget.exe twice, B\nbtarget.exe, and in A a
// name that contains the target's and one that the target's name contains.
class ProcessControl : public ::testing::Test {
protected:
  void SetUp() override {
    a_ = TempFolder("a");
    b_ = TempFolder("b");
    for (const std::string& path : {a_ + "nbtarget.exe", a_ + "nbtarget.exe", b_ + "NbTarget.exe",
                                    a_ + "xnbtarget.exe", a_ + "btarget.exe"}) {
      copies_.push_back(std::make_unique<TRunningCopy>(path));
      ASSERT_TRUE(copies_.back()->Started()) << path;
    }
    // Let each copy map its main module, so it can be named.
    Sleep(300);
  }
  void TearDown() override {
    copies_.clear();
    RemoveDirectoryW(Utf8ToWide(a_).c_str());
    RemoveDirectoryW(Utf8ToWide(b_).c_str());
  }
  // Which copies still run, as a string of 0 and 1 in the order above.
  std::string Alive() const {
    std::string alive;
    for (const auto& copy : copies_) alive += copy->Running() ? '1' : '0';
    return alive;
  }
  void WaitForEnds(const std::string& expected) {
    for (std::size_t i = 0; i < copies_.size(); ++i) {
      if (expected[i] == '0') {
        EXPECT_TRUE(copies_[i]->Ended()) << i;
      }
    }
  }

  std::string a_, b_;
  std::vector<std::unique_ptr<TRunningCopy>> copies_;
};

TEST_F(ProcessControl, BothListsNameEveryCopyAndNoSystemIdentifier) {
  struct Case {
    const char* what;
    void (*list)(std::vector<TProcessName>&);
  };
  const Case cases[] = {{"NT", GetProcessListNT}, {"ToolHelp", GetProcessList9x}, {"chosen", GetProcessList}};
  for (const Case& c : cases) {
    std::vector<TProcessName> list = {{"stale", 1}};
    c.list(list);
    std::map<std::uint32_t, std::string> byId;
    for (const auto& [name, id] : list) byId[id] = name;
    EXPECT_EQ(byId.count(1) && byId[1] == "stale", false) << c.what << ": the list is cleared first";
    if (c.list != GetProcessList9x) {
      for (std::uint32_t system : {0u, 2u, 8u}) {
        EXPECT_EQ(byId.count(system), 0u) << c.what << " " << system;
      }
    }
    for (const auto& copy : copies_) {
      ASSERT_EQ(byId.count(copy->Id()), 1u) << c.what << " " << copy->Path();
      EXPECT_EQ(LowerCaseAscii(ExtractFileNamePart(byId[copy->Id()])), LowerCaseAscii(ExtractFileNamePart(copy->Path())))
          << c.what;
    }
  }
}

// A system with more than 1,025 processes is too expensive to make in a test:
// the first buffer size is lowered instead, below the number of copies this
// test starts, so the real enumeration must grow the buffer to list them.
TEST_F(ProcessControl, TheIdentifierBufferGrowsUntilEveryProcessFits) {
  for (const std::size_t first : {std::size_t{1}, std::size_t{2}, std::size_t{3}, kProcessIdsFirst}) {
    const std::vector<std::uint32_t> ids = ProcessIdentifiers(first);
    EXPECT_GT(ids.size(), copies_.size()) << first;
    for (const auto& copy : copies_)
      EXPECT_NE(std::find(ids.begin(), ids.end(), copy->Id()), ids.end()) << "first " << first << ": " << copy->Path();
  }
}

TEST_F(ProcessControl, NameAndImagePathOfACopy) {
  const TRunningCopy& copy = *copies_[2];
  EXPECT_EQ(LowerCaseAscii(GetProcessName(copy.Id())), "nbtarget.exe");
  EXPECT_EQ(LowerCaseAscii(GetProcessImagePath(copy.Id())), LowerCaseAscii(copy.Path()));
}

TEST_F(ProcessControl, EveryCopyOfTheNameAndNoOtherEnds) {
  CloseProcessesNamed("NBTARGET.EXE", false, 0);
  WaitForEnds("00011");
  EXPECT_EQ(Alive(), "00011");
}

TEST_F(ProcessControl, FirstOnlyEndsOneCopyOfTheName) {
  CloseProcessesNamed("nbtarget.exe", true, 0);
  Sleep(300);
  const std::string alive = Alive();
  EXPECT_EQ(std::count(alive.begin(), alive.begin() + 3, '0'), 1) << alive;
  EXPECT_EQ(alive.substr(3), "11");
}

TEST_F(ProcessControl, TheProcessOfAFileIsTheOneRunningFromItsFolder) {
  // B's copy is listed after A's two of the same name; only its path tells it apart.
  CloseProcessOfFile(b_ + "nbtarget.exe");
  WaitForEnds("11011");
  EXPECT_EQ(Alive(), "11011");
  CloseProcessOfFile(a_ + "NBTARGET.EXE");
  Sleep(300);
  const std::string alive = Alive();
  EXPECT_EQ(std::count(alive.begin(), alive.begin() + 2, '0'), 1) << alive;
  CloseProcessOfFile(a_ + "other\\btarget.exe");  // the name runs, but from another folder
  Sleep(300);
  EXPECT_TRUE(copies_[4]->Running());
}

TEST(ProcessControlBrowsers, EveryBrowserEndsEachFollowedByItsPause) {
  // Copies named as the browser, one in upper case; none of Wine's own runs in the test prefix.
  const std::string folder = TempFolder("browsers");
  std::vector<std::unique_ptr<TRunningCopy>> browsers;
  for (const char* name : {"iexplore.exe", "IEXPLORE.EXE", "iexplore.exe"}) {
    const std::string sub = folder + std::to_string(browsers.size()) + "\\";
    CreateDirectoryW(Utf8ToWide(sub).c_str(), nullptr);
    browsers.push_back(std::make_unique<TRunningCopy>(sub + name));
    ASSERT_TRUE(browsers.back()->Started());
  }
  auto bystander = std::make_unique<TRunningCopy>(folder + "iexplore.exe.exe");
  Sleep(300);
  const ULONGLONG start = GetTickCount64();
  CloseBrowsers();
  EXPECT_GE(GetTickCount64() - start, 3 * kBrowserClosePauseMs - 50);  // tick granularity
  for (const auto& browser : browsers) EXPECT_TRUE(browser->Ended()) << browser->Path();
  EXPECT_TRUE(bystander->Running());
  bystander.reset();
  for (std::size_t i = 0; i < browsers.size(); ++i) {
    browsers[i].reset();
    RemoveDirectoryW(Utf8ToWide(folder + std::to_string(i)).c_str());
  }
  RemoveDirectoryW(Utf8ToWide(folder).c_str());
}

TEST_F(ProcessControl, KillProcessKeepsTheReasonItFailed) {
  TRunningCopy& copy = *copies_[3];
  EXPECT_TRUE(KillProcess(copy.Id()));
  EXPECT_TRUE(copy.Ended());
  SetLastError(0);
  EXPECT_FALSE(KillProcess(0));  // the idle process cannot be opened
  EXPECT_NE(GetLastError(), 0u);
}

}  // namespace

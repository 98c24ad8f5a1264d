// The Windows file source under the inspector: files are opened with sharing
// allowed both ways, and open failures carry the system's message.
#include "util/win32/uWinFile.h"

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../PeFixtures.h"
#include "describe/GX_PeInfo.h"
#include "util/win32/uHandles.h"

using namespace pe_test;
using ::testing::StartsWith;

namespace {

TFileHandle OpenForWriting(const std::string& path, DWORD share) {
  return TFileHandle(CreateFileA(path.c_str(), GENERIC_WRITE, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                 nullptr));
}

}  // namespace

TEST(WinFile, ReadsTheSameAsTheLibraryFile) {
  for (const char* name : {"fxlib.dll", "fxapp.exe", "fx64.exe", "libstdc++-6.dll"}) {
    const TPEFileInfo viaWin(FixturePath(name), 0, OpenWinFile);
    const TPEFileInfo viaStd(FixturePath(name), 0, OpenStdFile);
    EXPECT_EQ(viaWin.FormatText(), viaStd.FormatText()) << name;
    EXPECT_EQ(viaWin.ExportList(), viaStd.ExportList()) << name;
    EXPECT_EQ(ImportLines(viaWin), ImportLines(viaStd)) << name;
  }
}

TEST(WinFile, OpensAFileAWriterHoldsAndLetsWritersInWhileOpen) {
  const TTempFile copy(ReadFixture("fxlib.dll"), "share");
  {
    const TFileHandle writer = OpenForWriting(copy.Path(), FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(writer);
    const TPEFileInfo info(copy.Path(), 0, OpenWinFile);
    EXPECT_EQ(info.ExportList().size(), 5u);
  }
  const TPEFileInfo info(copy.Path(), 0, OpenWinFile);
  // The inspector keeps its file open; another program may still write it.
  EXPECT_TRUE(OpenForWriting(copy.Path(), FILE_SHARE_READ | FILE_SHARE_WRITE));
}

TEST(WinFile, OpenFailuresCarryTheSystemMessage) {
  const TTempFile copy(ReadFixture("fxlib.dll"), "locked");
  const TFileHandle exclusive = OpenForWriting(copy.Path(), 0);
  ASSERT_TRUE(exclusive);
  for (const std::string& path : {FixturePath("no-such-file.dll"), copy.Path()}) {
    try {
      const TPEFileInfo info(path, 0, OpenWinFile);
      ADD_FAILURE() << path << ": no error";
    } catch (const EPEFileError& e) {
      EXPECT_EQ(e.Kind, TPEErrorKind::FileOpen);
      const std::string prefix = "Cannot open file \"" + path + "\". ";
      EXPECT_THAT(e.what(), StartsWith(prefix));
      const std::string text = std::string(e.what()).substr(prefix.size());
      EXPECT_FALSE(text.empty());
      EXPECT_NE(text.back(), '\n');
    }
  }
}

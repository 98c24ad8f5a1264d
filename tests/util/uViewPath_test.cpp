// Which file a registered path names in its registry view, and the path each
// build opens it by. The Wine tests run only the x86_64 build; the i686
// build's side (Sysnative, the redirected System32) is proven here alone.
#include "util/uViewPath.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const TPathSystem kWow64{true, false, "C:\\Windows"};    // i686 process on 64-bit Windows
const TPathSystem kNative64{true, true, "C:\\Windows"};  // x86_64 process
const TPathSystem kSystem32Bit{false, false, "C:\\Windows"};

std::string ViewName(TRegView view) {
  const std::string_view name = RegViewName(view);
  return name.empty() ? "default view" : std::string(name);
}

}  // namespace

// Per path and view: the native name (the same whichever process asks), the
// path an i686 process opens, the one an x86_64 process opens. A 32-bit
// Windows has one folder: there every path stays as written.
TEST(ViewPath, EachProcessOpensTheFileTheViewMeans) {
  using V = TRegView;
  struct Case {
    V view;
    const char* path;
    const char* native;  // also what the x86_64 process opens
    const char* wow64;   // what the i686 process opens
  };
  const Case cases[] = {
      // System32 is the real one for 64-bit and shared registrations, SysWOW64 for 32-bit ones.
      {V::Bits64, "C:\\Windows\\System32\\x.dll", "C:\\Windows\\System32\\x.dll", "C:\\Windows\\Sysnative\\x.dll"},
      {V::Default, "C:\\Windows\\System32\\x.dll", "C:\\Windows\\System32\\x.dll", "C:\\Windows\\Sysnative\\x.dll"},
      {V::Bits32, "C:\\Windows\\System32\\x.dll", "C:\\Windows\\SysWOW64\\x.dll", "C:\\Windows\\SysWOW64\\x.dll"},
      // Case-blind, the rest of the path kept as written.
      {V::Bits32, "c:\\windows\\system32\\Sub\\X.DLL", "c:\\windows\\SysWOW64\\Sub\\X.DLL",
       "c:\\windows\\SysWOW64\\Sub\\X.DLL"},
      {V::Bits64, "C:\\WINDOWS\\SYSTEM32\\X.DLL", "C:\\WINDOWS\\SYSTEM32\\X.DLL", "C:\\WINDOWS\\Sysnative\\X.DLL"},
      {V::Bits32, "C:\\Windows\\System32", "C:\\Windows\\SysWOW64", "C:\\Windows\\SysWOW64"},  // the folder itself
      {V::Bits32, "C:\\Windows\\System32\\", "C:\\Windows\\SysWOW64\\", "C:\\Windows\\SysWOW64\\"},
      {V::Bits32, "\\\\?\\C:\\Windows\\System32\\x.dll", "\\\\?\\C:\\Windows\\SysWOW64\\x.dll",
       "\\\\?\\C:\\Windows\\SysWOW64\\x.dll"},
      {V::Bits64, "\\\\?\\c:\\windows\\system32\\x.dll", "\\\\?\\c:\\windows\\system32\\x.dll",
       "\\\\?\\c:\\windows\\Sysnative\\x.dll"},
      // Only the folder right below the Windows directory.
      {V::Bits32, "C:\\Windows\\System32\\System32\\x.dll", "C:\\Windows\\SysWOW64\\System32\\x.dll",
       "C:\\Windows\\SysWOW64\\System32\\x.dll"},
      // SysWOW64 is the same folder for every program.
      {V::Bits32, "C:\\Windows\\SysWOW64\\x.dll", "C:\\Windows\\SysWOW64\\x.dll", "C:\\Windows\\SysWOW64\\x.dll"},
      {V::Bits64, "C:\\Windows\\syswow64\\x.dll", "C:\\Windows\\syswow64\\x.dll", "C:\\Windows\\syswow64\\x.dll"},
      // A 32-bit registration's Sysnative is the real System32; a 64-bit program has no Sysnative.
      {V::Bits32, "C:\\Windows\\Sysnative\\x.dll", "C:\\Windows\\System32\\x.dll", "C:\\Windows\\Sysnative\\x.dll"},
      {V::Bits32, "c:\\windows\\SYSNATIVE\\x.dll", "c:\\windows\\System32\\x.dll", "c:\\windows\\Sysnative\\x.dll"},
      {V::Bits64, "C:\\Windows\\Sysnative\\x.dll", "C:\\Windows\\Sysnative\\x.dll", "C:\\Windows\\Sysnative\\x.dll"},
      // The subfolders the redirector leaves alone are System32's own in both views.
      {V::Bits32, "C:\\Windows\\System32\\drivers\\etc\\hosts", "C:\\Windows\\System32\\drivers\\etc\\hosts",
       "C:\\Windows\\System32\\drivers\\etc\\hosts"},
      {V::Bits64, "C:\\Windows\\System32\\drivers\\etc\\hosts", "C:\\Windows\\System32\\drivers\\etc\\hosts",
       "C:\\Windows\\System32\\drivers\\etc\\hosts"},
      {V::Bits32, "C:\\Windows\\System32\\CatRoot\\{x}\\a.cat", "C:\\Windows\\System32\\CatRoot\\{x}\\a.cat",
       "C:\\Windows\\System32\\CatRoot\\{x}\\a.cat"},
      {V::Bits32, "C:\\Windows\\System32\\catroot2\\a.log", "C:\\Windows\\System32\\catroot2\\a.log",
       "C:\\Windows\\System32\\catroot2\\a.log"},
      {V::Bits32, "C:\\Windows\\System32\\DriverStore\\FileRepository\\a.inf",
       "C:\\Windows\\System32\\DriverStore\\FileRepository\\a.inf",
       "C:\\Windows\\System32\\DriverStore\\FileRepository\\a.inf"},
      {V::Bits32, "C:\\Windows\\System32\\LogFiles\\a.log", "C:\\Windows\\System32\\LogFiles\\a.log",
       "C:\\Windows\\System32\\LogFiles\\a.log"},
      {V::Bits32, "C:\\Windows\\System32\\spool", "C:\\Windows\\System32\\spool", "C:\\Windows\\System32\\spool"},
      {V::Bits64, "C:\\Windows\\System32\\spool\\drivers\\x.dll", "C:\\Windows\\System32\\spool\\drivers\\x.dll",
       "C:\\Windows\\System32\\spool\\drivers\\x.dll"},
      // ...as whole names: a longer name, or drivers without etc, is redirected.
      {V::Bits32, "C:\\Windows\\System32\\drivers\\x.sys", "C:\\Windows\\SysWOW64\\drivers\\x.sys",
       "C:\\Windows\\SysWOW64\\drivers\\x.sys"},
      {V::Bits32, "C:\\Windows\\System32\\drivers\\etcetera\\x", "C:\\Windows\\SysWOW64\\drivers\\etcetera\\x",
       "C:\\Windows\\SysWOW64\\drivers\\etcetera\\x"},
      {V::Bits64, "C:\\Windows\\System32\\catroot2x\\a", "C:\\Windows\\System32\\catroot2x\\a",
       "C:\\Windows\\Sysnative\\catroot2x\\a"},
      {V::Bits64, "C:\\Windows\\System32\\spooler.dll", "C:\\Windows\\System32\\spooler.dll",
       "C:\\Windows\\Sysnative\\spooler.dll"},
      // A folder whose name only begins like a system folder is another folder.
      {V::Bits32, "C:\\Windows\\System32x\\x.dll", "C:\\Windows\\System32x\\x.dll", "C:\\Windows\\System32x\\x.dll"},
      {V::Bits64, "C:\\Windows\\System3\\x.dll", "C:\\Windows\\System3\\x.dll", "C:\\Windows\\System3\\x.dll"},
      {V::Bits32, "C:\\WindowsOld\\System32\\x.dll", "C:\\WindowsOld\\System32\\x.dll",
       "C:\\WindowsOld\\System32\\x.dll"},
      {V::Bits32, "C:\\Windows.old\\System32\\x.dll", "C:\\Windows.old\\System32\\x.dll",
       "C:\\Windows.old\\System32\\x.dll"},
      // Another drive, another Windows directory, other folders.
      {V::Bits32, "D:\\Windows\\System32\\x.dll", "D:\\Windows\\System32\\x.dll", "D:\\Windows\\System32\\x.dll"},
      {V::Bits64, "D:\\Windows\\System32\\x.dll", "D:\\Windows\\System32\\x.dll", "D:\\Windows\\System32\\x.dll"},
      {V::Bits32, "C:\\Program Files\\App\\x.dll", "C:\\Program Files\\App\\x.dll", "C:\\Program Files\\App\\x.dll"},
      {V::Bits64, "C:\\Windows\\x.dll", "C:\\Windows\\x.dll", "C:\\Windows\\x.dll"},
      {V::Bits32, "C:\\Windows\\lastgood\\System32\\x.dll", "C:\\Windows\\lastgood\\System32\\x.dll",
       "C:\\Windows\\lastgood\\System32\\x.dll"},
      // Unexpanded, relative and bare names are taken as written: callers expand first.
      {V::Bits32, "%windir%\\System32\\x.dll", "%windir%\\System32\\x.dll", "%windir%\\System32\\x.dll"},
      {V::Bits64, "%SystemRoot%\\system32\\x.dll", "%SystemRoot%\\system32\\x.dll", "%SystemRoot%\\system32\\x.dll"},
      {V::Bits32, "system32\\x.dll", "system32\\x.dll", "system32\\x.dll"},
      {V::Bits64, "\\Windows\\System32\\x.dll", "\\Windows\\System32\\x.dll", "\\Windows\\System32\\x.dll"},
      {V::Bits32, "x.dll", "x.dll", "x.dll"},
      {V::Bits64, "", "", ""},
      {V::Bits32, "C:\\Windows", "C:\\Windows", "C:\\Windows"},
      {V::Bits32, "C:\\Windows\\", "C:\\Windows\\", "C:\\Windows\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " in the " + ViewName(c.view));
    EXPECT_EQ(NativeFileName(c.path, c.view, kNative64), c.native);
    EXPECT_EQ(NativeFileName(c.path, c.view, kWow64), c.native);
    EXPECT_EQ(FileInView(c.path, c.view, kNative64), c.native);
    EXPECT_EQ(FileInView(c.path, c.view, kWow64), c.wow64);
    EXPECT_EQ(NativeFileName(c.path, c.view, kSystem32Bit), c.path);
    EXPECT_EQ(FileInView(c.path, c.view, kSystem32Bit), c.path);
  }
}

// The Windows directory as the system reports it decides what is mapped.
TEST(ViewPath, TheSystemsWindowsDirectoryIsTheOneMapped) {
  struct Case {
    const char* windowsDir;
    const char* path;
    const char* wow64;  // an i686 process, 32-bit view
  };
  const Case cases[] = {
      {"C:\\Windows\\", "C:\\Windows\\System32\\x.dll", "C:\\Windows\\SysWOW64\\x.dll"},  // a trailing separator
      {"c:\\windows", "C:\\WINDOWS\\System32\\x.dll", "C:\\WINDOWS\\SysWOW64\\x.dll"},
      {"D:\\WINNT", "D:\\winnt\\system32\\x.dll", "D:\\winnt\\SysWOW64\\x.dll"},
      {"D:\\WINNT", "C:\\Windows\\System32\\x.dll", "C:\\Windows\\System32\\x.dll"},
      {"", "C:\\Windows\\System32\\x.dll", "C:\\Windows\\System32\\x.dll"},  // not known: nothing is mapped
  };
  for (const Case& c : cases) {
    const TPathSystem system{true, false, c.windowsDir};
    EXPECT_EQ(FileInView(c.path, TRegView::Bits32, system), c.wow64) << c.windowsDir << " " << c.path;
  }
  const TPathSystem unknown{true, false, ""};
  EXPECT_EQ(FileInView("C:\\Windows\\System32\\x.dll", TRegView::Bits64, unknown), "C:\\Windows\\System32\\x.dll");
}

// The registration tool of the view's bitness is started, and handed the file
// by a path that tool can open: a 64-bit tool has no Sysnative, a 32-bit tool
// would have System32 redirected.
TEST(ViewPath, TheViewsOwnProgramGetsAPathItCanOpen) {
  using V = TRegView;
  struct Case {
    const char* system;
    const TPathSystem& paths;
    V view;
    const char* file;
    const char* program;
    const char* argument;
  };
  const Case cases[] = {
      {"i686 on 64-bit", kWow64, V::Bits64, "C:\\Windows\\System32\\x.dll", "C:\\Windows\\Sysnative\\regsvr32.exe",
       "C:\\Windows\\System32\\x.dll"},
      {"i686 on 64-bit", kWow64, V::Default, "C:\\Windows\\System32\\x.dll", "C:\\Windows\\Sysnative\\regsvr32.exe",
       "C:\\Windows\\System32\\x.dll"},
      {"i686 on 64-bit", kWow64, V::Bits32, "C:\\Windows\\System32\\x.dll", "C:\\Windows\\SysWOW64\\regsvr32.exe",
       "C:\\Windows\\SysWOW64\\x.dll"},
      {"i686 on 64-bit", kWow64, V::Bits32, "C:\\Windows\\Sysnative\\x.dll", "C:\\Windows\\SysWOW64\\regsvr32.exe",
       "C:\\Windows\\Sysnative\\x.dll"},
      {"i686 on 64-bit", kWow64, V::Bits64, "C:\\App\\x.dll", "C:\\Windows\\Sysnative\\regsvr32.exe",
       "C:\\App\\x.dll"},
      {"x86_64", kNative64, V::Bits32, "C:\\Windows\\System32\\x.dll", "C:\\Windows\\SysWOW64\\regsvr32.exe",
       "C:\\Windows\\SysWOW64\\x.dll"},
      {"x86_64", kNative64, V::Bits32, "C:\\Windows\\Sysnative\\x.dll", "C:\\Windows\\SysWOW64\\regsvr32.exe",
       "C:\\Windows\\Sysnative\\x.dll"},
      {"x86_64", kNative64, V::Bits64, "C:\\Windows\\System32\\x.dll", "C:\\Windows\\System32\\regsvr32.exe",
       "C:\\Windows\\System32\\x.dll"},
      {"x86_64", kNative64, V::Default, "C:\\Windows\\System32\\x.dll", "C:\\Windows\\System32\\regsvr32.exe",
       "C:\\Windows\\System32\\x.dll"},
      {"32-bit Windows", kSystem32Bit, V::Default, "C:\\Windows\\System32\\x.dll",
       "C:\\Windows\\System32\\regsvr32.exe", "C:\\Windows\\System32\\x.dll"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.system) + ", " + ViewName(c.view) + ", " + c.file);
    EXPECT_EQ(SystemProgramInView("regsvr32.exe", c.view, c.paths), c.program);
    EXPECT_EQ(FileInView(c.file, c.view, ViewProgramPaths(c.view, c.paths)), c.argument);
  }
  EXPECT_EQ(SystemProgramInView("regsvr32.exe", V::Bits32, TPathSystem{true, false, ""}), "regsvr32.exe");
  EXPECT_EQ(SystemProgramInView("regsvr32.exe", V::Bits32, TPathSystem{true, true, "C:\\Windows\\"}),
            "C:\\Windows\\SysWOW64\\regsvr32.exe");
}

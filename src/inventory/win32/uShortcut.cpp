/*
 * Reads a .lnk file through the shell link COM object. It creates the object, loads the file
 * through its IPersistFile interface, then copies the target path and arguments out of fixed-size
 * buffers. The first failing step stops the read and leaves only Error set. ShortcutCommandLine
 * then joins Target and Arguments into one line.
 */
#include "inventory/win32/uShortcut.h"

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "util/win32/uComObject.h"
#include "util/win32/uSystemError.h"
#include "util/win32/uWideText.h"

namespace {

// Longer than any path the system can start: a shortcut holds at most this.
constexpr int kMaxShortcutText = 32768;

// Builds the text stored in TShortcut::Error: the failing call's name, then the system's message
// for the HRESULT, passed as a DWORD.
std::string Failure(const char* call, HRESULT result) {
  return std::string("The shortcut could not be read: ") + call + " failed. " +
         SystemErrorText(static_cast<DWORD>(result));
}

}  // namespace

TShortcut ReadShortcut(const std::string& fileName) {
  TShortcut shortcut;
  TComObject<IShellLinkW> link;
  HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put());
  if (FAILED(result)) {
    shortcut.Error = Failure("CoCreateInstance", result);
    return shortcut;
  }
  TComObject<IPersistFile> file;
  result = link->QueryInterface(IID_IPersistFile, file.put());
  // If QueryInterface fails, Load is not called, and the failure is still reported as
  // IPersistFile::Load.
  if (SUCCEEDED(result)) result = file->Load(Utf8ToWide(fileName).c_str(), STGM_READ);
  if (FAILED(result)) {
    shortcut.Error = Failure("IPersistFile::Load", result);
    return shortcut;
  }
  std::wstring text(kMaxShortcutText, L'\0');
  // The target without asking the shell to look for a moved one (no search, no network).
  result = link->GetPath(text.data(), kMaxShortcutText, nullptr, 0);
  if (FAILED(result)) {
    shortcut.Error = Failure("IShellLinkW::GetPath", result);
    return shortcut;
  }
  // The buffer was zero-filled, so the view ends at the first null and holds only the written
  // path, not all 32768 characters.
  shortcut.Target = WideToUtf8(std::wstring_view(text.c_str()));
  text.assign(kMaxShortcutText, L'\0');
  // A failed GetArguments is not an error: Arguments stays empty and the target is still returned.
  if (SUCCEEDED(link->GetArguments(text.data(), kMaxShortcutText)))
    shortcut.Arguments = WideToUtf8(std::wstring_view(text.c_str()));
  return shortcut;
}

// Example: Target C:\a b\x.exe with Arguments /s gives "C:\a b\x.exe" /s. An empty target gives
// the arguments alone, which may be empty.
std::string ShortcutCommandLine(const TShortcut& shortcut) {
  if (shortcut.Target.empty()) return shortcut.Arguments;
  std::string line = "\"" + shortcut.Target + "\"";
  if (!shortcut.Arguments.empty()) line += " " + shortcut.Arguments;
  return line;
}

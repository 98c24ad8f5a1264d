#include "util/win32/uFileVersion.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <vector>

#include "util/win32/uWideText.h"

namespace {

// Version blocks of real files are a few kilobytes; a larger claim is not version information.
constexpr DWORD kMaxVersionInfoSize = 1u << 20;

std::string QueryString(const std::vector<char>& block, const std::wstring& languagePath, const wchar_t* name) {
  const std::wstring path = languagePath + name;
  wchar_t* value = nullptr;
  UINT length = 0;  // in characters for string values
  if (!VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || !value) {
    return {};
  }
  // The length counts the terminating zero when there is one; never read past the block.
  const char* end = block.data() + block.size();
  const std::size_t room = static_cast<std::size_t>(end - reinterpret_cast<const char*>(value)) / sizeof(wchar_t);
  std::wstring_view text(value, std::min<std::size_t>(length, room));
  return WideToUtf8(text.substr(0, text.find(L'\0')));
}

}  // namespace

TFileVersionStrings ReadFileVersionStrings(const std::string& fileName) {
  TFileVersionStrings strings;
  ReadFileVersionStrings(fileName, strings);
  return strings;
}

bool ReadFileVersionStrings(const std::string& fileName, TFileVersionStrings& out) {
  const std::wstring wideName = Utf8ToWide(fileName);
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(wideName.c_str(), &ignored);
  if (size == 0 || size > kMaxVersionInfoSize) return false;
  std::vector<char> block(size);
  if (!GetFileVersionInfoW(wideName.c_str(), 0, size, block.data())) return false;

  struct TLangCodePage {
    WORD language;
    WORD codePage;
  };
  TLangCodePage* translations = nullptr;
  UINT bytes = 0;
  if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                      &bytes) ||
      !translations || bytes < sizeof(TLangCodePage)) {
    return false;
  }
  wchar_t languagePath[64];
  std::swprintf(languagePath, sizeof languagePath / sizeof *languagePath, L"\\StringFileInfo\\%04x%04x\\",
                translations[0].language, translations[0].codePage);
  TFileVersionStrings strings;
  strings.CompanyName = QueryString(block, languagePath, L"CompanyName");
  strings.FileDescription = QueryString(block, languagePath, L"FileDescription");
  strings.Comments = QueryString(block, languagePath, L"Comments");
  strings.FileVersion = QueryString(block, languagePath, L"FileVersion");
  strings.ProductVersion = QueryString(block, languagePath, L"ProductVersion");
  strings.ProductName = QueryString(block, languagePath, L"ProductName");
  out = std::move(strings);
  return true;
}

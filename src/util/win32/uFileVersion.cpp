#include "util/win32/uFileVersion.h"

#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

// Version blocks of real files are a few kilobytes; a larger claim is not version information.
constexpr DWORD kMaxVersionInfoSize = 1u << 20;

std::string QueryString(const std::vector<char>& block, const char* languagePath, const char* name) {
  std::string path = std::string(languagePath) + name;
  char* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || !value) {
    return {};
  }
  // The length counts the terminating zero when there is one; never read past the block.
  std::string text(value, length);
  if (auto zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
  return text;
}

}  // namespace

TFileVersionStrings ReadFileVersionStrings(const std::string& fileName) {
  TFileVersionStrings strings;
  ReadFileVersionStrings(fileName, strings);
  return strings;
}

bool ReadFileVersionStrings(const std::string& fileName, TFileVersionStrings& out) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(fileName.c_str(), &ignored);
  if (size == 0 || size > kMaxVersionInfoSize) return false;
  std::vector<char> block(size);
  if (!GetFileVersionInfoA(fileName.c_str(), 0, size, block.data())) return false;

  struct TLangCodePage {
    WORD language;
    WORD codePage;
  };
  TLangCodePage* translations = nullptr;
  UINT bytes = 0;
  if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                      &bytes) ||
      !translations || bytes < sizeof(TLangCodePage)) {
    return false;
  }
  char languagePath[64];
  std::snprintf(languagePath, sizeof languagePath, "\\StringFileInfo\\%04x%04x\\", translations[0].language,
                translations[0].codePage);
  TFileVersionStrings strings;
  strings.CompanyName = QueryString(block, languagePath, "CompanyName");
  strings.FileDescription = QueryString(block, languagePath, "FileDescription");
  strings.Comments = QueryString(block, languagePath, "Comments");
  strings.FileVersion = QueryString(block, languagePath, "FileVersion");
  strings.ProductVersion = QueryString(block, languagePath, "ProductVersion");
  strings.ProductName = QueryString(block, languagePath, "ProductName");
  out = std::move(strings);
  return true;
}

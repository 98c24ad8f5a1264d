#include "util/win32/uFileVersion.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <vector>

#include "util/uVersionResource.h"
#include "util/win32/uWideText.h"
#include "util/win32/uWinFile.h"

namespace {

// The languages the system's resource loader looks for first, in its order:
// neutral, this user's interface and locale languages, the system's, English;
// else it takes an image's first.
const std::vector<std::uint16_t>& PreferredResourceLanguages() {
  static const std::vector<std::uint16_t> languages = [] {
    std::vector<std::uint16_t> list;
    auto add = [&](LANGID language) {
      for (const LANGID each : {language, static_cast<LANGID>(MAKELANGID(PRIMARYLANGID(language), SUBLANG_NEUTRAL))})
        if (std::find(list.begin(), list.end(), each) == list.end()) list.push_back(each);
    };
    add(MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
    add(LANGIDFROMLCID(GetThreadLocale()));
    add(GetUserDefaultUILanguage());
    add(GetUserDefaultLangID());
    add(GetSystemDefaultLangID());
    add(MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT));
    return list;
  }();
  return languages;
}

// Version blocks of real files are a few kilobytes; a larger claim is not version information.
constexpr DWORD kMaxVersionInfoSize = 1u << 20;

// The version block is read first into a buffer of this size, without asking
// for its size: the file is then opened and its resources looked up once, not
// twice (size, then block), which halves the cost of a file with version
// information. Real blocks are a few kilobytes; a larger one, or a 16-bit one
// (which the wide queries convert in place and so need the room the size call
// names), is read again the old way.
constexpr DWORD kFirstVersionInfoBytes = 16 * 1024;

// A version block as the system hands it over: its own length and the buffer
// around it. The texts read from it never reach past either.
struct TVersionBlock {
  std::vector<char> bytes;
  std::size_t length = 0;  // of the block itself, at most bytes.size()
};

std::string QueryString(const TVersionBlock& block, const std::wstring& languagePath, const wchar_t* name) {
  const std::wstring path = languagePath + name;
  wchar_t* value = nullptr;
  UINT length = 0;  // in characters for string values
  if (!VerQueryValueW(block.bytes.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || !value) {
    return {};
  }
  // The length counts the terminating zero when there is one; never read past the block.
  const char* end = block.bytes.data() + block.length;
  const char* at = reinterpret_cast<const char*>(value);
  if (at < block.bytes.data() || at >= end) return {};
  const std::size_t room = static_cast<std::size_t>(end - at) / sizeof(wchar_t);
  std::wstring_view text(value, std::min<std::size_t>(length, room));
  return WideToUtf8(text.substr(0, text.find(L'\0')));
}

// The length a 32-bit block gives itself (a WORD, then the value's length,
// its type and the key "VS_VERSION_INFO" in UTF-16); 0 for anything else.
std::size_t WideBlockLength(const std::vector<char>& bytes) {
  static constexpr wchar_t kKey[] = L"VS_VERSION_INFO";
  constexpr std::size_t kKeyOffset = 3 * sizeof(WORD);
  if (bytes.size() < kKeyOffset + sizeof kKey) return 0;
  if (std::memcmp(bytes.data() + kKeyOffset, kKey, sizeof kKey) != 0) return 0;
  WORD length = 0;
  std::memcpy(&length, bytes.data(), sizeof length);
  return length;
}

// The file's version block, or false when it has none or cannot be read.
bool ReadVersionBlock(const std::wstring& fileName, TVersionBlock& block) {
  block.bytes.assign(kFirstVersionInfoBytes, '\0');
  if (!GetFileVersionInfoW(fileName.c_str(), 0, kFirstVersionInfoBytes, block.bytes.data())) return false;
  // A block that fits whole is the same as the one asked for at its size.
  const std::size_t length = WideBlockLength(block.bytes);
  if (length > 0 && length <= kFirstVersionInfoBytes) {
    block.length = length;
    return true;
  }
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(fileName.c_str(), &ignored);
  if (size == 0 || size > kMaxVersionInfoSize) return false;
  block.bytes.assign(size, '\0');
  if (!GetFileVersionInfoW(fileName.c_str(), 0, size, block.bytes.data())) return false;
  const std::size_t wide = WideBlockLength(block.bytes);
  block.length = wide > 0 ? std::min<std::size_t>(wide, size) : size;
  return true;
}

}  // namespace

TFileVersionStrings ReadFileVersionStrings(const std::string& fileName) {
  TFileVersionStrings strings;
  ReadFileVersionStrings(fileName, strings);
  return strings;
}

bool ReadFileVersionStrings(const std::string& fileName, TFileVersionStrings& out) {
  // An image's version block read from its resources directly: a few small
  // reads, where the system's call loads the whole image (ten times the cost).
  // Anything else (a 16-bit program, a file that is no image) the system reads.
  if (TOpenResult opened = OpenWinFile(fileName); opened.Source) {
    TBoundedReader reader(*opened.Source);
    std::string bytes;
    switch (ReadVersionBlock(reader, bytes, PreferredResourceLanguages())) {
      case TVersionBlockRead::NoBlock: return false;
      case TVersionBlockRead::Found:
        if (ParseVersionStrings(bytes, out)) return true;
        break;
      case TVersionBlockRead::NotImage: break;
    }
  }
  TVersionBlock block;
  if (!ReadVersionBlock(Utf8ToWide(fileName), block)) return false;

  struct TLangCodePage {
    WORD language;
    WORD codePage;
  };
  TLangCodePage* translations = nullptr;
  UINT bytes = 0;
  if (!VerQueryValueW(block.bytes.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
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

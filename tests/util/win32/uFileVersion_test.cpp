// Version strings read from real files, compared with the plain reading that
// defines them: the block's size asked first, then the block at that size,
// then each string asked of it.
#include "util/win32/uFileVersion.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "util/win32/uWideText.h"

namespace {

std::string ReferenceQuery(const std::vector<char>& block, const std::wstring& path) {
  wchar_t* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || !value) return {};
  const std::wstring_view text(value, length);
  return WideToUtf8(text.substr(0, text.find(L'\0')));
}

// The version strings as the plain two calls give them; nothing for a file
// without version information.
std::optional<TFileVersionStrings> ReferenceStrings(const std::wstring& file) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  if (size == 0) return std::nullopt;
  std::vector<char> block(size);
  if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return std::nullopt;
  WORD* translation = nullptr;
  UINT bytes = 0;
  if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &bytes) ||
      bytes < 2 * sizeof(WORD)) {
    return std::nullopt;
  }
  wchar_t language[64];
  swprintf(language, 64, L"\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
  const std::wstring prefix = language;
  return TFileVersionStrings{ReferenceQuery(block, prefix + L"CompanyName"),
                             ReferenceQuery(block, prefix + L"FileDescription"),
                             ReferenceQuery(block, prefix + L"Comments"),
                             ReferenceQuery(block, prefix + L"FileVersion"),
                             ReferenceQuery(block, prefix + L"ProductVersion"),
                             ReferenceQuery(block, prefix + L"ProductName")};
}

void ExpectSameAsReference(const std::wstring& file) {
  SCOPED_TRACE(WideToUtf8(file));
  const std::optional<TFileVersionStrings> expected = ReferenceStrings(file);
  TFileVersionStrings read;
  read.Comments = "untouched";
  ASSERT_EQ(ReadFileVersionStrings(WideToUtf8(file), read), expected.has_value());
  if (!expected) {
    EXPECT_EQ(read.Comments, "untouched");
    return;
  }
  EXPECT_EQ(read.CompanyName, expected->CompanyName);
  EXPECT_EQ(read.FileDescription, expected->FileDescription);
  EXPECT_EQ(read.Comments, expected->Comments);
  EXPECT_EQ(read.FileVersion, expected->FileVersion);
  EXPECT_EQ(read.ProductVersion, expected->ProductVersion);
  EXPECT_EQ(read.ProductName, expected->ProductName);
}

// One node of a version block: its length, its value's length, its type, its
// key, then the value and the children, each on a four-byte boundary.
std::vector<char> VersionNode(const std::wstring& key, const std::vector<char>& value, WORD valueLength, WORD type,
                              const std::vector<std::vector<char>>& children) {
  std::vector<char> node(3 * sizeof(WORD));
  auto pad = [&] { node.resize((node.size() + 3) & ~std::size_t{3}, '\0'); };
  const char* keyBytes = reinterpret_cast<const char*>(key.c_str());
  node.insert(node.end(), keyBytes, keyBytes + (key.size() + 1) * sizeof(wchar_t));
  pad();
  node.insert(node.end(), value.begin(), value.end());
  for (const std::vector<char>& child : children) {
    pad();
    node.insert(node.end(), child.begin(), child.end());
  }
  const WORD header[3] = {static_cast<WORD>(node.size()), valueLength, type};
  std::memcpy(node.data(), header, sizeof header);
  return node;
}

std::vector<char> StringNode(const std::wstring& key, const std::wstring& text) {
  const char* bytes = reinterpret_cast<const char*>(text.c_str());
  return VersionNode(key, std::vector<char>(bytes, bytes + (text.size() + 1) * sizeof(wchar_t)),
                     static_cast<WORD>(text.size() + 1), 1, {});
}

// A whole version block in US English with these strings.
std::vector<char> VersionBlock(const std::vector<std::pair<std::wstring, std::wstring>>& strings) {
  VS_FIXEDFILEINFO fixed{};
  fixed.dwSignature = 0xFEEF04BD;
  fixed.dwStrucVersion = 0x10000;
  std::vector<std::vector<char>> nodes;
  for (const auto& [key, text] : strings) nodes.push_back(StringNode(key, text));
  const WORD translation[2] = {0x0409, 0x04B0};
  const char* translationBytes = reinterpret_cast<const char*>(translation);
  return VersionNode(
      L"VS_VERSION_INFO",
      std::vector<char>(reinterpret_cast<const char*>(&fixed), reinterpret_cast<const char*>(&fixed) + sizeof fixed),
      sizeof fixed, 0,
      {VersionNode(L"StringFileInfo", {}, 0, 1, {VersionNode(L"040904b0", {}, 0, 1, nodes)}),
       VersionNode(L"VarFileInfo", {}, 0, 1,
                   {VersionNode(L"Translation",
                                std::vector<char>(translationBytes, translationBytes + sizeof translation),
                                sizeof translation, 0, {})})});
}

}  // namespace

// Every program and library of the system folders, with and without version
// information, reads as the plain reading reads it.
TEST(ReadFileVersionStrings, SystemFilesReadAsThePlainReadingReadsThem) {
  wchar_t folder[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryW(folder, MAX_PATH), 0u);
  int files = 0, versioned = 0;
  for (const wchar_t* pattern : {L"\\*.dll", L"\\*.exe", L"\\*.ocx"}) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((std::wstring(folder) + pattern).c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) continue;
    do {
      const std::wstring file = std::wstring(folder) + L"\\" + found.cFileName;
      ExpectSameAsReference(file);
      ++files;
      if (ReferenceStrings(file)) ++versioned;
    } while (FindNextFileW(find, &found) && !HasFatalFailure());
    FindClose(find);
  }
  EXPECT_GT(versioned, 20);
  EXPECT_GT(files, versioned);  // some without version information too
  ExpectSameAsReference(std::wstring(folder) + L"\\no-such-file.dll");
}

// Version blocks of several sizes written into a copy of a system library:
// small ones, and ones too large for the first buffer, which are read again
// at their size; every string whole.
TEST(ReadFileVersionStrings, BlocksOfEverySizeReadWhole) {
  wchar_t folder[MAX_PATH], temp[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryW(folder, MAX_PATH), 0u);
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  const std::wstring copy = std::wstring(temp) + L"nbversion-" + std::to_wstring(GetCurrentProcessId()) + L".dll";
  for (const std::size_t comments : {0u, 100u, 7000u, 8200u, 9000u, 20000u}) {
    SCOPED_TRACE(comments);
    ASSERT_TRUE(CopyFileW((std::wstring(folder) + L"\\vbscript.dll").c_str(), copy.c_str(), FALSE));
    const std::wstring text(comments, L'c');
    const std::vector<char> block =
        VersionBlock({{L"CompanyName", L"Big Company"}, {L"Comments", text}, {L"FileVersion", L"1.2.3.4"}});
    HANDLE update = BeginUpdateResourceW(copy.c_str(), TRUE);  // the library's own resources go
    ASSERT_NE(update, nullptr);
    ASSERT_TRUE(UpdateResourceW(update, MAKEINTRESOURCEW(16), MAKEINTRESOURCEW(1),
                                MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), const_cast<char*>(block.data()),
                                static_cast<DWORD>(block.size())));
    ASSERT_TRUE(EndUpdateResourceW(update, FALSE));
    TFileVersionStrings read;
    ASSERT_TRUE(ReadFileVersionStrings(WideToUtf8(copy), read));
    EXPECT_EQ(read.CompanyName, "Big Company");
    EXPECT_EQ(read.Comments, std::string(comments, 'c'));
    EXPECT_EQ(read.FileVersion, "1.2.3.4");
    ExpectSameAsReference(copy);
  }
  DeleteFileW(copy.c_str());
}

// Entry point of every test program of the Windows builds.
//
// NB_TEST_TEMP (set by CTest to the entry's name) gives the program a temporary
// folder of its own, <temporary folder>\<name>\, emptied at start, so what a
// test finds in or leaves in its temporary folder is its own. Under Wine, TEMP and TMP
// come from the prefix's registry, not from the Linux environment, so they are
// set here, for this process and every process its tests start. Without the
// variable the program keeps the folder it was given.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// A wide text as UTF-8, for messages.
std::string Utf8Of(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                       nullptr);
  std::string result(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr, nullptr);
  return result;
}

// A name CTest gives: a single folder name, never a path.
bool IsPlainFolderName(const std::wstring& name) {
  return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"\\/:*?\"<>|") == std::wstring::npos;
}

// Points TEMP and TMP at an empty folder of the given name inside the current
// temporary folder. Returns what went wrong, empty on success.
std::string UsePrivateTempFolder(const std::wstring& name) {
  if (!IsPlainFolderName(name)) return "NB_TEST_TEMP must name a folder, not a path";
  wchar_t base[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, base);
  if (length == 0 || length > MAX_PATH) return "the temporary folder is unknown";
  const std::filesystem::path folder = std::filesystem::path(base) / name;
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);  // what an earlier run of this entry left
  if (ec) return "cannot empty " + Utf8Of(folder.wstring()) + ": " + ec.message();
  std::filesystem::create_directories(folder, ec);
  if (ec) return "cannot create " + Utf8Of(folder.wstring()) + ": " + ec.message();
  const std::wstring value = folder.wstring() + L"\\";
  if (!SetEnvironmentVariableW(L"TEMP", value.c_str()) || !SetEnvironmentVariableW(L"TMP", value.c_str()))
    return "cannot set TEMP and TMP";
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  wchar_t name[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"NB_TEST_TEMP", name, MAX_PATH);
  if (length >= MAX_PATH) {
    std::fprintf(stderr, "NB_TEST_TEMP is too long\n");
    return 1;
  }
  if (length > 0) {
    const std::string failure = UsePrivateTempFolder(name);
    if (!failure.empty()) {
      std::fprintf(stderr, "test temporary folder: %s\n", failure.c_str());
      return 1;
    }
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

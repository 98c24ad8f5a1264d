/*
 * Answers the bitness questions of registry reading: whether Windows is 64-bit, which views to
 * walk (or a test's override), the access flag for a view, and the native name of an open key.
 * RegKeyObjectName reads that name through NtQueryKey, bound once from ntdll, and IsSameRegKey
 * compares two such names.
 */
#include "util/win32/uRegViewAccess.h"

#include <winternl.h>

#include <algorithm>
#include <vector>

namespace {

// KEY_NAME_INFORMATION of the native registry calls: the key's full name.
constexpr int kKeyNameInformation = 3;
struct TKeyNameInformation {
  ULONG NameLength;  // in bytes
  WCHAR Name[1];
};
using TNtQueryKey = LONG(NTAPI*)(HANDLE key, int informationClass, PVOID information, ULONG length,
                                 PULONG resultLength);

// Bound once, on the first call; null when ntdll or the export is missing, which makes
// RegKeyObjectName return empty.
TNtQueryKey NtQueryKeyEntry() {
  static const TNtQueryKey entry = [] {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll ? reinterpret_cast<TNtQueryKey>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryKey")))
                 : nullptr;
  }();
  return entry;
}

}  // namespace

bool SystemIs64Bit() {
#if defined(_WIN64)
  return true;
#else
  static const bool wow64 = [] {
    BOOL underWow64 = FALSE;
    // A 32-bit build running under WOW64 means a 64-bit system; a failing call counts as 32-bit.
    return IsWow64Process(GetCurrentProcess(), &underWow64) && underWow64;
  }();
  return wow64;
#endif
}

namespace {

std::optional<std::vector<TRegView>>& OverriddenViews() {
  static std::optional<std::vector<TRegView>> views;
  return views;
}

}  // namespace

std::vector<TRegView> SystemRegViews() {
  // A set override, even an empty list, wins over the system's views.
  if (const auto& overridden = OverriddenViews()) return *overridden;
  return RegViewsToRead(SystemIs64Bit());
}

void OverrideRegViews(std::optional<std::vector<TRegView>> views) { OverriddenViews() = std::move(views); }

REGSAM RegViewAccess(TRegView view) {
  switch (view) {
    case TRegView::Bits64:
      return KEY_WOW64_64KEY;
    case TRegView::Bits32:
      return KEY_WOW64_32KEY;
    case TRegView::Default:
      break;
  }
  return 0;
}

std::wstring RegKeyObjectName(HKEY key) {
  const TNtQueryKey query = NtQueryKeyEntry();
  if (!query || !key) return {};
  // A key name is at most 255 characters a level and 32767 in all.
  std::vector<unsigned char> buffer(sizeof(ULONG) + 32768 * sizeof(WCHAR));
  ULONG length = 0;
  // A negative NTSTATUS is failure.
  if (query(key, kKeyNameInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &length) < 0) return {};
  const auto* info = reinterpret_cast<const TKeyNameInformation*>(buffer.data());
  // The reported length is clamped to the bytes the buffer holds after the length field.
  const std::size_t bytes = std::min<std::size_t>(info->NameLength, buffer.size() - sizeof(ULONG));
  return std::wstring(info->Name, bytes / sizeof(WCHAR));
}

bool IsSameRegKey(HKEY a, HKEY b) {
  if (!a || !b) return false;
  const std::wstring name = RegKeyObjectName(a);
  return !name.empty() && name == RegKeyObjectName(b);
}

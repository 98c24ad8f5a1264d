#pragma once
// Registry values named as only the native call can name them: a counted name
// that holds a zero character ("Tool\0hidden"). The wide registry calls take
// names up to their first zero, so such a value is out of their reach by name
// (a program that lists it and then asks for it by name gets the value "Tool",
// or none); listing is the only way to read it.
#include <windows.h>

#include <string_view>

// Sets a value of that exact name (zeros included); true on success.
inline bool SetValueWithCountedName(HKEY key, std::wstring_view name, DWORD type, const void* data, DWORD bytes) {
  struct TCountedName {
    USHORT Length;
    USHORT MaximumLength;
    const wchar_t* Buffer;
  };
  using TNtSetValueKey = LONG(NTAPI*)(HANDLE, const TCountedName*, ULONG, ULONG, const void*, ULONG);
  const auto setValue = reinterpret_cast<TNtSetValueKey>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtSetValueKey")));
  if (!setValue || name.size() * sizeof(wchar_t) > 0xFFFF) return false;
  const TCountedName counted{static_cast<USHORT>(name.size() * sizeof(wchar_t)),
                             static_cast<USHORT>(name.size() * sizeof(wchar_t)), name.data()};
  return setValue(key, &counted, 0, type, data, bytes) == 0;
}

#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The program's own name and version, taken from its version information.
// The Win32 accessor AppInfo() (update/win32/uAppInfo.h) fills it from the
// program file once; the fields never change afterwards.
class TAppInfo {
public:
  TAppInfo() = default;
  TAppInfo(std::string productName, std::string productVersion, std::string_view fileVersion);

  std::string ProductVersion;
  std::string ProductName;
  std::int32_t VersionNumber = 0;
};

// The four dot-separated components of a "FileVersion" value written one after
// the other and read as a decimal number: "1.4.0.1" gives 1401, "2.10.0.3" gives
// 21003. Anything that does not give a valid 32-bit number gives 0, and so does
// a value with fewer than four components.
std::int32_t VersionNumberOf(std::string_view fileVersion);

#pragma once
#include <string>

// The string values of a file's version information (first language block).
struct TFileVersionStrings {
  std::string CompanyName;
  std::string FileDescription;
  std::string Comments;
  std::string FileVersion;
  std::string ProductVersion;
  std::string ProductName;
};

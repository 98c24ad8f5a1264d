#pragma once
#include <string>

// The string values of a file's version information, from its first language
// block. A file without version information, or any error while reading it,
// gives empty strings.
struct TFileVersionStrings {
  std::string CompanyName;
  std::string FileDescription;
  std::string Comments;
  std::string FileVersion;
  std::string ProductVersion;
  std::string ProductName;
};

TFileVersionStrings ReadFileVersionStrings(const std::string& fileName);

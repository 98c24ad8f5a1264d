#pragma once
// Paths of files the build made, as the program under test sees them.
#include <string>

#if defined(_WIN32)
// Under Wine the Linux root is drive Z:.
inline std::string BuildPath(const std::string& relative) {
  std::string path = std::string("Z:") + NB_BINARY_DIR + "/" + relative;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}
#else
inline std::string BuildPath(const std::string& relative) { return std::string(NB_BINARY_DIR) + "/" + relative; }
#endif

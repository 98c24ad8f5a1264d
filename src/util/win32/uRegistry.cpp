#include "util/win32/uRegistry.h"

TRegKey OpenRegKey(TRegRoot root, const std::string& subKey, REGSAM access) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(RootKeyToHKey(root), subKey.c_str(), 0, access, &key) != ERROR_SUCCESS) {
    return TRegKey();
  }
  return TRegKey(key);
}

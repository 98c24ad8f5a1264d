#pragma once
// The public keys an update file's signature must come from, compiled in from
// the repository's keys/ folder (and, in the test builds, the build's own
// throw-away key): see keys/CMakeLists.txt.
#include <span>
#include <string_view>

struct TTrustedUpdateKey {
  std::string_view name;  // the key file's name without .pem
  std::string_view pem;   // its PEM text
};

std::span<const TTrustedUpdateKey> TrustedUpdateKeys();

/*
 * Matches the scheme prefix in any case and requires a host right after it. It then rejects the
 * whole text, prefix included, if any byte is a blank, a control byte, DEL, a double quote, a
 * backslash or an angle bracket.
 */
#include "http/uWebAddress.h"

#include <cstddef>

#include "util/uText.h"

bool IsWebAddress(std::string_view text) {
  std::string_view rest;
  if (StartsWithIgnoringAsciiCase(text, "http://")) {
    rest = text.substr(7);
  } else if (StartsWithIgnoringAsciiCase(text, "https://")) {
    rest = text.substr(8);
  } else {
    return false;
  }
  // A host must follow: "http:///x" or "http://" alone is not an address.
  if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#') return false;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F || c == '"' || c == '\\' || c == '<' || c == '>') return false;
  }
  return true;
}

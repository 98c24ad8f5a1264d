/*
 * Fills a fixed error text by putting a number or a text in place of its %d or %s marker.
 */
#include "util/uErrors.h"

#include <string_view>

namespace {

std::string Substitute(std::string_view format, std::string_view marker, const std::string& value) {
  std::string out(format);
  // Only the first marker is replaced. A format without one comes back unchanged.
  if (auto at = out.find(marker); at != std::string::npos) out.replace(at, marker.size(), value);
  return out;
}

}  // namespace

std::string FormatError(const char* format, long long number) {
  return Substitute(format, "%d", std::to_string(number));
}

std::string FormatError(const char* format, const std::string& text) { return Substitute(format, "%s", text); }

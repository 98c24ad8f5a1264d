#include "update/uAppInfo.h"

#include <charconv>
#include <vector>

namespace {

constexpr std::size_t kVersionComponents = 4;

// Reads a whole text as a signed decimal 32-bit integer the way the version
// number has always been read: an optional sign, then digits only.
bool ParseInt32(std::string_view text, std::int32_t& value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  auto [end, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && end == last;
}

}  // namespace

std::int32_t VersionNumberOf(std::string_view fileVersion) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = fileVersion.find('.', start);
    parts.push_back(fileVersion.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts.size() < kVersionComponents) return 0;
  std::string joined;
  for (std::size_t i = 0; i < kVersionComponents; ++i) joined += parts[i];
  std::int32_t number = 0;
  return ParseInt32(joined, number) ? number : 0;
}

TAppInfo::TAppInfo(std::string productName, std::string productVersion, std::string_view fileVersion)
    : ProductVersion(std::move(productVersion)),
      ProductName(std::move(productName)),
      VersionNumber(VersionNumberOf(fileVersion)) {}

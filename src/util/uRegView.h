#pragma once
// The registry views of a 64-bit Windows: the 64-bit one, which its own
// programs see, and the 32-bit one (the Wow6432Node keys), which 32-bit
// programs see and which Windows starts from as well. A reader of the
// inspected system walks both, whatever its own bitness; a 32-bit Windows has
// one. The system calls that differ by bitness are in util/win32/uRegViewAccess.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

enum class TRegView : std::uint8_t {
  // The only view of a 32-bit system, or a key the two views of a 64-bit
  // system share (most of HKEY_CURRENT_USER): one key, opened the same in both.
  Default = 0,
  Bits64 = 1,  // the 64-bit view of a 64-bit system: its native one
  Bits32 = 2,  // the 32-bit view of a 64-bit system
};

// The views a reader walks, in order: the 64-bit then the 32-bit one on a
// 64-bit system, the one view on a 32-bit system.
std::vector<TRegView> RegViewsToRead(bool system64);

// The views a place of the inspected system is read in, from those of
// RegViewsToRead in which its key opened (in that order): each of them, or
// Default alone when the keys opened are known to be one key the views share.
std::vector<TRegView> ViewsOfPlace(const std::vector<TRegView>& opened, bool shared);

// How a view is named in the console scanner's table, CSV and JSON and in a
// quarantine manifest: "64-bit", "32-bit", empty for Default.
std::string_view RegViewName(TRegView view);
// The view of such a name; nothing for any other text.
std::optional<TRegView> RegViewOfName(std::string_view name);

// What follows an item's name or a place where the view is not the system's
// native one (" (32-bit)"); empty for the others.
std::string_view RegViewSuffix(TRegView view);

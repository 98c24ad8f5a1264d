#pragma once
// A PE image's version information read through the bounded reader: the
// version block of its resources, and the strings of the block's first
// translation. What the system's version calls give for such an image, in a
// few small reads of the file instead of loading the image: the scan asks this
// of every file an autostart item names.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "util/uByteReader.h"
#include "util/uVersionStrings.h"

// Largest version block read; real ones are a few kilobytes.
inline constexpr std::size_t kMaxVersionBlockBytes = 1u << 20;
// Resource directories hold a handful of entries each; a crafted count can
// claim 65535 named and as many numbered ones.
inline constexpr std::size_t kMaxResourceEntries = 4096;
// Images have a few sections; the format allows 65535.
inline constexpr std::size_t kMaxImageSections = 1024;

// What reading the block found.
enum class TVersionBlockRead {
  Found,     // the block is in `block`
  NoBlock,   // a PE image without version information
  NotImage,  // no PE image (a script, a 16-bit program, something else): ask the system
};

// The block of the image's version resource: of resource type 16, the name 1
// (else the first name), in the first of `languages` it has (language ids, as
// the system's resource loader prefers them for this user), else in its first
// language.
TVersionBlockRead ReadVersionBlock(TBoundedReader& reader, std::string& block,
                                   std::span<const std::uint16_t> languages = {});

// The strings of the block's StringFileInfo table that the first entry of its
// VarFileInfo\Translation names (the table's name compared without regard to
// case); a string the table lacks is empty. False, with `out` untouched, when
// the block is not a 32-bit version block or names no translation.
bool ParseVersionStrings(std::string_view block, TFileVersionStrings& out);

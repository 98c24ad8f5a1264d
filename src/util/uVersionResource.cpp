#include "util/uVersionResource.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

#include "util/uUtf8.h"

namespace {

constexpr std::uint16_t kDosMagic = 0x5A4D;        // "MZ"
constexpr std::uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint32_t kResourceDirectory = 2;  // index among the data directories
constexpr std::uint32_t kVersionType = 16;       // RT_VERSION
constexpr std::uint32_t kVersionName = 1;        // VS_VERSION_INFO
constexpr std::uint32_t kSubdirectoryBit = 0x80000000u;
constexpr std::uint32_t kNameIsStringBit = 0x80000000u;

struct TSection {
  std::uint32_t Address, Size, RawOffset;
};

// The sections of an image, to find a relative address in the file.
class TImageMap {
public:
  bool Read(TBoundedReader& reader, TFilePos table, std::uint16_t count) {
    if (count > kMaxImageSections) return false;
    for (std::uint16_t i = 0; i < count; ++i) {
      const TFilePos at = table + static_cast<TFilePos>(i) * 40;
      const auto virtualSize = reader.U32(at + 8), address = reader.U32(at + 12), rawSize = reader.U32(at + 16),
                 rawOffset = reader.U32(at + 20);
      if (!virtualSize || !address || !rawSize || !rawOffset) return false;
      sections_[i] = {*address, std::max(*virtualSize, *rawSize), *rawOffset};
      count_ = i + 1u;
    }
    return true;
  }
  // The file position of a relative address; nothing outside every section.
  std::optional<TFilePos> Offset(std::uint32_t address) const {
    for (std::size_t i = 0; i < count_; ++i) {
      const TSection& s = sections_[i];
      if (address >= s.Address && address - s.Address < s.Size)
        return static_cast<TFilePos>(s.RawOffset) + (address - s.Address);
    }
    return std::nullopt;
  }

private:
  TSection sections_[kMaxImageSections] = {};
  std::size_t count_ = 0;
};

// One entry of a resource directory: its name or number, and where it points
// (below the resources' start).
struct TResourceEntry {
  std::uint32_t Name;
  std::uint32_t Target;
};

// The entry of a directory with the first of the numbers `ids` it has, or
// (with `firstOtherwise`) its first entry; nothing when there is none.
std::optional<TResourceEntry> FindEntry(TBoundedReader& reader, const TImageMap& map, std::uint32_t resources,
                                        std::uint32_t directory, std::span<const std::uint32_t> ids,
                                        bool firstOtherwise) {
  const std::optional<TFilePos> at = map.Offset(resources + directory);
  if (!at) return std::nullopt;
  const auto named = reader.U16(*at + 12), numbered = reader.U16(*at + 14);
  if (!named || !numbered) return std::nullopt;
  const std::size_t count = std::min<std::size_t>(std::size_t{*named} + *numbered, kMaxResourceEntries);
  std::optional<TResourceEntry> first;
  std::optional<TResourceEntry> best;
  std::size_t bestRank = ids.size();
  for (std::size_t i = 0; i < count && !(best && bestRank == 0); ++i) {
    const TFilePos entry = *at + 16 + static_cast<TFilePos>(i) * 8;
    const auto name = reader.U32(entry), target = reader.U32(entry + 4);
    if (!name || !target) break;
    if (!first) first = TResourceEntry{*name, *target};
    if (*name & kNameIsStringBit) continue;
    for (std::size_t rank = 0; rank < bestRank; ++rank) {
      if (ids[rank] != *name) continue;
      best = TResourceEntry{*name, *target};
      bestRank = rank;
      break;
    }
  }
  if (best) return best;
  return firstOtherwise ? first : std::nullopt;
}

}  // namespace

TVersionBlockRead ReadVersionBlock(TBoundedReader& reader, std::string& block,
                                   std::span<const std::uint16_t> languages) {
  if (reader.U16(0) != kDosMagic) return TVersionBlockRead::NotImage;
  const std::optional<std::uint32_t> peOffset = reader.U32(0x3C);
  if (!peOffset || reader.U32(*peOffset) != kPeSignature) return TVersionBlockRead::NotImage;
  const TFilePos fileHeader = static_cast<TFilePos>(*peOffset) + 4;
  const auto sectionCount = reader.U16(fileHeader + 2), optionalSize = reader.U16(fileHeader + 16);
  const TFilePos optional = fileHeader + 20;
  const std::optional<std::uint16_t> magic = reader.U16(optional);
  if (!sectionCount || !optionalSize || !magic) return TVersionBlockRead::NotImage;
  if (*magic != kPe32Magic && *magic != kPe32PlusMagic) return TVersionBlockRead::NotImage;
  const bool plus = *magic == kPe32PlusMagic;
  const std::optional<std::uint32_t> directories = reader.U32(optional + (plus ? 108 : 92));
  if (!directories || *directories <= kResourceDirectory) return TVersionBlockRead::NoBlock;
  const TFilePos directory = optional + (plus ? 112 : 96) + kResourceDirectory * 8;
  if (directory + 8 > optional + *optionalSize) return TVersionBlockRead::NoBlock;
  const std::optional<std::uint32_t> resources = reader.U32(directory);
  if (!resources || *resources == 0) return TVersionBlockRead::NoBlock;

  auto map = std::make_unique<TImageMap>();
  if (!map->Read(reader, optional + *optionalSize, *sectionCount)) return TVersionBlockRead::NoBlock;
  // Type, name, language: three directories deep, then the data entry.
  const std::uint32_t type16[] = {kVersionType}, name1[] = {kVersionName};
  const auto type = FindEntry(reader, *map, *resources, 0, type16, false);
  if (!type || !(type->Target & kSubdirectoryBit)) return TVersionBlockRead::NoBlock;
  const auto name = FindEntry(reader, *map, *resources, type->Target & ~kSubdirectoryBit, name1, true);
  if (!name || !(name->Target & kSubdirectoryBit)) return TVersionBlockRead::NoBlock;
  std::vector<std::uint32_t> wanted(languages.begin(), languages.end());
  const auto language = FindEntry(reader, *map, *resources, name->Target & ~kSubdirectoryBit, wanted, true);
  if (!language || (language->Target & kSubdirectoryBit)) return TVersionBlockRead::NoBlock;
  const std::optional<TFilePos> data = map->Offset(*resources + language->Target);
  if (!data) return TVersionBlockRead::NoBlock;
  const auto address = reader.U32(*data), size = reader.U32(*data + 4);
  if (!address || !size || *size == 0 || *size > kMaxVersionBlockBytes) return TVersionBlockRead::NoBlock;
  const std::optional<TFilePos> bytes = map->Offset(*address);
  if (!bytes) return TVersionBlockRead::NoBlock;
  block.assign(*size, '\0');
  block.resize(reader.ReadUpTo(*bytes, std::as_writable_bytes(std::span(block.data(), block.size()))));
  return block.empty() ? TVersionBlockRead::NoBlock : TVersionBlockRead::Found;
}

namespace {

// One node of a version block: its key, its value's bytes, and its children.
struct TVersionNode {
  std::u16string Key;
  std::string_view Value;      // the value's bytes as its length and type give them, within the node
  std::string_view ValueTail;  // from the value to the end of the node's parent: where a string's text may run
  std::size_t ValueUnits = 0;  // the value's length as the node states it
  std::string_view Children;
};

std::uint16_t Word(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

std::size_t Align4(std::size_t at) { return (at + 3) & ~std::size_t{3}; }

// The node at the start of `bytes`, and in `rest` what follows it; nothing
// when no whole node header is there.
std::optional<TVersionNode> NextNode(std::string_view bytes, std::string_view& rest) {
  if (bytes.size() < 6) return std::nullopt;
  const std::size_t length = Word(bytes, 0);
  if (length < 6) return std::nullopt;
  const std::string_view node = bytes.substr(0, std::min(length, bytes.size()));
  rest = bytes.substr(std::min(Align4(length), bytes.size()));
  TVersionNode parsed;
  parsed.ValueUnits = Word(node, 2);
  const bool text = Word(node, 4) == 1;
  std::size_t at = 6;
  for (; at + 1 < node.size(); at += 2) {
    const char16_t c = Word(node, at);
    if (c == 0) break;
    parsed.Key += c;
  }
  at = Align4(at + 2);
  if (at > node.size()) at = node.size();
  const std::size_t valueBytes = text ? parsed.ValueUnits * 2 : parsed.ValueUnits;
  parsed.Value = node.substr(at, std::min(valueBytes, node.size() - at));
  parsed.ValueTail = bytes.substr(at);
  const std::size_t children = std::min(Align4(at + valueBytes), node.size());
  parsed.Children = node.substr(children);
  return parsed;
}

// The child of a node's children with that key (compared without regard to case).
std::optional<TVersionNode> Child(std::string_view children, std::u16string_view key) {
  for (std::size_t guard = 0; guard < kMaxResourceEntries && !children.empty(); ++guard) {
    std::string_view rest;
    std::optional<TVersionNode> node = NextNode(children, rest);
    if (!node) return std::nullopt;
    auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    bool same = node->Key.size() == key.size();
    for (std::size_t i = 0; same && i < key.size(); ++i) same = fold(node->Key[i]) == fold(key[i]);
    if (same) return node;
    children = rest;
  }
  return std::nullopt;
}

std::u16string Utf16Of(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// A string's text as the system's query hands it over: its stated length in
// characters whatever its type says, never past its parent, up to its first zero.
std::string TextOf(const TVersionNode& node) {
  std::u16string text;
  const std::size_t bytes = std::min(node.ValueUnits * 2, node.ValueTail.size());
  for (std::size_t at = 0; at + 1 < bytes; at += 2) {
    const char16_t c = Word(node.ValueTail, at);
    if (c == 0) break;
    text += c;
  }
  return Utf16ToUtf8(text);
}

}  // namespace

bool ParseVersionStrings(std::string_view block, TFileVersionStrings& out) {
  std::string_view rest;
  // A 16-bit block has its key where a 32-bit one has its type.
  if (block.size() < 6 || static_cast<unsigned char>(block[4]) >= 0x20) return false;
  const std::optional<TVersionNode> root = NextNode(block, rest);
  if (!root) return false;
  const std::optional<TVersionNode> variables = Child(root->Children, u"VarFileInfo");
  if (!variables) return false;
  const std::optional<TVersionNode> translation = Child(variables->Children, u"Translation");
  if (!translation || translation->Value.size() < 4) return false;
  char table[16];
  std::snprintf(table, sizeof table, "%04x%04x", Word(translation->Value, 0), Word(translation->Value, 2));

  TFileVersionStrings strings;
  const std::optional<TVersionNode> files = Child(root->Children, u"StringFileInfo");
  const std::optional<TVersionNode> language = files ? Child(files->Children, Utf16Of(table)) : std::nullopt;
  if (language) {
    auto read = [&](std::u16string_view key) {
      const std::optional<TVersionNode> value = Child(language->Children, key);
      return value ? TextOf(*value) : std::string();
    };
    strings.CompanyName = read(u"CompanyName");
    strings.FileDescription = read(u"FileDescription");
    strings.Comments = read(u"Comments");
    strings.FileVersion = read(u"FileVersion");
    strings.ProductVersion = read(u"ProductVersion");
    strings.ProductName = read(u"ProductName");
  }
  out = std::move(strings);
  return true;
}

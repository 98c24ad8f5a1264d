#pragma once
// One signature record, as every database holds it and the scan keeps it.
#include <cstdint>
#include <string_view>
#include <vector>

// One signature record: its verdict letter and three texts, which live in the
// record text of the load that made it (laid out key, description, entry name).
// Records never move once loaded: lookups hand out pointers that callers keep
// for the life of the database object, and the texts stay with them.
struct TVirusItem {
public:
  TVirusItem() = default;
  TVirusItem(const char* texts, std::uint32_t keyLength, std::uint32_t descriptionLength,
             std::uint32_t entryNameLength, char verdict) noexcept
      : texts_(texts), keyLength_(keyLength), descriptionLength_(descriptionLength),
        entryNameLength_(entryNameLength), Verdict(verdict) {}

  std::string_view Key() const noexcept { return {texts_, keyLength_}; }
  std::string_view Description() const noexcept { return {texts_ + keyLength_, descriptionLength_}; }
  std::string_view EntryName() const noexcept {
    return {texts_ + keyLength_ + descriptionLength_, entryNameLength_};
  }

private:
  // A pointer and three lengths rather than three views: a hundred thousand
  // records then take 24 bytes each beside their text, not 56.
  const char* texts_ = "";
  std::uint32_t keyLength_ = 0;
  std::uint32_t descriptionLength_ = 0;
  std::uint32_t entryNameLength_ = 0;

public:
  char Verdict = '\0';
};
using PVirusItem = const TVirusItem*;
using TArrViruses = std::vector<PVirusItem>;

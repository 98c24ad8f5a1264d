#pragma once
// Indexes over a database's record list. Each answers exactly what a walk of the
// list from the first record to the last answers (uDBLinear.h), only without the
// walk: the same record for first-match rules and the same records in the same
// order for multi-match rules.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/uBaseDB.h"

using TRecordList = std::span<const PVirusItem>;

// "The first record whose key occurs in the text". Every window of the text whose
// length is the length of some key is hashed in constant time (rolling hash) and
// looked up, so a query costs O(text length x distinct key lengths), typically a
// single length: 38 for class identifiers.
class TKeyOccurrenceIndex {
public:
  void Build(TRecordList records);
  PVirusItem Find(std::string_view text) const;

private:
  struct Entry {
    std::string_view key;
    std::uint32_t record;  // the earliest record with this key
    std::uint32_t next;    // next entry with the same bucket hash, or kNone
  };
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  TRecordList records_;
  std::vector<std::size_t> lengths_;  // distinct key lengths, ascending
  std::vector<Entry> entries_;
  std::unordered_map<std::uint64_t, std::uint32_t> heads_;
  // One bit per bucket hash (FilterBit): a window whose bit is clear holds no
  // key, and most windows are turned away here without a map lookup. 2^22 bits
  // (512 KiB) leave about 2% of them set at a hundred thousand keys.
  static constexpr unsigned kFilterShift = 22;
  static constexpr std::size_t kFilterBits = std::size_t{1} << kFilterShift;
  static std::size_t FilterBit(std::uint64_t bucket) {
    return static_cast<std::size_t>((bucket * 0x9E3779B97F4A7C15ull) >> (64 - kFilterShift));
  }
  std::vector<std::uint64_t> filter_;
};

// Keys sorted with their record numbers: the records of one key, or of all keys
// that begin with a text, form one run of the order, and within a key the run
// keeps list order.
class TSortedKeyIndex {
public:
  void Build(TRecordList records);
  // Record numbers whose key equals the text, in list order.
  std::span<const std::uint32_t> Equal(std::string_view key) const;
  // Record numbers whose key begins with the text, ordered by key then list order.
  std::span<const std::uint32_t> WithPrefix(std::string_view prefix) const;
  PVirusItem Record(std::uint32_t index) const { return records_[index]; }

private:
  TRecordList records_;
  // Parallel arrays in key order: the key (a view of the record's) and its
  // record number. Searches read the keys in place, without following a
  // pointer to each record.
  std::vector<std::string_view> keys_;
  std::vector<std::uint32_t> order_;
};

// Whether `pattern` occurs in `text`; an empty string never occurs and contains nothing.
inline bool Occurs(std::string_view pattern, std::string_view text) {
  return !pattern.empty() && !text.empty() && text.find(pattern) != std::string_view::npos;
}

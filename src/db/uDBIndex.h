#pragma once
// Indexes over a database's record list. Each answers exactly what a walk of the
// list from the first record to the last answers (uDBLinear.h), only without the
// walk: the same record for first-match rules and the same records in the same
// order for multi-match rules. They hold record numbers, not texts: a key is
// read from its record, which views the kept record text.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "db/uVirusItem.h"

using TRecordList = std::span<const TVirusItem>;

// "Every record whose key equals the text, in list order". Keys are hashed into
// buckets; each bucket chains its record numbers in ascending order. Equal keys
// share a chain, so a lookup visits its own answers and, rarely, a few records
// of other keys that share the bucket. Keys made to collide cost time, never a
// wrong answer: at worst a lookup walks the list, as the plain rule does.
class TKeyHashIndex {
public:
  void Build(TRecordList records);
  template <typename Visit>
  void ForEachEqual(std::string_view key, Visit&& visit) const {
    if (heads_.empty()) return;
    for (std::uint32_t i = heads_[BucketOf(key)]; i != kNone; i = next_[i]) {
      if (records_[i].Key() == key) visit(&records_[i]);
    }
  }

private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  std::size_t BucketOf(std::string_view key) const;

  TRecordList records_;
  std::size_t mask_ = 0;
  std::vector<std::uint32_t> heads_;  // first record of each bucket, or kNone
  std::vector<std::uint32_t> next_;   // per record: the next record of its bucket, or kNone
};

// "The first record whose key occurs in the text". A key can only start where
// the text holds its first two bytes (its one byte, for a key of one byte), so
// positions are first turned away by a bit table of the keys' heads; from each
// position left, the window's rolling hash grows one byte at a time and is
// looked up at every length some key has. A query costs O(text length) for
// the bit tests plus, per position a key could start at, O(longest key) hash
// steps and a probe per key length. Texts built to pass the filter at every
// position cost no more than that bound: no query walks the records.
class TKeyOccurrenceIndex {
public:
  void Build(TRecordList records);
  PVirusItem Find(std::string_view text) const;

private:
  struct Entry {
    std::uint64_t hash;    // the key's rolling hash, mixed with its length
    std::uint32_t record;  // the earliest record with this key
    std::uint32_t next;    // next entry of the same slot, or kNone
  };
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  std::size_t SlotOf(std::uint64_t hash) const;
  void Probe(std::uint64_t hash, std::string_view window, std::uint32_t& best) const;

  TRecordList records_;
  std::vector<bool> hasLength_;                   // by length: whether some key has it
  std::vector<std::uint64_t> pairHeads_;          // bit per first two bytes of keys of two bytes or more
  std::uint64_t singleHeads_[4] = {};             // bit per byte that is itself a key
  std::vector<Entry> entries_;
  // Slots by the top bits of the mixed hash, at least twice as many as keys, so
  // most windows of a text find an empty slot and are turned away at once.
  unsigned slotShift_ = 64;
  std::vector<std::uint32_t> heads_;
};

// Record numbers sorted by key: the records of all keys that begin with a text
// form one run of the order, and within a key the run keeps list order.
class TSortedKeyIndex {
public:
  void Build(TRecordList records);
  // Record numbers whose key begins with the text, ordered by key then list order.
  std::span<const std::uint32_t> WithPrefix(std::string_view prefix) const;
  PVirusItem Record(std::uint32_t index) const { return &records_[index]; }

private:
  TRecordList records_;
  std::vector<std::uint32_t> order_;
};

// Whether `pattern` occurs in `text`; an empty string never occurs and contains nothing.
inline bool Occurs(std::string_view pattern, std::string_view text) {
  return !pattern.empty() && !text.empty() && text.find(pattern) != std::string_view::npos;
}

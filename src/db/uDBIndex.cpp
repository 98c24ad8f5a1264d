#include "db/uDBIndex.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Fewest slots or buckets a table gets, so a tiny database still has a table.
constexpr std::size_t kMinTableSize = 16;

// A power of two of at least `wanted` slots.
std::size_t TableSizeFor(std::size_t wanted) { return std::bit_ceil(std::max(wanted, kMinTableSize)); }

std::uint64_t Word(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// Eight bytes at a time, each word folded in with a multiply and a shift; the
// last word of a key of eight bytes or more overlaps the one before, so no
// byte is read twice past the end and no copy of variable length is made.
// Keys are a few dozen bytes, so this is a handful of multiplies per key.
std::uint64_t HashBytes(std::string_view text) {
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ text.size();
  const char* p = text.data();
  const std::size_t n = text.size();
  std::uint64_t last = 0;
  if (n >= 8) {
    for (std::size_t at = 0; at + 8 < n; at += 8) {
      h = (h ^ Word(p + at)) * 0xBF58476D1CE4E5B9ull;
      h ^= h >> 31;
    }
    last = Word(p + n - 8);
  } else {
    for (std::size_t i = 0; i < n; ++i) last = (last << 8) | static_cast<unsigned char>(p[i]);
  }
  h = (h ^ last) * 0x94D049BB133111EBull;
  return h ^ (h >> 29);
}

// Polynomial rolling hash modulo 2^64. Collisions are possible (and can be
// provoked), so every hit is confirmed by comparing bytes: a collision costs
// time, never a wrong answer.
constexpr std::uint64_t kRollingBase = 0x100000001B3ull;

std::uint64_t WithLength(std::uint64_t hash, std::size_t length) {
  return hash ^ (static_cast<std::uint64_t>(length) * 0x9E3779B97F4A7C15ull);
}

std::uint64_t RollingHashOf(std::string_view text) {
  std::uint64_t h = 0;
  for (unsigned char c : text) h = h * kRollingBase + c + 1;
  return h;
}

}  // namespace

// ---------------------------------------------------------------------------

std::size_t TKeyHashIndex::BucketOf(std::string_view key) const {
  return static_cast<std::size_t>(HashBytes(key)) & mask_;
}

void TKeyHashIndex::Build(TRecordList records) {
  records_ = records;
  heads_.assign(TableSizeFor(records.size()), kNone);
  mask_ = heads_.size() - 1;
  next_.resize(records.size());
  // From the last record to the first, each put in front of its bucket's chain:
  // every chain then runs in list order.
  for (std::size_t i = records.size(); i-- > 0;) {
    std::uint32_t& head = heads_[BucketOf(records[i].Key())];
    next_[i] = head;
    head = static_cast<std::uint32_t>(i);
  }
}

// ---------------------------------------------------------------------------

std::size_t TKeyOccurrenceIndex::SlotOf(std::uint64_t hash) const {
  return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ull) >> slotShift_);
}

namespace {

// Index of the bit for a key's first two bytes.
std::size_t PairOf(unsigned char first, unsigned char second) { return (std::size_t{first} << 8) | second; }

bool TestBit(const std::uint64_t* bits, std::size_t at) { return (bits[at >> 6] >> (at & 63)) & 1u; }
void SetBit(std::uint64_t* bits, std::size_t at) { bits[at >> 6] |= std::uint64_t{1} << (at & 63); }

constexpr std::size_t kPairBits = 256 * 256;

}  // namespace

void TKeyOccurrenceIndex::Build(TRecordList records) {
  records_ = records;
  hasLength_.clear();
  entries_.clear();
  pairHeads_.assign(kPairBits / 64, 0);
  std::fill(std::begin(singleHeads_), std::end(singleHeads_), 0);
  const std::size_t slots = TableSizeFor(2 * records.size());
  slotShift_ = 64u - static_cast<unsigned>(std::countr_zero(slots));
  heads_.assign(slots, kNone);
  for (std::uint32_t i = 0; i < records.size(); ++i) {
    const std::string_view key = records[i].Key();
    if (key.empty()) continue;  // an empty key occurs nowhere
    const std::uint64_t hash = WithLength(RollingHashOf(key), key.size());
    std::uint32_t& head = heads_[SlotOf(hash)];
    bool seen = false;
    for (std::uint32_t e = head; e != kNone && !seen; e = entries_[e].next) {
      seen = entries_[e].hash == hash && records_[entries_[e].record].Key() == key;
    }
    if (seen) continue;  // a later duplicate never wins a first-match lookup
    entries_.push_back(Entry{hash, i, head});
    head = static_cast<std::uint32_t>(entries_.size() - 1);
    if (key.size() >= hasLength_.size()) hasLength_.resize(key.size() + 1, false);
    hasLength_[key.size()] = true;
    const auto first = static_cast<unsigned char>(key[0]);
    if (key.size() == 1) {
      SetBit(singleHeads_, first);
    } else {
      SetBit(pairHeads_.data(), PairOf(first, static_cast<unsigned char>(key[1])));
    }
  }
}

// Lowers best to the earliest record whose key is the window, if that is earlier.
void TKeyOccurrenceIndex::Probe(std::uint64_t hash, std::string_view window, std::uint32_t& best) const {
  hash = WithLength(hash, window.size());
  for (std::uint32_t e = heads_[SlotOf(hash)]; e != kNone; e = entries_[e].next) {
    const Entry& entry = entries_[e];
    if (entry.hash != hash || entry.record >= best) continue;
    if (records_[entry.record].Key() == window) best = entry.record;
  }
}

PVirusItem TKeyOccurrenceIndex::Find(std::string_view text) const {
  if (text.empty() || entries_.empty()) return nullptr;
  const std::size_t n = text.size();
  const std::size_t longest = hasLength_.size() - 1;
  const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  std::uint32_t best = kNone;
  for (std::size_t start = 0; start < n; ++start) {
    const unsigned char first = byteAt(start);
    std::uint64_t hash = first + 1u;  // the rolling hash of the window of one byte
    if (TestBit(singleHeads_, first)) Probe(hash, text.substr(start, 1), best);
    if (start + 1 < n && TestBit(pairHeads_.data(), PairOf(first, byteAt(start + 1)))) {
      const std::size_t stop = std::min(longest, n - start);
      for (std::size_t length = 2; length <= stop; ++length) {
        hash = hash * kRollingBase + byteAt(start + length - 1) + 1u;
        if (hasLength_[length]) Probe(hash, text.substr(start, length), best);
      }
    }
    if (best == 0) break;  // nothing can come earlier
  }
  return best == kNone ? nullptr : &records_[best];
}

// ---------------------------------------------------------------------------

namespace {

// The first eight bytes of a key as a big-endian number, zeros past its end:
// two keys whose heads differ compare as their heads do, so most comparisons
// of the sort are one integer comparison, without reading the key.
std::uint64_t HeadOf(std::string_view key) {
  std::uint64_t head = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    head = (head << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
  }
  return head;
}

struct TSortEntry {
  std::uint64_t head;
  std::uint32_t record;
};

}  // namespace

void TSortedKeyIndex::Build(TRecordList records) {
  records_ = records;
  std::vector<TSortEntry> entries(records.size());
  for (std::uint32_t i = 0; i < records.size(); ++i) entries[i] = TSortEntry{HeadOf(records[i].Key()), i};
  // Equal keys keep their list order: the record number breaks the tie, which
  // gives the order a stable sort by key would give.
  std::sort(entries.begin(), entries.end(), [&](const TSortEntry& a, const TSortEntry& b) {
    if (a.head != b.head) return a.head < b.head;
    if (const int order = records[a.record].Key().compare(records[b.record].Key()); order != 0) return order < 0;
    return a.record < b.record;
  });
  order_.resize(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) order_[i] = entries[i].record;
}

std::span<const std::uint32_t> TSortedKeyIndex::WithPrefix(std::string_view prefix) const {
  const auto keyOf = [&](std::uint32_t record) { return records_[record].Key(); };
  const auto first = std::partition_point(order_.begin(), order_.end(),
                                          [&](std::uint32_t record) { return keyOf(record) < prefix; });
  // Keys beginning with the prefix sort right after it and before any key
  // that does not begin with it but sorts after it.
  const auto last = std::partition_point(first, order_.end(),
                                         [&](std::uint32_t record) { return keyOf(record).starts_with(prefix); });
  return {first, last};
}

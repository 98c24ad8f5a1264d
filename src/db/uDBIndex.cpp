#include "db/uDBIndex.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

// Polynomial rolling hash modulo 2^64. Collisions are possible (and can be
// provoked), so every hit is confirmed by comparing bytes: a collision costs
// time, never a wrong answer.
constexpr std::uint64_t kHashBase = 0x100000001B3ull;

std::uint64_t BucketOf(std::uint64_t hash, std::size_t length) {
  return hash ^ (static_cast<std::uint64_t>(length) * 0x9E3779B97F4A7C15ull);
}

std::uint64_t HashOf(std::string_view text) {
  std::uint64_t h = 0;
  for (unsigned char c : text) h = h * kHashBase + c + 1;
  return h;
}

}  // namespace

void TKeyOccurrenceIndex::Build(TRecordList records) {
  records_ = records;
  lengths_.clear();
  entries_.clear();
  heads_.clear();
  heads_.reserve(records.size());
  filter_.assign(kFilterBits / 64, 0);
  for (std::uint32_t i = 0; i < records.size(); ++i) {
    const std::string_view key = records[i]->Key;
    if (key.empty()) continue;  // an empty key occurs nowhere
    const std::uint64_t bucket = BucketOf(HashOf(key), key.size());
    auto [head, inserted] = heads_.try_emplace(bucket, kNone);
    bool seen = false;
    for (std::uint32_t e = head->second; e != kNone && !seen; e = entries_[e].next) {
      seen = entries_[e].key == key;  // a later duplicate never wins a first-match lookup
    }
    if (seen) continue;
    const std::size_t bit = FilterBit(bucket);
    filter_[bit / 64] |= std::uint64_t{1} << (bit % 64);
    entries_.push_back(Entry{key, i, head->second});
    head->second = static_cast<std::uint32_t>(entries_.size() - 1);
    lengths_.push_back(key.size());
  }
  std::sort(lengths_.begin(), lengths_.end());
  lengths_.erase(std::unique(lengths_.begin(), lengths_.end()), lengths_.end());
}

PVirusItem TKeyOccurrenceIndex::Find(std::string_view text) const {
  if (text.empty() || entries_.empty()) return nullptr;
  const std::size_t n = text.size();
  std::vector<std::uint64_t> prefix(n + 1, 0);
  std::vector<std::uint64_t> power(n + 1, 1);
  for (std::size_t i = 0; i < n; ++i) {
    prefix[i + 1] = prefix[i] * kHashBase + static_cast<unsigned char>(text[i]) + 1;
    power[i + 1] = power[i] * kHashBase;
  }
  std::uint32_t best = kNone;
  for (const std::size_t length : lengths_) {
    if (length > n) break;
    for (std::size_t start = 0; start + length <= n; ++start) {
      const std::uint64_t hash = prefix[start + length] - prefix[start] * power[length];
      const std::uint64_t bucket = BucketOf(hash, length);
      const std::size_t bit = FilterBit(bucket);
      if ((filter_[bit / 64] >> (bit % 64) & 1u) == 0) continue;
      const auto head = heads_.find(bucket);
      if (head == heads_.end()) continue;
      for (std::uint32_t e = head->second; e != kNone; e = entries_[e].next) {
        const Entry& entry = entries_[e];
        if (entry.record < best && entry.key.size() == length &&
            std::memcmp(entry.key.data(), text.data() + start, length) == 0) {
          best = entry.record;
        }
      }
      if (best == 0) return records_[0];  // nothing can come earlier
    }
  }
  return best == kNone ? nullptr : records_[best];
}

namespace {

// The first eight bytes of a key as a big-endian number, zeros past its end:
// two keys whose heads differ compare as their heads do, so most comparisons
// of the sort are one integer comparison.
std::uint64_t HeadOf(std::string_view key) {
  std::uint64_t head = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    head = (head << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
  }
  return head;
}

struct TSortEntry {
  std::uint64_t head;
  std::string_view key;
  std::uint32_t record;
};

}  // namespace

void TSortedKeyIndex::Build(TRecordList records) {
  records_ = records;
  std::vector<TSortEntry> entries;
  entries.reserve(records.size());
  for (std::uint32_t i = 0; i < records.size(); ++i) {
    const std::string_view key = records[i]->Key;
    entries.push_back(TSortEntry{HeadOf(key), key, i});
  }
  // Equal keys keep their list order: the record number breaks the tie, which
  // gives the order a stable sort by key would give.
  std::sort(entries.begin(), entries.end(), [](const TSortEntry& a, const TSortEntry& b) {
    if (a.head != b.head) return a.head < b.head;
    if (const int order = a.key.compare(b.key); order != 0) return order < 0;
    return a.record < b.record;
  });
  keys_.resize(entries.size());
  order_.resize(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    keys_[i] = entries[i].key;
    order_[i] = entries[i].record;
  }
}

std::span<const std::uint32_t> TSortedKeyIndex::Equal(std::string_view key) const {
  const auto range = std::equal_range(keys_.begin(), keys_.end(), key);
  return {order_.begin() + (range.first - keys_.begin()), order_.begin() + (range.second - keys_.begin())};
}

std::span<const std::uint32_t> TSortedKeyIndex::WithPrefix(std::string_view prefix) const {
  const auto first = std::lower_bound(keys_.begin(), keys_.end(), prefix);
  // Keys beginning with the prefix sort right after it and before any key
  // that does not begin with it but sorts after it.
  const auto last =
      std::partition_point(first, keys_.end(), [&](std::string_view key) { return key.starts_with(prefix); });
  return {order_.begin() + (first - keys_.begin()), order_.begin() + (last - keys_.begin())};
}

// The indexed lookups against the plain walk of the record list, over many
// small random databases whose keys repeat, are empty or occur inside each other.
#include <gtest/gtest.h>

#include <random>

#include "db/uActiveXDB.h"
#include "db/uBHODB.h"
#include "db/uDBLinear.h"
#include "db/uServiceDB.h"
#include "db/uStartupDB.h"
#include "dbTestSupport.h"

using dbtest::JoinLines;
using dbtest::TScratchDirTest;
using dbtest::WriteContainer;

namespace {

constexpr int kDatabases = 150;
constexpr int kQueriesPerDatabase = 200;

class TRandomText {
public:
  explicit TRandomText(unsigned seed) : random_(seed) {}
  // A text of 0 to maxLength characters from a tiny alphabet, so that texts
  // repeat and occur inside each other often.
  std::string Text(std::string_view alphabet, int maxLength) {
    std::string text(Below(maxLength + 1), ' ');
    for (char& c : text) c = alphabet[Below(static_cast<int>(alphabet.size()))];
    return text;
  }
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  template <typename T>
  const T& Pick(const std::vector<T>& from) { return from[Below(static_cast<int>(from.size()))]; }

private:
  std::mt19937 random_;
};

class IndexAgainstWalk : public TScratchDirTest {
protected:
  template <typename DB>
  void Load(DB& db, const std::vector<std::string>& lines) {
    WriteContainer("db", JoinLines(lines), "1");
    db.LoadFromFile("db");
  }
  TRandomText random_{20260101};
};

}  // namespace

TEST_F(IndexAgainstWalk, FindItem) {
  for (int d = 0; d < kDatabases; ++d) {
    // Helper-object lines give keys of every length up to 38 and "{}"; ActiveX
    // lines add empty keys. Every other database uses bytes above 0x7F and below
    // 0x20, which the lookup turns into table positions.
    const std::string_view alphabet = d % 2 == 0 ? std::string_view("ab{} ") : std::string_view("a\xE9\x01 ", 4);
    const std::string_view textAlphabet = alphabet.substr(0, alphabet.size() - 1);
    std::vector<std::string> lines, keys;
    const int records = 1 + random_.Below(40);
    for (int i = 0; i < records; ++i) lines.push_back(random_.Text("XL", 1) + random_.Text(alphabet, 9));
    TBHODB bho;
    Load(bho, lines);
    for (const TVirusItem& item : bho.ItemList()) keys.emplace_back(item.Key());
    for (int q = 0; q < kQueriesPerDatabase; ++q) {
      std::string text = random_.Text(textAlphabet, 14);
      if (q % 3 == 0) text = random_.Text(textAlphabet, 3) + random_.Pick(keys) + random_.Text(textAlphabet, 3);
      ASSERT_EQ(bho.FindItem(text), LinearFindItem(bho.ItemList(), text)) << "database " << d << " text " << text;
    }
  }
}

TEST_F(IndexAgainstWalk, StartupFindItems) {
  for (int d = 0; d < kDatabases; ++d) {
    std::vector<std::string> lines;
    const int records = 1 + random_.Below(40);
    for (int i = 0; i < records; ++i) {
      lines.push_back(random_.Text("ab", 4) + "\t" + random_.Text("XLYx", 1) + "\t" + random_.Text("aAb", 2) + "\td" +
                      std::to_string(i));
    }
    TStartupDB db;
    Load(db, lines);
    for (int q = 0; q < kQueriesPerDatabase; ++q) {
      const std::string entry = random_.Text("ab", 5), file = random_.Text("ab", 3);
      TArrViruses items{nullptr, nullptr};
      const int count = db.FindItems(entry, file, items);
      ASSERT_EQ(items, LinearStartupFindItems(db.ItemList(), entry, file)) << d << " " << entry << " " << file;
      ASSERT_EQ(count, static_cast<int>(items.size()));
    }
  }
}

TEST_F(IndexAgainstWalk, ActiveXFindItems) {
  for (int d = 0; d < kDatabases; ++d) {
    std::vector<std::string> lines;
    const int records = 1 + random_.Below(40);
    for (int i = 0; i < records; ++i) {
      // Two to six fields, some of them empty: short lines give empty keys.
      std::string line = "n" + std::to_string(i);
      const int fields = 1 + random_.Below(6);
      for (int f = 1; f < fields; ++f) line += "\t" + random_.Text("abO", 2);
      lines.push_back(line);
    }
    TActiveXDB db;
    Load(db, lines);
    for (int q = 0; q < kQueriesPerDatabase; ++q) {
      const std::string id = q % 4 == 0 ? random_.Text("ab{}", 4) : "{" + random_.Text("abO", 2) + "}";
      TArrViruses items{nullptr};
      const int count = db.FindItems(id, items);
      ASSERT_EQ(items, LinearActiveXFindItems(db.ItemList(), id)) << d << " " << id;
      ASSERT_EQ(count, static_cast<int>(items.size()));
      ASSERT_EQ(db.FindItem(id), LinearFindItem(db.ItemList(), id)) << d << " " << id;
    }
  }
}

TEST_F(IndexAgainstWalk, FindService) {
  for (int d = 0; d < kDatabases; ++d) {
    std::vector<std::string> lines;
    const int records = 1 + random_.Below(40);
    for (int i = 0; i < records; ++i) {
      lines.push_back(random_.Text("ab ", 5) + "\tX\t" + random_.Text("ab.", 5) + "\td" + std::to_string(i));
    }
    TServiceDB db;
    Load(db, lines);
    for (int q = 0; q < kQueriesPerDatabase; ++q) {
      const std::string file = random_.Text("ab.", 3), name = random_.Text("ab", 2);
      ASSERT_EQ(db.FindService(file, name), LinearFindService(db.ItemList(), file, name)) << d << " " << file << " " << name;
    }
  }
}

// Keys that share their first eight bytes and differ after them, keys that end
// inside those eight bytes, and bytes above 0x7F and below 0x20: the sorted
// index compares the first eight bytes as one number before the rest.
TEST_F(IndexAgainstWalk, SortedKeysBeyondTheFirstEightBytes) {
  const std::string_view alphabet("a\xE9\x01", 3);
  for (int d = 0; d < kDatabases; ++d) {
    std::vector<std::string> lines;
    const int records = 1 + random_.Below(40);
    for (int i = 0; i < records; ++i) {
      const std::string file = std::string("abcdefg").substr(0, 4 + random_.Below(4)) + random_.Text(alphabet, 6);
      lines.push_back("s" + std::to_string(i % 3) + "\tX\t" + file + "\td" + std::to_string(i));
    }
    TServiceDB db;
    Load(db, lines);
    for (int q = 0; q < kQueriesPerDatabase; ++q) {
      const std::string file = std::string("abcdefg").substr(0, random_.Below(8)) + random_.Text(alphabet, 4);
      const std::string name = "s" + std::to_string(random_.Below(4));
      ASSERT_EQ(db.FindService(file, name), LinearFindService(db.ItemList(), file, name)) << d << " " << file;
    }
  }
}

// The occurrence index over record lists no database file gives: keys of one
// byte (the parsers brace every class id), keys that end the text, keys that
// are each other's prefixes and suffixes, bytes above 0x7F and below 0x20.
TEST_F(IndexAgainstWalk, OccurrenceIndexOverAnyKeys) {
  const std::string_view alphabet("a\xE9\x01", 3);
  for (int d = 0; d < kDatabases; ++d) {
    std::vector<std::string> keys;
    const int records = 1 + random_.Below(30);
    for (int i = 0; i < records; ++i) keys.push_back(random_.Text(alphabet, 5));
    std::vector<TVirusItem> list;
    for (const std::string& key : keys) {
      list.emplace_back(key.data(), static_cast<std::uint32_t>(key.size()), 0, 0, 'X');
    }
    TKeyOccurrenceIndex index;
    index.Build(list);
    for (int q = 0; q < kQueriesPerDatabase; ++q) {
      const std::string text = random_.Text(alphabet, 8);
      ASSERT_EQ(index.Find(text), LinearFindItem(list, text)) << "database " << d << " text " << text;
    }
  }
}

// Registry reads of the inventory that go past what they cannot read and note
// it: keys that do not open, entries that cannot be listed.
#include "inventory/win32/uTolerantRead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/uRegistryLink.h"
#include "util/win32/uRegistry.h"
#include "util/win32/uSystemError.h"

namespace {

class TNoteCollector : public TCollector {
public:
  void Collect() override {}
};

const std::string kTestRoot = "Software\\NettlebaneTests\\Tolerant-" + std::to_string(GetCurrentProcessId());

struct TTestTree {
  TTestTree() {
    for (const char* sub : {"\\Open\\a", "\\Open\\b"}) {
      TRegKey key;
      RegCreateKeyExA(HKEY_CURRENT_USER, (kTestRoot + sub).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                      nullptr);
    }
  }
  ~TTestTree() { RegDeleteTreeA(HKEY_CURRENT_USER, kTestRoot.c_str()); }
};

}  // namespace

// Full access first; where that is denied, the rights to read. Wine never
// denies an open for want of rights, so the opener here is a stand-in that
// answers as the table says (and opens a real key when it says yes).
TEST(OpenInventoryKey, ReadsWithLesserRightsAndNotesAKeyThatDoesNotOpen) {
  TTestTree tree;
  struct Case {
    LONG full, read;  // the answers to full access and to reading rights
    bool opened, unreadable;
    int asked;  // opens tried
    std::string message;
  };
  const Case cases[] = {
      {ERROR_SUCCESS, ERROR_SUCCESS, true, false, 1, ""},
      {ERROR_FILE_NOT_FOUND, ERROR_SUCCESS, false, false, 1, ""},
      {ERROR_ACCESS_DENIED, ERROR_SUCCESS, true, false, 2, ""},
      {ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, false, true, 2,
       "Failed to open the key: " + SystemErrorText(ERROR_ACCESS_DENIED)},
      {ERROR_ACCESS_DENIED, ERROR_FILE_NOT_FOUND, false, false, 2, ""},  // deleted meanwhile
      {ERROR_INVALID_PARAMETER, ERROR_SUCCESS, false, true, 1,
       "Failed to open the key: " + SystemErrorText(ERROR_INVALID_PARAMETER)},
      {ERROR_KEY_DELETED, ERROR_SUCCESS, false, true, 1,
       "Failed to open the key: " + SystemErrorText(ERROR_KEY_DELETED)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.full) + "/" + std::to_string(c.read));
    std::vector<REGSAM> asked;
    const TKeyOpener opener = [&](REGSAM access, TRegKey& key) {
      asked.push_back(access);
      const LONG answer = asked.size() == 1 ? c.full : c.read;
      if (answer == ERROR_SUCCESS) return TryOpenRegKey(kRegCurrentUser, kTestRoot + "\\Open", access, key);
      key.reset();
      return answer;
    };
    for (const bool withItem : {false, true}) {
      asked.clear();
      TNoteCollector collector;
      TUnitInfo item;
      const TInventoryKey key = OpenInventoryKey(opener, "HKEY_X\\Place", collector, withItem ? &item : nullptr);
      EXPECT_EQ(static_cast<bool>(key.Key), c.opened);
      EXPECT_EQ(key.Unreadable, c.unreadable);
      ASSERT_EQ(asked.size(), static_cast<size_t>(c.asked));
      EXPECT_EQ(asked[0], kRegFullAccess);
      if (c.asked == 2) {
        EXPECT_EQ(asked[1], static_cast<REGSAM>(KEY_READ));
      }
      if (c.message.empty()) {
        EXPECT_TRUE(collector.Skipped().empty());
        EXPECT_TRUE(item.ReadError.empty());
      } else {
        ASSERT_EQ(collector.Skipped().size(), 1u);
        EXPECT_EQ(collector.Skipped()[0].Place, "HKEY_X\\Place");
        EXPECT_EQ(collector.Skipped()[0].Message, c.message);
        EXPECT_EQ(item.ReadError, withItem ? c.message + " in HKEY_X\\Place" : "");
      }
    }
  }
}

// The real failures under Wine: a key that is a link into a loop (there, and
// not opening) is noted with its place; an absent key is not.
TEST(OpenInventoryKey, ALinkThatCannotBeFollowedIsNotedAndAnAbsentKeyIsNot) {
  TTestTree tree;
  TLoopKey loop;
  ASSERT_TRUE(loop.ok());
  TLinkKey link(HKEY_CURRENT_USER, kTestRoot + "\\Link", loop.NtPath());
  ASSERT_TRUE(link.ok());
  TNoteCollector collector;
  EXPECT_TRUE(OpenKeyOrSkip(kRegCurrentUser, "\\" + kTestRoot + "\\Open", collector).Key);
  EXPECT_FALSE(OpenKeyOrSkip(kRegCurrentUser, "\\" + kTestRoot + "\\Absent", collector).Key);
  EXPECT_TRUE(collector.Skipped().empty());
  const TInventoryKey linked = OpenKeyOrSkip(kRegCurrentUser, "\\" + kTestRoot + "\\Link", collector);
  EXPECT_FALSE(linked.Key);
  EXPECT_TRUE(linked.Unreadable);
  ASSERT_EQ(collector.Skipped().size(), 1u);
  EXPECT_EQ(collector.Skipped()[0].Place, "HKEY_CURRENT_USER\\" + kTestRoot + "\\Link");
  EXPECT_EQ(collector.Skipped()[0].Message.rfind("Failed to open the key: ", 0), 0u);

  const TRegKey parent = OpenRegKey(kRegCurrentUser, kTestRoot);
  TUnitInfo item;
  EXPECT_TRUE(OpenSubKeyOrSkip(parent.get(), "Link", "HKEY_Y\\Link", collector, &item).Unreadable);
  EXPECT_EQ(item.ReadError, collector.Skipped().back().Message + " in HKEY_Y\\Link");
  EXPECT_FALSE(OpenSubKeyOrSkip(parent.get(), "Absent", "HKEY_Y\\Absent", collector, &item).Unreadable);
  EXPECT_EQ(collector.Skipped().size(), 2u);
}

// Names that cannot be listed are noted at the key's place; the names that
// can are all given. A handle without the right to enumerate is the real
// failure (Wine checks a handle's rights).
TEST(NamesOrSkip, NotesEveryEntryThatCannotBeListed) {
  TTestTree tree;
  const std::string place = "HKEY_CURRENT_USER\\" + kTestRoot + "\\Open";
  TNoteCollector collector;
  const TRegKey readable = OpenRegKey(kRegCurrentUser, kTestRoot + "\\Open", KEY_READ);
  EXPECT_EQ(SubKeyNamesOrSkip(readable.get(), place, collector), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(collector.Skipped().empty());
  const TRegKey queryOnly = OpenRegKey(kRegCurrentUser, kTestRoot + "\\Open", KEY_QUERY_VALUE);
  EXPECT_TRUE(SubKeyNamesOrSkip(queryOnly.get(), place, collector).empty());
  ASSERT_EQ(collector.Skipped().size(), 1u);
  EXPECT_EQ(collector.Skipped()[0].Place, place);
  EXPECT_EQ(collector.Skipped()[0].Message,
            "Failed to list subkeys 1 to 2 of 2: " + SystemErrorText(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(ValueNamesOrSkip(queryOnly.get(), place, collector).empty());  // no values: nothing more noted
  EXPECT_EQ(collector.Skipped().size(), 1u);
}

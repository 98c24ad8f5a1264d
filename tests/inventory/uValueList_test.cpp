#include "inventory/uValueList.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> Texts(const std::vector<TListEntry>& entries) {
  std::vector<std::string> texts;
  for (const TListEntry& entry : entries) texts.push_back(entry.Text);
  return texts;
}

TEST(ValueList, SplitsAsWindowsReadsTheLists) {
  struct Case {
    const char* text;
    const char* separators;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {"C:\\Windows\\system32\\userinit.exe,", ",", {"C:\\Windows\\system32\\userinit.exe"}},
      {"explorer.exe, C:\\evil.exe", ",", {"explorer.exe", "C:\\evil.exe"}},
      {" a.dll  b.dll,c.dll ", ", ", {"a.dll", "b.dll", "c.dll"}},
      {"\"C:\\Program Files\\x.exe\",y.exe", ",", {"\"C:\\Program Files\\x.exe\"", "y.exe"}},
      {"\"C:\\Program Files\\a.dll\" b.dll", ", ", {"\"C:\\Program Files\\a.dll\"", "b.dll"}},
      {",,, ,", ",", {}},
      {"", ",", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Texts(SplitValueList(c.text, c.separators)), c.entries) << c.text;
  // Taken up to the first zero byte, even when given whole.
  EXPECT_EQ(Texts(SplitValueList(std::string_view("a.exe\0,hidden.exe", 17), ",")),
            std::vector<std::string>{"a.exe"});
}

TEST(ValueList, TakesOneEntryOutAndKeepsTheRest) {
  constexpr char kUserinit[] = "C:\\Windows\\system32\\userinit.exe,";
  struct Case {
    const char* text;
    const char* entry;
    const char* separators;
    const char* defaultText;
    bool deleteWhenEmpty;
    bool found, deleted;
    const char* result;
  };
  const Case cases[] = {
      // Only the default is left: the default, as Windows writes it (its trailing comma).
      {"C:\\Windows\\system32\\userinit.exe,C:\\evil.exe", "c:\\EVIL.exe", ",", kUserinit, false, true, false,
       kUserinit},
      {"C:\\Windows\\system32\\userinit.exe, C:\\evil.exe,", "C:\\evil.exe", ",", kUserinit, false, true, false,
       kUserinit},
      // Nothing left of the machine's shell: its default, never an empty shell.
      {"C:\\evil.exe", "C:\\evil.exe", ",", "explorer.exe", false, true, false, "explorer.exe"},
      {"explorer.exe, evil.exe", "evil.exe", ",", "explorer.exe", false, true, false, "explorer.exe"},
      // Other entries stay byte for byte, the first entry taking its separator with it.
      {"evil.exe,other.exe , third.exe", "evil.exe", ",", "explorer.exe", false, true, false,
       "other.exe , third.exe"},
      {"a.dll evil.dll  c.dll", "evil.dll", ", ", "", false, true, false, "a.dll c.dll"},
      {"a.dll,evil.dll", "evil.dll", ", ", "", false, true, false, "a.dll"},
      // A list with no default: emptied, deleted or left as the empty text.
      {"evil.dll", "evil.dll", ", ", "", false, true, false, ""},
      {"evil.exe", "evil.exe", ",", "", true, true, true, ""},
      // Only the first of two equal entries goes.
      {"evil.exe,evil.exe", "evil.exe", ",", "", true, true, false, "evil.exe"},
      // Not there: nothing changes.
      {"a.exe,b.exe", "c.exe", ",", "", true, false, false, ""},
      {"a.exe", "", ",", "", true, false, false, ""},
      {"ab.exe", "a", ",", "", true, false, false, ""},
  };
  for (const Case& c : cases) {
    const TListEdit edit = RemoveListEntry(c.text, c.entry, c.separators, c.defaultText, c.deleteWhenEmpty);
    EXPECT_EQ(edit.Found, c.found) << c.text << " - " << c.entry;
    EXPECT_EQ(edit.DeleteValue, c.deleted) << c.text << " - " << c.entry;
    EXPECT_EQ(edit.Text, c.result) << c.text << " - " << c.entry;
  }
}

}  // namespace

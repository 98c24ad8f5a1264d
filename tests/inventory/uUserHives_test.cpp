// Which of the hives under HKEY_USERS are other users' own.
#include "inventory/uUserHives.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(UserHives, OtherUsersOwnHivesInTheirOrder) {
  const std::string me = "S-1-5-21-1-2-3-1001";
  struct Case {
    std::vector<std::string> listed;
    std::string current;
    std::vector<std::string> others;
  };
  const Case cases[] = {
      // A machine with a second user signed in, and the service accounts.
      {{".DEFAULT", "S-1-5-19", "S-1-5-20", me, me + "_Classes", "S-1-5-21-1-2-3-1002", "S-1-5-21-1-2-3-1002_Classes",
        "S-1-5-18"},
       me,
       {".DEFAULT", "S-1-5-19", "S-1-5-20", "S-1-5-21-1-2-3-1002", "S-1-5-18"}},
      {{"s-1-5-21-1-2-3-1001", "S-1-5-21-1-2-3-1001_CLASSES"}, me, {}},  // case does not matter
      {{me, "_Classes", ""}, "", {me, "_Classes"}},  // no current user known: nothing taken for it
      {{}, me, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(OtherUserHives(c.listed, c.current), c.others);
  EXPECT_EQ(ClassesHiveOf(me), me + "_Classes");
}

// The description window's one read of an item's file, on the Wine prefix: the
// file is the one the item's path names in its registry view.
#include "describe/win32/uItemFile.h"

#include <gtest/gtest.h>

#include "support/uSystemFolderTwins.h"
#include "support/uTestPaths.h"

// An x86_64 description of a registration in the 32-bit view naming System32
// reads the SysWOW64 copy; the 64-bit and shared views read System32's own.
TEST(ItemFile, ASystem32PathIsReadInTheItemsView) {
  TSystemFolderTwins twins("describe", BuildPath("tests/update/verfix_ms.dll"),
                           BuildPath("tests/update/verfix_21003.dll"));
  TSystemFolderTwins only32("describe32", "", BuildPath("tests/update/verfix_21003.dll"));
  ASSERT_TRUE(twins.ok() && only32.ok());
  struct Case {
    TRegView view;
    std::string file;
    bool exists;
    const char* company;
  };
  const Case cases[] = {
      {TRegView::Bits32, twins.Registered(), true, "Fixture Maker"},
      {TRegView::Bits64, twins.Registered(), true, "Microsoft Corporation"},
      {TRegView::Default, twins.Registered(), true, "Microsoft Corporation"},
      {TRegView::Bits32, only32.Registered(), true, "Fixture Maker"},
      {TRegView::Bits64, only32.Registered(), false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " in the " + std::string(RegViewName(c.view)) + " view");
    const TItemFileFacts facts = InspectItemFile(c.file, c.view);
    EXPECT_EQ(facts.Exists, c.exists);
    EXPECT_EQ(facts.VersionRead, c.exists);
    EXPECT_EQ(facts.Version.CompanyName, c.company);
    EXPECT_EQ(facts.Signature.State, c.exists ? TSignatureState::NotSigned : TSignatureState::NoFile);
  }
}

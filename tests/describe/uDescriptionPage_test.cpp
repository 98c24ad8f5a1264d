// What the description window shows, composed without a window: colours, captions,
// the item's file, the information paragraphs and the imports and exports listing.
#include "describe/uDescriptionPage.h"

#include <gtest/gtest.h>

#include "PeImage.h"
#include "describe/GX_PeInfo.h"
#include "describe/uCommentsHtml.h"

using namespace pe_test;

// Statuses 0 to 3 each get their own colours, while 4 and -1 fall back to status 0's blue. Kinds 0
// to 3 have captions, and 4 gets an empty one.
TEST(DescriptionPage, StatusColoursAndKindCaptions) {
  struct Case {
    int status;
    std::uint32_t start, end, rule;
  };
  for (const Case& c : {Case{0, 0x085DBC, 0x14B3FF, 0xA8E2FF}, Case{1, 0xBC0D00, 0xFF1414, 0xFFA8A8},
                        Case{2, 0x0DAA50, 0x14E050, 0xA8FFA8}, Case{3, 0xBC5D08, 0xFFB314, 0xFFFFA8},
                        Case{4, 0x085DBC, 0x14B3FF, 0xA8E2FF}, Case{-1, 0x085DBC, 0x14B3FF, 0xA8E2FF}}) {
    const TStatusColors colors = StatusColorsOf(c.status);
    EXPECT_EQ(colors.Start, c.start) << c.status;
    EXPECT_EQ(colors.End, c.end) << c.status;
    EXPECT_EQ(colors.Rule, c.rule) << c.status;
  }
  EXPECT_EQ(KindCaptionOf(0), "(Browser helper object)");
  EXPECT_EQ(KindCaptionOf(1), "(Run from startup)");
  EXPECT_EQ(KindCaptionOf(2), "(ActiveX component)");
  EXPECT_EQ(KindCaptionOf(3), "(Service)");
  EXPECT_EQ(KindCaptionOf(4), "");
}

TEST(DescriptionPage, ItemFileAndCaption) {
  struct Case {
    const char* fileName;
    int status;
    const char* file;
    const char* caption;
  };
  // The caption is the text after the last backslash, then " - " and the status word. A name
  // without a backslash stays whole, and an unknown status such as 9 adds no word, which leaves
  // two blanks before "file".
  const Case cases[] = {
      {"", 0, "", " - Unknown file"},
      {"c:\\windows\\x.dll", 1, "c:\\windows\\x.dll", "x.dll - Threat file"},
      // A quoted command line: the program path without quotes for the file, the
      // raw text after the last backslash for the caption.
      {"\"C:\\Program Files\\Vendor2\\updater.exe\" /check", 2, "C:\\Program Files\\Vendor2\\updater.exe",
       "updater.exe\" /check - Secure file"},
      {"\"\"\"C:\\a b\\c.exe\" -x", 3, "C:\\a b\\c.exe", "c.exe\" -x - Suspicious file"},
      // Unquoted names stay whole, blanks and arguments included.
      {"C:\\Tools\\unlisted.exe /tray", 0, "C:\\Tools\\unlisted.exe /tray", "unlisted.exe /tray - Unknown file"},
      {"d:file.sys", 9, "d:file.sys", "file.sys -  file"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ItemFileOf(c.fileName), c.file) << c.fileName;
    EXPECT_EQ(DescriptionCaption(c.fileName, c.status), c.caption) << c.fileName;
  }
}

TEST(DescriptionPage, InfoParagraphsShowEveryValueAsText) {
  // Only the fields set here appear, in the order Company, Remarks, Version, Signed by.
  TInfoFields fields;
  fields.Company = "Acme";
  fields.Remarks = "A tool";
  fields.Version = "1.2";
  fields.Signature.State = TSignatureState::NotSigned;
  EXPECT_EQ(InfoHtml(fields),
            "<p><b>Company Name:</b> Acme</p><p><b>Author's remarks:</b> A tool</p>"
            "<p><b>Version:</b> 1.2</p><p><b>Signed by:</b> not signed</p>");

  // Everything here comes from the inspected file or registry.
  TInfoFields hostile;
  hostile.CLSID = "{1}<script>";
  hostile.View = "32-bit";
  hostile.User = "HOST\\<i>bob</i>";
  hostile.Place = "Winlogon\\Userinit";
  hostile.Key = "HKEY_LOCAL_MACHINE\\Software\\<b>\\Userinit";
  hostile.Command = "\"c:\\x.exe\" <script>&";
  hostile.Disabled = "disabled by the user";
  hostile.Flags = "hidden <b>";
  hostile.Details = "author <i>x</i>";
  hostile.Company = "<a href=\"http://x/\">Trusted</a>";
  hostile.Remarks = "<img src=x>&amp;";
  hostile.Version = "1.0</p><h1>big";
  hostile.Signature = {TSignatureState::Verified, "<b>Signer</b>", {}};
  EXPECT_EQ(InfoHtml(hostile),
            "<p><b>GUID:</b> {1}&lt;script&gt;</p>"
            "<p><b>Registry view:</b> 32-bit</p><p><b>User:</b> HOST\\&lt;i&gt;bob&lt;/i&gt;</p>"
            "<p><b>Started from:</b> Winlogon\\Userinit (HKEY_LOCAL_MACHINE\\Software\\&lt;b&gt;\\Userinit)</p>"
            "<p><b>Command line:</b> &quot;c:\\x.exe&quot; &lt;script&gt;&amp;</p>"
            "<p><b>Not started:</b> disabled by the user</p>"
            "<p><b>Noticed:</b> hidden &lt;b&gt;</p><p><b>Details:</b> author &lt;i&gt;x&lt;/i&gt;</p>"
            "<p><b>Company Name:</b> &lt;a href=&quot;http&#58;//x/&quot;&gt;Trusted&lt;/a&gt;</p>"
            "<p><b>Author's remarks:</b> &lt;img src=x&gt;&amp;amp;</p>"
            "<p><b>Version:</b> 1.0&lt;/p&gt;&lt;h1&gt;big</p>"
            "<p><b>Signed by:</b> &lt;b&gt;Signer&lt;/b&gt; (signature verified)</p>");
}

// A web address in a value stays text: the page's address conversion would
// otherwise swallow the rest of the value and the next paragraph's label.
TEST(DescriptionPage, AddressesInValuesStayTextInTheCommentsPage) {
  TInfoFields fields;
  fields.Remarks = "see http://evil.example/x and more";
  fields.Version = "2.0";
  // The value goes through InfoHtml first and then into the page, which is the order the window
  // uses.
  const std::string page = MakeCommentsHtml(InfoHtml(fields), "x.dll");
  EXPECT_NE(page.find("<p><b>Author's remarks:</b> see http&#58;//evil.example/x and more</p>"), std::string::npos);
  EXPECT_NE(page.find("<p><b>Version:</b> 2.0</p>"), std::string::npos);
  EXPECT_EQ(page.find("HttP://"), std::string::npos);
}

TEST(DescriptionPage, SignedByTexts) {
  struct Case {
    TSignatureFacts facts;
    const char* text;
  };
  // A NotTrusted signature with no signer name is given as "an unnamed signer", and Unchecked
  // shows only the error.
  const Case cases[] = {
      {{TSignatureState::NoFile, "", ""}, "no file to check"},
      {{TSignatureState::NotSigned, "", ""}, "not signed"},
      {{TSignatureState::Verified, "Acme Ltd", ""}, "Acme Ltd (signature verified)"},
      {{TSignatureState::NotTrusted, "Acme Ltd", "the file was changed after it was signed"},
       "Acme Ltd (signature not valid: the file was changed after it was signed)"},
      {{TSignatureState::NotTrusted, "", "error 0x80096004"}, "an unnamed signer (signature not valid: error 0x80096004)"},
      {{TSignatureState::Unchecked, "", "error 0x800B0001"}, "could not be checked (error 0x800B0001)"},
  };
  for (const Case& c : cases) EXPECT_EQ(SignedByText(c.facts), c.text);
}

TEST(DescriptionPage, ImportExportListingWithSingleCrLines) {
  TPeImage image;
  const auto byName = [&image](const char* name) { return image.AddHintName(0, name); };
  // An ordinal-only first entry keeps its empty name; later ordinals are skipped.
  const std::uint32_t kernel = image.AddU32s({0x80000005u, byName("Sleep"), 0x80000007u, byName("ExitProcess"), 0});
  const std::uint32_t hostile = image.AddU32s({byName("<b>f</b>"), 0});
  // A thunk list holding just the terminating 0 gives a module line with no items.
  const std::uint32_t none = image.AddU32s({0});
  image.SetImports({{kernel, image.AddString("kernel32.dll"), 0},
                    {hostile, image.AddString("<i>evil.dll"), 0},
                    {none, image.AddString("empty.dll"), 0}});
  const std::uint32_t names = image.AddU32s({image.AddString("Beta&"), image.AddString("alpha")});
  const std::uint32_t ordinals = image.AddU16s({1, 0});
  const std::uint32_t functions = image.AddU32s({0x1010, 0x1020});
  // Base 3 with two functions and two names. "Beta&" takes ordinal index 1, so it shows ordinal 4
  // and address 0x1020 = 4128; "alpha" takes index 0, giving 3 and 0x1010 = 4112.
  image.SetExports({0, 3, 2, 2, functions, names, ordinals});
  const TInspection r = Inspect(image.Bytes());
  // Stops the test if the image was rejected and prints the inspector's message.
  ASSERT_TRUE(r.Info) << r.Message;
  // Modules appear as "<i>evil.dll", "empty.dll", "kernel32.dll", not in the order they were
  // registered. Each line starts with ">" and ends with a single CR, and every name is escaped.
  EXPECT_EQ(ImportExportHtml(*r.Info),
            "<font size=3><pre><b>Imports:</b><br>\r"
            ">&lt;i&gt;evil.dll:&lt;b&gt;f&lt;/b&gt;\r"
            ">empty.dll:\r"
            ">kernel32.dll:, Sleep, ExitProcess\r"
            "\r<b>Exports:</b>\r"
            ">alpha\t3\t4112:\r"
            ">Beta&amp;\t4\t4128:\r"
            "</pre></font>");
}

TEST(DescriptionPage, ListingWithoutFileOrWithAnError) {
  // Without a file the listing is only the closing tags. An error message goes inside the frame,
  // escaped.
  EXPECT_EQ(ImportExportHtmlNoFile(), "</pre></font>");
  EXPECT_EQ(ImportExportHtmlError("Cannot open file \"<x>\". Gone"),
            "<font size=3><pre>Cannot open file &quot;&lt;x&gt;&quot;. Gone</pre></font>");
}

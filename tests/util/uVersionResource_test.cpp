// An image's version block found through its resource directories, and the
// strings of a block, on images and blocks built here; the Win32 tests hold
// both equal to the system's reading of every system file.
#include "util/uVersionResource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "describe/PeImage.h"

namespace {

using pe_test::PutU16;
using pe_test::PutU32;
using pe_test::TBytes;
using pe_test::TPeImage;

void PutKey(std::string& b, std::u16string_view key) {
  for (const char16_t c : key) {
    b += static_cast<char>(c & 0xFF);
    b += static_cast<char>(c >> 8);
  }
  b += std::string(2, '\0');
}
void Pad(std::string& b) { b.resize((b.size() + 3) & ~std::size_t{3}, '\0'); }

// One node: its length, its value's length, its type, its key, then the value
// and the children, each on a four-byte boundary.
std::string Node(std::u16string_view key, const std::string& value, std::uint16_t valueLength, std::uint16_t type,
                 const std::vector<std::string>& children = {}) {
  std::string node(6, '\0');
  PutKey(node, key);
  Pad(node);
  node += value;
  for (const std::string& child : children) {
    Pad(node);
    node += child;
  }
  const auto length = static_cast<std::uint16_t>(node.size());
  node[0] = static_cast<char>(length & 0xFF), node[1] = static_cast<char>(length >> 8);
  node[2] = static_cast<char>(valueLength & 0xFF), node[3] = static_cast<char>(valueLength >> 8);
  node[4] = static_cast<char>(type), node[5] = 0;
  return node;
}

std::string Text(std::u16string_view text) {
  std::string b;
  PutKey(b, text);
  return b;
}

std::string StringNode(std::u16string_view key, std::u16string_view text) {
  return Node(key, Text(text), static_cast<std::uint16_t>(text.size() + 1), 1);
}

std::string Block(std::u16string_view table, const std::vector<std::string>& strings,
                  std::uint16_t language = 0x0409, std::uint16_t codePage = 0x04B0) {
  const std::string fixed(52, '\0');
  std::string translation(4, '\0');
  translation[0] = static_cast<char>(language & 0xFF), translation[1] = static_cast<char>(language >> 8);
  translation[2] = static_cast<char>(codePage & 0xFF), translation[3] = static_cast<char>(codePage >> 8);
  return Node(u"VS_VERSION_INFO", fixed, 52, 0,
              {Node(u"StringFileInfo", "", 0, 1, {Node(table, "", 0, 1, strings)}),
               Node(u"VarFileInfo", "", 0, 1, {Node(u"Translation", translation, 4, 0)})});
}

// An image whose resources hold the block under type 16 at `name`, language
// 0x409, after other types and another name (7, or `name` again: then that one
// is taken, whose data are the block's first four bytes).
TBytes ImageWith(const std::string& block, std::uint32_t name = 1, std::uint32_t claimedSize = 0,
                 bool blockOutside = false, bool arabicFirst = false) {
  TPeImage image;
  const std::uint32_t root = image.NextRva();
  // Root: a string-named type, type 3, then type 16. Each directory: 16 bytes, then 8 per entry.
  TBytes tree;
  auto directory = [&](std::size_t at, std::uint16_t named, std::uint16_t numbered) {
    PutU16(tree, at + 12, named);
    PutU16(tree, at + 14, numbered);
  };
  auto entry = [&](std::size_t at, std::uint32_t nameOrId, std::uint32_t target) {
    PutU32(tree, at, nameOrId);
    PutU32(tree, at + 4, target);
  };
  constexpr std::uint32_t kSub = 0x80000000u;
  directory(0, 1, 2);
  entry(16, kSub | 0x200, kSub | 0x100);  // a named type: skipped
  entry(24, 3, kSub | 0x100);
  entry(32, 16, kSub | 0x40);
  directory(0x40, 0, 2);  // names of type 16: another one first
  entry(0x50, name == 1 ? 7 : name, kSub | 0x80);
  entry(0x58, name, kSub | 0xC0);
  directory(0x80, 0, 1);
  entry(0x90, 0x409, 0xE0);  // the other name's data: not the block
  if (arabicFirst) {  // the block's name in Arabic first (its data the block's first four bytes), then English
    directory(0xC0, 0, 2);
    entry(0xD0, 0x401, 0xE0);
    entry(0xD8, 0x409, 0xF0);
  } else {
    directory(0xC0, 0, 1);
    entry(0xD0, 0x409, 0xF0);
  }
  directory(0x100, 0, 0);
  const std::uint32_t blockRva = blockOutside ? 0x90000 : root + 0x120;
  PutU32(tree, 0xE0, root + 0x120);
  PutU32(tree, 0xE4, 4);
  PutU32(tree, 0xF0, blockRva);
  PutU32(tree, 0xF4, claimedSize ? claimedSize : static_cast<std::uint32_t>(block.size()));
  tree.resize(0x120);
  for (const char c : block) tree.push_back(std::byte(c));
  image.Add(tree);
  image.SetResources(root);
  return image.Bytes();
}

TVersionBlockRead Read(const TBytes& bytes, std::string& block, std::span<const std::uint16_t> languages = {}) {
  TMemoryByteSource source(bytes);
  TBoundedReader reader(source);
  return ReadVersionBlock(reader, block, languages);
}

}  // namespace

TEST(VersionResource, TheBlockIsFoundThroughTheResourceDirectories) {
  const std::string block = Block(u"040904b0", {StringNode(u"CompanyName", u"Acme")});
  struct Case {
    const char* what;
    TBytes image;
    TVersionBlockRead result;
    std::string found;
  };
  TBytes noResources = TPeImage().Bytes();
  TBytes text(100, std::byte{'x'});
  const Case cases[] = {
      {"name 1 among others", ImageWith(block), TVersionBlockRead::Found, block},
      {"the first name when there is no 1", ImageWith(block, 5), TVersionBlockRead::Found, block.substr(0, 4)},
      {"a size beyond the cap", ImageWith(block, 1, kMaxVersionBlockBytes + 1), TVersionBlockRead::NoBlock, ""},
      {"a size beyond the file: what there is", ImageWith(block, 1, 60000), TVersionBlockRead::Found, block},
      {"a block outside every section", ImageWith(block, 1, 0, true), TVersionBlockRead::NoBlock, ""},
      {"no resources", noResources, TVersionBlockRead::NoBlock, ""},
      {"no image", text, TVersionBlockRead::NotImage, ""},
      {"empty", TBytes{}, TVersionBlockRead::NotImage, ""},
  };
  for (const Case& c : cases) {
    std::string read;
    EXPECT_EQ(Read(c.image, read), c.result) << c.what;
    if (c.result == TVersionBlockRead::Found) {
      EXPECT_EQ(read, c.found) << c.what;
    }
  }
  // The language the caller prefers first, else the first one there.
  const TBytes twoLanguages = ImageWith(block, 1, 0, false, true);
  struct Language {
    std::vector<std::uint16_t> preferred;
    std::string found;
  };
  const Language languages[] = {{{}, block.substr(0, 4)},
                                {{0x0409}, block},
                                {{0x0000, 0x0407, 0x0409, 0x0401}, block},
                                {{0x0401, 0x0409}, block.substr(0, 4)},
                                {{0x0407}, block.substr(0, 4)}};
  for (const Language& l : languages) {
    std::string read;
    EXPECT_EQ(Read(twoLanguages, read, l.preferred), TVersionBlockRead::Found);
    EXPECT_EQ(read, l.found) << l.preferred.size();
  }
  // Every cut of a real image reads as something, never past its end.
  const TBytes whole = ImageWith(block);
  for (std::size_t size = 0; size < whole.size(); size += 7) {
    std::string read;
    Read(TBytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)), read);
  }
}

TEST(VersionResource, StringsOfTheFirstTranslationsTable) {
  const std::vector<std::string> strings = {
      StringNode(u"CompanyName", u"Acme \u00e9\u4e2d"), StringNode(u"FileDescription", u"A tool"),
      StringNode(u"FileVersion", u"1.2.3.4"), StringNode(u"ProductVersion", u"1.2"),
      StringNode(u"ProductName", u"Tool"), StringNode(u"Comments", u"<b>hi</b>")};
  TFileVersionStrings read;
  ASSERT_TRUE(ParseVersionStrings(Block(u"040904B0", strings), read));  // the table's name in any case
  EXPECT_EQ(read.CompanyName, "Acme \xC3\xA9\xE4\xB8\xAD");
  EXPECT_EQ(read.FileDescription, "A tool");
  EXPECT_EQ(read.FileVersion, "1.2.3.4");
  EXPECT_EQ(read.ProductVersion, "1.2");
  EXPECT_EQ(read.ProductName, "Tool");
  EXPECT_EQ(read.Comments, "<b>hi</b>");

  // Another table than the translation names: no strings, yet version information.
  TFileVersionStrings other;
  other.Comments = "untouched";
  ASSERT_TRUE(ParseVersionStrings(Block(u"040704b0", strings), other));
  EXPECT_EQ(other.CompanyName, "");
  EXPECT_EQ(other.Comments, "");

  // A stated length past the string runs to its zero, never past its parent;
  // one shorter than the text cuts it.
  const std::string overlong = Node(u"CompanyName", Text(u"Long"), 400, 1);
  const std::string cut = Node(u"CompanyName", Text(u"Longer"), 3, 1);
  TFileVersionStrings lengths;
  ASSERT_TRUE(ParseVersionStrings(Block(u"040904b0", {overlong}), lengths));
  EXPECT_EQ(lengths.CompanyName, "Long");
  ASSERT_TRUE(ParseVersionStrings(Block(u"040904b0", {cut}), lengths));
  EXPECT_EQ(lengths.CompanyName, "Lon");
}

TEST(VersionResource, BlocksThatAreNoneOrBrokenReadSafely) {
  TFileVersionStrings read;
  read.Comments = "untouched";
  // No translation, a 16-bit block, too short: not read.
  const std::string noTranslation =
      Node(u"VS_VERSION_INFO", std::string(52, '\0'), 52, 0, {Node(u"StringFileInfo", "", 0, 1)});
  EXPECT_FALSE(ParseVersionStrings(noTranslation, read));
  std::string sixteen = Block(u"040904b0", {});
  sixteen[4] = 'V';
  EXPECT_FALSE(ParseVersionStrings(sixteen, read));
  EXPECT_FALSE(ParseVersionStrings("abc", read));
  EXPECT_EQ(read.Comments, "untouched");
  // Every cut, and lengths that claim more or nothing, read without reaching outside.
  const std::string whole = Block(u"040904b0", {StringNode(u"CompanyName", u"Acme"), StringNode(u"Comments", u"x")});
  for (std::size_t size = 0; size <= whole.size(); ++size) ParseVersionStrings(whole.substr(0, size), read);
  for (std::size_t at = 0; at + 1 < whole.size(); at += 2) {
    for (const char value : {'\0', '\xFF'}) {
      std::string changed = whole;
      changed[at] = value;
      changed[at + 1] = value;
      ParseVersionStrings(changed, read);
    }
  }
}

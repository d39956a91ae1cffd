// What gives a built updater its identity in the file's properties: the
// icon file turned into icon and group icon resources, and the version
// resource, read back block by block by the test's own parser.
#include "tests/tools/pe_fixture.h"
#include "tools/pe/icon_file.h"
#include "tools/pe/version_info.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Filler bytes behind a start that tells the two image kinds apart: the PNG signature, or the 40
// that opens a BITMAPINFOHEADER.
std::vector<uint8_t> IconImage(bool png, size_t size) {
  std::vector<uint8_t> image(size, 0x5A);
  if (png) {
    const uint8_t magic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::copy(magic, magic + 8, image.begin());
  } else {
    Set32(image, 0, 40);  // BITMAPINFOHEADER
  }
  return image;
}

// An .ico file: header, directory, images in order.
std::vector<uint8_t> IconFile(const std::vector<std::vector<uint8_t>> &images) {
  // The 6-byte header (reserved, type 1 at 2, count at 4) and a 16-byte entry per image: width,
  // height, colours, reserved, planes at 4, bits at 6, byte count at 8, offset at 12.
  std::vector<uint8_t> file(6 + 16 * images.size());
  Set16(file, 2, 1);
  Set16(file, 4, (uint16_t)images.size());
  for (size_t i = 0; i < images.size(); i++) {
    size_t e = 6 + 16 * i;
    // Widths 16 and 32 for the two images here; stored in one byte, so 256 would wrap to 0.
    file[e] = (uint8_t)(16 << i);  // width
    file[e + 1] = (uint8_t)(16 << i);
    Set16(file, e + 4, 1);
    Set16(file, e + 6, 32);
    Set32(file, e + 8, (uint32_t)images[i].size());
    // The offset is the file's length before this image is appended, so images follow the
    // directory in order. With two images the directory ends at 38, so they sit at 38 and, after
    // 1128 bytes, at 1166.
    Set32(file, e + 12, (uint32_t)file.size());
    file.insert(file.end(), images[i].begin(), images[i].end());
  }
  return file;
}

// A dialog that must survive, plus an icon and a group named OLD that SetProgramIcon has to
// remove; languages and data are left at their defaults.
ResourceTable TableWithAnOldIcon() {
  ResourceTable table;
  Resource dialog, old_icon, old_group;
  dialog.type = ResourceKey::Id(ResourceTypeDialog);
  dialog.name = ResourceKey::Id(101);
  old_icon.type = ResourceKey::Id(ResourceTypeIcon);
  old_icon.name = ResourceKey::Id(1);
  old_group.type = ResourceKey::Id(ResourceTypeGroupIcon);
  old_group.name = ResourceKey::Name(u"OLD");
  table.rows = {dialog, old_icon, old_group};
  return table;
}

TEST(ProgramIcon, EveryImageAndOneGroupReplaceTheOldIcon) {
  std::vector<std::vector<uint8_t>> images = {IconImage(false, 1128),
                                              IconImage(true, 300)};
  std::vector<uint8_t> ico = IconFile(images);
  ResourceTable table = TableWithAnOldIcon();
  std::string error;
  ASSERT_TRUE(SetProgramIcon(ico, 0x411, &table, &error)) << error;
  // Sorted by type id: icons (3) before the dialog (5) before the group icon (14).
  table.Sort();
  ASSERT_EQ(table.rows.size(), 4u);
  for (int i = 0; i < 2; i++) {
    const Resource &r = table.rows[i];
    EXPECT_EQ(r.type, ResourceKey::Id(ResourceTypeIcon));
    EXPECT_EQ(r.name, ResourceKey::Id((uint16_t)(i + 1)));
    EXPECT_EQ(r.language, ResourceKey::Id(0x411));
    EXPECT_EQ(r.data.bytes, images[i]);
  }
  EXPECT_EQ(table.rows[2].type, ResourceKey::Id(ResourceTypeDialog));
  const Resource &group = table.rows[3];
  EXPECT_EQ(group.type, ResourceKey::Id(ResourceTypeGroupIcon));
  EXPECT_EQ(group.name, ResourceKey::Id(1));
  const std::vector<uint8_t> &g = group.data.bytes;
  // A 6-byte header and 14 bytes per image. Each entry repeats the file's first 12 entry bytes,
  // then a 16-bit image id in place of the file's 32-bit offset.
  ASSERT_EQ(g.size(), 6u + 14 * 2);
  EXPECT_EQ(Get16(g, 2), 1);
  EXPECT_EQ(Get16(g, 4), 2);
  for (int i = 0; i < 2; i++) {
    EXPECT_TRUE(std::equal(g.begin() + 6 + 14 * i, g.begin() + 18 + 14 * i,
                           ico.begin() + 6 + 16 * i))
        << "size, colours, planes, bits and bytes as the file has them";
    EXPECT_EQ(Get16(g, 18 + 14 * i), i + 1) << "the image's identifier";
  }
}

TEST(ProgramIcon, DamagedIconFilesAreRefused) {
  std::vector<uint8_t> good = IconFile({IconImage(false, 200)});
  struct Case {
    const char *what;
    std::function<void(std::vector<uint8_t> &)> damage;
    const char *message;
  } cases[] = {
      {"empty", [](auto &b) { b.clear(); }, "shorter than its header"},
      {"a cursor file", [](auto &b) { Set16(b, 2, 2); }, "no icon header"},
      {"no image", [](auto &b) { Set16(b, 4, 0); }, "holds no image"},
      {"directory past the end", [](auto &b) { Set16(b, 4, 40); }, "directory runs past"},
      {"image past the end", [](auto &b) { Set32(b, 6 + 8, 5000); },
       "image 1 lies outside"},
      {"image offset past the end", [](auto &b) { Set32(b, 6 + 12, 0xFFFFFFF0); },
       "image 1 lies outside"},
      {"image of no known kind", [](auto &b) { Set32(b, 22, 7); },
       "neither a bitmap nor a PNG"},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> ico = good;
    c.damage(ico);
    ResourceTable table = TableWithAnOldIcon();
    std::string error;
    EXPECT_FALSE(SetProgramIcon(ico, 0x411, &table, &error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    // A refusal must leave the three original rows in place, the old icon included.
    EXPECT_EQ(table.rows.size(), 3u) << c.what << ": the table is left as it was";
  }
}

// One block of a version resource as the test reads it.
struct Block {
  std::u16string key;
  uint16_t type = 0;
  std::vector<uint8_t> value;
  std::vector<Block> children;
};

size_t Align4(size_t v) { return (v + 3) & ~(size_t)3; }

// A block is its length, value length and type, a NUL-terminated UTF-16 key padded to 4, the value
// padded to 4, then child blocks. For "VS_VERSION_INFO": the key runs from 6 to 36, the NUL ends
// at 38, which aligns to 40, and the 52-byte fixed value ends at 92.
Block ParseBlock(const std::vector<uint8_t> &b, size_t at) {
  EXPECT_EQ(at % 4, 0u) << "blocks start 32-bit aligned";
  Block block;
  size_t length = Get16(b, at), value_length = Get16(b, at + 2);
  block.type = Get16(b, at + 4);
  size_t end = at + length;
  EXPECT_LE(end, b.size());
  size_t p = at + 6;
  while (Get16(b, p)) {
    block.key += (char16_t)Get16(b, p);
    p += 2;
  }
  p = Align4(p + 2);
  size_t value_bytes = block.type == 1 ? 2 * value_length : value_length;
  if (value_bytes) {
    block.value.assign(b.begin() + p, b.begin() + p + value_bytes);
    p = Align4(p + value_bytes);
  }
  while (p < end) {
    block.children.push_back(ParseBlock(b, p));
    // Each child's length excludes its trailing padding, so the next child starts at the aligned
    // end.
    p = Align4(p + Get16(b, p));
  }
  // The last child may end unpadded, so only the aligned ends have to agree.
  EXPECT_EQ(Align4(p), Align4(end)) << "children fill the block";
  return block;
}

// Reads the value as UTF-16 pairs, requires the final NUL and returns the text without it.
std::u16string Text(const std::vector<uint8_t> &value) {
  std::u16string s;
  for (size_t i = 0; i + 1 < value.size(); i += 2) s += (char16_t)Get16(value, i);
  EXPECT_FALSE(s.empty());
  EXPECT_EQ(s.back(), 0) << "text values end with a NUL";
  s.pop_back();
  return s;
}

TEST(VersionResource, BlocksAsAFilePropertiesReaderWalksThem) {
  VersionInfo info;
  info.language = 0x411;
  // "1.01" gives 1, 1, 0, 0, which is why the fixed value holds 0x00010001 in its high version
  // word.
  ParseVersionNumbers("1.01", info.file_version);
  info.strings = {{u"CompanyName", u"ExampleSoft"},
                  {u"FileDescription",
                   u"\u661F\u306E\u5EAD \u30A2\u30C3\u30D7\u30C7\u30FC\u30BF 1.01"},
                  {u"Comments", u""},
                  {u"ProductName", u"\u661F\u306E\u5EAD"}};
  std::vector<uint8_t> bytes = EncodeVersionInfo(info);
  Block root = ParseBlock(bytes, 0);
  EXPECT_EQ(Get16(bytes, 0), bytes.size()) << "the root's length is the resource's";
  EXPECT_EQ(root.key, u"VS_VERSION_INFO");
  ASSERT_EQ(root.value.size(), 52u);
  // In the fixed value, the signature is at 0, the file version at 8 and 12, the product version
  // at 16 and 20, and the file type at 36.
  EXPECT_EQ(Get32(root.value, 0), 0xFEEF04BDu);
  EXPECT_EQ(Get32(root.value, 8), 0x00010001u) << "file version 1.1";
  EXPECT_EQ(Get32(root.value, 12), 0u);
  EXPECT_EQ(Get32(root.value, 16), 0x00010001u) << "product version 1.1";
  EXPECT_EQ(Get32(root.value, 36), 1u) << "an application";
  ASSERT_EQ(root.children.size(), 2u);
  const Block &string_info = root.children[0], &var_info = root.children[1];
  EXPECT_EQ(string_info.key, u"StringFileInfo");
  ASSERT_EQ(string_info.children.size(), 1u);
  const Block &table = string_info.children[0];
  // Language 0x411 then code page 0x04B0, both in hex.
  EXPECT_EQ(table.key, u"041104B0");
  ASSERT_EQ(table.children.size(), 3u) << "the empty value is left out";
  EXPECT_EQ(table.children[0].key, u"CompanyName");
  EXPECT_EQ(Text(table.children[0].value), u"ExampleSoft");
  EXPECT_EQ(Text(table.children[1].value), info.strings[1].second);
  EXPECT_EQ(table.children[2].key, u"ProductName");
  EXPECT_EQ(Text(table.children[2].value), u"\u661F\u306E\u5EAD");
  EXPECT_EQ(var_info.key, u"VarFileInfo");
  ASSERT_EQ(var_info.children.size(), 1u);
  EXPECT_EQ(var_info.children[0].key, u"Translation");
  // Language in the low word, code page in the high word.
  EXPECT_EQ(Get32(var_info.children[0].value, 0), 0x04B00411u) << "Japanese, Unicode";
}

// The numbers a version text gives, and whether they are that text (qpk
// check warns when they are not).
TEST(VersionResource, NumbersFromTheVersionText) {
  struct Case {
    const char *text;
    uint16_t want[4];
    bool whole;
  } cases[] = {
      {"1.01", {1, 1, 0, 0}, false},   {"2.0.3.4.5", {2, 0, 3, 4}, false},
      {"12", {12, 0, 0, 0}, true},     {"1.2beta", {1, 2, 0, 0}, false},
      {"v1.0", {0, 0, 0, 0}, false},   {"1.70000", {1, 0, 0, 0}, false},
      {"", {0, 0, 0, 0}, false},       {"3.", {3, 0, 0, 0}, false},
      {"1.10", {1, 10, 0, 0}, true},   {"0.9.65535.1", {0, 9, 65535, 1}, true},
      {"1.0.0.0", {1, 0, 0, 0}, true}, {"1.2 ", {1, 2, 0, 0}, false},
  };
  for (const Case &c : cases) {
    uint16_t got[4];
    ParseVersionNumbers(c.text, got);
    EXPECT_EQ(std::vector<uint16_t>(got, got + 4),
              std::vector<uint16_t>(c.want, c.want + 4))
        << c.text;
    EXPECT_EQ(VersionTextIsNumbers(c.text), c.whole) << c.text;
  }
  const uint16_t numbers[4] = {1, 1, 0, 0};
  EXPECT_EQ(VersionNumbersText(numbers), "1.1.0.0");
}

}  // namespace

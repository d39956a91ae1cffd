/*
 * Turns the bytes of an .ico file into icon resources of a ResourceTable. It checks the 6-byte
 * header and the 16-byte directory entries, copies each image out as its own icon resource
 * numbered from 1, and builds a group icon whose 14-byte entries are the directory entries with
 * the image's number in place of its file offset. The table is changed only after every image has
 * passed its checks, so a failure leaves it as it was.
 */
#include "tools/pe/icon_file.h"

#include "tools/pe/byte_io.h"

#include <cstring>

namespace {

constexpr size_t FileHeaderSize = 6, FileEntrySize = 16, GroupEntrySize = 14;
constexpr uint32_t BitmapInfoHeaderSize = 40;

bool Fail(std::string *error, const std::string &why) {
  *error = "not a usable icon file: " + why;
  return false;
}

}  // namespace

bool SetProgramIcon(const std::vector<uint8_t> &ico, uint16_t language,
                    ResourceTable *table, std::string *error) {
  if (ico.size() < FileHeaderSize) return Fail(error, "shorter than its header");
  const uint8_t *p = ico.data();
  if (Le16(p) != 0 || Le16(p + 2) != 1) return Fail(error, "no icon header (.ico)");
  size_t count = Le16(p + 4);
  if (count == 0) return Fail(error, "it holds no image");
  // count is at most 65535, so the product cannot overflow; three images, for example, need 6 + 48
  // = 54 bytes.
  if (FileHeaderSize + FileEntrySize * count > ico.size())
    return Fail(error, "its directory runs past the end");

  std::vector<uint8_t> group(FileHeaderSize);
  PutLe16(&group[0], 0);
  PutLe16(&group[2], 1);
  PutLe16(&group[4], (uint16_t)count);
  std::vector<Resource> images;
  for (size_t i = 0; i < count; i++) {
    const uint8_t *e = p + FileHeaderSize + FileEntrySize * i;
    uint32_t size = Le32(e + 8), offset = Le32(e + 12);
    std::string which = "image " + std::to_string(i + 1);
    // Comparing size with ico.size() - offset avoids overflow, and an image of zero bytes counts
    // as outside the file.
    if (size == 0 || offset > ico.size() || size > ico.size() - offset)
      return Fail(error, which + " lies outside the file");
    const uint8_t *image = p + offset;
    static constexpr uint8_t Png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    bool png = size >= sizeof Png && memcmp(image, Png, sizeof Png) == 0;
    // A bitmap image starts with its header's own size as a 32-bit value, which must be at least
    // 40 and no more than the image.
    bool bitmap = size >= BitmapInfoHeaderSize && Le32(image) >= BitmapInfoHeaderSize &&
                  Le32(image) <= size;
    if (!png && !bitmap) return Fail(error, which + " is neither a bitmap nor a PNG");
    Resource r;
    r.type = ResourceKey::Id(ResourceTypeIcon);
    r.name = ResourceKey::Id((uint16_t)(i + 1));
    r.language = ResourceKey::Id(language);
    r.data = ResourceData::Held(std::vector<uint8_t>(image, image + size));
    images.push_back(std::move(r));
    /* Width, height, colours, reserved, planes, bit count and size as the
     * file has them, then the image's identifier. */
    size_t at = group.size();
    group.resize(at + GroupEntrySize);
    // The first 12 bytes of the file entry are kept; its 4-byte file offset is replaced by the
    // 2-byte identifier, which makes the 14-byte group entry.
    memcpy(&group[at], e, 12);
    PutLe16(&group[at + 12], (uint16_t)(i + 1));
  }
  table->Remove(ResourceKey::Id(ResourceTypeIcon));
  table->Remove(ResourceKey::Id(ResourceTypeGroupIcon));
  for (Resource &r : images) table->rows.push_back(std::move(r));
  Resource g;
  g.type = ResourceKey::Id(ResourceTypeGroupIcon);
  g.name = ResourceKey::Id(1);
  g.language = ResourceKey::Id(language);
  g.data = ResourceData::Held(std::move(group));
  table->rows.push_back(std::move(g));
  return true;
}

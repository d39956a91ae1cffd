/*
 * Encodes the version resource bottom up: each Block is built from already-encoded children, so
 * its length is known when its header is written. The string values become text blocks under one
 * table keyed by language and code page 1200, next to a Translation block. The same file also
 * parses and formats dotted version numbers, and VersionTextIsNumbers checks a text by parsing it
 * and writing it back.
 */
#include "tools/pe/version_info.h"

#include "tools/pe/byte_io.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t FixedSignature = 0xFEEF04BD, FixedStructVersion = 0x00010000;
constexpr uint32_t FileFlagsMask = 0x3F;
constexpr uint32_t FileOsNtWindows32 = 0x00040004, FileTypeApp = 1;
constexpr uint16_t UnicodeCodePage = 1200;
constexpr uint16_t BinaryValue = 0, TextValue = 1;

// Pads to a multiple of 4 from the vector's start. Every block begins at an aligned place within
// its parent, so this also aligns each block from the resource's start.
void Pad(std::vector<uint8_t> *out) {
  while (out->size() % 4) out->push_back(0);
}

// UTF-16LE code units followed by a NUL unit.
void PutText(std::vector<uint8_t> *out, const std::u16string &text) {
  for (char16_t c : text) {
    out->push_back((uint8_t)c);
    out->push_back((uint8_t)(c >> 8));
  }
  out->push_back(0);
  out->push_back(0);
}

/* One block: header, key, value, children.  value_length is in the unit
 * the block type uses (bytes for binary values, characters with the NUL
 * for text). */
std::vector<uint8_t> Block(const std::u16string &key, uint16_t type,
                           const std::vector<uint8_t> &value, uint16_t value_length,
                           const std::vector<std::vector<uint8_t>> &children) {
  // Room for the length, value length and type, which are filled in once the block's size is
  // known.
  std::vector<uint8_t> out(6);
  PutText(&out, key);
  // An empty value adds no padding.
  if (!value.empty()) {
    Pad(&out);
    out.insert(out.end(), value.begin(), value.end());
  }
  for (const std::vector<uint8_t> &child : children) {
    Pad(&out);
    out.insert(out.end(), child.begin(), child.end());
  }
  // Measured before any padding after the last part.
  PutLe16(&out[0], (uint16_t)out.size());
  PutLe16(&out[2], value_length);
  PutLe16(&out[4], type);
  return out;
}

std::vector<uint8_t> Dword(uint32_t v) {
  std::vector<uint8_t> out(4);
  PutLe32(out.data(), v);
  return out;
}

std::u16string Ascii(const char *text) {
  return std::u16string(text, text + strlen(text));
}

}  // namespace

std::vector<uint8_t> EncodeVersionInfo(const VersionInfo &info) {
  const uint16_t *v = info.file_version;
  uint32_t ms = (uint32_t)v[0] << 16 | v[1], ls = (uint32_t)v[2] << 16 | v[3];
  std::vector<uint8_t> fixed;
  // Thirteen words, 52 bytes, in the fixed file info order: signature, structure version, file
  // version, product version, flags mask, flags, OS, file type, subtype and a zero date.
  for (uint32_t word : {FixedSignature, FixedStructVersion, ms, ls, ms, ls, FileFlagsMask,
                        0u, FileOsNtWindows32, FileTypeApp, 0u, 0u, 0u}) {
    std::vector<uint8_t> d = Dword(word);
    fixed.insert(fixed.end(), d.begin(), d.end());
  }

  std::vector<std::vector<uint8_t>> strings;
  for (const auto &s : info.strings) {
    if (s.second.empty()) continue;
    std::vector<uint8_t> value;
    PutText(&value, s.second);
    // Measured in characters with the NUL: "1.0" gives 4.
    strings.push_back(
        Block(s.first, TextValue, value, (uint16_t)(s.second.size() + 1), {}));
  }
  char table_key[16];
  // Language 0x0409 gives the key 040904B0.
  snprintf(table_key, sizeof table_key, "%04X%04X", (unsigned)info.language,
           (unsigned)UnicodeCodePage);
  std::vector<uint8_t> table = Block(Ascii(table_key), TextValue, {}, 0, strings);
  std::vector<uint8_t> string_info =
      Block(Ascii("StringFileInfo"), TextValue, {}, 0, {table});
  std::vector<uint8_t> translation =
      Block(Ascii("Translation"), BinaryValue,
            Dword((uint32_t)info.language | (uint32_t)UnicodeCodePage << 16), 4, {});
  std::vector<uint8_t> var_info =
      Block(Ascii("VarFileInfo"), TextValue, {}, 0, {translation});
  return Block(Ascii("VS_VERSION_INFO"), BinaryValue, fixed, (uint16_t)fixed.size(),
               {string_info, var_info});
}

void ParseVersionNumbers(const std::string &text, uint16_t out[4]) {
  // Cleared first, so every early return leaves zeros from the failing part on.
  for (int i = 0; i < 4; i++) out[i] = 0;
  size_t at = 0;
  for (int part = 0; part < 4; part++) {
    if (at >= text.size() || text[at] < '0' || text[at] > '9') return;
    uint32_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      value = value * 10 + (uint32_t)(text[at++] - '0');
      // A part of 70000 stops at 70000, and out[0] stays 0.
      if (value > 0xFFFF) return;
    }
    out[part] = (uint16_t)value;
    // "1.01" reads 1, then the dot, then 01 as 1, and stops at the end.
    if (at >= text.size() || text[at] != '.') return;
    at++;
  }
}

std::string VersionNumbersText(const uint16_t numbers[4]) {
  return std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." +
         std::to_string(numbers[2]) + "." + std::to_string(numbers[3]);
}

bool VersionTextIsNumbers(const std::string &text) {
  uint16_t numbers[4];
  ParseVersionNumbers(text, numbers);
  size_t parts = 1;
  // One part more than the number of dots: "1.2.3.4.5" has 5 and is refused.
  for (char c : text) parts += c == '.';
  if (text.empty() || parts > 4) return false;
  /* Written back with as many parts, the numbers must give the text. */
  std::string written = std::to_string(numbers[0]);
  for (size_t i = 1; i < parts; i++) written += "." + std::to_string(numbers[i]);
  // "1.01" is written back as "1.1", which differs, so leading zeros are refused.
  return written == text;
}

/* The version resource (type 16, identifier 1) that a file's properties
 * show: a fixed part with numeric versions, and one string table in
 * Unicode (code page 1200) for one language.
 *
 * Layout, every block 32-bit aligned from the resource's start:
 *   VS_VERSIONINFO { fixed file info;
 *     StringFileInfo { "LLLL04B0" { String... } }
 *     VarFileInfo { Translation = language, 1200 } }
 * A block's length counts its header, key, value and children with the
 * padding between them, not the padding after its last part. */
#ifndef TOOLS_PE_VERSION_INFO_H
#define TOOLS_PE_VERSION_INFO_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct VersionInfo {
  uint16_t language = 0;
  uint16_t file_version[4] = {0, 0, 0, 0}; /* major, minor, build, revision */
  /* Key and value, in this order; empty values are left out. */
  std::vector<std::pair<std::u16string, std::u16string>> strings;
};

std::vector<uint8_t> EncodeVersionInfo(const VersionInfo &info);

/* Up to four dot-separated decimal numbers from the start of text ("1.01"
 * gives 1, 1, 0, 0); a part beyond 65535 or a text that does not start
 * with a digit gives zeros from there on. */
void ParseVersionNumbers(const std::string &text, uint16_t out[4]);

/* The four numbers as a file's properties show them: "1.1.0.0". */
std::string VersionNumbersText(const uint16_t numbers[4]);

/* Whether ParseVersionNumbers takes text whole, as written: one to four
 * dot-separated numbers of at most 65535 without leading zeros ("1.10"
 * is; "1.01", "Ver1.01", "1.2.3.4.5", "70000" and "1.2 beta" are not). */
bool VersionTextIsNumbers(const std::string &text);

#endif

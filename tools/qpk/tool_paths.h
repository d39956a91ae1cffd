/* Host paths as the platform calls take them.  On Windows they are used as
 * they stand.  On Linux the tool runs in the stand-in world with the host's
 * root mapped as drive Z:, so /home/a/b.dat becomes Z:\home\a\b.dat. */
#ifndef TOOLS_QPK_TOOL_PATHS_H
#define TOOLS_QPK_TOOL_PATHS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/* Prepares the platform for the tool (maps the drive on Linux). */
void ToolPlatformInit();
/* The platform path of a host path given on the command line. */
std::string ToolPath(const std::string &host_path);
/* The same made absolute, as the updater's registry record holds a
 * folder. */
std::string AbsoluteToolPath(const std::string &host_path);
/* A platform path back as the user writes host paths (on Linux the drive
 * Z: is the host's root; one on another drive is left as it is), still in
 * code page 932 (ForTerminal shows it). */
std::string HostPathOf(const std::string &platform_path);
/* The bytes free for the user on the file system that holds host_path,
 * where the platform's per-drive query cannot tell it (on Linux the
 * tool's one drive is the whole host); none elsewhere. */
std::optional<uint64_t> HostFreeSpace(const std::string &host_path);
/* The last component of a host path (trailing separators ignored); a
 * double-byte character is never split. */
std::string BaseName(const std::string &host_path);
/* A file found below a folder. */
struct HostFile {
  std::string relative; /* code page 932, components joined by backslashes */
  std::string host;     /* the host path, for reading and for messages */
  uint64_t size;
};
/* Every file below host_folder, in its subfolders too, sorted by relative
 * path.  False when the folder cannot be read. */
bool ListFilesBelow(const std::string &host_folder, std::vector<HostFile> *files);
/* Code page 932 text as the terminal shows it (UTF-8 on Linux). */
std::string ForTerminal(const std::string &cp932);
/* Host file name (UTF-8 on Linux) as code page 932 bytes. */
std::string FromTerminal(const std::string &text);

#endif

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
/* A host path without the separators that end it (a root such as "/"
 * keeps one); the second byte of a double-byte character is no separator. */
std::string WithoutTrailingSeparators(const std::string &host_path);
/* One entry of a folder. */
struct HostEntry {
  std::string name; /* code page 932 */
  std::string host; /* the host path */
  bool folder = false;
  uint64_t size = 0; /* a file's */
  /* false when a character of the host's name has no code page 932 form:
   * name then holds a stand-in, which names no file */
  bool exact_name = true;
};
/* The files and folders directly in host_folder, in no particular order.
 * Links to files count as files; links to folders, and anything that is
 * neither file nor folder, are left out on Linux.  False when the folder
 * cannot be read. */
bool ListFolder(const std::string &host_folder, std::vector<HostEntry> *entries);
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
/* The same, padded with blanks to columns wide: a double-byte character
 * takes two columns and a half-width one one, so code page 932 text is as
 * wide as it has bytes, whatever the terminal's encoding. */
std::string ForTerminalPadded(const std::string &cp932, size_t columns);
/* Host file name (UTF-8 on Linux) as code page 932 bytes. */
std::string FromTerminal(const std::string &text);

#endif

/* The text of qpk diff's UPDATE.INI: Shift-JIS with CR LF, [SETUP] from
 * the game's names, [UPDATE] with RequiredDiskSpace and one UpdateFile key
 * per file, numbered from 00.  Whether the text reads back as meant is the
 * plan's to prove, through the updater's readers. */
#ifndef TOOLS_QPK_DIFF_SCRIPT_H
#define TOOLS_QPK_DIFF_SCRIPT_H

#include "tools/qpk/diff.h"

#include <cstdint>
#include <string>
#include <vector>

/* An UpdateFile value: "u,NAME" for the u rule, the name alone for the
 * plain one. */
std::string EntryValue(UpdateKind rule, const std::string &name);

/* The start message: --message, or one naming the game and the version;
 * with parts > 1 it says which of them this is. */
std::string UpdateMessageOf(const DiffSetup &setup, size_t part, size_t parts);

/* The script.  required_disk_space 0 leaves the key out (no check). */
std::string ComposeScript(const DiffSetup &setup, const std::string &message,
                          uint32_t required_disk_space,
                          const std::vector<std::string> &entry_values);

#endif

/* An icon file (.ico) as a program's icon: each image becomes an icon
 * resource (type 3) and one group icon resource (type 14) lists them, the
 * way a resource compiler stores an ICON statement.  The group's entries
 * are the file's directory entries with the image's resource identifier in
 * place of its file offset. */
#ifndef TOOLS_PE_ICON_FILE_H
#define TOOLS_PE_ICON_FILE_H

#include "tools/pe/resource_table.h"

#include <cstdint>
#include <string>
#include <vector>

/* Checks the file (header, every directory entry, every image inside the
 * file and a bitmap or PNG) and replaces every icon and group icon of
 * table with its images, identifiers 1 up, and group identifier 1, all in
 * language. */
bool SetProgramIcon(const std::vector<uint8_t> &ico, uint16_t language,
                    ResourceTable *table, std::string *error);

#endif

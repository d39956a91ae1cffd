/* The updater's identity as a file's properties show it: a version
 * resource made from the script's [SETUP] values, read the way the
 * updater reads them (the platform's profile reader, 259 bytes at most),
 * and converted from code page 932 by the tools' own table so that qpk and
 * qpk.exe write the same bytes. */
#ifndef TOOLS_QPK_UPDATER_IDENTITY_H
#define TOOLS_QPK_UPDATER_IDENTITY_H

#include "tools/pe/resource_table.h"

#include <cstddef>
#include <map>
#include <string>

struct ScriptIdentity {
  std::string company_name;    /* CompanyName */
  std::string game_title;      /* GameTitle */
  std::string updater_version; /* UpdaterVersion */
  std::string updater_title;   /* UpdaterTitle */
};

/* The identity among the script's [SETUP] values, by key, as the
 * updater reads them (CheckResult::setup_values); a key not there is
 * empty. */
ScriptIdentity ScriptIdentityOf(const std::map<std::string, std::string> &setup_values);

/* The numeric file version the version resource carries: the numbers
 * UpdaterVersion starts with (ParseVersionNumbers). */
void FileVersionOf(const ScriptIdentity &identity, uint16_t numbers[4]);

/* Replaces the table's version resource with one that carries the company
 * name, the game title as product name, the updater's caption as file
 * description and the updater version as file and product version (also
 * as numbers where it starts with them), in language.  Returns how many
 * bytes were no Shift-JIS character (each shown as U+FFFD). */
size_t SetVersionResource(const ScriptIdentity &identity, uint16_t language,
                          ResourceTable *table);

#endif

/* The qpk tool: pack, list, extract and check update archives. */
#ifndef TOOLS_QPK_QPK_H
#define TOOLS_QPK_QPK_H

#include "archive/container.h"
#include "platform/platform.h"
#include "tools/qpk/tool_paths.h"

#include <string>
#include <vector>

/* The member that holds the update script; the updater reads the first
 * member of that name, whatever its case. */
inline constexpr char ScriptMemberName[] = "UPDATE.INI";

/* An index entry's name: its field up to the first NUL, which the field
 * need not hold. */
std::string ArchiveEntryName(const ArchiveEntry &entry);

/* Exit statuses, the same for every verb: 2 only for a command line that
 * cannot be run as written; 1 for a missing input, a damaged archive, a
 * failed write or an error that check finds. */
enum QpkStatus { QpkOk = 0, QpkFailed = 1, QpkUsage = 2 };

int QpkMain(int argc, char **argv);

namespace CLI {
class App;
}

/* Each verb adds its subcommand, options and help to the command line;
 * its callback runs the verb and hands its exit status to SetVerbStatus. */
void AddPackCommand(CLI::App &qpk);
void AddListCommand(CLI::App &qpk);
void AddExtractCommand(CLI::App &qpk);
void AddBuildCommand(CLI::App &qpk);
void SetVerbStatus(int status);

/* -0, -1 and -9: store, compress fast, compress best (the default). */
void AddLevelFlags(CLI::App *verb, int *level);

/* -j N: the threads that compress; 0 (not given) is one per core.  The
 * archive writer caps the count at 32. */
void AddThreadsOption(CLI::App *verb, unsigned *threads);

/* "qpk: SUBJECT: text" on stderr (subject left out when empty). */
void QpkError(const std::string &subject, const std::string &text);
/* The same with the system's reason for the last failed platform call
 * appended: "qpk: SUBJECT: text: reason". */
void QpkSystemError(const std::string &subject, const std::string &text);
/* A platform error code in words. */
std::string SystemReason(DWORD error);

/* The archive being worked on, named in error lines. */
const std::string &CurrentArchive();
void SetCurrentArchive(const std::string &name);

/* Maps the archive file read-only and opens its index (ArchiveImage,
 * ArchiveImageSize, LoadedIndex).  On failure prints why and returns
 * false. */
bool LoadArchiveFile(const std::string &host_path);
void UnloadArchive();

#endif

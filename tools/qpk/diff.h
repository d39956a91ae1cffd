/* qpk diff: an update folder made from two installations of the game, OLD
 * (what players have) and NEW (what they should have), that qpk build
 * takes as it is.
 *
 * The steps, each in a file of its own, over one DiffResult:
 *   diff_trees.cpp   both trees walked together, files compared by content
 *   diff_setup.cpp   the [SETUP] values, from NEW's SETUP.INI
 *   diff_plan.cpp    the entries, what the updater cannot do, the parts and
 *                    their scripts, each part checked as qpk check would
 *   diff_write.cpp   the folders written, whole or not at all
 *   diff_report.cpp  the result as text or JSON
 *
 * What the updater decides is decided by its own code: entries are read
 * back through its readers and ParseUpdateEntry, the member-name limit is
 * the archive's, the installed SETUP.INI is read by LoadSetupSettings, and
 * every part must pass CheckUpdate with no error before anything is
 * written; RequiredDiskSpace is the check's own figure.
 *
 * Every text held here is code page 932; the report converts. */
#ifndef TOOLS_QPK_DIFF_H
#define TOOLS_QPK_DIFF_H

#include "settings/update_script.h"
#include "tools/qpk/check.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct DiffOptions {
  std::string old_root, new_root, output; /* host paths, as given */
  std::string version, message;           /* as given (terminal text); may be empty */
  UpdateKind rule = KindReplace;          /* KindReplace or KindUpdate */
  std::vector<std::string> excludes;      /* as given */
  bool split = false;
  bool json = false;
};

/* A finding of qpk diff: its severities are qpk check's (CheckSeverity,
 * printed by CheckSeverityName), one notion for every verb's findings. */
struct DiffFinding {
  std::string rule; /* "folder-missing", or a rule of qpk check */
  CheckSeverity severity;
  std::string file; /* a path in the trees ("DATA\GAME.DAT"), or a folder or
                       file as given on the command line */
  std::string key;  /* an UpdateFile or [SETUP] key, or empty */
  std::string message;
};

/* A file the update writes. */
struct DiffFile {
  std::string path;   /* the entry's name, folders joined by backslashes */
  std::string member; /* the archive member it is written from */
  std::string host;   /* NEW's file */
  uint64_t size = 0;
  bool added = false; /* not in OLD; otherwise changed */
  uint64_t time = 0;  /* NEW's last-write time, FILETIME ticks */
  int part = -1;      /* into DiffResult::parts once planned */
  std::string key;    /* its UpdateFile key in that part */
  /* The outermost folder of its path that OLD lacks ("" when OLD has its
   * folder): where the update would stop, the files are named by it. */
  std::string folder_old_lacks;
};

/* One complete update: with --split, one of a series players run in order. */
struct DiffPart {
  std::string folder;        /* host path */
  std::vector<size_t> files; /* into DiffResult::files, in entry order */
  std::string script;        /* UPDATE.INI: code page 932, CR LF */
  uint64_t script_time = 0;  /* the newest of its files' times */
  uint32_t required_disk_space = 0;
};

struct DiffResult {
  std::vector<DiffFile> files;      /* by path, ASCII letters without regard to case */
  std::vector<std::string> removed; /* in OLD only, in the same order */
  uint64_t unchanged = 0;           /* files the same in both */
  uint64_t excluded = 0;            /* paths --exclude left out */
  uint64_t compared_bytes = 0;      /* read from both trees to compare */
  /* The folders of NEW that OLD lacks (outermost only), each with whether
   * OLD has a file of that name in its place. */
  std::map<std::string, bool> folders_old_lacks;
  std::vector<DiffPart> parts;
  std::vector<DiffFinding> findings;
  int errors = 0, warnings = 0, notes = 0;
  bool written = false;

  void Add(const std::string &rule, CheckSeverity severity, const std::string &file,
           const std::string &key, const std::string &message);
};

/* The [SETUP] values of the parts' scripts. */
struct DiffSetup {
  /* NEW's SETUP.INI as LoadSetupSettings leaves them (GameClass with its
   * default). */
  std::string company, title, game_class, game_dir;
  std::string version; /* UpdaterVersion; empty: the key is left out */
  std::string message; /* --message as given (converted), or empty: the default */
  /* OLD's SETUP.INI, which players have: the check compares the registry
   * names and reads the disks' check files from it. */
  std::string old_setup_ini;
};

/* The key the trees' names and the members are matched by: ASCII letters
 * in upper case, double-byte characters as they are (the archive's own
 * UpperCaseMemberName), so that both builds match the same names. */
std::string FoldedName(const std::string &cp932);

/* Walks OLD and NEW together and fills files, removed, the counts, the
 * folders OLD lacks and the findings of the walk (a name with no
 * Shift-JIS form, a file where OLD has a folder, an empty new folder).
 * False, after a line on stderr, when a tree or a file cannot be read. */
bool CompareTrees(const DiffOptions &options, DiffResult *result);

/* The [SETUP] values from NEW's SETUP.INI, both SETUP.INIs read and
 * validated as the updater's start-up does, and the command line's texts
 * in code page 932.  Problems are findings; false only when a file cannot
 * be read (after a line on stderr). */
bool ReadDiffSetup(const DiffOptions &options, DiffSetup *setup, DiffResult *result);

/* The entries, what the updater cannot carry, the parts and their scripts,
 * each part checked by CheckUpdate with OLD as its installation: where the
 * update predicted on OLD stops in a folder OLD lacks, or keeps OLD's file
 * under the u rule, that prediction is the finding.  Adds findings; plans
 * nothing further once an error is found before the parts.  False only
 * when the check cannot run (after a line on stderr). */
bool PlanUpdate(const DiffOptions &options, const DiffSetup &setup, DiffResult *result);

/* The folder a part is written to: the output, or with --split the output
 * followed by "-1", "-2", ... */
std::string PartFolder(const DiffOptions &options, size_t part);

/* An error finding for each part's folder that exists and is not empty,
 * where nothing a publisher has may be overwritten.  count: the parts. */
void RefuseUsedOutputs(const DiffOptions &options, size_t count, DiffResult *result);

/* Writes every part: each into a temporary folder beside its own, moved
 * into place once all are complete.  False, after a line on stderr, with
 * nothing left behind, when a write fails. */
bool WriteUpdate(DiffResult *result);

/* The result on stdout: lines for a terminal, or one JSON document. */
void PrintDiffText(const DiffOptions &options, const DiffResult &result);
void PrintDiffJson(const DiffOptions &options, const DiffResult &result);

namespace CLI {
class App;
}
void AddDiffCommand(CLI::App &qpk);

#endif

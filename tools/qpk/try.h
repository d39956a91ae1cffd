/* qpk try: what the updater would do with an update on an installation,
 * predicted with the updater's own code.  The start-up's steps
 * (LoadUpdateSettings), the [UPDATE] section's reading and lists, the
 * entry's rule, extraction's decisions and the copies' decisions run as
 * they do in the updater, on a view of the installation (TryFiles) that
 * the predicted run changes as it goes: a second entry for the same file,
 * or an "o" entry after a write, sees the earlier entry's effect.  Nothing
 * is written in the installation, the save-data folder or on a disk; the
 * boxes the updater's code shows are recorded in order (updater_boxes.h).
 *
 * qpk check and qpk build take the same prediction with --install
 * (check_rules.cpp), and so can qpk diff: PredictUpdate is the one entry. */
#ifndef TOOLS_QPK_TRY_H
#define TOOLS_QPK_TRY_H

#include "platform/platform.h"
#include "tools/qpk/try_update.h"
#include "tools/qpk/updater_boxes.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

/* The installation as the registry would record it.  Paths are platform
 * paths (tool_paths.h), as the updater would hold them. */
struct TryInstallation {
  std::string install; /* InstPath */
  std::string data;    /* DataPath; "" when the registry holds none */
  DWORD mode = 0;      /* InstMode */
  /* The contents of the game's CD-ROMs the player has, by disk number. */
  std::map<int, std::string> disks;
  /* How much the file system of the installation's drive has free, when
   * the caller knows better than the platform's query (on Linux the tool's
   * drive is the whole host); none: the platform's figure. */
  std::optional<uint64_t> free_space;
};

enum class TryAction {
  Write, /* the member is written, new or replacing */
  Keep,  /* "u": the installed copy is newer and stays */
  Skip,  /* "o" or OverwriteOnly: no file there */
  Touch, /* "d": existing save data kept, given the run's time */
  Copy,  /* from a CD-ROM disk */
  Same,  /* written, but the installed file already holds the member's bytes */
  Stop   /* the run ends here */
};
const char *TryActionName(TryAction action);
/* The steps of boxes that belong to no entry: the start-up's closing box
 * after the wizard ended, and the [UPDATE] section's own stops (a refused
 * copy entry, no entries), whose entry has this key. */
extern const char TryEndStep[];
extern const char UpdateSectionStep[];

/* A file a copy entry brings. */
struct TryCopiedFile {
  std::string path; /* where it arrives */
  uint64_t bytes = 0;
  std::string source; /* the file it comes from, in the disk's contents */
};

struct TryEntry {
  std::string key; /* "UpdateFile03", "CopyFile00" */
  TryAction action = TryAction::Write;
  std::string path;       /* the destination (a copy: its target) */
  std::string member;     /* the archive member ("" for a copy) */
  uint64_t bytes = 0;     /* the member's size; a copy: the bytes it brings */
  bool existed = false;   /* a file was there before */
  uint64_t old_bytes = 0; /* its size */
  bool member_time_known = false;
  FILETIME member_time = {};
  bool installed_time_known = false;
  FILETIME installed_time = {}; /* the file there before, when known */
  bool read_only_cleared = false;
  int disk = 0;           /* a copy's disk (0: the drive found last) */
  bool disk_given = true; /* a copy: the disk's contents were given */
  std::vector<TryCopiedFile> files;
  std::string reason; /* why: a skip's, a keep's, a stop's, a touch's note */
  /* A stop's cause, for tools: "space-short", "copy-refused", "no-entries",
   * "path-too-long", "no-member", "no-space", "plain-overrun",
   * "into-folder", "folder-missing", "member-damaged", "no-drive",
   * "disk-not-found", "copy-failed"; "" for the other actions. */
  std::string cause;
};

struct TryStartup {
  bool passed = false;
  std::string stopped_at;         /* where it stopped, "" when it passed */
  std::string setup_ini;          /* the installed SETUP.INI's path */
  std::string caption;            /* the caption built (code page 932) */
  std::string registry_key;       /* the key the updater opens */
  std::string installed_key;      /* the key SETUP.INI's names give */
  std::vector<std::string> notes; /* what the prediction assumed */
};

struct TrySpace {
  bool checked = false; /* RequiredDiskSpace present and not 0 */
  uint32_t required = 0;
  std::string drive;
  bool known = false; /* the free space could be had */
  uint64_t available = 0;
  uint32_t shortfall = 0;
  std::string page; /* the information line on the shortage page */
};

/* One box, and the step during which it shows: "" at start-up, an
 * entry's key, or TryEndStep for the start-up's box after the wizard
 * ended. */
struct TryMessage {
  UpdaterBox box;
  std::string key;
  std::string answer; /* the answer the prediction assumes: "OK", "Cancel" */
};

struct TryPrediction {
  TryStartup startup;
  TrySpace space;
  std::vector<std::string> pages; /* the wizard's information lines in turn */
  std::vector<TryEntry> entries;
  std::optional<TryEntry> stop; /* the entry where the run ends, and why */
  std::vector<TryMessage> messages;
  std::vector<std::string> written; /* what the run changes, in order */
  int exit_code = 0;
  bool completes = false;
  /* With TryOptions::go_on: every entry's stop, in order (check). */
  std::vector<TryEntry> stops;
};

struct TryOptions {
  /* Predict every entry even after one stops the run, each from the
   * state the entries before it left (qpk check reports them all). */
  bool go_on = false;
};

/* Predicts the updater's run of update on installation.  False, with
 * *error, when the prediction cannot be made at all (no temporary file
 * for the readers). */
bool PredictUpdate(TryUpdate &update, const TryInstallation &installation,
                   const TryOptions &options, TryPrediction *prediction,
                   std::string *error);

namespace CLI {
class App;
}
void AddTryCommand(CLI::App &qpk);

#endif

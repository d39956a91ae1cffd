/* qpk try: the command line over the prediction (try.h): the update, the
 * installation as the registry would record it, the disks the player has;
 * then one call, and the report. */
#include "tools/qpk/try.h"

#include "tools/qpk/qpk.h"
#include "tools/qpk/try_report.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>

namespace {

// The options fill these fields when CLI11 parses. mode and json keep their defaults when their
// options are absent, and cds keeps each --cd text as given, one per use of the option.
struct TryArguments {
  std::string update, install, data;
  DWORD mode = 0;
  std::vector<std::string> cds;
  bool json = false;
};

/* A folder the player has, as the updater would see it. */
bool FolderArgument(const std::string &option, const std::string &host_path,
                    std::string *platform_path) {
  // ToolPath gives the path as the platform sees it (on Linux, under drive Z:), so this check
  // answers as the updater's own calls would.
  DWORD attributes = GetFileAttributesA(ToolPath(host_path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    QpkSystemError(host_path, "cannot read the folder (" + option + ")");
    return false;
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    QpkError(host_path, "is no folder (" + option + ")");
    return false;
  }
  *platform_path = AbsoluteToolPath(host_path);
  return true;
}

/* --cd N=DIR, N a disk from 1 to 9. */
bool DiskArgument(const std::string &text, TryInstallation *installation) {
  size_t equals = text.find('=');
  // The '=' must sit at index 1, so N is a single digit. "1=/media/cdrom" gives disk 1 with folder
  // "/media/cdrom", while "10=/x" has '=' at 2 and is refused. The ValidationError is reported by
  // CLI11 as wrong usage, not as a failed run.
  if (equals != 1 || text[0] < '1' || text[0] > '9')
    throw CLI::ValidationError("--cd",
                               "'" + text + "' is not N=DIR with a disk N from 1 to 9");
  std::string folder;
  if (!FolderArgument("--cd", text.substr(2), &folder)) return false;
  // Giving the same disk number twice keeps the later folder.
  installation->disks[text[0] - '0'] = folder;
  return true;
}

int QpkTry(const TryArguments &args) {
  TryInstallation installation;
  if (!FolderArgument("--install", args.install, &installation.install)) return QpkFailed;
  // Without --data, installation.data stays "", which stands for a registry that holds no
  // DataPath.
  if (!args.data.empty() && !FolderArgument("--data", args.data, &installation.data))
    return QpkFailed;
  installation.mode = args.mode;
  // This takes the host path, not the platform one. On Windows it yields none, so the prediction
  // falls back to the platform's own figure.
  installation.free_space = HostFreeSpace(args.install);
  for (const std::string &cd : args.cds)
    if (!DiskArgument(cd, &installation)) return QpkFailed;

  std::string error;
  std::unique_ptr<TryUpdate> update = OpenTryUpdate(args.update, &error);
  if (!update) {
    QpkError(args.update, error);
    return QpkFailed;
  }
  SetCurrentArchive(args.update);
  TryPrediction prediction;
  // Default TryOptions leave go_on false, so the prediction ends at the first stopping entry.
  if (!PredictUpdate(*update, installation, TryOptions(), &prediction, &error)) {
    QpkError(args.update, "cannot try: " + error);
    return QpkFailed;
  }
  if (args.json)
    PrintTryJson(stdout, args.update, installation, prediction);
  else
    PrintTryText(stdout, prediction);
  fflush(stdout);
  // The prediction itself succeeded here, yet a run that would stop still gives the failure
  // status.
  return prediction.completes ? QpkOk : QpkFailed;
}

}  // namespace

void AddTryCommand(CLI::App &qpk) {
  // Shared so that the options' bound fields and the callback's copy keep the arguments alive
  // after this function returns.
  auto args = std::make_shared<TryArguments>();
  CLI::App *verb = qpk.add_subcommand(
      "try", "predict what the updater would do on an installation, writing nothing");
  verb->footer(
      "UPDATE is an updater, an archive or an update folder.  The updater's own code\n"
      "runs against DIR as if the registry held InstPath=DIR (and DataPath, InstMode):\n"
      "the start-up (SETUP.INI, the caption, the boxes at start), the space check, then\n"
      "one action per entry in script order: write, keep, skip, touch, copy, same or\n"
      "stop, with the boxes the player would see and the files changed by then.\n"
      "Nothing is written in DIR, the save-data folder or anywhere else.\n"
      "Exit status: 0 when the update would complete, 1 when it would stop or an input\n"
      "is bad, 2 wrong usage.  --json prints one JSON document (UTF-8) instead.\n"
      "  qpk try my-updater.exe --install /games/hoshi --mode 1 --cd 1=/media/cdrom");
  verb->add_option("UPDATE", args->update, "the updater, archive or update folder")
      ->type_name("")
      ->required();
  verb->add_option("--install", args->install, "the installation folder (InstPath)")
      ->type_name("DIR")
      ->required();
  verb->add_option("--data", args->data,
                   "the save-data folder (DataPath); none by default")
      ->type_name("DIR");
  verb->add_option("--mode", args->mode,
                   "the install mode the installer recorded (InstMode; 0)")
      ->type_name("N");
  verb->add_option("--cd", args->cds,
                   "the contents of CD-ROM disk N, which the player has (repeatable)")
      ->type_name("N=DIR");
  verb->add_flag("--json", args->json, "one JSON document on stdout");
  // This runs only after a successful parse, with every option already stored in args.
  verb->callback([args] { SetVerbStatus(QpkTry(*args)); });
}

/* qpk diff: the command line over the steps of diff.h.  Whatever it finds
 * wrong, nothing is written: errors give exit status 1 with the findings,
 * and an output folder that exists and is not empty is refused. */
#include "tools/qpk/diff.h"

#include "tools/qpk/qpk.h"

#include <CLI/CLI.hpp>

#include <memory>

namespace {

// The options the parsed command line fills. --rule is held as its text until QpkDiff turns it
// into an UpdateKind.
struct DiffArguments {
  DiffOptions options;
  std::string rule = "plain";
};

// Prints the findings in the chosen form and maps them to the exit status. Warnings and notes
// alone still give QpkOk; any error gives QpkFailed.
int Finish(const DiffOptions &o, const DiffResult &r) {
  if (o.json)
    PrintDiffJson(o, r);
  else
    PrintDiffText(o, r);
  return r.errors ? QpkFailed : QpkOk;
}

// Runs the steps in order over one DiffResult, so WriteUpdate runs only when no earlier step found
// an error. A step that returns false has already put its line on stderr, so the run ends with
// QpkFailed and no report.
int QpkDiff(DiffArguments &args) {
  DiffOptions &o = args.options;
  // IsMember lets only "plain" and "u" through, so anything but "u" is the plain rule,
  // KindReplace.
  o.rule = args.rule == "u" ? KindUpdate : KindReplace;
  DiffResult r;
  /* The first folder before the long part: the others are known only
   * once the files are. */
  RefuseUsedOutputs(o, 1, &r);
  // A used output is reported before either tree is walked.
  if (r.errors) return Finish(o, r);
  if (!CompareTrees(o, &r)) return QpkFailed;
  DiffSetup setup;
  // PlanUpdate runs only once ReadDiffSetup has filled setup.
  if (!ReadDiffSetup(o, &setup, &r) || !PlanUpdate(o, setup, &r)) return QpkFailed;
  // Now with the full count. With --split and three parts, the folders are the output followed by
  // -1, -2 and -3, and each must be new or empty.
  if (!r.errors) RefuseUsedOutputs(o, r.parts.size(), &r);
  if (!r.errors && !WriteUpdate(&r)) return QpkFailed;
  return Finish(o, r);
}

}  // namespace

void AddDiffCommand(CLI::App &qpk) {
  // Shared so that the callback, which CLI11 keeps with the subcommand, still holds the fields the
  // options below bind to after this function returns.
  auto args = std::make_shared<DiffArguments>();
  DiffOptions &o = args->options;
  CLI::App *diff = qpk.add_subcommand(
      "diff", "make an update folder from two installations of the game");
  diff->footer(
      "Compare OLD (the installation players have) with NEW (the one they should have)\n"
      "by content, and write UPDATE_DIR for qpk build: every changed and new file at\n"
      "its path with its time, and UPDATE.INI (Shift-JIS, CR LF) whose [SETUP] comes\n"
      "from NEW's SETUP.INI, with RequiredDiskSpace and one UpdateFile entry per file.\n"
      "What the updater cannot do is reported: files removed in NEW stay on players'\n"
      "machines (warning); a file in a folder OLD lacks, a member name over 14 bytes,\n"
      "two files of one member name, a name with no Shift-JIS form and more than 16\n"
      "entries are errors.  --split writes UPDATE_DIR-1, UPDATE_DIR-2, ... instead,\n"
      "each a complete update (no two files of one member name in a part), run by\n"
      "players in that order.  Each part must pass qpk check.  On any error nothing\n"
      "is written; UPDATE_DIR must be new or empty.\n"
      "Exit status: 0 written (warnings allowed), 1 errors or unreadable input,\n"
      "2 wrong usage.");
  diff->add_option("OLD", o.old_root, "the installation players have")
      ->type_name("")
      ->required();
  diff->add_option("NEW", o.new_root, "the installation the update makes of it")
      ->type_name("")
      ->required();
  diff->add_option("-o,--output", o.output, "the update folder to write (new or empty)")
      ->type_name("UPDATE_DIR")
      ->required();
  diff->add_option("--version", o.version,
                   "UpdaterVersion, in the caption and the start message")
      ->type_name("V");
  diff->add_option("--message", o.message,
                   "UpdateMessage instead of one naming the game and the version")
      ->type_name("TEXT");
  diff->add_option("--rule", args->rule,
                   "u: every entry leaves an installed file that is newer; plain (the "
                   "default): always written")
      ->type_name("RULE")
      ->check(CLI::IsMember({"plain", "u"}));
  diff->add_option("--exclude", o.excludes,
                   "leave out paths matching the glob (* ** ?; without a slash: any "
                   "file or folder of that name); repeatable")
      ->type_name("PATTERN")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  diff->add_flag("--split", o.split,
                 "more than 16 entries, or two files of one member name: a series of "
                 "updates");
  diff->add_flag("--json", o.json, "the result as one JSON document");
  diff->callback([args] { SetVerbStatus(QpkDiff(*args)); });
}

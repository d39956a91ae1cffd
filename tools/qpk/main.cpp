/* The command line: one CLI::App with a subcommand per verb, so that every
 * verb gets the same help, the same errors and the same checks of its
 * arguments.  Wrong usage exits with 2 after one line naming the verb and a
 * pointer to its help; --help prints to stdout and exits with 0. */
#include "tools/qpk/qpk.h"
#include "tools/qpk/check.h"
#include "tools/qpk/diff.h"
#include "tools/qpk/try.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>

static int VerbStatus = QpkOk;

void SetVerbStatus(int status) { VerbStatus = status; }

/* One of them at most: the option callbacks run in the order the options
 * were added, not as given, so "the last one wins" could not hold. */
void AddLevelFlags(CLI::App *verb, int *level) {
  CLI::Option *store = verb->add_flag_callback(
      "-0", [level] { *level = 0; }, "store every member plain");
  CLI::Option *fast = verb->add_flag_callback(
      "-1", [level] { *level = 1; }, "compress fast");
  CLI::Option *best = verb->add_flag_callback(
      "-9", [level] { *level = 9; }, "compress best (the default)");
  store->excludes(fast)->excludes(best);
  fast->excludes(best);
}

void AddThreadsOption(CLI::App *verb, unsigned *threads) {
  verb->add_option("-j,--threads", *threads,
                   "threads that compress (default: one per core, at most 32)")
      ->type_name("N")
      ->check(CLI::Range(1u, 1024u));
}

static constexpr char Description[] =
    "qpk: the publisher's tool for update archives.\n"
    "Exit status: 0 success; 1 a missing input, a damaged archive, a failed\n"
    "write, or errors found by check; 2 wrong usage.";

static bool IsVerb(CLI::App &app, const std::string &name) {
  for (CLI::App *sub : app.get_subcommands([](CLI::App *) { return true; }))
    if (sub->get_name() == name) return true;
  return false;
}

/* The verb the user named, for the usage error line. */
static std::string ChosenVerb(const CLI::App &app) {
  for (const CLI::App *sub : app.get_subcommands()) return sub->get_name();
  return "";
}

int QpkMain(int argc, char **argv) {
  ToolPlatformInit();
  CLI::App app(Description, "qpk");
  app.require_subcommand(1);
  /* On Windows CLI11 would take /X for an option; a path given as /dir/file
   * (Wine maps it to drive Z:) must stay a path.  Verbs inherit this. */
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", "qpk 1.0");
  AddPackCommand(app);
  AddListCommand(app);
  AddExtractCommand(app);
  AddCheckCommand(app);
  AddBuildCommand(app);
  AddDiffCommand(app);
  AddTryCommand(app);
  app.footer("Run 'qpk VERB --help' for a verb's options.");

  /* A first argument that is neither an option nor a verb would otherwise
   * be reported as a missing verb. */
  if (argc > 1 && argv[1][0] != '-' && !IsVerb(app, argv[1])) {
    QpkError("", std::string("unknown command '") + argv[1] + "'");
    fputs("Run 'qpk --help' for usage.\n", stderr);
    return QpkUsage;
  }

  VerbStatus = QpkOk;
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success &e) {
    /* --help or --version: the help of the verb named, if any. */
    std::cout << (e.get_name() == "CallForVersion" ? std::string(e.what()) + "\n"
                                                   : app.help());
    return QpkOk;
  } catch (const CLI::ParseError &e) {
    std::string verb = ChosenVerb(app);
    QpkError(verb, e.what());
    fprintf(stderr, "Run 'qpk %s--help' for usage.\n",
            verb.empty() ? "" : (verb + " ").c_str());
    return QpkUsage;
  }
  fflush(stdout);
  return VerbStatus;
}

/* What qpk build tells its user at the end: every entry with its rule,
 * install mode and member size, the CD-ROM copies, the archive's size and
 * ratio, and RequiredDiskSpace against what the update writes; as lines,
 * or as one JSON document (--json). */
#ifndef TOOLS_QPK_BUILD_SUMMARY_H
#define TOOLS_QPK_BUILD_SUMMARY_H

#include "tools/qpk/build_plan.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

/* What a finished build wrote. */
struct BuildFigures {
  std::string output;         /* the updater, as the user named it */
  uint64_t output_bytes = 0;  /* its size */
  uint64_t archive_bytes = 0; /* the archive inside it */
  uint64_t input_bytes = 0;   /* the files packed (packed only) */
  bool packed = false;        /* from a folder; false: an archive taken as it is */
};

void PrintBuildSummary(const BuildPlan &plan, const BuildFigures &figures);

/* The document of --json: the input and the findings, then, when written
 * is given, the entries, copies, archive, disk space and updater.  A build
 * stopped by its findings gives the findings alone. */
nlohmann::ordered_json BuildJson(const std::string &input, const BuildPlan &plan,
                                 const BuildFigures *written);

#endif

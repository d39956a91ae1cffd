/* What qpk build tells its user at the end: every entry with its rule,
 * install mode and member size, the CD-ROM copies, the archive's size and
 * ratio, and RequiredDiskSpace against what the update writes. */
#ifndef TOOLS_QPK_BUILD_SUMMARY_H
#define TOOLS_QPK_BUILD_SUMMARY_H

#include "tools/qpk/build_plan.h"

#include <cstdint>
#include <string>

void PrintBuildSummary(const BuildPlan &plan, const std::string &output,
                       uint64_t output_bytes, uint64_t archive_bytes,
                       uint64_t input_bytes, bool packed);

#endif

#include "tools/qpk/build_summary.h"

#include "tools/qpk/qpk.h"

#include <cstdio>

namespace {

const char *Rule(UpdateKind kind) {
  switch (kind) {
    case KindUpdate:
      return "unless the installed file is newer";
    case KindOverwrite:
      return "only over an existing file";
    case KindData:
      return "save data, only where none exists";
    default:
      return "always";
  }
}

std::string Mode(int install_mode) {
  return install_mode < 0 ? "every mode" : "mode " + std::to_string(install_mode);
}

std::string Bytes(uint64_t n) { return std::to_string((unsigned long long)n) + " bytes"; }

}  // namespace

void PrintBuildSummary(const BuildPlan &plan, const std::string &output,
                       uint64_t output_bytes, uint64_t archive_bytes,
                       uint64_t input_bytes, bool packed) {
  const CheckResult &check = plan.check;
  for (const CheckedUpdate &u : check.updates)
    printf("%-12s  %-36s  %-10s  %-24s  %s\n", u.key.c_str(), Rule(u.kind),
           Mode(u.install_mode).c_str(), ForTerminal(u.name).c_str(),
           u.member_index >= 0 ? Bytes(plan.input.members[u.member_index].size).c_str()
                               : "not carried");
  for (const CheckedCopy &c : check.copies)
    printf("%-12s  %-36s  %-10s  %s\n", c.key.c_str(),
           c.disk ? ("copy from CD-ROM disk " + std::to_string(c.disk)).c_str()
                  : "copy from the CD-ROM found last",
           Mode(c.install_mode).c_str(), ForTerminal(c.path).c_str());
  if (packed)
    printf("archive: %zu members, %s packed into %s (%.1f%%)\n", plan.files.size(),
           Bytes(input_bytes).c_str(), Bytes(archive_bytes).c_str(),
           input_bytes ? 100.0 * (double)archive_bytes / (double)input_bytes : 100.0);
  else
    printf("archive: taken as it is, %s\n", Bytes(archive_bytes).c_str());
  if (check.required_disk_space)
    printf(
        "disk space: RequiredDiskSpace %s; the update writes up to %s into the "
        "installation\n",
        Bytes(*check.required_disk_space).c_str(), Bytes(check.install_bytes).c_str());
  else
    printf(
        "disk space: no RequiredDiskSpace (not checked); the update writes up to %s "
        "into the installation\n",
        Bytes(check.install_bytes).c_str());
  printf("updater: %s, %s\n", output.c_str(), Bytes(output_bytes).c_str());
}

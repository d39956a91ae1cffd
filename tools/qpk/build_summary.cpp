/*
 * Reports the end of qpk build from the checked plan and the figures of what was written, either
 * as fixed-width lines on stdout or as one ordered JSON document. Both forms walk check.updates
 * and then check.copies, take each kind's name and rule from the KindTexts table, and find a
 * carried member's size through member_index in plan.input.members. Given no figures, BuildJson
 * returns only the input, the findings and their counts, which is the form a stopped build prints.
 */
#include "tools/qpk/build_summary.h"

#include "tools/qpk/json_output.h"
#include "tools/qpk/qpk.h"

#include <cstdio>

namespace {

/* Each kind of entry: its name in JSON and its rule in words. */
struct KindText {
  UpdateKind kind;
  const char *name, *rule;
};
// TextOf scans these rows in turn, and a kind missing from them falls back to the first row, so it
// shows as replace, always.
const KindText KindTexts[] = {
    {KindReplace, "replace", "always"},
    {KindUpdate, "update", "unless the installed file is newer"},
    {KindOverwrite, "overwrite", "only over an existing file"},
    {KindData, "data", "save data, only where none exists"},
};

const KindText &TextOf(UpdateKind kind) {
  for (const KindText &k : KindTexts)
    if (k.kind == kind) return k;
  return KindTexts[0];
}

const char *Rule(UpdateKind kind) { return TextOf(kind).rule; }
const char *KindName(UpdateKind kind) { return TextOf(kind).name; }

// A negative install mode stands for every mode: -1 gives "every mode", and 2 gives "mode 2".
std::string Mode(int install_mode) {
  return install_mode < 0 ? "every mode" : "mode " + std::to_string(install_mode);
}

// Disk 0 means the drive found last, and disk 3 gives "copy from CD-ROM disk 3".
std::string CopySource(const CheckedCopy &c) {
  return c.disk ? "copy from CD-ROM disk " + std::to_string(c.disk)
                : "copy from the CD-ROM found last";
}

std::string Bytes(uint64_t n) { return std::to_string((unsigned long long)n) + " bytes"; }

/* null for "every mode" or "the drive found last", else the number. */
nlohmann::ordered_json NumberOrNull(int n, int none) {
  // The none value is the unset marker, which BuildJson passes as -1 for install modes and 0 for
  // disks.
  return n == none ? nlohmann::ordered_json() : nlohmann::ordered_json(n);
}

// Callers call this only when member_index is zero or more, and it indexes the members the check
// was given.
uint64_t MemberSize(const BuildPlan &plan, const CheckedUpdate &u) {
  return plan.input.members[u.member_index].size;
}

}  // namespace

void PrintBuildSummary(const BuildPlan &plan, const BuildFigures &figures) {
  const CheckResult &check = plan.check;
  // The key, rule and mode columns are padded to 12, 36 and 10 characters and the name to 24
  // terminal columns, and an entry with a negative member_index shows "not carried" instead of a
  // size.
  for (const CheckedUpdate &u : check.updates)
    printf("%-12s  %-36s  %-10s  %s  %s\n", u.key.c_str(), Rule(u.kind),
           Mode(u.install_mode).c_str(), ForTerminalPadded(u.name, 24).c_str(),
           u.member_index >= 0 ? Bytes(MemberSize(plan, u)).c_str() : "not carried");
  for (const CheckedCopy &c : check.copies)
    printf("%-12s  %-36s  %-10s  %s\n", c.key.c_str(), CopySource(c).c_str(),
           Mode(c.install_mode).c_str(), ForTerminal(c.path).c_str());
  // The ratio is a percentage of archive bytes to input bytes: 1,000,000 bytes packed into 250,000
  // print 25.0%, and zero input bytes print 100.0% instead of dividing by zero.
  if (figures.packed)
    printf("archive: %zu members, %s packed into %s (%.1f%%)\n", plan.files.size(),
           Bytes(figures.input_bytes).c_str(), Bytes(figures.archive_bytes).c_str(),
           figures.input_bytes
               ? 100.0 * (double)figures.archive_bytes / (double)figures.input_bytes
               : 100.0);
  else
    printf("archive: taken as it is, %s\n", Bytes(figures.archive_bytes).c_str());
  // When the script gives no RequiredDiskSpace, the line says so, and install_bytes is printed
  // either way.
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
  printf("updater: %s, %s\n", figures.output.c_str(),
         Bytes(figures.output_bytes).c_str());
}

nlohmann::ordered_json BuildJson(const std::string &input, const BuildPlan &plan,
                                 const BuildFigures *written) {
  const CheckResult &check = plan.check;
  nlohmann::ordered_json document = {{"input", JsonHostText(input)},
                                     {"findings", FindingsJson(check.findings, input)}};
  document.update(FindingCountsJson(check.findings));
  document["written"] = written != nullptr;
  if (!written) return document;

  nlohmann::ordered_json entries = nlohmann::ordered_json::array(),
                         copies = nlohmann::ordered_json::array();
  // An entry that carries no member gets a null size, where the text summary prints "not carried".
  for (const CheckedUpdate &u : check.updates)
    entries.push_back(
        {{"key", u.key},
         {"kind", KindName(u.kind)},
         {"rule", Rule(u.kind)},
         {"install_mode", NumberOrNull(u.install_mode, -1)},
         {"name", JsonText(u.name)},
         {"member", JsonText(u.member)},
         {"size", u.member_index >= 0 ? nlohmann::ordered_json(MemberSize(plan, u))
                                      : nlohmann::ordered_json()}});
  for (const CheckedCopy &c : check.copies)
    copies.push_back({{"key", c.key},
                      {"install_mode", NumberOrNull(c.install_mode, -1)},
                      {"disk", NumberOrNull(c.disk, 0)},
                      {"path", JsonText(c.path)}});
  nlohmann::ordered_json archive = {{"packed", written->packed},
                                    {"bytes", written->archive_bytes}};
  if (written->packed) {
    archive["members"] = plan.files.size();
    archive["input_bytes"] = written->input_bytes;
    // Here the ratio is a fraction, not a percentage: 250,000 of 1,000,000 give 0.25, and zero
    // input bytes give 1.0.
    archive["ratio"] = written->input_bytes
                           ? (double)written->archive_bytes / (double)written->input_bytes
                           : 1.0;
  }
  document["entries"] = entries;
  document["copies"] = copies;
  document["archive"] = archive;
  document["disk_space"] = {
      {"required", check.required_disk_space
                       ? nlohmann::ordered_json(*check.required_disk_space)
                       : nlohmann::ordered_json()},
      {"install_bytes", check.install_bytes}};
  document["updater"] = {{"path", JsonHostText(written->output)},
                         {"bytes", written->output_bytes}};
  return document;
}

/* qpk diff's result on stdout: for a terminal, each part's script key by
 * key with what changed, the findings as "FILE: KEY: severity: message"
 * lines and a last line that says what was written; with --json, one
 * document (docs/json.md lists its fields). */
#include "tools/qpk/diff.h"
#include "tools/qpk/file_time.h"
#include "tools/qpk/json_output.h"
#include "tools/qpk/qpk.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace {

using Json = nlohmann::ordered_json;

// Only n == 1 takes the singular, so zero reads as plural: Count(0, "file", "files") gives "0
// files" and Count(1, ...) gives "1 file".
std::string Count(uint64_t n, const char *one, const char *many) {
  return std::to_string((unsigned long long)n) + " " + (n == 1 ? one : many);
}

// An entry is "new" only when added is set; every other file to write is "changed", whatever the
// reason it differs.
const char *Change(const DiffFile &f) { return f.added ? "new" : "changed"; }

// Every rule other than KindUpdate is reported as "plain".
const char *RuleName(UpdateKind rule) { return rule == KindUpdate ? "u" : "plain"; }

// For example, an added file of 1 byte gives "new, 1 byte", and a changed one of 2048 bytes gives
// "changed, 2048 bytes".
std::string FileLine(const DiffFile &f) {
  return std::string(Change(f)) + ", " + Count(f.size, "byte", "bytes");
}

}  // namespace

// Output comes in a fixed order: each part's header and its files, a flat file list when there are
// no parts, then every finding, then one summary line.
void PrintDiffText(const DiffOptions &o, const DiffResult &r) {
  for (const DiffPart &part : r.parts) {
    printf("%s/%s: %s=%lu\n", part.folder.c_str(), ScriptMemberName, "RequiredDiskSpace",
           (unsigned long)part.required_disk_space);
    // part.files holds indexes into r.files, so a file is shown under every part that lists it,
    // with its key there.
    for (size_t i : part.files) {
      const DiffFile &f = r.files[i];
      // The "u," prefix follows o.rule in the same way EntryValue prefixes the script's values.
      printf("  %s=%s%s  %s\n", f.key.c_str(), o.rule == KindUpdate ? "u," : "",
             ForTerminal(f.path).c_str(), FileLine(f).c_str());
    }
  }
  // When no part was made, the files are still listed, but without keys, since no script numbered
  // them.
  if (r.parts.empty())
    for (const DiffFile &f : r.files)
      printf("  %s  %s\n", ForTerminal(f.path).c_str(), FileLine(f).c_str());
  // An empty key drops the "KEY: " piece; the temporary string in the ternary lives to the end of
  // the full expression, so its c_str() stays valid through printf.
  for (const DiffFinding &f : r.findings)
    printf("%s: %s%s: %s\n", ForTerminal(f.file).c_str(),
           f.key.empty() ? "" : (ForTerminal(f.key) + ": ").c_str(),
           CheckSeverityName(f.severity), ForTerminal(f.message).c_str());

  // added sums a bool per file, so it counts the new files; the changed count is the rest of
  // r.files.
  size_t added = 0;
  for (const DiffFile &f : r.files) added += f.added;
  // Example: 3 files with 1 added, 2 removed, 5 unchanged and 0 excluded give "3 files to write (2
  // changed, 1 new), 2 removed, 5 unchanged"; the excluded clause appears only when it is nonzero.
  std::string counts =
      Count(r.files.size(), "file", "files") + " to write (" +
      std::to_string(r.files.size() - added) + " changed, " + std::to_string(added) +
      " new), " + std::to_string(r.removed.size()) + " removed, " +
      std::to_string((unsigned long long)r.unchanged) + " unchanged" +
      (r.excluded ? ", " + std::to_string((unsigned long long)r.excluded) + " excluded"
                  : "");
  /* Refused before the trees were read: there is nothing to count. */
  if (r.files.empty() && r.removed.empty() && r.unchanged == 0 && r.excluded == 0)
    counts = "nothing compared";
  // Without output, the line gives the error and warning counts, which come from DiffResult::Add.
  if (!r.written) {
    printf("qpk diff: %s; %s, %s: nothing written\n", counts.c_str(),
           Count(r.errors, "error", "errors").c_str(),
           Count(r.warnings, "warning", "warnings").c_str());
  } else if (r.parts.size() == 1 && !o.split) {
    // One part without --split is named by its folder alone.
    printf("qpk diff: %s; written to %s\n", counts.c_str(), r.parts[0].folder.c_str());
  } else {
    // Folders are joined with ", " and the last with ", then ": A, B, C give "A, B, then C"; A, B
    // give "A, then B".
    std::string order;
    for (size_t i = 0; i < r.parts.size(); i++)
      order += (i == 0                    ? ""
                : i + 1 == r.parts.size() ? ", then "
                                          : ", ") +
               r.parts[i].folder;
    // A single part is named bare; several are prefixed by "them in this order: ".
    printf(
        "qpk diff: %s; written as %s, each a complete update: players run %s\n",
        counts.c_str(), Count(r.parts.size(), "update", "updates").c_str(),
        r.parts.size() == 1 ? order.c_str() : ("them in this order: " + order).c_str());
  }
  // The flush pushes the whole report out at once, before anything the program writes afterwards.
  fflush(stdout);
}

// ordered_json keeps keys in insertion order, so the document's fields come out in the order they
// are set here.
void PrintDiffJson(const DiffOptions &o, const DiffResult &r) {
  Json doc;
  // The roots are command-line text, turned into code page 932 before JsonText, like the paths
  // held in the result.
  doc["old"] = JsonText(FromTerminal(o.old_root));
  doc["new"] = JsonText(FromTerminal(o.new_root));
  doc["output"] = JsonText(FromTerminal(o.output));
  doc["rule"] = RuleName(o.rule);
  Json entries = Json::array();
  for (const DiffFile &f : r.files) {
    Json e;
    e["file"] = JsonText(f.path);
    // An empty member becomes null, not "", and the same holds for an empty key below.
    e["member"] = f.member.empty() ? Json() : Json(JsonText(f.member));
    e["change"] = Change(f);
    e["bytes"] = f.size;
    e["time"] = IsoTime(f.time);
    // part is zero-based, with a negative value for none; the JSON counts from 1, so part 0 is
    // written as 1, and none as null.
    e["part"] = f.part < 0 ? Json() : Json(f.part + 1);
    e["key"] = f.key.empty() ? Json() : Json(f.key);
    entries.push_back(e);
  }
  doc["entries"] = entries;
  Json removed = Json::array();
  for (const std::string &path : r.removed) removed.push_back(JsonText(path));
  doc["removed"] = removed;
  doc["unchanged"] = r.unchanged;
  doc["excluded"] = r.excluded;
  doc["compared_bytes"] = r.compared_bytes;
  Json parts = Json::array();
  for (const DiffPart &part : r.parts) {
    Json p;
    p["folder"] = JsonText(FromTerminal(part.folder));
    // Here "entries" is a count of the part's files, not the list given at the top level.
    p["entries"] = part.files.size();
    p["required_disk_space"] = part.required_disk_space;
    parts.push_back(p);
  }
  doc["parts"] = parts;
  Json findings = Json::array();
  // A finding's key is always a string, "" when empty, unlike an entry's key, which becomes null.
  for (const DiffFinding &f : r.findings)
    findings.push_back({{"rule", f.rule},
                        {"severity", CheckSeverityName(f.severity)},
                        {"file", JsonText(f.file)},
                        {"key", JsonText(f.key)},
                        {"message", JsonText(f.message)}});
  doc["findings"] = findings;
  doc["errors"] = r.errors;
  doc["warnings"] = r.warnings;
  doc["notes"] = r.notes;
  doc["written"] = r.written;
  // dump(2) indents by two spaces; the trailing newline ends the document.
  printf("%s\n", doc.dump(2).c_str());
  fflush(stdout);
}

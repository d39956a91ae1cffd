/*
 * Renders a finished prediction two ways: as a text transcript in the order the updater goes, and
 * as one JSON document. Text lines are built in code page 932 and converted once, in Line, for the
 * terminal; JSON strings pass through JsonText or Utf8Path instead. Boxes are not stored with
 * their entries but grouped by the step key they were recorded under: "" for the start-up, an
 * entry's key, or TryEndStep. Both printers only read the TryPrediction, so they can be called in
 * either order.
 */
#include "tools/qpk/try_report.h"

#include "app/updater_texts.h"
#include "settings/update_script.h"
#include "tools/qpk/file_time.h"
#include "tools/qpk/json_output.h"
#include "tools/qpk/qpk.h"
#include "tools/text/cp932.h"

#include <nlohmann/json.hpp>

namespace {

/* Keys in the order the updater goes, as the report reads. */
using json = nlohmann::ordered_json;

/* A box's carriage returns as the transcripts write them. */
std::string Escaped(const std::string &text) {
  // Only the carriage return is escaped, so "a\r\nb" becomes a, a backslash, r, a real line feed,
  // then b, and the box keeps its line breaks.
  std::string out;
  for (char c : text) out += c == '\r' ? std::string("\\r") : std::string(1, c);
  return out;
}

// A style counts as having Cancel when every MB_OKCANCEL bit is set; the disk prompts are recorded
// with MB_OKCANCEL.
bool HasCancel(const UpdaterBox &box) { return (box.style & MB_OKCANCEL) == MB_OKCANCEL; }
bool HasIcon(const UpdaterBox &box) { return (box.style & MB_ICONERROR) == MB_ICONERROR; }

/* The transcript's line of a box, in code page 932 (its buttons as a
 * Japanese Windows labels them). */
std::string BoxLine(const UpdaterBox &box) {
  // For example: "box Caption | text | [OK] no-icon | owner none" for an OK-only box without icon
  // shown with no owner.
  return "box " + box.caption + " | " + Escaped(box.text) + " | " +
         (HasCancel(box) ? "[OK] [キャンセル]" : "[OK]") +
         (HasIcon(box) ? " icon" : " no-icon") + " | owner " +
         (box.owned ? "wizard" : "none");
}

// A FILETIME goes to ticks first, then to ISO text, so the text and the JSON's ticks field come
// from the same count.
std::string Time(const FILETIME &time) { return IsoTime(FileTimeTicks(time)); }

std::string Bytes(uint64_t n) { return std::to_string((unsigned long long)n) + " bytes"; }

void Line(FILE *out, const std::string &cp932) {
  fprintf(out, "%s\n", ForTerminal(cp932).c_str());
}

// Scans all messages on each call and keeps those recorded under step; the empty step selects the
// start-up's boxes. An answer line follows only boxes that have Cancel, because an OK-only box has
// no other answer.
void PrintBoxes(FILE *out, const TryPrediction &p, const std::string &step) {
  for (const TryMessage &m : p.messages)
    if (m.key == step) {
      Line(out, BoxLine(m.box));
      if (HasCancel(m.box)) Line(out, "> answer " + m.answer);
    }
}

// Write and Same share one description, Keep and Copy have their own, and Skip, Touch and Stop
// fall to the default, which prints the entry's reason.
std::string Describe(const TryEntry &e) {
  std::string path = HostPathOf(e.path);
  switch (e.action) {
    case TryAction::Write:
    case TryAction::Same: {
      std::string what =
          e.member + ", " + Bytes(e.bytes) + ", member time " + Time(e.member_time);
      // The old file's time appears only when it was read; otherwise just its size.
      if (e.existed)
        what += "; replaces " + Bytes(e.old_bytes) +
                (e.installed_time_known ? " of " + Time(e.installed_time) : "");
      else
        what += "; new";
      if (e.action == TryAction::Same) what += "; the installed file holds these bytes";
      if (e.read_only_cleared) what += "; no longer read-only";
      return path + " (" + what + ")";
    }
    case TryAction::Keep:
      return path + " (" + e.member + "): installed " + Time(e.installed_time) +
             " is later than the member's " + Time(e.member_time) +
             (e.read_only_cleared ? "; no longer read-only" : "");
    case TryAction::Copy: {
      // Disk 0 means the copy used whatever drive an earlier search had found.
      std::string from =
          e.disk ? "disk " + std::to_string(e.disk) : "the drive found last";
      // When the disk's contents were not given, no files or sizes are known, so the reason is
      // printed instead.
      if (!e.disk_given) return path + " from " + from + ": " + e.reason;
      return path + " from " + from + " (" + std::to_string(e.files.size()) +
             " file(s), " + Bytes(e.bytes) + ")";
    }
    default:
      return path + (e.member.empty() ? "" : " (" + e.member + ")") + ": " + e.reason;
  }
}

// An unknown time becomes null rather than the ticks of a zeroed FILETIME.
json Ticks(bool known, const FILETIME &time) {
  return known ? json(FileTimeTicks(time)) : json(nullptr);
}
json Iso(bool known, const FILETIME &time) {
  return known ? json(Time(time)) : json(nullptr);
}
/* A platform path as the user writes host paths, in UTF-8. */
std::string Utf8Path(const std::string &platform_path) {
  return JsonText(HostPathOf(platform_path));
}

// Every entry carries the same keys, with null where a value does not apply, so readers need not
// test for absence.
json EntryJson(const TryEntry &e) {
  json j = {{"key", e.key},
            {"action", TryActionName(e.action)},
            {"path", Utf8Path(e.path)},
            {"member", e.member.empty() ? json(nullptr) : json(JsonText(e.member))},
            {"bytes", e.bytes},
            {"existed", e.existed},
            {"old_bytes", e.existed ? json(e.old_bytes) : json(nullptr)},
            {"member_time", Iso(e.member_time_known, e.member_time)},
            {"member_ticks", Ticks(e.member_time_known, e.member_time)},
            {"installed_time", Iso(e.installed_time_known, e.installed_time)},
            {"installed_ticks", Ticks(e.installed_time_known, e.installed_time)},
            {"read_only_cleared", e.read_only_cleared},
            {"reason", e.reason.empty() ? json(nullptr) : json(JsonText(e.reason))},
            {"cause", e.cause.empty() ? json(nullptr) : json(e.cause)}};
  // rfind at position 0 is a prefix test: a stop gets the copy fields only when its key starts
  // with "Copy", as copy entries' keys do.
  if (e.action == TryAction::Copy ||
      (e.action == TryAction::Stop && e.key.rfind("Copy", 0) == 0)) {
    j["disk"] = e.disk;
    j["disk_given"] = e.disk_given;
    json files = json::array();
    for (const TryCopiedFile &f : e.files)
      files.push_back({{"path", Utf8Path(f.path)},
                       {"bytes", f.bytes},
                       {"source", Utf8Path(f.source)}});
    j["files"] = files;
  }
  return j;
}

}  // namespace

void PrintTryText(FILE *out, const TryPrediction &p) {
  const TryStartup &s = p.startup;
  Line(out, std::string("startup: ") + (s.passed ? "passes" : "stops: " + s.stopped_at));
  if (!s.setup_ini.empty()) Line(out, "  SETUP.INI: " + HostPathOf(s.setup_ini));
  if (!s.registry_key.empty())
    Line(out, "  registry: the updater looks under HKEY_CURRENT_USER\\" + s.registry_key);
  // The comparison ignores case, as registry key names do.
  if (s.passed && lstrcmpiA(s.registry_key.c_str(), s.installed_key.c_str()) != 0)
    Line(out, "  registry: the installed SETUP.INI names " + s.installed_key +
                  ": where the installer wrote its record there, the updater does not "
                  "find the game");
  if (s.passed) Line(out, "  caption: " + s.caption);
  for (const std::string &note : s.notes) Line(out, "  assumed: " + note);
  PrintBoxes(out, p, "");
  /* The pages up to the run's: the opening, the confirmation, a shortage
   * page, the running page; the completion page after the entries. */
  size_t page = 0;
  // The first two pages are the opening and the confirmation, printed before the space line; a run
  // with pages opening, confirmation, running, completed prints two, then space, then running,
  // then the entries, then completed.
  for (; page < p.pages.size() && page < 2; page++) Line(out, "page " + p.pages[page]);
  if (s.passed) {
    const TrySpace &sp = p.space;
    if (!sp.checked)
      Line(out, "space: no RequiredDiskSpace, no check");
    else
      Line(out, "space: RequiredDiskSpace " + Bytes(sp.required) + "; " +
                    (sp.known ? Bytes(sp.available) + " free on drive " + sp.drive
                              : "the free space of " + sp.drive + " is not known") +
                    (sp.shortfall ? ", " + Bytes(sp.shortfall) + " short" : ", enough"));
  }
  // Stops at the completion page so that it follows the entries; a run that stopped has none, and
  // all its remaining pages are printed here.
  for (; page < p.pages.size() && p.pages[page] != MsgCompleted; page++)
    Line(out, "page " + p.pages[page]);
  for (const TryEntry &e : p.entries) {
    PrintBoxes(out, p, e.key);
    // The shortage stop is not printed as an entry, since the space line and the shortage page
    // already report it; its boxes are still printed first.
    if (e.key == RequiredDiskSpaceKey && e.action == TryAction::Stop) continue;
    Line(out, e.key + "  " + TryActionName(e.action) + "  " + Describe(e));
    for (const TryCopiedFile &f : e.files)
      Line(out, "  file " + HostPathOf(f.path) + " | " + Bytes(f.bytes));
  }
  for (; page < p.pages.size(); page++) Line(out, "page " + p.pages[page]);
  // stop is set only when the run was not told to go on; with go_on the stops stay among the
  // entries.
  if (p.stop) Line(out, "stop: " + p.stop->key + ": " + p.stop->reason);
  // The end step holds the closing box that Abort records.
  PrintBoxes(out, p, TryEndStep);
  if (!p.written.empty()) {
    Line(out, "written: " + std::to_string(p.written.size()));
    for (const std::string &w : p.written) Line(out, "  " + HostPathOf(w));
  }
  Line(out,
       "exit " + std::to_string(p.exit_code) +
           (p.completes ? ": the update completes" : ": the update does not complete"));
}

// Keys come out in the order they are written here, since json is ordered_json.
void PrintTryJson(FILE *out, const std::string &update,
                  const TryInstallation &installation, const TryPrediction &p) {
  const TryStartup &s = p.startup;
  json cds = json::object();
  // JSON object keys must be strings, so disk 2 becomes the key "2".
  for (const auto &[disk, path] : installation.disks)
    cds[std::to_string(disk)] = Utf8Path(path);
  json startup = {
      {"passed", s.passed},
      {"stopped_at", s.passed ? json(nullptr) : json(s.stopped_at)},
      {"setup_ini", s.setup_ini.empty() ? json(nullptr) : json(Utf8Path(s.setup_ini))},
      {"caption", s.passed ? json(JsonText(s.caption)) : json(nullptr)},
      {"registry_key", JsonText(s.registry_key)},
      {"installed_key", s.passed ? json(JsonText(s.installed_key)) : json(nullptr)},
      {"registry_key_differs",
       s.passed && lstrcmpiA(s.registry_key.c_str(), s.installed_key.c_str()) != 0}};
  const TrySpace &sp = p.space;
  json space = {{"checked", sp.checked},
                {"required", sp.required},
                {"drive", sp.drive},
                {"available", sp.known ? json(sp.available) : json(nullptr)},
                {"shortfall", sp.shortfall},
                {"page", sp.page.empty() ? json(nullptr) : json(JsonText(sp.page))}};
  json entries = json::array();
  for (const TryEntry &e : p.entries) entries.push_back(EntryJson(e));
  json messages = json::array();
  // The start-up's empty step key is written as "startup".
  for (const TryMessage &m : p.messages) {
    json buttons = HasCancel(m.box) ? json{"OK", "Cancel"} : json{"OK"};
    messages.push_back({{"caption", JsonText(m.box.caption)},
                        {"text", JsonText(m.box.text)},
                        {"buttons", buttons},
                        {"icon", HasIcon(m.box) ? json("error") : json(nullptr)},
                        {"owner", m.box.owned ? "wizard" : "none"},
                        {"step", m.key.empty() ? "startup" : m.key},
                        {"answer", m.answer}});
  }
  json pages = json::array();
  for (const std::string &page : p.pages) pages.push_back(JsonText(page));
  json written = json::array();
  for (const std::string &w : p.written) written.push_back(Utf8Path(w));
  json document = {
      {"update", JsonHostText(update)},
      {"installation",
       {{"install", Utf8Path(installation.install)},
        {"data",
         installation.data.empty() ? json(nullptr) : json(Utf8Path(installation.data))},
        {"mode", installation.mode},
        {"cds", cds}}},
      {"startup", startup},
      {"space", space},
      {"pages", pages},
      {"entries", entries},
      {"stop", p.stop ? EntryJson(*p.stop) : json(nullptr)},
      {"messages", messages},
      {"written", written},
      {"exit_code", p.exit_code},
      {"completes", p.completes}};
  fprintf(out, "%s\n", document.dump(2).c_str());
}

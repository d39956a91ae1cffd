#include "tools/qpk/build_plan.h"

#include "fsutil/fsutil.h"
#include "settings/decimal_text.h"
#include "tools/qpk/archive_file_check.h"
#include "tools/qpk/qpk.h"
#include "tools/qpk/temporary_script.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

const char ScriptName[] = "UPDATE.INI";

struct Finder {
  std::string file; /* the script as the user knows it */
  BuildPlan *plan;
  void Report(bool error, const std::string &key, const std::string &message) {
    fprintf(stderr, "%s: %s: %s: %s\n", file.c_str(), ForTerminal(key).c_str(),
            error ? "error" : "warning", ForTerminal(message).c_str());
    (error ? plan->errors : plan->warnings)++;
  }
};

std::string Numbered(const char *format, int n) {
  char key[32];
  snprintf(key, sizeof key, format, n);
  return key;
}

/* The install mode an entry is limited to, by asking the parser for each
 * mode; -1 when it applies to every one. */
template <typename Applies>
int InstallMode(Applies applies) {
  int only = -1, count = 0;
  for (int mode = 0; mode <= 9; mode++)
    if (applies((DWORD)mode)) {
      only = mode;
      count++;
    }
  return count == 10 ? -1 : only;
}

/* The entries as the updater reads them. */
void ReadEntries(const TemporaryScript &script, Finder &f) {
  BuildPlan &plan = *f.plan;
  for (const char *key : {"CompanyName", "GameTitle", "GameClass", "GameDir"})
    if (script.Value("SETUP", key, PATH_BUFFER_SIZE).empty())
      f.Report(true, key, "required [SETUP] key is missing or empty: the updater stops");
  std::string space =
      script.Value(UPDATE_SECTION, REQUIRED_DISK_SPACE_KEY, PATH_BUFFER_SIZE);
  if (ParseDecimalInt(space.c_str()) != 0)
    plan.required_disk_space = (uint32_t)ParseDecimalInt(space.c_str());
  for (int n = 0; n < SCRIPT_LIST_MAX; n++) {
    std::string key = Numbered(UPDATE_FILE_KEY_FORMAT, n);
    std::string value = script.Value(UPDATE_SECTION, key.c_str(), UPDATE_VALUE_SIZE);
    if (value.empty()) break;
    UpdateEntry entry;
    PlannedUpdate u;
    u.key = key;
    u.install_mode = InstallMode(
        [&](DWORD mode) { return ParseUpdateEntry(value.c_str(), mode, &entry) != 0; });
    ParseUpdateEntry(value.c_str(), 0, &entry);
    u.kind = entry.kind;
    u.name = entry.name;
    u.member = entry.name + entry.member_offset;
    plan.updates.push_back(u);
  }
  for (int n = 0; n < SCRIPT_LIST_MAX; n++) {
    std::string key = Numbered(COPY_FILE_KEY_FORMAT, n);
    std::string value = script.Value(UPDATE_SECTION, key.c_str(), PATH_BUFFER_SIZE);
    if (value.empty()) break;
    CopyEntry entry;
    int applies = 0;
    PlannedCopy c;
    c.key = key;
    if (!ParseCopyEntry(value.c_str(), 0, &applies, &entry)) {
      f.Report(true, key, "the updater refuses this copy entry");
      continue;
    }
    c.install_mode = InstallMode([&](DWORD mode) {
      int a = 0;
      ParseCopyEntry(value.c_str(), mode, &a, &entry);
      return a != 0;
    });
    c.disk = entry.disk;
    c.path = entry.path;
    plan.copies.push_back(c);
  }
  if (plan.updates.empty() && plan.copies.empty())
    f.Report(true, "[UPDATE]", "no UpdateFile and no CopyFile entry: the updater stops");
}

/* The most any one install mode writes into the installation folder. */
void SumInstallBytes(BuildPlan &plan) {
  for (int mode = 0; mode <= 9; mode++) {
    uint64_t bytes = 0;
    for (const PlannedUpdate &u : plan.updates)
      if (u.kind != KindData && u.size && (u.install_mode < 0 || u.install_mode == mode))
        bytes += *u.size;
    plan.install_bytes = std::max(plan.install_bytes, bytes);
  }
}

}  // namespace

bool PlanFromFolder(const std::string &host_folder, BuildPlan *plan, std::string *error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  /* Every file below the folder, by its path inside it in code page 932
   * with backslashes, as entries name them. */
  std::vector<PlannedFile> found;
  for (fs::recursive_directory_iterator it(host_folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string relative = fs::relative(it->path(), host_folder, ec).generic_string();
    std::string name = FromTerminal(relative);
    std::replace(name.begin(), name.end(), '/', '\\');
    found.push_back({name, it->path().string(), (uint64_t)it->file_size(ec)});
  }
  if (ec) {
    *error = "cannot read the folder: " + ec.message();
    return false;
  }
  auto find = [&](const std::string &name) -> const PlannedFile * {
    for (const PlannedFile &file : found)
      if (lstrcmpiA(file.member.c_str(), name.c_str()) == 0) return &file;
    return nullptr;
  };
  const PlannedFile *script_file = find(ScriptName);
  if (!script_file) {
    *error = "no UPDATE.INI in the folder";
    return false;
  }
  DWORD size = 0;
  BYTE *bytes = ReadWholeFile(ToolPath(script_file->host).c_str(), &size);
  if (!bytes) {
    *error = "cannot read its UPDATE.INI";
    return false;
  }
  plan->script.assign((const char *)bytes, size);
  GlobalFree(bytes);
  TemporaryScript script;
  if (!script.Create(plan->script)) {
    *error = "cannot make a temporary copy of the script";
    return false;
  }
  Finder f{script_file->host, plan};
  ReadEntries(script, f);

  plan->files.push_back({ScriptName, script_file->host, script_file->size});
  std::vector<const PlannedFile *> carried = {script_file};
  for (PlannedUpdate &u : plan->updates) {
    const PlannedFile *file = find(u.name);
    if (!file) {
      f.Report(true, u.key, u.name + " is not in the folder");
      continue;
    }
    u.size = file->size;
    bool same = false;
    for (size_t i = 0; i < plan->files.size(); i++) {
      if (lstrcmpiA(plan->files[i].member.c_str(), u.member.c_str()) != 0) continue;
      if (carried[i] == file)
        same = true;
      else
        f.Report(
            true, u.key,
            "member " + u.member + " is also another entry's file: one would be lost");
    }
    if (same || lstrcmpiA(u.member.c_str(), ScriptName) == 0) continue;
    plan->files.push_back({u.member, file->host, file->size});
    carried.push_back(file);
  }
  for (const PlannedFile &file : found)
    if (std::find(carried.begin(), carried.end(), &file) == carried.end())
      f.Report(false, file.member, "no entry names this file: it is not shipped");
  SumInstallBytes(*plan);
  return true;
}

bool PlanFromArchive(const std::string &host_path, const std::string &script_bytes,
                     const std::vector<ArchiveFileMember> &members, BuildPlan *plan,
                     std::string *error) {
  plan->script = script_bytes;
  TemporaryScript script;
  if (!script.Create(plan->script)) {
    *error = "cannot make a temporary copy of the script";
    return false;
  }
  Finder f{host_path + ": UPDATE.INI", plan};
  ReadEntries(script, f);
  for (PlannedUpdate &u : plan->updates) {
    for (const ArchiveFileMember &m : members)
      if (lstrcmpiA(m.name.c_str(), u.member.c_str()) == 0) {
        u.size = m.size;
        break;
      }
    if (!u.size) f.Report(true, u.key, "member " + u.member + " is not in the archive");
  }
  SumInstallBytes(*plan);
  return true;
}

#include "tools/qpk/build_plan.h"

#include "tools/qpk/archive_file_check.h"
#include "tools/qpk/qpk.h"

#include <cstdio>

namespace {

/* Checks plan->input and prints the findings on stderr: for a build they
 * are diagnostics, the summary is the result. */
bool Check(const std::string &input, BuildPlan *plan, std::string *error) {
  plan->check = CheckUpdate(plan->input);
  if (!plan->check.failure.empty()) {
    *error = "cannot check: " + plan->check.failure;
    return false;
  }
  PrintFindings(stderr, input, plan->check);
  return true;
}

}  // namespace

bool PlanFromFolder(const std::string &host_folder, BuildPlan *plan, std::string *error) {
  if (!ReadFolderForCheck(host_folder, &plan->input, error) ||
      !Check(host_folder, plan, error))
    return false;
  plan->files.push_back(
      {ScriptMemberName, plan->input.script_origin, plan->check.converted_script});
  /* Each carried file under the member name its entries give it (the last
   * component of the entry's path). */
  for (int index : plan->check.carried)
    for (const CheckedUpdate &u : plan->check.updates)
      if (u.member_index == index) {
        plan->files.push_back(
            {u.member, plan->input.members[index].origin, std::nullopt});
        break;
      }
  return true;
}

bool PlanFromArchive(const std::string &host_path, const std::string &script,
                     const std::vector<ArchiveFileMember> &members, BuildPlan *plan,
                     std::string *error) {
  plan->input.script = script;
  plan->input.view = CheckMemberView::Archive;
  for (const ArchiveFileMember &m : members)
    if (lstrcmpiA(m.name.c_str(), ScriptMemberName) != 0)
      plan->input.members.push_back({m.name, m.size, host_path, m.time});
  return Check(host_path, plan, error);
}

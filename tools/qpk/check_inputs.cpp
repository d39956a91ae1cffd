/* What `qpk check` and `qpk build` check: the script and the files of an
 * update folder, of an archive image, or of a script and the files named
 * beside it. */
#include "archive/container.h"
#include "archive/extract.h"
#include "fsutil/fsutil.h"
#include "tools/qpk/archive_state.h"
#include "tools/qpk/check.h"
#include "tools/qpk/qpk.h"

#include <cstring>

bool ReadArchiveForCheck(const uint8_t *image, size_t size, const std::string &origin,
                         CheckInput *input, std::string *error) {
  // The four-byte compare includes the NUL ending "QPK", so the image must begin with Q, P, K and
  // a zero byte.
  if (size < 4 || memcmp(image, "QPK", 4) != 0) {
    *error = "not an archive (it does not start with QPK)";
    return false;
  }
  // The image size is passed on below as a DWORD, so larger images are refused here.
  if (size > 0xFFFFFFFFu) {
    *error = "damaged archive: larger than 4 GB";
    return false;
  }
  /* The reader works on the process-wide archive state; what the caller
   * had there is given back. */
  ArchiveStateScope state(image, (DWORD)size, LoadedIndex);
  ArchiveIndex *index = OpenArchive();
  bool ok = index != nullptr;
  if (!ok) {
    *error = std::string("damaged archive: ") + ArchiveError;
  } else {
    // LoadedIndex is set before LoadMember, which takes only a member name.
    LoadedIndex = index;
    DWORD script_size = 0;
    BYTE *script = LoadMember(ScriptMemberName, &script_size);
    if (!script) {
      *error = "the archive holds no readable UPDATE.INI";
      ok = false;
    } else {
      input->script.assign((const char *)script, script_size);
      GlobalFree(script);
      input->view = CheckMemberView::Archive;
      input->members.clear();
      for (DWORD i = 0; i < index->header.entry_count; i++) {
        const ArchiveEntry &e = index->entries[i];
        std::string name = ArchiveEntryName(e);
        // UPDATE.INI is left out of the members, whatever its letter case.
        if (lstrcmpiA(name.c_str(), ScriptMemberName) != 0)
          input->members.push_back({name, e.size, origin, e.time});
      }
    }
    // The index is freed here; the state scope gives back the caller's archive state when it ends.
    GlobalFree(index);
  }
  return ok;
}

bool ReadFolderForCheck(const std::string &host_folder, CheckInput *input,
                        std::string *error) {
  std::vector<HostFile> files;
  if (!ListFilesBelow(host_folder, &files)) {
    *error = "cannot read the folder";
    return false;
  }
  input->view = CheckMemberView::Folder;
  input->members.clear();
  bool have_script = false;
  for (const HostFile &f : files) {
    // The relative path is compared whole, so only an UPDATE.INI at the folder's top counts as the
    // script; one in a subfolder becomes a member.
    if (lstrcmpiA(f.relative.c_str(), ScriptMemberName) == 0) {
      DWORD size = 0;
      BYTE *bytes = ReadWholeFile(ToolPath(f.host).c_str(), &size);
      if (!bytes) {
        *error = ForTerminal(f.relative) + ": cannot read the file";
        return false;
      }
      input->script.assign((const char *)bytes, size);
      input->script_origin = f.host;
      input->script_to_build = true;
      GlobalFree(bytes);
      have_script = true;
    } else {
      // Folder members carry no time stamp; each file's own time applies.
      input->members.push_back({f.relative, f.size, f.host});
    }
  }
  // The error is set only when no script was found; the folder's members are still filled in.
  if (!have_script) *error = "no UPDATE.INI in the folder";
  return have_script;
}

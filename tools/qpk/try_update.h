/* An update as the updater would carry it, for a prediction (try.h): the
 * script's bytes, the archive's index and image (the updater's records
 * while predicting) and, for the comparison of a member with an installed
 * file, the member's bytes.
 *
 * An updater or an archive is mapped read-only (mapped_file.h) and opened
 * by the updater's own reader, so every member is what the updater finds.
 * An update folder becomes the index qpk build would write for it: the
 * files the script names, under their member names, with the times build
 * gives them; their bytes are the folder's files. */
#ifndef TOOLS_QPK_TRY_UPDATE_H
#define TOOLS_QPK_TRY_UPDATE_H

#include "archive/container.h"
#include "tools/qpk/check.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

enum class MemberMatch {
  Same,    /* the installed file holds exactly the member's bytes */
  Differs, /* it does not (or was not compared) */
  Damaged  /* the member cannot be written: its stream is damaged */
};

class TryUpdate {
 public:
  virtual ~TryUpdate();
  bool has_script = false; /* UPDATE.INI is a member */
  std::string script;
  /* The updater's archive records for the prediction (ArchiveStateScope). */
  const BYTE *image = nullptr;
  DWORD image_size = 0;
  ArchiveIndex *index = nullptr;

  /* The member of entry (whose data lies at data_offset in the image): with
   * installed (a platform path of a file), whether that file holds its
   * bytes; with null, only whether the member can be written whole.  A
   * compressed member is decoded in pieces, however large. */
  virtual MemberMatch Match(const ArchiveEntry *entry, DWORD data_offset,
                            const std::string *installed) = 0;
};

/* The update at host_path: an updater, an archive or an update folder.
 * Null, with the reason in *error, when it is none of these or cannot be
 * read. */
std::unique_ptr<TryUpdate> OpenTryUpdate(const std::string &host_path,
                                         std::string *error);

/* The update a check sees (check.h), as qpk build would carry it: each
 * carried member under its entry's member name, with the time build gives
 * it (given and epoch as build's --time and SOURCE_DATE_EPOCH; an archive's
 * members keep their own).  Without bytes: Match says Differs.  A script
 * with no members known (view None) carries every member its entries
 * name, of size 0 and of the latest time, so that a prediction of it
 * writes every entry and sees only the installation's folders. */
std::unique_ptr<TryUpdate> TryUpdateOfCheck(const CheckInput &input,
                                            const CheckResult &result,
                                            const std::optional<FILETIME> &given,
                                            const std::optional<uint32_t> &epoch);

#endif

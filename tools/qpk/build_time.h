/* Times for reproducible builds.  SOURCE_DATE_EPOCH (seconds since
 * 1970-01-01 UTC, as reproducible-build tools define it) becomes the
 * program's time stamp and the latest time any member may carry; --time
 * gives every member one time.  Without either, members keep their files'
 * last-write times (the "u" rule compares them with the installed files)
 * and the program's time stamp is 0. */
#ifndef TOOLS_QPK_BUILD_TIME_H
#define TOOLS_QPK_BUILD_TIME_H

#include "platform/platform.h"

#include <cstdint>
#include <optional>
#include <string>

/* The environment's SOURCE_DATE_EPOCH: none when unset or empty; false,
 * with *error, when it is not a whole number of seconds that the PE time
 * stamp can hold (up to 4294967295). */
bool ReadSourceDateEpoch(std::optional<uint32_t> *seconds, std::string *error);

/* The time the member made from the file at host_path carries: given
 * (--time), or the file's last-write time, never later than epoch
 * (SOURCE_DATE_EPOCH).  False when the file's time cannot be read (the
 * platform's error is left for the caller). */
bool MemberTime(const std::string &host_path, const std::optional<FILETIME> &given,
                const std::optional<uint32_t> &epoch, FILETIME *time);

/* --time: "@SECONDS" or a UTC time "YYYY-MM-DD[THH:MM[:SS]][Z]". */
bool ParseMemberTime(const std::string &text, FILETIME *time, std::string *error);

#endif

/* Where qpk build finds the payload-free updater program it writes
 * updates into: the file updater-stub.exe beside the running qpk (or
 * qpk.exe), so a publisher copies the two together and needs nothing
 * else; --stub names another. */
#ifndef TOOLS_QPK_STUB_LOCATION_H
#define TOOLS_QPK_STUB_LOCATION_H

#include <string>

extern const char StubFileName[]; /* "updater-stub.exe" */

/* The host path of StubFileName in the running program's folder, or the
 * bare name when that folder cannot be found. */
std::string DefaultStubPath();

#endif

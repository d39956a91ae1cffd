/* qpk's command line run inside a test program (QpkMain), its output
 * swallowed: for the tests that drive a verb in the Linux test world. */
#ifndef TESTS_TOOLS_QPK_IN_PROCESS_H
#define TESTS_TOOLS_QPK_IN_PROCESS_H

#include <functional>
#include <string>
#include <vector>

/* The exit status of "qpk ARGS...". */
int RunQpk(std::vector<std::string> args);

#ifndef _WIN32
/* "qpk ARGS..." with the nth platform call failing, for n = 1, 2, ... until
 * a run meets no fault.  Every kind of call may fail but a deletion, whose
 * failure cannot be helped.  prepare() sets the scene before each run and
 * check(n, status) looks at what it did; each run must also leave the
 * temporary folder as it was and no memory block or handle held.  Returns
 * how many runs failed (status 1) and, in *points, the calls that were made
 * to fail. */
int RunQpkWithEveryFault(const std::vector<std::string> &args,
                         const std::function<void()> &prepare,
                         const std::function<void(int n, int status)> &check,
                         int *points);
#endif

#endif

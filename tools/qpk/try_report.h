/* qpk try's report of a prediction: lines for people, in the order the
 * updater goes, and one JSON document for CI.  The lines that stand for
 * what the player sees have the forms of the end-to-end transcripts
 * ("box CAPTION | TEXT | [OK] icon | owner none", "page TEXT", "exit N"), so
 * that a script can set the two side by side. */
#ifndef TOOLS_QPK_TRY_REPORT_H
#define TOOLS_QPK_TRY_REPORT_H

#include "tools/qpk/try.h"

#include <cstdio>
#include <string>

void PrintTryText(FILE *out, const TryPrediction &prediction);
void PrintTryJson(FILE *out, const std::string &update,
                  const TryInstallation &installation, const TryPrediction &prediction);

#endif

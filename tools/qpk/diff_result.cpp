/* The record qpk diff's steps fill in turn. */
#include "archive/writer.h"
#include "tools/qpk/diff.h"

// Each finding raises exactly one counter: errors for Error, warnings for Warning, and notes for
// every other severity.
void DiffResult::Add(const std::string &rule, CheckSeverity severity,
                     const std::string &file, const std::string &key,
                     const std::string &message) {
  findings.push_back({rule, severity, file, key, message});
  (severity == CheckSeverity::Error     ? errors
   : severity == CheckSeverity::Warning ? warnings
                                        : notes)++;
}

std::string FoldedName(const std::string &cp932) { return UpperCaseMemberName(cp932); }

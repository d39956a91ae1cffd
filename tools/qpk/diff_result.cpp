/* The record qpk diff's steps fill in turn. */
#include "archive/writer.h"
#include "tools/qpk/diff.h"

const char *DiffSeverityName(DiffSeverity severity) {
  switch (severity) {
    case DiffSeverity::Error:
      return "error";
    case DiffSeverity::Warning:
      return "warning";
    default:
      return "note";
  }
}

void DiffResult::Add(const std::string &rule, DiffSeverity severity,
                     const std::string &file, const std::string &key,
                     const std::string &message) {
  findings.push_back({rule, severity, file, key, message});
  (severity == DiffSeverity::Error     ? errors
   : severity == DiffSeverity::Warning ? warnings
                                       : notes)++;
}

std::string FoldedName(const std::string &cp932) { return UpperCaseMemberName(cp932); }

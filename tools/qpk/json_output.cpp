/*
 * Turns the tools' text into UTF-8 and builds the shared JSON pieces. These pieces are the
 * findings array, the counts per severity, and the printing of a finished document to stdout.
 */
#include "tools/qpk/json_output.h"

#include "tools/text/cp932.h"
#include "tools/text/utf8.h"

#include <cstdio>

std::string JsonText(const std::string &cp932) { return Cp932ToUtf8(cp932); }

std::string JsonHostText(const std::string &host) {
#ifdef _WIN32
  // On Windows the host text is in the ANSI code page, so it takes the same conversion as code
  // page 932 text.
  return JsonText(host);
#else
  return host;
#endif
}

nlohmann::ordered_json FindingsJson(const std::vector<CheckFinding> &findings,
                                    const std::string &file) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const CheckFinding &f : findings)
    list.push_back({{"rule", f.rule->name},
                    {"severity", CheckSeverityName(f.severity)},
                    {"file", JsonHostText(file)},
                    {"key", JsonText(f.subject)},
                    {"message", JsonText(f.message)}});
  return list;
}

nlohmann::ordered_json FindingCountsJson(const std::vector<CheckFinding> &findings) {
  auto count = [&findings](CheckSeverity severity) {
    int n = 0;
    // A comparison adds 1 when it holds and 0 otherwise.
    for (const CheckFinding &f : findings) n += f.severity == severity;
    return n;
  };
  return {{"errors", count(CheckSeverity::Error)},
          {"warnings", count(CheckSeverity::Warning)},
          {"notes", count(CheckSeverity::Note)}};
}

void PrintJson(const nlohmann::ordered_json &document) {
  /* A host text that is no UTF-8 (a Linux file name in another encoding)
   * must not end the tool: such bytes become U+FFFD. */
  std::string text =
      document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  fputs(text.c_str(), stdout);
  fputc('\n', stdout);
  // Flushed so that the document reaches the reader completely before the process goes on.
  fflush(stdout);
}

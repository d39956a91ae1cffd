/* Progress of long work on one line of stderr, rewritten in place at most
 * ten times a second, and only while stderr is a terminal: in a pipe or a
 * log the tools stay quiet until their summary. */
#ifndef TOOLS_QPK_PROGRESS_LINE_H
#define TOOLS_QPK_PROGRESS_LINE_H

#include "archive/writer.h"

#include <chrono>
#include <cstdint>
#include <string>

class ProgressLine {
 public:
  /* Shows nothing unless enabled and stderr is a terminal. */
  explicit ProgressLine(bool enabled);
  ~ProgressLine() { Clear(); }
  bool Enabled() const { return enabled_; }
  /* "qpk: SUBJECT: TEXT", unless the line was rewritten less than 0.1 s
   * ago. */
  void Show(const std::string &subject, const std::string &text);
  /* Blanks the line for what follows. */
  void Clear();

 private:
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_;
};

/* "what NN%" for done of total. */
std::string PercentText(const std::string &what, uint64_t done, uint64_t total);
/* "NN%, X of Y MB, member I of N" for the archive writer's progress. */
std::string PackingText(const ArchiveProgress &p, size_t members);

#endif

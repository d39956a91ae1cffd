/* Progress of long work on one line of stderr, rewritten in place at most
 * ten times a second, and only while stderr is a terminal: in a pipe or a
 * log the tools stay quiet until their summary. */
#ifndef TOOLS_QPK_PROGRESS_LINE_H
#define TOOLS_QPK_PROGRESS_LINE_H

#include <chrono>
#include <cstdint>
#include <string>

class ProgressLine {
 public:
  /* Shows nothing unless enabled and stderr is a terminal. */
  explicit ProgressLine(bool enabled);
  ~ProgressLine() { Clear(); }
  /* "qpk: SUBJECT: WHAT NN%" for done of total. */
  void Show(const std::string &subject, const std::string &what, uint64_t done,
            uint64_t total);
  /* Blanks the line for what follows. */
  void Clear();

 private:
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_;
};

#endif

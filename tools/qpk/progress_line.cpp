/*
 * Writes progress on one rewritten stderr line. Show writes at once the first time and at most
 * every 100 ms after that, Clear blanks the line, and the two text helpers build what Show is
 * given.
 */
#include "tools/qpk/progress_line.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

// Whether stderr is a terminal is asked only here, once.
ProgressLine::ProgressLine(bool enabled) : enabled_(enabled && isatty(fileno(stderr))) {}

void ProgressLine::Show(const std::string &subject, const std::string &text) {
  if (!enabled_) return;
  auto now = std::chrono::steady_clock::now();
  if (shown_ && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  shown_ = true;
  // The carriage return goes back to the start of the same line; the trailing space covers one
  // leftover character of a longer earlier text.
  fprintf(stderr, "\rqpk: %s: %s ", subject.c_str(), text.c_str());
  fflush(stderr);
}

void ProgressLine::Clear() {
  if (!shown_) return;
  fprintf(stderr, "\r%*s\r", 79, "");
  fflush(stderr);
  shown_ = false;
}

static int Percent(uint64_t done, uint64_t total) {
  // A total of zero counts as done, 100%; otherwise, for example, 5 of 200 gives 2%.
  return total ? (int)(done * 100 / total) : 100;
}

std::string PercentText(const std::string &what, uint64_t done, uint64_t total) {
  char text[32];
  snprintf(text, sizeof text, " %3d%%", Percent(done, total));
  return what + text;
}

std::string PackingText(const ArchiveProgress &p, size_t members) {
  char text[96];
  snprintf(text, sizeof text, "%3d%%, %llu of %llu MB, member %zu of %zu",
           Percent(p.done, p.total), (unsigned long long)(p.done / 1000000),
           (unsigned long long)(p.total / 1000000), p.member + 1, members);
  return text;
}

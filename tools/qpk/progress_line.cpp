#include "tools/qpk/progress_line.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

ProgressLine::ProgressLine(bool enabled) : enabled_(enabled && isatty(fileno(stderr))) {}

void ProgressLine::Show(const std::string &subject, const std::string &what,
                        uint64_t done, uint64_t total) {
  if (!enabled_) return;
  auto now = std::chrono::steady_clock::now();
  if (shown_ && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  shown_ = true;
  fprintf(stderr, "\rqpk: %s: %s %3d%% ", subject.c_str(), what.c_str(),
          total ? (int)(done * 100 / total) : 100);
  fflush(stderr);
}

void ProgressLine::Clear() {
  if (!shown_) return;
  fprintf(stderr, "\r%*s\r", 79, "");
  fflush(stderr);
  shown_ = false;
}

/* The updater's reader works on process-wide archive state (ArchiveImage,
 * ArchiveImageSize, LoadedIndex).  A tool that reads a second archive
 * while one is loaded, or reads one for a moment, puts its own in place
 * for a scope and gets the caller's back at the scope's end, whatever way
 * it leaves. */
#ifndef TOOLS_QPK_ARCHIVE_STATE_H
#define TOOLS_QPK_ARCHIVE_STATE_H

#include "archive/container.h"

class ArchiveStateScope {
 public:
  ArchiveStateScope(const BYTE *image, DWORD size, ArchiveIndex *index)
      : image_(ArchiveImage), size_(ArchiveImageSize), index_(LoadedIndex) {
    ArchiveImage = image;
    ArchiveImageSize = size;
    LoadedIndex = index;
  }
  ~ArchiveStateScope() {
    ArchiveImage = image_;
    ArchiveImageSize = size_;
    LoadedIndex = index_;
  }
  ArchiveStateScope(const ArchiveStateScope &) = delete;
  ArchiveStateScope &operator=(const ArchiveStateScope &) = delete;

 private:
  const BYTE *image_;
  DWORD size_;
  ArchiveIndex *index_;
};

#endif

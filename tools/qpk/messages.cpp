/* How the tool talks to its user: one line on stderr per failure,
 * "qpk: SUBJECT: reason" (the updater's boxes become such lines too,
 * updater_boxes.cpp). */
#include "tools/qpk/qpk.h"

#include <cstdio>

static std::string Archive;

const std::string &CurrentArchive() { return Archive; }
void SetCurrentArchive(const std::string &name) { Archive = name; }

void QpkError(const std::string &subject, const std::string &text) {
  if (subject.empty())
    fprintf(stderr, "qpk: %s\n", text.c_str());
  else
    fprintf(stderr, "qpk: %s: %s\n", subject.c_str(), text.c_str());
}

/* The same words on Linux and on Windows, so that the tests and the
 * documentation can quote them; the code for anything rarer. */
std::string SystemReason(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return "no such file";
    case ERROR_PATH_NOT_FOUND:
      return "no such folder";
    case ERROR_ACCESS_DENIED:
      return "access denied";
    case ERROR_SHARING_VIOLATION:
      return "in use by another program";
    case ERROR_NOT_ENOUGH_MEMORY:
      return "not enough memory";
    case ERROR_DISK_FULL:
      return "the disk is full";
    case ERROR_WRITE_FAULT:
      return "write error";
    case ERROR_READ_FAULT:
      return "read error";
    case ERROR_INVALID_NAME:
      return "not a valid file name";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return "already exists";
    default:
      return "system error " + std::to_string((unsigned long)error);
  }
}

void QpkSystemError(const std::string &subject, const std::string &text) {
  DWORD error = GetLastError();
  QpkError(subject, error ? text + ": " + SystemReason(error) : text);
}

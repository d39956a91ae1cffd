/* A copy of an update script's bytes in the temporary folder, for the
 * platform's profile reader, which reads files only; deleted when the
 * copy goes. */
#ifndef TOOLS_QPK_TEMPORARY_SCRIPT_H
#define TOOLS_QPK_TEMPORARY_SCRIPT_H

#include <string>

class TemporaryScript {
 public:
  ~TemporaryScript();
  /* False when the copy cannot be made. */
  bool Create(const std::string &bytes);
  const std::string &Path() const { return path_; } /* a platform path */
  /* The value as the updater reads it into a buffer of size bytes. */
  std::string Value(const char *section, const char *key, unsigned size) const;

 private:
  std::string path_;
};

#endif

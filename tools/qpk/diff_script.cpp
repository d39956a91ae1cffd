/*
 * Builds the text of qpk diff's UPDATE.INI: EntryValue makes each UpdateFile value,
 * UpdateMessageOf makes the start message, and ComposeScript writes both, with the [SETUP] names,
 * as CR LF key lines.
 */
#include "tools/qpk/diff_script.h"

#include "settings/update_script.h"

#include <cstdio>

std::string EntryValue(UpdateKind rule, const std::string &name) {
  return (rule == KindUpdate ? "u," : "") + name;
}

std::string UpdateMessageOf(const DiffSetup &setup, size_t part, size_t parts) {
  std::string which;
  // Only several parts get a counter: part 0 of 2 adds "（1/2）", and a lone part adds nothing.
  if (parts > 1)
    which = "（" + std::to_string(part + 1) + "/" + std::to_string(parts) + "）";
  // "\\n" is a backslash and an n, the script's line break, not a real newline, which would end
  // the value's line.
  if (!setup.message.empty()) return setup.message + (which.empty() ? "" : "\\n" + which);
  return "「" + setup.title + "」を " +
         (setup.version.empty() ? "" : setup.version + " に") + "更新します" + which +
         "。\\nゲームを終了してから続けて下さい。";
}

std::string ComposeScript(const DiffSetup &setup, const std::string &message,
                          uint32_t required_disk_space,
                          const std::vector<std::string> &entry_values) {
  std::string s;
  auto line = [&s](const std::string &key, const std::string &value) {
    s += key + "=" + value + "\r\n";
  };
  s += "[SETUP]\r\n";
  line("CompanyName", setup.company);
  line("GameTitle", setup.title);
  line("GameClass", setup.game_class);
  line("GameDir", setup.game_dir);
  if (!setup.version.empty()) line("UpdaterVersion", setup.version);
  line("UpdateMessage", message);
  s += std::string("\r\n[") + UpdateSection + "]\r\n";
  // A zero leaves the key out entirely rather than writing "=0".
  if (required_disk_space)
    line(RequiredDiskSpaceKey, std::to_string(required_disk_space));
  for (size_t n = 0; n < entry_values.size(); n++) {
    char key[32];
    // Keys are numbered from 0 in entry_values' order through UpdateFileKeyFormat; the 32-byte
    // buffer bounds snprintf.
    snprintf(key, sizeof key, UpdateFileKeyFormat, (int)n);
    line(key, entry_values[n]);
  }
  return s;
}

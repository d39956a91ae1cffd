/*
 * Builds an updater's version resource from its script's [SETUP] values. ScriptIdentityOf picks
 * the four keys it needs, with an absent key left empty. SetVersionResource converts each string
 * from code page 932 to UTF-16, counting the bytes that fail, and uses DefaultCaption for the
 * description when UpdaterTitle is empty. It then swaps the table's version resource for a new one
 * named 1.
 */
#include "tools/qpk/updater_identity.h"

#include "tools/pe/version_info.h"
#include "tools/text/cp932.h"

namespace {

/* The caption the updater shows when the script sets none (its own
 * format, "%s アップデータ %s"), without the blank an empty version
 * leaves at its end. */
std::string DefaultCaption(const ScriptIdentity &id) {
  // Title "X" with version "1.2" gives "X アップデータ 1.2"; with an empty version it gives "X アップデータ",
  // with no trailing blank.
  std::string caption = id.game_title + " アップデータ";
  if (!id.updater_version.empty()) caption += " " + id.updater_version;
  return caption;
}

}  // namespace

ScriptIdentity ScriptIdentityOf(const std::map<std::string, std::string> &setup_values) {
  auto value = [&](const char *key) {
    auto at = setup_values.find(key);
    return at == setup_values.end() ? std::string() : at->second;
  };
  ScriptIdentity id;
  id.company_name = value("CompanyName");
  id.game_title = value("GameTitle");
  id.updater_version = value("UpdaterVersion");
  id.updater_title = value("UpdaterTitle");
  return id;
}

void FileVersionOf(const ScriptIdentity &identity, uint16_t numbers[4]) {
  ParseVersionNumbers(identity.updater_version, numbers);
}

size_t SetVersionResource(const ScriptIdentity &identity, uint16_t language,
                          ResourceTable *table) {
  size_t invalid = 0;
  // The count adds up over every string converted, so a bad byte in UpdaterVersion counts once for
  // FileVersion and once for ProductVersion.
  auto text = [&invalid](const std::string &cp932) {
    size_t bad = 0;
    std::u16string utf16 = Cp932ToUtf16(cp932, &bad);
    invalid += bad;
    return utf16;
  };
  VersionInfo info;
  info.language = language;
  FileVersionOf(identity, info.file_version);
  std::string description =
      identity.updater_title.empty() ? DefaultCaption(identity) : identity.updater_title;
  info.strings = {{u"CompanyName", text(identity.company_name)},
                  {u"FileDescription", text(description)},
                  {u"FileVersion", text(identity.updater_version)},
                  {u"ProductName", text(identity.game_title)},
                  {u"ProductVersion", text(identity.updater_version)}};
  // The old row is removed by type before the new one is appended.
  table->Remove(ResourceKey::Id(ResourceTypeVersion));
  Resource version;
  version.type = ResourceKey::Id(ResourceTypeVersion);
  version.name = ResourceKey::Id(1);
  version.language = ResourceKey::Id(language);
  version.data = ResourceData::Held(EncodeVersionInfo(info));
  table->rows.push_back(version);
  return invalid;
}

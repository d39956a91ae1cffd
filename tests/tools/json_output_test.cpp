// The --json helpers: code page 932 texts come out as UTF-8, findings in
// their documented shape (narrow literals here are code page 932, as
// everywhere in the tools; u8 literals are the UTF-8 expected), and what the library
// would refuse to print (a host text that is no UTF-8) is printed with U+FFFD instead.
#include "tools/qpk/json_output.h"

#include <gtest/gtest.h>

namespace {

const CheckRule Rule = {"folder-in-name", CheckSeverity::Warning, ""};

TEST(JsonOutput, TextsAreUtf8) {
  EXPECT_EQ(JsonText("星の庭 1.01"), u8"星の庭 1.01");
  EXPECT_EQ(JsonText("ソｱ"), u8"ソｱ");  // a 0x5C trail byte, a half-width letter
  EXPECT_EQ(JsonText("A\x82"), "A\xEF\xBF\xBD");
}

TEST(JsonOutput, FindingsAndTheirCounts) {
  std::vector<CheckFinding> findings = {
      {&Rule, CheckSeverity::Warning, "UpdateFile01", "'ソ' must already exist"},
      {&Rule, CheckSeverity::Note, "line 1", "n"},
      {&Rule, CheckSeverity::Error, "[UPDATE]", "e"}};
  nlohmann::ordered_json list = FindingsJson(findings, "upd");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], nlohmann::ordered_json({{"rule", "folder-in-name"},
                                             {"severity", "warning"},
                                             {"file", "upd"},
                                             {"key", "UpdateFile01"},
                                             {"message", u8"'ソ' must already exist"}}));
  EXPECT_EQ(list[1]["severity"], "note");
  EXPECT_EQ(list[2]["severity"], "error");
  EXPECT_EQ(FindingCountsJson(findings),
            nlohmann::ordered_json({{"errors", 1}, {"warnings", 1}, {"notes", 1}}));
}

TEST(JsonOutput, ANameThatIsNoUtf8IsPrintedNotThrown) {
  testing::internal::CaptureStdout();
  PrintJson({{"file", JsonHostText("bad\xFF.ini")}});
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("\xEF\xBF\xBD"), std::string::npos) << printed;
  EXPECT_EQ(printed.back(), '\n');
}

}  // namespace

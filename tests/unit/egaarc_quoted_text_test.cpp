// Names and argument texts in messages: printable ones as they are, the
// others in the shell's $'...' form.
#include "tools/egaarc/reports/quoted_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive_writer.h"

#include "tests/unit/egaarc_test_support.h"
#include "tests/unit/test_support.h"

namespace egaview::egaarc {
namespace {

struct QuotingCase {
  std::string text;
  std::string as_name;
  std::string as_argument;
};

// JSON strings: printable UTF-8 as it is, what JSON must escape escaped,
// and the bytes of invalid UTF-8 as lone surrogates that give them back.
TEST(QuotedText, JsonStringsKeepEveryNameApart) {
  const struct {
    std::string text;
    std::string json;
  } cases[] = {
      {"pics.arc", "\"pics.arc\""},
      {"a b/日本語/é.arc", "\"a b/日本語/é.arc\""},
      {"say \"hi\" \\ there", "\"say \\\"hi\\\" \\\\ there\""},
      {"x\nb\x1B\x7F", "\"x\\u000ab\\u001b\\u007f\""},
      {"c1 \xC2\x85", "\"c1 \\u0085\""},
      {"bad \xFF\xC3(", "\"bad \\udcff\\udcc3(\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(json_string(c.text), c.json) << c.text;
}

TEST(QuotedText, PrintableTextsStayAndOthersAreEscaped) {
  const std::vector<QuotingCase> cases = {
      {"pictures.arc", "pictures.arc", "'pictures.arc'"},
      {"with space/und Ümläut €.arc", "with space/und Ümläut €.arc", "'with space/und Ümläut €.arc'"},
      {"it's", "it's", "'it'\\''s'"},
      {"", "", "''"},
      {"x\nb.arc", "$'x\\nb.arc'", "$'x\\nb.arc'"},
      {"\t\r\a\b\f\v", "$'\\t\\r\\a\\b\\f\\v'", "$'\\t\\r\\a\\b\\f\\v'"},
      {"\x1b[31mred", "$'\\E[31mred'", "$'\\E[31mred'"},
      // Octal escapes have three digits, so that a digit after one stays a digit.
      {std::string("a\0"
                   "1",
                   3),
       "$'a\\0001'", "$'a\\0001'"},
      {"\x01\x7f", "$'\\001\\177'", "$'\\001\\177'"},
      // A quote or backslash inside $'...' is escaped.
      {"it's\n\\", "$'it\\'s\\n\\\\'", "$'it\\'s\\n\\\\'"},
      // C1 controls (U+0080 to U+009F) as their two bytes.
      {"a\xc2\x9b"
       "2J",
       "$'a\\302\\2332J'", "$'a\\302\\2332J'"},
      // Invalid UTF-8: a lone continuation byte, an overlong form, a
      // surrogate, a cut sequence, a code point past U+10FFFF.
      {"\x80", "$'\\200'", "$'\\200'"},
      {"\xc0\xaf", "$'\\300\\257'", "$'\\300\\257'"},
      {"\xed\xa0\x80", "$'\\355\\240\\200'", "$'\\355\\240\\200'"},
      {"ab\xe2\x82", "$'ab\\342\\202'", "$'ab\\342\\202'"},
      {"\xf4\x90\x80\x80", "$'\\364\\220\\200\\200'", "$'\\364\\220\\200\\200'"},
      // A name that looks quoted is quoted, so that it cannot be taken for
      // the quoted form of another.
      {"$'x\\nb.arc'", "$'$\\'x\\\\nb.arc\\''", "'$'\\''x\\nb.arc'\\'''"},
  };
  for (const QuotingCase& c : cases) {
    EXPECT_EQ(quoted_text(c.text, Quoting::when_unprintable), c.as_name) << c.as_name;
    EXPECT_EQ(quoted_text(c.text, Quoting::always), c.as_argument) << c.as_name;
    EXPECT_EQ(quoted_name(c.text), c.as_name);
  }
}

TEST(QuotedText, EveryMessageNamingAFileIsOneLine) {
  testing::TempDir dir;
  const std::string name = (dir.path() / "x\nb\x1b[2J.arc").string();
  const std::string quoted = "$'" + dir.path().string() + "/x\\nb\\E[2J.arc'";
  const auto run = testing::run_tool({"check", name});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "egaarc: " + quoted + ": cannot open: No such file or directory\n");

  const RecordBytes record = drawn_picture_record(Picture(1, 1));
  dir.write_file("x\nb\x1b[2J.arc", archive_bytes(std::vector<RecordBytes>{record}));
  const auto check = testing::run_tool({"check", name});
  EXPECT_EQ(check.out, quoted + ": 1 picture, no problems\n");

  const auto usage = testing::run_tool({"list", "--\x1b]0;title\a"});
  EXPECT_EQ(usage.err, "egaarc: list: unknown option $'--\\E]0;title\\a' (see egaarc list --help)\n");
}

}  // namespace
}  // namespace egaview::egaarc

// The command line of egaarc: commands, options in their forms, --help and
// --version, and one-line usage errors with exit status 2.
#include "tools/egaarc/commands/argument_parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/unit/egaarc_test_support.h"
#include "tools/egaarc/reports/command_failure.h"

namespace egaview::egaarc {
namespace {

using testing::run_tool;
using testing::ToolRun;

// Checks argument parsing at two levels: parse_arguments is called directly with a small option
// table, then whole commands go through run_tool to compare status, output and error text. The
// table has a valued option with a short form, a valued one without, and a flag, which is enough
// to reach the forms and mistakes tested. Parsing errors are thrown as CommandFailure, and the
// tool turns them into one line after "egaarc: " with exit status 2.
constexpr std::array definitions = {
    OptionDefinition{"--output", "-o", OptionValue::required},
    OptionDefinition{"--scale", "", OptionValue::required},
    OptionDefinition{"--aspect", "", OptionValue::none},
};

ParsedArguments parse(const std::vector<std::string>& arguments) {
  return parse_arguments("export", arguments, definitions);
}

// Gives back the error message, or "accepted" when nothing was thrown, so that a mistake let
// through fails the caller's comparison with a readable text.
std::string usage_error_of(const std::vector<std::string>& arguments) {
  try {
    parse(arguments);
  } catch (const CommandFailure& failure) {
    EXPECT_EQ(failure.code(), ExitCode::usage_or_io_error);
    return failure.what();
  }
  return "accepted";
}

TEST(ArgumentParser, OptionsComeInEveryFormAnywhere) {
  const ParsedArguments parsed =
      parse({"a.arc", "-o", "dir", "3", "--scale=2", "-5", "--aspect", "-", "--", "--scale"});
  // "-5" is pictures 1 to 5, no option.
  EXPECT_EQ(parsed.operands, (std::vector<std::string>{"a.arc", "3", "-5", "-", "--scale"}));
  // Values are looked up by the long name, whichever form the user typed: "-o dir" answers to
  // "--output".
  EXPECT_EQ(parsed.value("--output"), "dir");
  EXPECT_EQ(parsed.whole_number("--scale", 1, 64, 1), 2);
  EXPECT_TRUE(parsed.has("--aspect"));

  EXPECT_EQ(parse({"-odir"}).value("--output"), "dir");
  // An empty value after "=" counts as given, unlike an absent option, which yields nullopt.
  EXPECT_EQ(parse({"--output="}).value("--output"), "");
  EXPECT_EQ(parse({}).value("--output"), std::nullopt);
}

// Messages use the long name even where "-o" was typed, and the short and long forms count as one
// option when repeats are looked for.
TEST(ArgumentParser, MistakesAreNamed) {
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"--colour"}, "export: unknown option '--colour' (see egaarc export --help)"},
      {{"-x"}, "export: unknown option '-x' (see egaarc export --help)"},
      {{"-o"}, "export: --output needs a value"},
      {{"--aspect=yes"}, "export: --aspect takes no value"},
      {{"-o", "a", "--output", "b"}, "export: --output is given more than once"},
  };
  for (const auto& c : cases) EXPECT_EQ(usage_error_of(c.arguments), c.message);
}

TEST(ArgumentParser, WholeNumbersInTheirRange) {
  // The last argument is the fallback for an absent option: 7 comes back here because no --scale
  // was given.
  EXPECT_EQ(parse({}).whole_number("--scale", 1, 64, 7), 7);
  EXPECT_EQ(parse({"--scale", "64"}).whole_number("--scale", 1, 64, 1), 64);
  // 0 and 65 lie just outside the range, and 99999999999 does not fit in 32 bits. "-1" must be
  // taken as the value of --scale, not as an operand, for the message to quote it.
  for (const std::string wrong : {"0", "65", "-1", "2x", "", " 2", "99999999999"}) {
    try {
      parse({"--scale", wrong}).whole_number("--scale", 1, 64, 1);
      ADD_FAILURE() << wrong << " accepted";
    } catch (const CommandFailure& failure) {
      EXPECT_EQ(failure.what(), "export: --scale takes a whole number from 1 to 64, not '" + wrong + "'");
    }
  }
}

TEST(EgaarcTool, HelpVersionAndUsageErrors) {
  const ToolRun version = run_tool({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_THAT(version.out, ::testing::MatchesRegex("egaarc [0-9]+\\.[0-9]+\\.[0-9]+\n"));

  const ToolRun help = run_tool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: egaarc COMMAND ARGUMENTS...\n"));
  for (const std::string command : {"list", "check", "export", "sheet", "pack"}) {
    // The blanks around the name keep a command mentioned inside a longer word from passing for
    // its entry in the list.
    EXPECT_NE(help.out.find("  " + command + " "), std::string::npos) << command;
    // Help has to win over the operand: "x" is no archive made by this test, yet the status is 0
    // and nothing goes to the error stream.
    const ToolRun command_help = run_tool({command, "x", "--help"});
    EXPECT_EQ(command_help.status, 0);
    EXPECT_TRUE(command_help.out.starts_with("Usage: egaarc " + command + " ")) << command_help.out;
    EXPECT_EQ(command_help.err, "");
  }

  // The names a, b and --help must not exist in the working directory. After "--" even "--help" is
  // an archive name, so it fails to open instead of printing help.
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{}, "egaarc: no command given (see egaarc --help)\n"},
      {{"show", "a.arc"}, "egaarc: unknown command 'show' (see egaarc --help)\n"},
      {{"list"}, "egaarc: list: give an ARCHIVE or a folder (see egaarc list --help)\n"},
      {{"check", "-r"}, "egaarc: check: give an ARCHIVE or a folder (see egaarc check --help)\n"},
      // Each archive given is reported on, the worst status last.
      {{"check", "a", "b"},
       "egaarc: a: cannot open: No such file or directory\negaarc: b: cannot open: No such file or "
       "directory\n"},
      {{"list", "--", "--help"}, "egaarc: --help: cannot open: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    const ToolRun run = run_tool(c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.message);
  }
}

}  // namespace
}  // namespace egaview::egaarc

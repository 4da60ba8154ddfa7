// File names: the names refused outright, and how names find their files.
#include "platform/services/file_name_mapping.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/unit/test_support.h"

namespace egaview {
namespace {

using egaview::testing::ScopedCurrentDirectory;
using egaview::testing::TempDir;

// Flattens the optional refusal into its error number, with 0 for a name that passes, so a single
// comparison covers both outcomes. The refusals expected here are 52 and 64, so 0 cannot be
// mistaken for one.
int refusal_number(std::string_view name) {
  const auto refusal = name_refusal(name);
  return refusal ? static_cast<int>(*refusal) : 0;
}

TEST(NameRefusal, EmptyNameIsBadFileNameOrNumber) { EXPECT_EQ(refusal_number(""), 52); }

TEST(NameRefusal, EachRefusedCharacterIsBadFileName) {
  std::string refused = "*?\"+,:;<=>[]|";
  // Appending a char keeps the NUL from control value 0 as a real element of the string, and the
  // loop below visits it like the others.
  for (const int control : {0, 1, 9, 10, 13, 27, 31, 127}) refused += static_cast<char>(control);
  for (const char c : refused) {
    // The tested character sits inside an otherwise good name, so its place at the start or end
    // cannot be the cause of the refusal. Joining std::string pieces also carries a NUL through,
    // where a C string would end at it.
    const std::string name = std::string("A") + c + "B.ARC";
    EXPECT_EQ(refusal_number(name), 64) << "character " << static_cast<int>(static_cast<unsigned char>(c));
  }
}

TEST(NameRefusal, OrdinaryNamesPass) {
  // A backslash passes as an ordinary character, and so do bytes above 127. The T and the period
  // are no hex digits, so each \x escape in the literal ends after two digits.
  for (const std::string_view name : {"DEMO.ARC", "A B.ARC", "PICS/DEMO.ARC", "/TMP/X", "..", "/", "C\\DOS",
                                      "#$%&'()-@^_`{}~!", "\xE9T\xC9.ARC", " LEADING"}) {
    EXPECT_EQ(refusal_number(name), 0) << name;
  }
}

TEST(NameRefusal, LengthCountsTheNameAsGiven) {
  // 129 characters is the longest name that passes; one more is refused.
  EXPECT_EQ(refusal_number(std::string(129, 'A')), 0);
  EXPECT_EQ(refusal_number(std::string(130, 'A')), 64);
  // The trailing blanks that the match leaves out still count.
  EXPECT_EQ(refusal_number(std::string(129, 'A') + " "), 64);
}

// A name of blanks gets 64, not the 52 of the empty name, so emptiness is judged before trailing
// blanks are dropped.
TEST(NameRefusal, BlanksOnlyIsBadFileName) { EXPECT_EQ(refusal_number("   "), 64); }

TEST(NameComponents, SplitAtSlashesWithoutEmptyComponentsOrTrailingBlanks) {
  // Trailing blanks go before the slash is looked for, so "SUB/ " still ends in a slash. "/" is
  // absolute and ends in a slash with no components at all, and a doubled slash at the front adds
  // no empty component.
  const struct {
    const char* name;
    bool absolute;
    std::vector<std::string_view> components;
    bool ends_in_slash;
  } cases[] = {
      {"DEMO.ARC", false, {"DEMO.ARC"}, false},
      {"A B.ARC  ", false, {"A B.ARC"}, false},
      {"SUB//../X.ARC", false, {"SUB", "..", "X.ARC"}, false},
      {"//HOST/X.ARC", true, {"HOST", "X.ARC"}, false},
      {"SUB/ ", false, {"SUB"}, true},
      {"/", true, {}, true},
      {"./", false, {"."}, true},
  };
  for (const auto& c : cases) {
    const NameComponents parts = name_components(c.name);
    EXPECT_EQ(parts.absolute, c.absolute) << c.name;
    EXPECT_EQ(parts.components, c.components) << c.name;
    EXPECT_EQ(parts.ends_in_slash, c.ends_in_slash) << c.name;
  }
}

// Gives each test a directory tree in which some names differ only in case, so it needs a file
// system that tells case apart.
class ResolveNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These relative paths land in the temporary directory because the fixture's members, in_dir_
    // among them, are constructed before SetUp runs.
    for (const char* directory : {"Sub/deeper", "many", "exact"})
      std::filesystem::create_directories(directory);
    for (const char* file : {"demo.arc", "plain.txt", "Sub/deeper/pic.arc", "many/pic.arc", "many/Pic.arc",
                             "many/PIC.arc", "exact/demo.arc", "exact/DEMO.ARC", "a?b"}) {
      dir_.write_file(file, {1});
    }
  }

  // Must stay declared before in_dir_, whose initializer calls dir_.path(). Destruction runs the
  // other way round, so in_dir_ ends while dir_ still exists.
  TempDir dir_;
  ScopedCurrentDirectory in_dir_{dir_.path()};
};

TEST_F(ResolveNameTest, EachComponentMatchesWithoutRegardToCase) {
  // Capitals come before small letters in byte order, so MANY/PIC.ARC, which has no exact match,
  // picks PIC.arc over Pic.arc and pic.arc. In SUB/../DEMO.ARC the first component is still
  // respelled as Sub and the ".." is kept, not folded away.
  const struct {
    const char* name;
    const char* path;
  } cases[] = {
      {"DEMO.ARC", "demo.arc"},
      {"DEMO.ARC   ", "demo.arc"},
      {"SUB/DEEPER/PIC.ARC", "Sub/deeper/pic.arc"},
      {"SUB//DEEPER/PIC.ARC", "Sub/deeper/pic.arc"},
      // Several entries match: the first in byte order wins, unless one matches exactly.
      {"MANY/PIC.ARC", "many/PIC.arc"},
      {"EXACT/DEMO.ARC", "exact/DEMO.ARC"},
      {"EXACT/demo.arc", "exact/demo.arc"},
      {"./DEMO.ARC", "./demo.arc"},
      {"SUB/../DEMO.ARC", "Sub/../demo.arc"},
      // A final component that matches nothing names a new file in an existing directory.
      {"NEW.ARC", "NEW.ARC"},
      {"SUB/DEEPER/NEW.ARC  ", "Sub/deeper/NEW.ARC"},
      {"SUB/", "Sub/"},
      {"SUB", "Sub"},
  };
  for (const auto& c : cases) {
    const NameResolution resolution = resolve_name(c.name);
    // Stops the test here on an error result, since std::get below would throw on the wrong
    // alternative.
    ASSERT_TRUE(std::holds_alternative<std::string>(resolution)) << c.name;
    EXPECT_EQ(std::get<std::string>(resolution), c.path) << c.name;
  }
}

TEST_F(ResolveNameTest, AbsoluteNamesMatchFromTheRoot) {
  std::string name = (dir_.path() / "demo.arc").string();
  // Capitalizing the whole path makes each directory from the root down go through the match, not
  // only the file's own name.
  for (char& c : name) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  const NameResolution resolution = resolve_name(name);
  ASSERT_TRUE(std::holds_alternative<std::string>(resolution)) << name;
  // Compares by file and not by spelling, so another path to the same file also counts.
  EXPECT_TRUE(std::filesystem::equivalent(std::get<std::string>(resolution), dir_.path() / "demo.arc"));
}

TEST_F(ResolveNameTest, RefusalsAndMissingDirectoriesAreErrors) {
  // PLAIN.TXT exists but is a regular file, so it cannot serve as a directory. NEW.ARC alone would
  // name a new file; the trailing slash asks for a directory, and the same name becomes
  // path_not_found.
  const struct {
    const char* name;
    ErrorCode code;
  } cases[] = {
      {"", ErrorCode::bad_file_name_or_number},
      // Refused although a file of that name exists: the name is not looked up.
      {"A?B", ErrorCode::bad_file_name},
      {"NODIR/X.ARC", ErrorCode::path_not_found},
      {"SUB/NODIR/X.ARC", ErrorCode::path_not_found},
      {"PLAIN.TXT/X.ARC", ErrorCode::path_not_found},
      {"NEW.ARC/", ErrorCode::path_not_found},
  };
  for (const auto& c : cases) {
    const NameResolution resolution = resolve_name(c.name);
    ASSERT_TRUE(std::holds_alternative<ErrorCode>(resolution)) << c.name;
    EXPECT_EQ(std::get<ErrorCode>(resolution), c.code) << c.name;
  }
}

}  // namespace
}  // namespace egaview

// Pictures picked on the command line by number, from 1: single numbers,
// ranges open at either end, lists of them, each picture once and in order.
#include "tools/egaarc/commands/picture_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/egaarc/reports/command_failure.h"

namespace egaview::egaarc {
namespace {

// Checks how selections typed by the user, counted from 1, become table indices counted from 0.
// picked_pictures merges all selections into one ascending list, picked_picture takes exactly one
// number, and is_picture_selection looks at the form alone, without knowing how many pictures
// there are.
TEST(PictureSelection, NumbersRangesAndListsPickTableIndices) {
  const struct {
    std::vector<std::string> selections;
    std::size_t count;
    std::vector<std::size_t> indices;
  } cases[] = {
      {{}, 3, {0, 1, 2}},
      {{"3"}, 10, {2}},
      {{"10-20"}, 30, {9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
      {{"1,4,7-9"}, 9, {0, 3, 6, 7, 8}},
      {{"-5"}, 9, {0, 1, 2, 3, 4}},
      {{"100-"}, 102, {99, 100, 101}},
      {{"4-4"}, 4, {3}},
      {{"3", "1", "2-3,3"}, 5, {0, 1, 2}},
      {{"1-"}, 1, {0}},
      {{"016"}, 16, {15}},
  };
  // No selection at all picks every picture. "3", "1" and "2-3,3" merge to 0, 1, 2 with the
  // repeated 3 dropped, and "016" is read as decimal 16, index 15, not as octal.
  for (const auto& c : cases) {
    EXPECT_EQ(picked_pictures(c.selections, c.count, "p.arc"), c.indices)
        << ::testing::PrintToString(c.selections);
  }
}

TEST(PictureSelection, WhatNamesNoPictureIsAnErrorNamingThePart) {
  const struct {
    std::string selection;
    std::string part;
  } cases[] = {
      {"0", "0"},         {"11", "11"},
      {"5-11", "5-11"},   {"7-3", "7-3"},
      {"-", "-"},         {"", ""},
      {"1,,2", ""},       {"2,", ""},
      {"1-2-3", "1-2-3"}, {"+3", "+3"},
      {" 3", " 3"},       {"x", "x"},
      {"-0", "-0"},       {"99999999999999999999", "99999999999999999999"},
      {"3,x-", "x-"},
  };
  // The message quotes just the faulty part of a list: "3,x-" gives "x-", and "1,,2" the empty
  // part between the commas. The twenty-digit number exceeds 64 bits and must be refused, not
  // wrapped round.
  for (const auto& c : cases) {
    try {
      picked_pictures(std::vector<std::string>{c.selection}, 10, "p.arc");
      ADD_FAILURE() << c.selection << " was taken";
    } catch (const CommandFailure& failure) {
      EXPECT_EQ(failure.code(), ExitCode::usage_or_io_error);
      EXPECT_EQ(std::string(failure.what()), "p.arc: no picture '" + c.part + "'; the pictures are 1 to 10")
          << c.selection;
    }
  }
}

TEST(PictureSelection, OnePictureByItsNumber) {
  EXPECT_EQ(picked_picture("1", 3, "p.arc"), 0U);
  EXPECT_EQ(picked_picture("3", 3, "p.arc"), 2U);
  // Ranges are refused here, even "-1", which as a range would pick one picture.
  for (const std::string wrong : {"0", "4", "1-2", "-1", ""})
    EXPECT_THROW(picked_picture(wrong, 3, "p.arc"), CommandFailure) << wrong;
}

TEST(PictureSelection, TheFormOfASelectionTellsItFromAName) {
  for (const std::string selection : {"3", "10-20", "1,4,7-9", "-5", "100-"})
    EXPECT_TRUE(is_picture_selection(selection)) << selection;
  // "-" and "," use permitted characters but hold no digit, so they count as names.
  for (const std::string name : {"pics.arc", "-", ",", "", "3.arc", "a1"})
    EXPECT_FALSE(is_picture_selection(name)) << name;
}

}  // namespace
}  // namespace egaview::egaarc

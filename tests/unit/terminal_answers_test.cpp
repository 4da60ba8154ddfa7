// The terminal's answers to the picture queries, as the terminals in use
// give them: kitty, xterm -ti vt340, tmux, a terminal that answers only
// DA1, none at all; and keys typed in between.
#include "platform/screens/terminal/terminal_answers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace egaview {
namespace {

const std::string kitty_reply = "\x1b_Gi=31;OK\x1b\\";
const std::string kitty_da1 = "\x1b[?62;c";
// The attribute 4 in this list is what announces sixel; the other two DA1 answers do not have it.
const std::string xterm_vt340_da1 = "\x1b[?63;1;2;4;6;9;15;16;22;28c";
const std::string tmux_da1 = "\x1b[?1;2c";

struct AnswerCase {
  const char* terminal;
  std::string bytes;
  // In order: kitty graphics, sixel, direct colour, cell size, text area, and the name the
  // terminal reports.
  TerminalAnswers expected;
};

TEST(TerminalAnswers, WhatEachTerminalSays) {
  // Size reports give the height first, PixelExtent the width: 6;18;9 becomes {9, 18}. Direct
  // colour needs 38:2 in the reply, with or without the empty field after it; 38;5;16 is a palette
  // colour. Attributes compare as whole numbers, so neither 14 nor 44 counts as 4.
  const std::vector<AnswerCase> cases = {
      {"kitty 0.26",
       kitty_reply + "\x1b[6;18;9t\x1b[4;396;639t\x1bP1$r38:2:1:2:3m\x1b\\\x1bP>|kitty(0.26.5)\x1b\\" +
           kitty_da1,
       {true, false, true, PixelExtent{9, 18}, PixelExtent{639, 396}, "kitty(0.26.5)"}},
      {"xterm -ti vt340",
       "\x1bP1$r0;38:2::1:2:3m\x1b\\\x1bP>|XTerm(379)\x1b\\" + xterm_vt340_da1,
       {false, true, true, std::nullopt, std::nullopt, "XTerm(379)"}},
      {"tmux 3.3a",
       "\x1bP>|tmux 3.3a\x1b\\" + tmux_da1,
       {false, false, false, std::nullopt, std::nullopt, "tmux 3.3a"}},
      {"DA1 alone, as sixel in the middle",
       "\x1b[?64;4c",
       {false, true, false, std::nullopt, std::nullopt, ""}},
      {"a kitty error and a palette colour",
       "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1bP1$r0;38;5;16m\x1b\\\x1bP0$r\x1b\\" + tmux_da1,
       {false, false, false, std::nullopt, std::nullopt, ""}},
      {"attribute 14 is not sixel", "\x1b[?62;14;44c", {}},
  };
  for (const AnswerCase& answer : cases) {
    SCOPED_TRACE(answer.terminal);
    const ReadAnswers read = read_terminal_answers(answer.bytes);
    EXPECT_TRUE(read.complete);
    EXPECT_EQ(read.answers, answer.expected);
    EXPECT_EQ(read.other_input, "");
  }
}

TEST(TerminalAnswers, NoAnswerYetIsIncomplete) {
  // Reading is complete only with a whole DA1 answer. A kitty reply alone does not end it, nor
  // does a DA1 that lacks its final c.
  for (const std::string& bytes :
       {std::string(), kitty_reply, kitty_reply + "\x1b[?62", std::string("\x1b")}) {
    const ReadAnswers read = read_terminal_answers(bytes);
    EXPECT_FALSE(read.complete);
  }
  // Answers already read can be used before DA1 arrives.
  EXPECT_TRUE(read_terminal_answers(kitty_reply).answers.kitty_graphics);
}

TEST(TerminalAnswers, KeysTypedMeanwhileAreOtherInput) {
  // Right before the answers, x between them, Esc-less Alt+P and Left after DA1.
  const ReadAnswers read =
      read_terminal_answers("\x1b[C" + kitty_reply + "x\x1bPq" + xterm_vt340_da1 + "\x1b[D" + kitty_reply);
  EXPECT_TRUE(read.complete);
  EXPECT_TRUE(read.answers.kitty_graphics);
  EXPECT_TRUE(read.answers.sixel);
  // ESC P also opens a control string, yet here it comes back as typed. DA1 closes the answers, so
  // the second kitty reply is passed on unchanged.
  EXPECT_EQ(read.other_input, "\x1b[Cx\x1bPq\x1b[D" + kitty_reply);
}

TEST(TerminalAnswers, ASequenceUnfinishedAtTheEndIsNeitherAnswerNorOtherInput) {
  for (const std::string unfinished :
       {"\x1b_Gi=31;O", "\x1b", "\x1bP", "\x1bP1$r0;38:2", "\x1b[?62", "\x1b[6;20"}) {
    SCOPED_TRACE(unfinished.substr(1));
    // The leading a shows that input before the cut is still delivered, while the begun sequence
    // is kept apart in unfinished.
    const ReadAnswers read = read_terminal_answers("a" + unfinished);
    EXPECT_FALSE(read.complete);
    EXPECT_FALSE(read.answers.kitty_graphics);
    EXPECT_EQ(read.other_input, "a");
    EXPECT_EQ(read.unfinished, unfinished);
  }
}

// A string that an ESC other than ST cuts is dropped, and the ESC begins
// what follows.
TEST(TerminalAnswers, ACutAnswerIsDroppedAndWhatFollowsRead) {
  // The ESC of the colour reply cuts the kitty reply, and the ESC of the Right key cuts the colour
  // reply. Neither may set its flag, even though OK had already arrived.
  const ReadAnswers read = read_terminal_answers("\x1b_Gi=31;OK\x1bP1$r0;38:2::1:2:3m\x1b[C" + kitty_da1);
  EXPECT_TRUE(read.complete);
  EXPECT_FALSE(read.answers.kitty_graphics);
  EXPECT_FALSE(read.answers.direct_colour);
  EXPECT_EQ(read.other_input, "\x1b[C");
}

TEST(TerminalAnswers, SizesBeyondWhatAScreenCanBeAreTakenAsTheBound) {
  const ReadAnswers read = read_terminal_answers("\x1b[6;99999;99999t\x1b[4;99999;40000t" + tmux_da1);
  EXPECT_EQ(read.answers.cell_size, (PixelExtent{max_cell_side_px, max_cell_side_px}));
  EXPECT_EQ(read.answers.text_area, (PixelExtent{max_text_area_side_px, max_text_area_side_px}));
  // Values that must pass unchanged, so the bounds may not be set below 1024 for a cell side and
  // 32768 for a text area side.
  const ReadAnswers sane = read_terminal_answers("\x1b[6;1024;1t\x1b[4;32768;1t" + tmux_da1);
  EXPECT_EQ(sane.answers.cell_size, (PixelExtent{1, 1024}));
  EXPECT_EQ(sane.answers.text_area, (PixelExtent{1, 32768}));
}

TEST(TerminalAnswers, ReportsThatAreNoSizesAreLeftAlone) {
  // In turn: a grid size, a height of zero, a missing width, and a number of six digits, where the
  // five digits of 99999 above are still read and bounded.
  for (const std::string report : {"\x1b[8;24;80t", "\x1b[6;0;9t", "\x1b[6;18t", "\x1b[6;999999;9t"}) {
    SCOPED_TRACE(report.substr(1));
    const ReadAnswers read = read_terminal_answers(report + tmux_da1);
    EXPECT_FALSE(read.answers.cell_size);
    // The report comes back byte for byte, and the DA1 behind it is still taken as an answer.
    EXPECT_EQ(read.other_input, report);
  }
}

}  // namespace
}  // namespace egaview

// The terminal's key bytes into BIOS key texts: every extended key in its
// terminal forms, however the bytes are split across reads; Esc on its own;
// Alt; sequences that give nothing; byte mapping.
#include "platform/tty/terminal_key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace egaview {
namespace {

using namespace std::string_literals;
using Keys = std::vector<std::string>;

Keys take_all(TerminalKeyDecoder& decoder) {
  Keys keys;
  while (std::optional<std::string> key = decoder.take_key()) keys.push_back(*key);
  return keys;
}

Keys decode(std::string_view bytes) {
  TerminalKeyDecoder decoder;
  decoder.feed(bytes);
  return take_all(decoder);
}

// Shows the bytes of a key text or sequence in a failure message.
std::string visible(std::string_view bytes) {
  std::string shown;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0x1b) {
      shown += "ESC ";
    } else if (byte < 0x20 || byte >= 0x7f) {
      shown += "\\x" + std::to_string(byte) + " ";
    } else {
      shown += std::string(1, c) + " ";
    }
  }
  return shown;
}

struct KeyForm {
  std::string bytes;
  std::string key;
};

const std::string up = "\0H"s, down = "\0P"s, left = "\0K"s, right = "\0M"s, home = "\0G"s, end = "\0O"s,
                  page_up = "\0I"s, page_down = "\0Q"s, insert = "\0R"s, delete_key = "\0S"s;

// F1-F10 are scan codes 3Bh-44h, F11 and F12 85h and 86h.
const std::string function_keys[] = {"\0;"s, "\0<"s, "\0="s, "\0>"s, "\0?"s,    "\0@"s,
                                     "\0A"s, "\0B"s, "\0C"s, "\0D"s, "\0\x85"s, "\0\x86"s};
std::string function_key(int n) { return function_keys[n - 1]; }

const std::vector<KeyForm> key_forms = {
    // Arrows: CSI and SS3 forms, with a modifier, rxvt's Shift and Ctrl forms.
    {"\x1b[A", up},
    {"\x1bOA", up},
    {"\x1b[1;5A", up},
    {"\x1b[a", up},
    {"\x1bOa", up},
    {"\x1b[B", down},
    {"\x1bOB", down},
    {"\x1b[1;2B", down},
    {"\x1bOb", down},
    {"\x1b[C", right},
    {"\x1bOC", right},
    {"\x1b[1;5C", right},
    {"\x1b[c", right},
    {"\x1b[D", left},
    {"\x1bOD", left},
    {"\x1b[1;3D", left},
    {"\x1bOd", left},
    // Home and End: xterm, VT220, rxvt.
    {"\x1b[H", home},
    {"\x1bOH", home},
    {"\x1b[1~", home},
    {"\x1b[7~", home},
    {"\x1b[1;5H", home},
    {"\x1b[F", end},
    {"\x1bOF", end},
    {"\x1b[4~", end},
    {"\x1b[8~", end},
    // The editing keys, plain and modified (xterm ;m, rxvt ^ $ @).
    {"\x1b[5~", page_up},
    {"\x1b[5;5~", page_up},
    {"\x1b[5^", page_up},
    {"\x1b[6~", page_down},
    {"\x1b[6$", page_down},
    {"\x1b[2~", insert},
    {"\x1b[2@", insert},
    {"\x1b[3~", delete_key},
    {"\x1b[3;2~", delete_key},
    // Function keys: SS3 F1-F4, the VT220 numbers, xterm's modified F1-F4,
    // the Linux console's F1-F5.
    {"\x1bOP", function_key(1)},
    {"\x1b[11~", function_key(1)},
    {"\x1b[1;2P", function_key(1)},
    {"\x1b[[A", function_key(1)},
    {"\x1bOQ", function_key(2)},
    {"\x1b[12~", function_key(2)},
    {"\x1b[[B", function_key(2)},
    {"\x1bOR", function_key(3)},
    {"\x1b[13~", function_key(3)},
    {"\x1b[1;5R", function_key(3)},
    {"\x1b[[C", function_key(3)},
    {"\x1bOS", function_key(4)},
    {"\x1b[14~", function_key(4)},
    {"\x1b[[D", function_key(4)},
    {"\x1b[15~", function_key(5)},
    {"\x1b[[E", function_key(5)},
    {"\x1b[17~", function_key(6)},
    {"\x1b[18~", function_key(7)},
    {"\x1b[19~", function_key(8)},
    {"\x1b[20~", function_key(9)},
    {"\x1b[21~", function_key(10)},
    {"\x1b[21;2~", function_key(10)},
    {"\x1b[23~", function_key(11)},
    {"\x1b[24~", function_key(12)},
    {"\x1b[24;5~", function_key(12)},
};

TEST(TerminalKeyDecoder, EveryKeyFormGivesItsKeyWholeOrSplitAtAnyByte) {
  for (const KeyForm& form : key_forms) {
    SCOPED_TRACE(visible(form.bytes));
    for (std::size_t split = 0; split <= form.bytes.size(); ++split) {
      SCOPED_TRACE("split after byte " + std::to_string(split));
      TerminalKeyDecoder decoder;
      decoder.feed(std::string_view(form.bytes).substr(0, split));
      if (split < form.bytes.size()) {
        EXPECT_FALSE(decoder.take_key().has_value());
      }
      decoder.feed(std::string_view(form.bytes).substr(split));
      EXPECT_FALSE(decoder.awaiting_more_bytes());
      decoder.feed("x");
      EXPECT_EQ(take_all(decoder), (Keys{form.key, "x"}));
    }
  }
}

TEST(TerminalKeyDecoder, EveryKeyFormGivesItsKeyFedByteByByte) {
  for (const KeyForm& form : key_forms) {
    SCOPED_TRACE(visible(form.bytes));
    TerminalKeyDecoder decoder;
    for (const char byte : form.bytes) decoder.feed(std::string_view(&byte, 1));
    EXPECT_EQ(take_all(decoder), Keys{form.key});
  }
}

TEST(TerminalKeyDecoder, KeysAndSequencesInOneReadComeOutInOrder) {
  EXPECT_EQ(decode("a\x1b[Cb\x1bOPc\x1b[5~"), (Keys{"a", right, "b", function_key(1), "c", page_up}));
}

TEST(TerminalKeyDecoder, LoneEscapeIsTheEscKeyOnlyOnceTheInputIsIdle) {
  TerminalKeyDecoder decoder;
  decoder.feed("\x1b");
  EXPECT_TRUE(decoder.awaiting_more_bytes());
  EXPECT_EQ(take_all(decoder), Keys{});
  decoder.input_idle();
  EXPECT_FALSE(decoder.awaiting_more_bytes());
  EXPECT_EQ(take_all(decoder), Keys{"\x1b"});
}

TEST(TerminalKeyDecoder, IdleInputWithoutPendingEscapeGivesNothing) {
  TerminalKeyDecoder decoder;
  decoder.feed("q");
  decoder.input_idle();
  EXPECT_EQ(take_all(decoder), Keys{"q"});
}

TEST(TerminalKeyDecoder, EscapeTwiceIsTwoEscKeys) {
  TerminalKeyDecoder decoder;
  decoder.feed("\x1b\x1b");
  EXPECT_EQ(take_all(decoder), Keys{"\x1b"});
  EXPECT_TRUE(decoder.awaiting_more_bytes());
  decoder.input_idle();
  EXPECT_EQ(take_all(decoder), Keys{"\x1b"});

  EXPECT_EQ(decode("\x1b\x1b[A"), (Keys{"\x1b", up}));
}

// Alt+key arrives as ESC and the key; the Alt is dropped.
TEST(TerminalKeyDecoder, EscapeBeforeAnOrdinaryByteIsThatKeyWithAlt) {
  EXPECT_EQ(decode("\x1bx"), Keys{"x"});
  EXPECT_EQ(decode("\x1b\x7f"), Keys{"\b"});
  EXPECT_EQ(decode("\x1b\r"), Keys{"\r"});
  EXPECT_EQ(decode("\x1b"
                   "1\x1b"
                   "2"),
            (Keys{"1", "2"}));
}

// The keypad's arrows, Home and End (its keys with NumLock off, or Shift
// and NumLock on) step as the main keys do, in the forms terminals send in
// normal keypad mode and in application mode; with NumLock on in normal
// mode its keys are digits.
TEST(TerminalKeyDecoder, TheKeypadsArrowsHomeAndEndInNormalAndApplicationMode) {
  const std::vector<KeyForm> keypad_forms = {
      // Normal mode: xterm, VTE and kitty as the main keys, rxvt's
      // numbered Home and End, the Linux console's, xterm with Shift.
      {"\x1b[D", left},
      {"\x1b[1;2D", left},
      {"\x1b[H", home},
      {"\x1b[7~", home},
      {"\x1b[1~", home},
      {"\x1b[F", end},
      {"\x1b[8~", end},
      {"\x1b[4~", end},
      {"4", "4"},
      // Application mode: the keypad's 8, 2, 4, 6, 7 and 1, plain and
      // with a modifier.
      {"\x1bOx", up},
      {"\x1bOr", down},
      {"\x1bOt", left},
      {"\x1bOv", right},
      {"\x1bOw", home},
      {"\x1bOq", end},
      {"\x1bO2t", left},
  };
  for (const KeyForm& form : keypad_forms) {
    SCOPED_TRACE(visible(form.bytes));
    EXPECT_EQ(decode(form.bytes), Keys{form.key});
  }
  // In a cursor report's or a window report's answer these letters are no
  // keypad key.
  EXPECT_EQ(decode("\x1b[8;25;80t"
                   "k"),
            Keys{"k"});
}

TEST(TerminalKeyDecoder, UnknownSequencesAreConsumedWholeAndGiveNothing) {
  const std::vector<std::string> unknown = {
      "\x1b[Z",         // Shift+Tab
      "\x1b[E",         // keypad 5
      "\x1b[99~",       // no key has this number
      "\x1b[200~",      // start of a bracketed paste
      "\x1b[~",         // no number
      "\x1b[<0;10;5M",  // an SGR mouse report
      "\x1b[?1;2c",     // a device attributes answer
      "\x1b[ q",        // an intermediate byte
      "\x1bOp",         // the keypad's 0 in application mode
      "\x1bOu",         // its 5
      "\x1bOl",         // its comma (VT100)
      "\x1b[[Z",        // beyond the console's F5
      "\x1bO2~",        // numbered forms need CSI
  };
  for (const std::string& sequence : unknown) {
    SCOPED_TRACE(visible(sequence));
    EXPECT_EQ(decode(sequence + "k"), Keys{"k"});
  }
}

TEST(TerminalKeyDecoder, OverlongSequenceIsDroppedWholeUpToItsFinalByte) {
  const std::string overlong = "\x1b[" + std::string(100, '1') + ";5~";
  TerminalKeyDecoder decoder;
  decoder.feed(overlong.substr(0, 50));
  decoder.feed(overlong.substr(50));
  EXPECT_FALSE(decoder.awaiting_more_bytes());
  decoder.feed("k");
  EXPECT_EQ(take_all(decoder), Keys{"k"});
}

TEST(TerminalKeyDecoder, SequenceJustWithinTheLimitIsStillDecoded) {
  // ESC [ 5 ; and the padding fill the limit exactly; the final byte comes on top.
  const std::size_t padding = TerminalKeyDecoder::max_sequence_length - 4;
  EXPECT_EQ(decode("\x1b[5;" + std::string(padding, '1') + "~"), Keys{page_up});
  EXPECT_EQ(decode("\x1b[5;" + std::string(padding + 1, '1') + "~"), Keys{});
}

// A pause of the Esc time-out does not end a begun sequence (a slow link
// may cut an answer anywhere); its bound does.
TEST(TerminalKeyDecoder, UnfinishedSequenceOutlastsAPauseAndIsDroppedAtItsBound) {
  for (const std::string& unfinished :
       {"\x1b["s, "\x1bO"s, "\x1b[1;"s, "\x1b[["s, "\x1b[" + std::string(60, '2'), "\x1b_Gi=31;O"s,
        "\x1bP1$r"s, "\x1b]11;rgb:0/0/0\x1b"s}) {
    SCOPED_TRACE(visible(unfinished));
    TerminalKeyDecoder decoder;
    decoder.feed(unfinished);
    decoder.input_idle();
    EXPECT_TRUE(decoder.sequence_begun());
    EXPECT_EQ(take_all(decoder), Keys{});
    decoder.drop_unfinished();
    EXPECT_FALSE(decoder.awaiting_more_bytes());
    decoder.feed("A");
    EXPECT_EQ(take_all(decoder), Keys{"A"});
  }
  TerminalKeyDecoder decoder;
  decoder.feed("\x1b[1;");
  decoder.input_idle();
  decoder.feed("5C");
  EXPECT_EQ(take_all(decoder), Keys{right});
}

// What terminals answer, whenever it comes, whole or split at any byte: no
// key, and the keys around it stay keys.
TEST(TerminalKeyDecoder, AnswersAreNoKeys) {
  const std::vector<std::string> answers = {
      "\x1b_Gi=31;OK\x1b\\",                   // kitty's graphics reply
      "\x1b_Gi=1;ENOENT:no such image\x1b\\",  // and an error
      "\x1bP1$r0;38:2::1:2:3m\x1b\\",          // DECRQSS
      "\x1bP0$r\x1b\\",                        // DECRQSS for a request not known
      "\x1bP>|XTerm(379)\x1b\\",               // XTVERSION
      "\x1b]11;rgb:0000/0000/0000\x07",        // a colour report ended by BEL
      "\x1b]11;rgb:0000/0000/0000\x1b\\",      // and by ST
      "\x1b[?62;c",                            // DA1
      "\x1b[>41;379;0c",                       // DA2
      "\x1b[6;20;10t",                         // the cell size
      "\x1b[4;480;800t",                       // the text area
      "\x1b[8;24;80t",                         // the grid
      "\x1b[24;80R",                           // cursor reports
      "\x1b[1;1R",
      "\x1b[1;17R",
      "\x1b[2;5R",
      "\x1b[12;345R",
  };
  for (const std::string& answer : answers) {
    SCOPED_TRACE(visible(answer));
    const std::string bytes = "a" + answer + "b\x1b[C";
    for (std::size_t split = 0; split <= bytes.size(); ++split) {
      TerminalKeyDecoder decoder;
      decoder.feed(std::string_view(bytes).substr(0, split));
      // A pause right after an ESC makes it the Esc key; anywhere else it is
      // the link's.
      if (split == 0 || bytes[split - 1] != '\x1b') decoder.input_idle();
      decoder.feed(std::string_view(bytes).substr(split));
      EXPECT_EQ(take_all(decoder), (Keys{"a", "b", right})) << "split after byte " << split;
    }
  }
}

// ESC [ 1 ; m R is xterm's F3 with modifiers m from 2 to 16, and a cursor
// report on the first row otherwise: a key, unless a report is owed.
TEST(TerminalKeyDecoder, ModifiedF3IsAKeyUnlessACursorReportIsOwed) {
  EXPECT_EQ(decode("\x1b[1;2R\x1b[1;16R"), (Keys{function_key(3), function_key(3)}));
  TerminalKeyDecoder decoder;
  decoder.expect_cursor_report();
  decoder.feed("\x1b[1;5R\x1b[1;5R");
  EXPECT_EQ(take_all(decoder), Keys{function_key(3)});
}

// ESC inside a control string ends it; what follows is read afresh.
TEST(TerminalKeyDecoder, EscapeEndsAControlString) {
  EXPECT_EQ(decode("\x1bPabc\x1b[Dx"), (Keys{left, "x"}));
  EXPECT_EQ(decode("\x1b_abc\x18x"), Keys{"x"});
  TerminalKeyDecoder decoder;
  decoder.feed("\x1b_abc\x1b");
  decoder.input_idle();
  EXPECT_EQ(take_all(decoder), Keys{});
  decoder.feed("\x1b");
  decoder.input_idle();
  EXPECT_EQ(take_all(decoder), Keys{"\x1b"});
}

// A control byte cannot belong to a sequence: the sequence so far is
// dropped, the byte counts as typed.
TEST(TerminalKeyDecoder, ControlByteEndsAnUnfinishedSequence) {
  EXPECT_EQ(decode("\x1b[1\x1b[B"), Keys{down});
  EXPECT_EQ(decode("\x1b[\tz"), (Keys{"\t", "z"}));
  EXPECT_EQ(decode("\x1b[" + std::string(60, '3') + "\r"), Keys{"\r"});
}

TEST(TerminalKeyDecoder, OrdinaryBytesAreKeysOfTheirOwn) {
  const std::vector<KeyForm> bytes = {
      {"\r", "\r"},    // Enter
      {"\n", "\r"},    // Enter where the terminal turns CR into LF
      {"\x7f", "\b"},  // Backspace
      {"\b", "\b"},    // Backspace on terminals that send Ctrl+H
      {"\t", "\t"},   {"a", "a"},       {"Z", "Z"},     {" ", " "},
      {"[", "["},     {"\x01", "\x01"}, {"\0"s, "\0"s}, {"\xe9", "\xe9"},
  };
  for (const KeyForm& byte : bytes) {
    SCOPED_TRACE(visible(byte.bytes));
    EXPECT_EQ(decode(byte.bytes), Keys{byte.key});
  }
}

}  // namespace
}  // namespace egaview

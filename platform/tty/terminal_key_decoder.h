// Turns the bytes a terminal sends for key presses into the key texts of the
// PC keyboard: one character for an ordinary key, NUL and the BIOS scan code
// for an extended key. Pure and incremental: bytes go in as they are read,
// keys come out as soon as they are complete, and the caller tells it when
// the input has gone quiet so that a pending Esc can stand on its own.
//
// What it understands:
// - Arrows, Home, End, PgUp, PgDn, Insert, Delete and F1-F12 in their xterm,
//   VT, rxvt and Linux console forms (ESC [ ..., ESC O ...). Modifier
//   parameters (ESC [ 1 ; 5 C) and rxvt's modified forms give the plain key.
// - Enter (CR or LF) gives CR, Backspace (DEL or BS) gives BS; every other
//   byte is a key of its own.
// - ESC followed by a byte that starts no sequence is that key with Alt
//   held: the Alt is dropped and the byte is the key ("ESC x" gives "x").
//   ESC ESC is two presses of Esc in quick succession: the first gives 27 at
//   once, the second waits like any other ESC.
// - Any other sequence is consumed up to its final byte and gives nothing;
//   so is a sequence longer than max_sequence_length bytes, and a sequence
//   still unfinished when the input goes quiet.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace egaview {

class TerminalKeyDecoder {
 public:
  // The longest escape sequence held while it waits for its final byte.
  static constexpr std::size_t max_sequence_length = 32;

  void feed(std::string_view bytes);

  // No byte has come for the Esc time-out: a pending lone ESC becomes the
  // Esc key, and an unfinished sequence is dropped.
  void input_idle();

  // True while the start of an escape sequence waits for more bytes; the
  // caller then owes an input_idle() once the input stays quiet.
  bool awaiting_more_bytes() const { return !pending_.empty() || skipping_sequence_; }

  // The oldest decoded key, removed; nothing when none is complete.
  std::optional<std::string> take_key();

 private:
  void decode(char byte);
  void continue_sequence(char byte);
  void finish_sequence();

  std::string pending_;             // the escape sequence read so far, from its ESC
  bool skipping_sequence_ = false;  // an overlong sequence is being consumed up to its final byte
  std::deque<std::string> keys_;
};

}  // namespace egaview

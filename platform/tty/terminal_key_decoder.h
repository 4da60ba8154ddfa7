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
// - The keypad: in normal mode its arrows, Home and End come in the forms
//   above; in application mode (ESC O x, r, t, v, w, q for its 8, 2, 4, 6,
//   7, 1) they are taken for the arrows, Home and End too, and its other
//   application-mode keys give nothing.
// - Enter (CR or LF) gives CR, Backspace (DEL or BS) gives BS; every other
//   byte is a key of its own.
// - ESC followed by a byte that starts no sequence is that key with Alt
//   held: the Alt is dropped and the byte is the key ("ESC x" gives "x").
//   ESC ESC is two presses of Esc in quick succession: the first gives 27 at
//   once, the second waits like any other ESC.
// - Any other sequence is consumed up to its final byte and gives nothing;
//   so is a sequence longer than max_sequence_length bytes.
// - What terminals answer to queries is no key, whenever it comes: control
//   strings (ESC P, ESC _, ESC ], ESC ^, ESC X up to ESC \ or BEL: kitty's
//   replies, DECRQSS, XTVERSION, colour reports) are consumed whole, and so
//   are cursor reports (ESC [ row ; column R). ESC [ 1 ; m R with m from 2
//   to 16 is F3 with modifiers, unless a cursor report is owed.
// - A sequence begun is held until it ends, also over pauses, until the
//   caller drops it at its bound (unfinished_sequence_bound_ms): an answer
//   that a slow link cuts is never taken for keys.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace egaview {

// A lone ESC is the Esc key once no byte has followed it for this long;
// terminals send the rest of a sequence within a few milliseconds.
inline constexpr int escape_timeout_ms = 40;

// How long a begun escape sequence may take to end before its bytes are
// dropped: long enough for an answer cut by any link, short enough that a
// key after a stray introducer is not lost for long.
inline constexpr int unfinished_sequence_bound_ms = 2000;

class TerminalKeyDecoder {
 public:
  // The longest escape sequence held while it waits for its final byte.
  static constexpr std::size_t max_sequence_length = 32;

  void feed(std::string_view bytes);

  // No byte has come for the Esc time-out: a pending lone ESC becomes the
  // Esc key. A begun sequence waits on.
  void input_idle();

  // The begun sequence has reached its bound: its bytes are dropped. A lone
  // ESC still becomes the Esc key.
  void drop_unfinished();

  // A cursor report was asked for and has not come: the next
  // ESC [ row ; column R is taken for it, whatever its numbers.
  void expect_cursor_report() { cursor_report_owed_ = true; }

  // True while an ESC waits for more bytes; the caller then owes an
  // input_idle() once the input stays quiet.
  bool awaiting_more_bytes() const { return !pending_.empty() || sequence_begun(); }

  // True while a sequence longer than its ESC waits for its end; the caller
  // then owes a drop_unfinished() at its bound.
  bool sequence_begun() const {
    return pending_.size() > 1 || skipping_sequence_ || control_string_ != ControlString::none;
  }

  // The oldest decoded key, removed; nothing when none is complete.
  std::optional<std::string> take_key();

 private:
  enum class ControlString { none, body, escape_in_body };

  void decode(char byte);
  void continue_sequence(char byte);
  void continue_control_string(char byte);
  void finish_sequence();

  std::string pending_;             // the escape sequence read so far, from its ESC
  bool skipping_sequence_ = false;  // an overlong sequence is being consumed up to its final byte
  ControlString control_string_ = ControlString::none;  // a control string is being consumed
  bool cursor_report_owed_ = false;
  std::deque<std::string> keys_;
};

}  // namespace egaview

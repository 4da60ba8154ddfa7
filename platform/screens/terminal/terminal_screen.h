// The graphics mode in the terminal the program runs in, for when no window
// can be opened: the 320 x 200 screen drawn with the best picture protocol
// the terminal answers to (kitty's graphics, sixel, else coloured symbols),
// as large as fits, centred, on the alternate screen with the cursor hidden.
// Closing it (also on a signal, through the terminal session) deletes the
// picture, shows the cursor and brings back the main screen as it was.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/screens/screen.h"
#include "platform/screens/terminal/terminal_answers.h"
#include "platform/screens/terminal/terminal_picture_layout.h"
#include "platform/screens/terminal/terminal_pictures.h"

namespace egaview {

// Whether the terminal's answers can be read: only when the keyboard is the
// terminal the pictures go to.
enum class AnswerChannel { keyboard_is_the_terminal, none };

// How long a terminal may take to answer the queries, on top of the round
// trip of the link to it; one that does not know them still answers DA1 at
// once, so this is spent only on a terminal that answers nothing.
inline constexpr int terminal_answer_timeout_ms = 300;

// What the terminal screen draws with, from the answers and the
// environment: kitty or sixel when offered and the cell size is known, else
// symbols in 24-bit colour when the terminal keeps a 24-bit colour or
// COLORTERM says it has them ("truecolor", "24bit"), else in the 256-colour
// palette.
struct PictureMode {
  PictureProtocol protocol = PictureProtocol::symbols;
  SymbolColours colours = SymbolColours::palette_256;

  friend bool operator==(const PictureMode&, const PictureMode&) = default;
};
PictureMode choose_picture_mode(const TerminalAnswers& answers, bool cell_size_known, const char* colorterm);

// The cell size to draw by: the kernel's pixel size of the terminal divided
// by its cells, except inside a multiplexer (tmux makes its pixel sizes up),
// else the cell size the terminal answered, else its text area divided by
// its cells; each side at most max_cell_side_px.
std::optional<PixelExtent> trusted_cell_size(const TerminalAnswers& answers, int columns, int rows,
                                             PixelExtent kernel_pixels, bool inside_multiplexer);

// A screen not yet open: the terminal on standard output once opened, asked
// what it can do when standard input is the same terminal (a terminal that
// cannot be asked gets symbols), the answers awaited for the link's round
// trip longer. Its open is false when standard output is
// no terminal. The keys typed while it waited for the terminal's answers are
// appended at its first wait_for_events; all later keys come from standard
// input, which the host reads.
std::unique_ptr<Screen> make_terminal_screen(int link_round_trip_ms);

// The terminal screen on any pair of descriptors, for tests: pictures go to
// out_fd; answers are read from in_fd when channel says they can be.
std::unique_ptr<Screen> make_terminal_screen(int in_fd, int out_fd, AnswerChannel channel,
                                             int link_round_trip_ms);

}  // namespace egaview

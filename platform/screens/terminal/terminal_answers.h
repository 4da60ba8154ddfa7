// What a terminal says it can do for pictures, read from its answers to the
// queries the terminal screen sends before its first picture: the kitty
// graphics query, the cell and text area sizes (CSI 16 t, CSI 14 t), the SGR
// state after a 24-bit colour was set (DECRQSS), the terminal's name
// (XTVERSION) and, last, the primary device attributes (DA1). Every terminal
// answers DA1, and answers in the order asked, so the DA1 answer closes the
// answers. Pure: bytes in, facts out.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace egaview {

// The queries, in the order sent; DA1 comes last.
inline constexpr std::string_view terminal_queries =
    "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"  // kitty graphics: a 1 x 1 RGB image, only checked
    "\x1b[16t"                                    // the cell size in pixels
    "\x1b[14t"                                    // the text area size in pixels
    "\x1b[38;2;1;2;3m\x1bP$qm\x1b\\\x1b[m"        // which SGR a 24-bit colour leaves
    "\x1b[>q"                                     // the terminal's name and version
    "\x1b[c";                                     // primary device attributes

// What a screen can be. A figure a terminal reports (in an answer or in the
// kernel's window size) beyond its bound is nonsense and is taken as the
// bound before any arithmetic, so that no product of figures can overflow
// and nothing is sized by them unbounded.
inline constexpr int max_cell_side_px = 1024;
inline constexpr int max_text_area_side_px = 32768;
inline constexpr int max_grid_side_cells = 4096;

constexpr int bounded_figure(int figure, int bound) { return std::clamp(figure, 0, bound); }

struct PixelExtent {
  int width_px = 0;
  int height_px = 0;

  friend bool operator==(const PixelExtent&, const PixelExtent&) = default;
};

struct TerminalAnswers {
  bool kitty_graphics = false;           // the kitty query was answered OK
  bool sixel = false;                    // DA1 lists attribute 4
  bool direct_colour = false;            // the SGR state kept the 24-bit colour 1, 2, 3
  std::optional<PixelExtent> cell_size;  // CSI 6 ; height ; width t, each side at most max_cell_side_px
  std::optional<PixelExtent> text_area;  // CSI 4 ; height ; width t, each side at most max_text_area_side_px
  std::string name;                      // XTVERSION's text, such as "tmux 3.3a"

  friend bool operator==(const TerminalAnswers&, const TerminalAnswers&) = default;
};

struct ReadAnswers {
  TerminalAnswers answers;
  bool complete = false;    // the DA1 answer has come: nothing more will
  std::string other_input;  // every byte that belongs to no answer: keys typed meanwhile
  std::string unfinished;   // an escape sequence begun at the end of the bytes, not yet ended
};

// Sorts the bytes read from the terminal so far into answers and other
// input. An escape sequence still unfinished at the end of bytes (an answer,
// or a key's sequence) is neither, so the caller reads on until complete
// and parses again.
ReadAnswers read_terminal_answers(std::string_view bytes);

}  // namespace egaview

// write_seed_corpus DIRECTORY: writes the fuzzers' seed corpus, one
// subdirectory per fuzzer, into DIRECTORY. The archives are written by the
// project's own archive writer, the PNG images by egaarc's image writer and,
// for the types it does not write, by libpng as egaarc's tests use it. The corpus kept in fuzz/corpus is this
// program's output; the test fuzz_seed_corpus_is_current holds them equal.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_writer.h"
#include "archive/picture.h"
#include "archive/screen_geometry.h"
#include "tools/egaarc/images/ega_png_writer.h"

namespace {

using egaview::Picture;
using egaview::RecordBytes;

struct Seed {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// The record of the format's worked example: 8 x 2 pixels in 8 bytes.
RecordBytes worked_example_record() {
  const std::vector<std::uint8_t> stream = {0x44, 0x04, 0x99, 0x00, 0x12, 0x20, 0x3F, 0xE0};
  return egaview::picture_record({egaview::drawn_picture_kind, 8, 2, 0}, stream);
}

// Stripes of every colour, of lengths 1 to 16, so that single codes, short
// runs and runs after runs all occur.
Picture striped_picture(std::int16_t width, std::int16_t height) {
  Picture picture(width, height);
  int colour = 0;
  int x = 0;
  for (int length = 1; x < width; length = length % 16 + 1) {
    for (int y = 0; y < height; ++y) {
      for (int column = x; column < x + length; ++column) picture.plot_pixel(column, y, colour);
    }
    x += length;
    colour = (colour + 7) % 16;
  }
  return picture;
}

// One colour with a frame: runs of hundreds of pixels need chunks of 255,
// and the picture is larger than the screen in both directions.
Picture framed_picture(std::int16_t width, std::int16_t height) {
  Picture picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool frame = x == 0 || y == 0 || x == width - 1 || y == height - 1;
      picture.plot_pixel(x, y, frame ? 15 : 1);
    }
  }
  return picture;
}

std::vector<Seed> archive_seeds() {
  const RecordBytes kind_report = egaview::picture_record({0, 320, 200, 0}, {});
  const std::vector<RecordBytes> worked_example = {worked_example_record()};
  const std::vector<RecordBytes> mixed = {egaview::drawn_picture_record(striped_picture(40, 6)), kind_report,
                                          worked_example_record()};
  const std::vector<RecordBytes> large = {egaview::drawn_picture_record(framed_picture(330, 210))};
  return {
      {"worked_example.arc", egaview::archive_bytes(worked_example)},
      {"three_kinds.arc", egaview::archive_bytes(mixed)},
      {"larger_than_the_screen.arc", egaview::archive_bytes(large)},
  };
}

// Archives damaged as files get damaged, for the scan behind egaarc repair.
std::vector<Seed> repair_seeds() {
  std::vector<Seed> seeds = archive_seeds();
  const std::vector<std::uint8_t> mixed = seeds[1].bytes;
  const auto damaged = [&](std::string name, std::size_t begin, std::size_t end, std::uint8_t value) {
    std::vector<std::uint8_t> bytes = mixed;
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(begin),
              bytes.begin() + static_cast<std::ptrdiff_t>(end), value);
    seeds.push_back({std::move(name), bytes});
  };
  damaged("table_zeroed.arc", 0, 19, 0x00);
  damaged("end_offset_lost.arc", 1, 4, 0xA5);
  damaged("stream_changed.arc", 30, 33, 0x5C);
  std::vector<std::uint8_t> cut = mixed;
  cut.resize(cut.size() - 3);
  seeds.push_back({"cut_in_the_last_picture.arc", cut});
  return seeds;
}

// Archives whose records share their bytes, for what egaarc list and check
// find out about each record: records 8 bytes apart, each stream running
// through the headers after it into a tail of 0xFF bytes, in file order and
// backwards, and the archives of the viewer's own seeds.
std::vector<Seed> survey_seeds() {
  std::vector<Seed> seeds = archive_seeds();
  const RecordBytes header = egaview::picture_record({egaview::drawn_picture_kind, 300, 20, 0}, {});
  std::vector<RecordBytes> shared(6, header);
  shared.back().insert(shared.back().end(), 40, 0xFF);
  shared.back().push_back(0x00);
  const std::vector<std::uint8_t> in_file_order = egaview::archive_bytes(shared);
  seeds.push_back({"shared_tail.arc", in_file_order});
  // The same records, the table naming them from the last to the first.
  std::vector<std::uint8_t> backwards = in_file_order;
  for (std::size_t entry = 0; entry < shared.size(); ++entry) {
    const std::size_t from = 7 + 3 * entry;
    const std::size_t to = 7 + 3 * (shared.size() - 1 - entry);
    std::copy_n(in_file_order.begin() + static_cast<std::ptrdiff_t>(from), 3,
                backwards.begin() + static_cast<std::ptrdiff_t>(to));
  }
  seeds.push_back({"shared_tail_backwards.arc", backwards});
  return seeds;
}

// A seed of text (or bytes written as text).
Seed seed(std::string name, std::string_view text) {
  return Seed{std::move(name), std::vector<std::uint8_t>(text.begin(), text.end())};
}

// The byte sequences of the keys the viewer acts on, in the forms of several
// terminals, and ordinary keys around a lone ESC.
std::vector<Seed> key_seeds() {
  return {
      seed("arrows_home_end", "\x1b[C\x1b[D\x1b[H\x1b[F"),
      seed("application_mode", "\x1bOC\x1bOD\x1bOH\x1bOF"),
      seed("modified_and_numbered", "\x1b[1;5C\x1b[1~\x1b[4~\x1b[15~\x1b[24~"),
      seed("linux_console", "\x1b[[A\x1b[[E"),
      seed("ordinary_keys_and_esc", "a\r\x7f\x1b\x1bx\x1b"),
      seed("answers_between_keys",
           "a\x1b_Gi=31;OK\x1b\\\x1bP>|XTerm(379)\x1b\\\x1b]11;rgb:0/0/"
           "0\x07\x1b[24;1R\x1b[1;5R\x1b[6;20;10tb"),
  };
}

// What terminals answer to the picture queries: kitty, xterm -ti vt340 and
// tmux, and keys typed in between; sizes no screen has, answers cut short.
std::vector<Seed> terminal_answer_seeds() {
  return {
      seed("kitty",
           "\x1b_Gi=31;OK\x1b\\\x1b[6;18;9t\x1b[4;396;639t\x1bP1$r38:2:1:2:3m\x1b\\"
           "\x1bP>|kitty(0.26.5)\x1b\\\x1b[?62;c"),
      seed("xterm_vt340",
           "\x1bP1$r0;38:2::1:2:3m\x1b\\\x1bP>|XTerm(379)\x1b\\\x1b[?63;1;2;4;6;9;15;16;22;28c"),
      seed("tmux", "\x1bP>|tmux 3.3a\x1b\\\x1b[?1;2c"),
      seed("keys_between", "\x1b[Cx\x1b_Gi=31;ENOENT\x1b\\\x1bP0$r\x1b\\\x1b[?64;4c\x1b[D"),
      seed("nonsense_sizes",
           "\x1b_Gi=31;OK\x1b\\\x1b[6;99999;99999t\x1b[4;99999;0t\x1b[4;65535;65535t\x1b[?62;c"),
      seed("cut_and_unfinished", "\x1b_Gi=31;OK\x1bP1$r0;38:2\x1b[6;20\x1b[?62;c\x1b_Gi=31;O"),
  };
}

std::vector<Seed> name_seeds() {
  return {
      seed("exact", "DEMO.ARC"),
      seed("case_only", "MIXED.ARC"),
      seed("in_a_directory", "./SUB/../SUB//INNER.ARC  "),
      seed("missing_directory", "MISSING/X.ARC"),
      seed("links", "LOOP/DANGLING"),
      seed("refused", "A*B?\"+,:;<=>[]|"),
      seed("longest", std::string(129, 'N')),
  };
}

// X resources as desktops set them, and as no desktop would.
std::vector<Seed> resource_seeds() {
  return {
      seed("hidpi_desktop", "Xcursor.size:\t48\nXft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n"),
      seed("plain_desktop", "Xft.dpi:\t96\n"),
      seed("fraction", "Xft.dpi: 288.5"),
      seed("spaces_and_wildcard", "  Xft.dpi  :  192  \n*Xft.dpi:\t384\n"),
      seed("not_a_number", "Xft.dpi:\t-192x\nXft.dpi:\t99999999999999999999\n"),
  };
}

// Pictures picked on egaarc's command line: two bytes of the count of
// pictures less one, then the selection.
std::vector<Seed> selection_seeds() {
  const auto selection = [](std::string name, std::uint16_t count, std::string_view text) {
    Seed picked = seed(std::move(name), text);
    const auto less_one = static_cast<std::uint16_t>(count - 1);
    picked.bytes.insert(picked.bytes.begin(), {static_cast<std::uint8_t>(less_one >> 8),
                                               static_cast<std::uint8_t>(less_one & 0xFF)});
    return picked;
  };
  return {
      selection("one", 10, "3"),
      selection("range", 30, "10-20"),
      selection("list", 9, "1,4,7-9"),
      selection("from_the_first", 9, "-5"),
      selection("to_the_last", 102, "100-"),
      selection("past_the_last", 5, "2,6"),
      selection("backwards", 16384, "20-10,16384"),
  };
}

// The image egaarc exports of picture: 4-bit indexed in the EGA palette.
std::vector<std::uint8_t> exported_png(const Picture& picture) {
  char* bytes = nullptr;
  std::size_t size = 0;
  std::FILE* memory = open_memstream(&bytes, &size);
  {
    egaview::egaarc::EgaPngWriter writer(memory, "seed.png", static_cast<std::uint32_t>(picture.width()),
                                         static_cast<std::uint32_t>(picture.height()),
                                         egaview::egaarc::PixelShape::ega);
    const std::vector<std::uint8_t>& codes = picture.codes();
    for (std::size_t row = 0; row < static_cast<std::size_t>(picture.height()); ++row) {
      writer.write_row(std::span(codes).subspan(row * static_cast<std::size_t>(picture.width()),
                                                static_cast<std::size_t>(picture.width())));
    }
    writer.finish();
  }
  std::fclose(memory);
  std::vector<std::uint8_t> png(bytes, bytes + size);
  std::free(bytes);
  return png;
}

// How a PNG image of another type stores its pixels.
struct PngLayout {
  png_uint_32 width;
  png_uint_32 height;
  int bit_depth;
  int colour_type;
  int interlace;
  std::vector<png_color> palette;
};

void append_to_vector(png_structp png, png_bytep data, std::size_t length) {
  auto& out = *static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out.insert(out.end(), data, data + length);
}

void flush_nothing(png_structp) {}

// libpng jumps back here on an error; no C++ object is made in between.
bool write_png(png_structp png, png_infop info, const PngLayout& layout, std::vector<png_bytep>& rows,
               std::vector<std::uint8_t>& out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &out, append_to_vector, flush_nothing);
  png_set_IHDR(png, info, layout.width, layout.height, layout.bit_depth, layout.colour_type, layout.interlace,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!layout.palette.empty())
    png_set_PLTE(png, info, layout.palette.data(), static_cast<int>(layout.palette.size()));
  // Indices past the palette are written as given, for the reader to refuse.
  png_set_check_for_invalid_index(png, -1);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  return true;
}

// A PNG image of the layout whose rows are these bytes, one row after another.
std::vector<std::uint8_t> png_of(const PngLayout& layout, std::vector<std::uint8_t> row_bytes) {
  const std::size_t row_size = row_bytes.size() / layout.height;
  std::vector<png_bytep> rows;
  for (std::size_t y = 0; y < layout.height; ++y) rows.push_back(row_bytes.data() + y * row_size);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<std::uint8_t> out;
  if (!write_png(png, info, layout, rows, out)) std::abort();
  png_destroy_write_struct(&png, &info);
  return out;
}

// Images of each type egaarc reads, small enough that mutations stay quick:
// the EGA colours as RGB (interlaced), grey, RGB with alpha at 16 bits, and
// a palette of two colours with an index past it.
std::vector<Seed> png_seeds() {
  std::vector<std::uint8_t> rgb;
  for (const std::uint32_t colour : egaview::ega_palette_rgb) {
    for (const int shift : {16, 8, 0}) rgb.push_back(static_cast<std::uint8_t>(colour >> shift));
  }
  std::vector<std::uint8_t> rgba16;
  for (std::size_t i = 0; i < rgb.size(); ++i) {
    rgba16.insert(rgba16.end(), 2, rgb[i]);
    if (i % 3 == 2) rgba16.insert(rgba16.end(), {0x80, 0x00});
  }
  const std::vector<png_color> two_colours = {{0, 0, 0}, {0xFF, 0xFF, 0xFF}};
  return {
      {"exported.png", exported_png(striped_picture(24, 5))},
      {"rgb_interlaced.png", png_of({8, 2, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7, {}}, rgb)},
      {"grey_2bit.png",
       png_of({8, 2, 2, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, {}}, {0x1B, 0xE4, 0x00, 0xFF})},
      {"rgba_16bit.png", png_of({4, 4, 16, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, {}}, rgba16)},
      {"index_past_palette.png",
       png_of({4, 2, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, two_colours}, {0x01, 0x10, 0x0F, 0x00})},
  };
}

bool write_seeds(const std::filesystem::path& directory, const std::vector<Seed>& seeds) {
  std::filesystem::create_directories(directory);
  for (const Seed& seed : seeds) {
    std::ofstream out(directory / seed.name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(seed.bytes.data()),
              static_cast<std::streamsize>(seed.bytes.size()));
    out.close();
    if (!out) {
      std::cerr << "write_seed_corpus: cannot write " << (directory / seed.name) << "\n";
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_seed_corpus DIRECTORY\n";
    return 2;
  }
  const std::filesystem::path corpus = argv[1];
  const std::vector<Seed> archives = archive_seeds();
  const bool written =
      write_seeds(corpus / "archive", archives) && write_seeds(corpus / "offset_table", archives) &&
      write_seeds(corpus / "key_decoder", key_seeds()) &&
      write_seeds(corpus / "name_mapping", name_seeds()) && write_seeds(corpus / "png_reader", png_seeds()) &&
      write_seeds(corpus / "terminal_answers", terminal_answer_seeds()) &&
      write_seeds(corpus / "repair", repair_seeds()) && write_seeds(corpus / "survey", survey_seeds()) &&
      write_seeds(corpus / "x11_resources", resource_seeds()) &&
      write_seeds(corpus / "picture_selection", selection_seeds());
  return written ? 0 : 1;
}

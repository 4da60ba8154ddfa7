// write_seed_corpus DIRECTORY: writes the fuzzers' seed corpus, one
// subdirectory per fuzzer, into DIRECTORY. The archives are written by the
// project's own archive writer. The corpus kept in fuzz/corpus is this
// program's output; the test fuzz_seed_corpus_is_current holds them equal.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_writer.h"
#include "archive/picture.h"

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

// The byte sequences of the keys the viewer acts on, in the forms of several
// terminals, and ordinary keys around a lone ESC.
std::vector<Seed> key_seeds() {
  const auto seed = [](std::string name, std::string_view bytes) {
    return Seed{std::move(name), std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
  };
  return {
      seed("arrows_home_end", "\x1b[C\x1b[D\x1b[H\x1b[F"),
      seed("application_mode", "\x1bOC\x1bOD\x1bOH\x1bOF"),
      seed("modified_and_numbered", "\x1b[1;5C\x1b[1~\x1b[4~\x1b[15~\x1b[24~"),
      seed("linux_console", "\x1b[[A\x1b[[E"),
      seed("ordinary_keys_and_esc", "a\r\x7f\x1b\x1bx\x1b"),
  };
}

std::vector<Seed> name_seeds() {
  const auto seed = [](std::string name, std::string_view text) {
    return Seed{std::move(name), std::vector<std::uint8_t>(text.begin(), text.end())};
  };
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
      write_seeds(corpus / "key_decoder", key_seeds()) && write_seeds(corpus / "name_mapping", name_seeds());
  return written ? 0 : 1;
}

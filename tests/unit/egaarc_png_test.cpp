// PNG images in the EGA colours: written 4-bit indexed with the EGA palette
// (read back here by libpng directly), and read from any PNG type.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "archive/screen_geometry.h"
#include "tests/unit/egaarc_test_support.h"
#include "tests/unit/test_support.h"
#include "tools/egaarc/files/atomic_file.h"
#include "tools/egaarc/images/ega_colours.h"
#include "tools/egaarc/images/ega_png_reader.h"
#include "tools/egaarc/images/ega_png_writer.h"
#include "tools/egaarc/reports/command_failure.h"

namespace egaview::egaarc {
namespace {

using testing::Bytes;
using testing::PngImage;
using testing::PngLayout;
using testing::read_png;
using testing::TempDir;

// Copied into a vector so that it compares directly with PngImage::palette_rgb, entry order
// included: an index in the file must mean the code of the same number.
std::vector<std::uint32_t> ega_palette() { return {ega_palette_rgb.begin(), ega_palette_rgb.end()}; }

// The height is the number of rows, but the width is passed apart from them: a row whose length
// differs from it makes write_row throw, and the file is then never committed.
void write_ega_png(const std::filesystem::path& path, int width, const std::vector<Bytes>& rows,
                   PixelShape shape) {
  AtomicFile file(path);
  EgaPngWriter writer(file.stream(), path, static_cast<std::uint32_t>(width),
                      static_cast<std::uint32_t>(rows.size()), shape);
  for (const Bytes& row : rows) writer.write_row(row);
  // Must come before commit(), so that the file takes its place only once the image in it is
  // complete.
  writer.finish();
  file.commit(Replacement::allowed, Durability::left_to_system);
}

// The three rows use all 16 codes between them. The odd width matters too: at two pixels to a
// byte, 7 pixels take 4 bytes with half of the last one unused, and that padding must not turn up
// as a pixel or shift the next row.
TEST(EgaPngWriter, WritesFourBitIndexedImagesInTheEgaPalette) {
  TempDir dir;
  const std::vector<Bytes> rows = {
      {0, 1, 2, 3, 4, 5, 6}, {15, 14, 13, 12, 11, 10, 9}, {8, 8, 7, 7, 0, 0, 15}};
  write_ega_png(dir.path() / "a.png", 7, rows, PixelShape::ega);
  const PngImage image = read_png(dir.path() / "a.png");
  EXPECT_EQ(image.width, 7U);
  EXPECT_EQ(image.height, 3U);
  EXPECT_EQ(image.bit_depth, 4);
  EXPECT_EQ(image.colour_type, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(image.palette_rgb, ega_palette());
  // read_png gives one index per pixel, the rows joined without padding, so 3 rows of 7 make 21
  // values.
  Bytes all;
  for (const Bytes& row : rows) all.insert(all.end(), row.begin(), row.end());
  EXPECT_EQ(image.indices, all);
}

TEST(EgaPngWriter, RecordsThePixelShape) {
  TempDir dir;
  write_ega_png(dir.path() / "ega.png", 1, {{3}}, PixelShape::ega);
  write_ega_png(dir.path() / "square.png", 1, {{3}}, PixelShape::square);
  // Six pixels per unit across and five down: 1.2 times as tall as wide.
  const std::pair<png_uint_32, png_uint_32> ega_shape{6, 5};
  EXPECT_EQ(read_png(dir.path() / "ega.png").pixels_per_unit, ega_shape);
  // Square pixels are recorded by giving no ratio at all, not by a ratio of 1 to 1.
  EXPECT_FALSE(read_png(dir.path() / "square.png").pixels_per_unit.has_value());
}

TEST(EgaPngWriter, RowOfTheWrongWidthIsRefused) {
  TempDir dir;
  AtomicFile file(dir.path() / "a.png");
  // Declared as 3 pixels wide and 1 high; the row of two codes below must be refused, not filled
  // up.
  EgaPngWriter writer(file.stream(), file.target(), 3, 1, PixelShape::ega);
  EXPECT_THROW(writer.write_row(Bytes{1, 2}), CommandFailure);
}

TEST(EgaPngWriter, AFailedWriteIsOneErrorThatLibpngDoesNotPrint) {
  // On Linux this device can be opened for writing, but writes to it fail as on a full disk.
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  // Unbuffered, so that libpng's own write fails and libpng reports it.
  std::setvbuf(full, nullptr, _IONBF, 0);
  ::testing::internal::CaptureStderr();
  try {
    // At 4 bits a pixel this is 2048 bytes a row and 128 KB in all. The writer lives inside the
    // try block, so it is gone before the captured output is examined and the stream closed.
    EgaPngWriter writer(full, "full.png", 4096, 64, PixelShape::ega);
    // Rows that do not compress to nothing, so that the stream's buffer fills.
    Bytes row(4096);
    // The pattern shifts by one code from row to row and jumps every five pixels: in row 0, x = 4
    // gives 28 % 16 = 12 and x = 5 gives 36 % 16 = 4.
    for (int y = 0; y < 64; ++y) {
      for (std::size_t x = 0; x < row.size(); ++x)
        row[x] = static_cast<std::uint8_t>((x * 7 + x / 5 + y) % 16);
      writer.write_row(row);
    }
    // The error may surface in a row or only here, depending on when compressed data is first
    // written out; the test accepts either.
    writer.finish();
    ADD_FAILURE() << "written";
  } catch (const CommandFailure& failure) {
    EXPECT_EQ(failure.what(), std::string("full.png: cannot write the PNG image: Write Error"));
  }
  // libpng's default error handler prints a line beginning "libpng error:" to stderr; an empty
  // capture shows that the message travels in the exception alone.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  std::fclose(full);
}

TEST(EgaColours, ExactAndNearestCodes) {
  for (std::size_t code = 0; code < 16; ++code) {
    EXPECT_EQ(exact_ega_code(ega_palette_rgb[code]), code);
    EXPECT_EQ(nearest_ega_code(ega_palette_rgb[code]), code);
  }
  // One step off black in each channel is already no exact match: there is no tolerance, and the
  // result is empty rather than a code.
  EXPECT_EQ(exact_ega_code(0x010101), std::nullopt);
  EXPECT_EQ(nearest_ega_code(0x010101), 0);
  // Red is off by 85 from AA0000 in one channel, but from FF5555 in two, green and blue.
  EXPECT_EQ(nearest_ega_code(0xFF0000), 4);  // AA0000 is nearer than FF5555
  // A close call: 0x80 is 42 below 0xAA and 43 above 0x55, in each channel.
  EXPECT_EQ(nearest_ega_code(0x808080), 7);  // AAAAAA is nearer than 555555
  EXPECT_EQ(nearest_ega_code(0xAA5501), 6);  // brown
}

// Two rows of the codes 0 to 7 and 8 to 15.
const Bytes two_rows_of_codes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Codes come row by row from the top. Returned by value, so they outlive the temporary picture; a
// CommandFailure from the reader passes through to the caller.
Bytes codes_of(const std::filesystem::path& path, ColourMatching matching = ColourMatching::exact) {
  return read_ega_png(path, matching).codes();
}

// The cases all describe the same 8 x 2 picture in different encodings, so one expected list of
// codes serves them all.
TEST(EgaPngReader, ReadsEveryTypeOfImageAsColourCodes) {
  TempDir dir;
  std::vector<png_byte> rgb;
  std::vector<png_byte> rgba16;
  for (const std::uint8_t code : two_rows_of_codes) {
    const std::uint32_t colour = ega_palette_rgb[code];
    for (const int shift : {16, 8, 0}) {
      rgb.push_back(static_cast<png_byte>((colour >> shift) & 0xFF));
      // Writing the byte twice widens a sample to 16 bits exactly: 0xAA becomes 0xAAAA, the same
      // fraction of full scale, so reducing it to 8 bits gives 0xAA back.
      rgba16.insert(rgba16.end(), 2, static_cast<png_byte>((colour >> shift) & 0xFF));
    }
    // An alpha of 0x1234 is about 7% opaque. Blending it with a background would change the
    // colours, so the expected codes hold only if alpha is ignored.
    rgba16.insert(rgba16.end(), {0x12, 0x34});  // any transparency
  }
  // An 8-bit palette in reverse order: index 15 - code.
  std::vector<png_color> reversed;
  for (int code = 15; code >= 0; --code) {
    const std::uint32_t colour = ega_palette_rgb[static_cast<std::size_t>(code)];
    reversed.push_back(png_color{static_cast<png_byte>(colour >> 16),
                                 static_cast<png_byte>((colour >> 8) & 0xFF),
                                 static_cast<png_byte>(colour & 0xFF)});
  }
  // Code 3 is stored as index 12, for example, so a reader that took indices for codes without
  // looking at the palette would fail.
  std::vector<png_byte> reversed_indices;
  for (const std::uint8_t code : two_rows_of_codes)
    reversed_indices.push_back(static_cast<png_byte>(15 - code));

  const struct {
    std::string name;
    PngLayout layout;
    std::vector<png_byte> bytes;
  } cases[] = {
      {"rgb", {8, 2, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, {}}, rgb},
      {"rgb interlaced", {8, 2, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7, {}}, rgb},
      {"rgba 16-bit", {8, 2, 16, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, {}}, rgba16},
      {"indexed, palette reversed",
       {8, 2, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, reversed},
       reversed_indices},
  };
  for (const auto& c : cases) {
    const auto path = dir.path() / (c.name + ".png");
    // The interlaced case gets the same bytes in plain row order as the one that is not
    // interlaced.
    testing::write_png(path, c.layout, c.bytes);
    EXPECT_EQ(codes_of(path), two_rows_of_codes) << c.name;
  }
}

TEST(EgaPngReader, GreyLevelsOfTheEgaPaletteAreItsGreys) {
  TempDir dir;
  // Two-bit grey 0, 1, 2, 3 is 00, 55, AA, FF: black, dark grey, light grey, white.
  testing::write_png(dir.path() / "grey.png", {4, 1, 2, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, {}}, {0x1B});
  // The byte 0x1B is 00 01 10 11 in binary, four pixels with the leftmost in the highest bits. The
  // codes do not ascend with brightness: dark grey is 8 and light grey 7.
  EXPECT_EQ(codes_of(dir.path() / "grey.png"), (Bytes{0, 8, 7, 15}));
}

TEST(EgaPngReader, OtherColoursNameTheFirstPixelUnlessMappedToTheNearest) {
  TempDir dir;
  const auto path = dir.path() / "other.png";
  // In rows of 3, the fifth colour, 0000AB, is at (1, 1). 123456 is no EGA colour either, but
  // comes after it and so is not named.
  testing::write_rgb_png(path, 3, 2, {0x000000, 0xFFFFFF, 0xAA0000, 0x0000AA, 0x0000AB, 0x123456});
  try {
    codes_of(path);
    ADD_FAILURE() << "accepted";
  } catch (const CommandFailure& failure) {
    EXPECT_EQ(failure.code(), ExitCode::problems_found);
    EXPECT_EQ(failure.what(),
              path.string() +
                  ": pixel (1, 1) has the colour #0000AB, which is none of the 16 EGA colours "
                  "(--nearest maps it to the nearest one)");
  }
  // 0000AB is one step from blue, code 1. 123456 becomes dark grey, code 8: it is off by 67, 33
  // and 1 from 555555, but by 18, 52 and 86 from black.
  EXPECT_EQ(codes_of(path, ColourMatching::nearest), (Bytes{0, 15, 4, 1, 1, 8}));
}

TEST(EgaPngReader, FilesThatAreNoPicturesOfTheFormat) {
  TempDir dir;
  // One pixel past the limit, and the next file exactly at it; the latter must be read, as the
  // last line of the test checks.
  testing::write_rgb_png(dir.path() / "wide.png", 32768, 1, std::vector<std::uint32_t>(32768, 0));
  testing::write_rgb_png(dir.path() / "widest.png", 32767, 1, std::vector<std::uint32_t>(32767, 0));
  Bytes cut = testing::read_file(dir.path() / "widest.png");
  // The closing IEND chunk takes 12 bytes, so cutting 30 also reaches into what stands before it.
  cut.resize(cut.size() - 30);
  // The text file is 9 bytes long, more than the 8 of a PNG signature, so it is refused for its
  // contents and not for being too short.
  const struct {
    std::string name;
    std::filesystem::path path;
    ExitCode code;
    std::string message;
  } cases[] = {
      {"missing", dir.path() / "missing.png", ExitCode::usage_or_io_error,
       "cannot open: No such file or directory"},
      {"not a PNG", dir.write_file("text.png", {'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0}),
       ExitCode::problems_found, "not a PNG image"},
      {"too wide", dir.path() / "wide.png", ExitCode::problems_found,
       "32768 x 1 pixels; a picture is at most 32767 pixels wide and high"},
      {"cut short", dir.write_file("cut.png", cut), ExitCode::problems_found, "cannot read the PNG image: "},
  };
  for (const auto& c : cases) {
    try {
      codes_of(c.path);
      ADD_FAILURE() << c.name << " accepted";
    } catch (const CommandFailure& failure) {
      EXPECT_EQ(failure.code(), c.code) << c.name;
      // Only the beginning is compared, since the message for the cut file goes on with a reason
      // that this test leaves open.
      EXPECT_TRUE(std::string(failure.what()).starts_with(c.path.string() + ": " + c.message))
          << failure.what();
    }
  }
  EXPECT_EQ(read_ega_png(dir.path() / "widest.png", ColourMatching::exact).width(), 32767);
}

// The message of the CommandFailure that reading path under matching throws.
std::string refusal(const std::filesystem::path& path, ColourMatching matching) {
  try {
    read_ega_png(path, matching);
  } catch (const CommandFailure& failure) {
    EXPECT_EQ(failure.code(), ExitCode::problems_found) << failure.what();
    return failure.what();
  }
  // Returned instead of failing here, so that the caller's comparison with the expected message
  // fails and shows it.
  return "accepted";
}

TEST(EgaPngReader, PaletteIndicesBeyondThePaletteAreRefusedAtTheFirstPixelInRowOrder) {
  TempDir dir;
  const std::vector<png_color> two_colours = {{0, 0, 0}, {0xFF, 0xFF, 0xFF}};
  // Indices 15 at (1, 0) and 9 at (4, 0); interlaced, the one at (4, 0)
  // arrives first (pass 2 of 7), yet (1, 0) is named.
  const std::vector<png_byte> indices = {0x0F, 0x01, 0x90, 0x10, 0x00, 0x00, 0x00, 0x00};
  for (const int interlace : {PNG_INTERLACE_NONE, PNG_INTERLACE_ADAM7}) {
    const auto path = dir.path() / ("indices-" + std::to_string(interlace) + ".png");
    testing::write_png(path, {8, 2, 4, PNG_COLOR_TYPE_PALETTE, interlace, two_colours}, indices);
    // The matching makes no difference: an index without a palette entry has no colour that could
    // be mapped to a near one.
    for (const ColourMatching matching :
         {ColourMatching::exact, ColourMatching::nearest, ColourMatching::diffused}) {
      EXPECT_EQ(
          refusal(path, matching),
          path.string() + ": pixel (1, 0) has the palette index 15, past the end of the palette of 2 colours")
          << interlace;
    }
  }
}

TEST(EgaPngReader, TheFirstOtherColourOfAnInterlacedImageIsTheFirstInRowOrder) {
  TempDir dir;
  const auto path = dir.path() / "interlaced.png";
  // In rows of 8, elements 1 and 4 are the pixels (1, 0) and (4, 0). A reader that reported a
  // colour as soon as it arrived would name #020202 at (4, 0).
  std::vector<std::uint32_t> pixels(16, 0x000000);
  pixels[1] = 0x010101;  // pass 6
  pixels[4] = 0x020202;  // pass 2
  testing::write_rgb_png(path, 8, 2, pixels, PNG_INTERLACE_ADAM7);
  EXPECT_EQ(
      refusal(path, ColourMatching::exact),
      path.string() +
          ": pixel (1, 0) has the colour #010101, which is none of the 16 EGA colours (--nearest maps it "
          "to the nearest one)");
}

// A PNG image of the header given, with a tEXt chunk of the comment given
// (if any), one IDAT chunk of the data given and the IEND chunk.
Bytes png_bytes(png_uint_32 width, png_uint_32 height, png_byte bit_depth, png_byte colour_type,
                png_byte interlace, const Bytes& data, const std::string& comment = "") {
  // Built by hand because the header may claim a size that the data does not hold; nothing here
  // compares the two.
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto chunk = [&](const char* kind, const Bytes& contents) {
    Bytes typed(kind, kind + 4);
    typed.insert(typed.end(), contents.begin(), contents.end());
    const auto put_32 = [&](std::uint32_t value) {
      for (const int shift : {24, 16, 8, 0}) png.push_back(static_cast<std::uint8_t>(value >> shift));
    };
    // The length counts the contents alone, while the checksum below covers the four letters of
    // the type as well.
    put_32(static_cast<std::uint32_t>(contents.size()));
    png.insert(png.end(), typed.begin(), typed.end());
    put_32(static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
  };
  Bytes header;
  for (const png_uint_32 side : {width, height}) {
    for (const int shift : {24, 16, 8, 0}) header.push_back(static_cast<std::uint8_t>(side >> shift));
  }
  // The two zeros are the compression and filter methods, the only ones PNG defines. With them the
  // header has its 13 bytes.
  header.insert(header.end(), {bit_depth, colour_type, 0, 0, interlace});
  chunk("IHDR", header);
  if (!comment.empty()) {
    Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
    text.insert(text.end(), comment.begin(), comment.end());
    chunk("tEXt", text);
  }
  chunk("IDAT", data);
  chunk("IEND", {});
  return png;
}

TEST(EgaPngReader, SizesTheDataCannotHoldAreRefusedBeforeAnyPixelIsKept) {
  TempDir dir;
  // An empty zlib stream; no data at all could hold 32767 x 32767 pixels.
  const Bytes no_pixels = {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
  const auto huge = dir.write_file("huge.png", png_bytes(32767, 32767, 8, PNG_COLOR_TYPE_RGB, 1, no_pixels));
  // The sum: 32767 x 32767 pixels of 3 bytes are 3221028867, and each row of each of the 7
  // interlace passes adds a filter byte, 61439 in all.
  EXPECT_EQ(
      refusal(huge, ColourMatching::exact),
      huge.string() +
          ": cannot read the PNG image: 32767 x 32767 pixels need 3221090306 bytes of image data, more than "
          "8 bytes of compressed data can hold");
  // Other chunks count for nothing: 140 KB of comment, as much as the
  // picture would take at its best, do not make a file hold its pixels.
  const auto padded = dir.write_file(
      "padded.png", png_bytes(32767, 32767, 1, PNG_COLOR_TYPE_GRAY, 1, no_pixels, std::string(140000, 'x')));
  // Deflate expands at most about 1032 to 1, so these pixels need some 130112 compressed bytes.
  // The comment is longer than that, and a check of the file's size would let the picture pass.
  EXPECT_EQ(
      refusal(padded, ColourMatching::exact),
      padded.string() +
          ": cannot read the PNG image: 32767 x 32767 pixels need 134275071 bytes of image data, more than "
          "8 bytes of compressed data can hold");
  // A size the data could hold gets as far as the data.
  const auto small = dir.write_file("small.png", png_bytes(16, 16, 8, PNG_COLOR_TYPE_RGB, 0, no_pixels));
  EXPECT_EQ(refusal(small, ColourMatching::exact),
            small.string() + ": cannot read the PNG image: Not enough image data");
  // libpng's limit of a million columns is not the reader's.
  const auto wide = dir.write_file("wide.png", png_bytes(2000000, 1, 1, PNG_COLOR_TYPE_GRAY, 0, no_pixels));
  EXPECT_EQ(refusal(wide, ColourMatching::exact),
            wide.string() + ": 2000000 x 1 pixels; a picture is at most 32767 pixels wide and high");
}

TEST(EgaPngReader, FifoIsReadAsItComes) {
  TempDir dir;
  const auto image = dir.path() / "grey.png";
  testing::write_png(image, {4, 1, 2, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, {}}, {0x1B});
  const auto fifo = dir.path() / "fifo.png";
  // Asserted before the thread starts, since leaving the test with an unjoined thread would end
  // the whole program.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Read as an archive is: whole, once its writer comes.
  std::thread writer([&] {
    const Bytes bytes = testing::read_file(image);
    // Opening a FIFO for writing waits until someone opens it for reading, and the other way
    // round, so writer and reader need a thread each.
    std::FILE* out = std::fopen(fifo.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    // Closing the only writing end is what gives the reader its end of file.
    std::fclose(out);
  });
  const Bytes codes = codes_of(fifo);
  // The thread uses image and fifo by reference, so it must be done before they go out of scope.
  writer.join();
  EXPECT_EQ(codes, (Bytes{0, 8, 7, 15}));
}

}  // namespace
}  // namespace egaview::egaarc

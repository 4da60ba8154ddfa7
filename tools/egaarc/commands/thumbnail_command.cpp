/*
 * Turns one picture of an archive into a smoothed RGB PNG that fits in a square. The command
 * checks the arguments, the offset table and the record's header before it opens the output, so a
 * refused record leaves an existing image untouched. Pixels are then pushed through a chain: the
 * decoder feeds spans to a sink, the sink gathers them into rows of palette colours for the
 * averager, and the averager's callback passes scaled rows to the PNG writer. The sink must be
 * finished before the writer, and the output is committed last.
 */
#include "tools/egaarc/commands/thumbnail_command.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "archive/fast_pixel_decoder.h"
#include "archive/row_spans.h"
#include "platform/services/framebuffer.h"
#include "tools/egaarc/commands/argument_parser.h"
#include "tools/egaarc/commands/picture_selection.h"
#include "tools/egaarc/files/archive_block_source.h"
#include "tools/egaarc/files/archive_file.h"
#include "tools/egaarc/files/archive_table.h"
#include "tools/egaarc/files/output_file.h"
#include "tools/egaarc/images/area_averager.h"
#include "tools/egaarc/images/ega_png_writer.h"
#include "tools/egaarc/images/export_geometry.h"
#include "tools/egaarc/records/record_survey.h"

namespace egaview::egaarc {

namespace {

constexpr std::array thumbnail_options = {
    OptionDefinition{"--size", "", OptionValue::required},
    OptionDefinition{"--picture", "", OptionValue::required},
    OptionDefinition{"--in-place", "", OptionValue::none},
};

constexpr int default_size_px = 256;
constexpr int largest_size_px = 4096;

// The picture as it looked on the monitor, scaled to fit in size x size,
// each side rounded to the nearest pixel and at least 1.
PixelSize fitted_size(int width, int height, int size_px) {
  // Widened to 64 bits before multiplying, so that neither these products nor the larger ones in
  // scaled are computed in int.
  const std::int64_t shown_width = std::int64_t{width} * ega_pixel_width_ratio;
  const std::int64_t shown_height = std::int64_t{height} * ega_pixel_height_ratio;
  const auto scaled = [&](std::int64_t side, std::int64_t longer) {
    // Adding longer, half of the divisor, rounds to nearest. With pixels 1.2 times as tall as
    // wide, 320 x 200 has the shape 320 x 240, and at size 256 the height is (2 * 240 * 256 + 320)
    // / 640 = 192. A side of 1 against 1000 would give 0 and is raised to 1.
    return static_cast<int>(std::max<std::int64_t>(1, (2 * side * size_px + longer) / (2 * longer)));
  };
  // The longer side gets exactly size_px, also when the picture is smaller than that. Both sides
  // must be positive, or scaled could divide by zero; run_thumbnail refuses other pictures first.
  if (shown_width >= shown_height) return {size_px, scaled(shown_height, shown_width)};
  return {scaled(shown_width, shown_height), size_px};
}

// Takes the decoded pixels in drawing order and hands each complete row to
// the averager.
class AveragingSink {
 public:
  AveragingSink(AreaAverager& averager, int width)
      : averager_(averager), row_(static_cast<std::size_t>(width)) {}

  // The row number is not needed because spans arrive in drawing order: a span that ends at the
  // picture's width completes the row. A span must not reach past that width, since row_ holds one
  // row.
  void codes(int x, int /*y*/, const std::uint8_t* codes, int count) {
    std::transform(codes, codes + count, row_.begin() + x,
                   [](std::uint8_t code) { return ega_palette_rgb[code]; });
    if (static_cast<std::size_t>(x + count) == row_.size()) add_row();
  }

  void fill(int x, int /*y*/, int count, std::uint8_t colour) {
    std::fill_n(row_.begin() + x, count, ega_palette_rgb[colour]);
    if (static_cast<std::size_t>(x + count) == row_.size()) add_row();
  }

  // Overwrites row_ from its start, so it must be called between rows, not within one. The row is
  // filled again on each turn because add_row resets it to colour 0.
  void fill_rows(int first_row, int end_row, std::uint8_t colour) {
    for (int y = first_row; y < end_row; ++y) {
      std::fill(row_.begin(), row_.end(), ega_palette_rgb[colour]);
      add_row();
    }
  }

  // Where decoding stopped with only colour 0 to follow, the row begun and
  // all later rows are black.
  void finish_in_black(int height) {
    // If decoding stopped at pixel 100 of row 57 in a picture 200 high, rows_added_ is 57: the
    // begun row goes out with its tail still in colour 0, and the averager supplies the other 142.
    // Call it once, as rows_added_ is not advanced here.
    if (rows_added_ == height) return;
    averager_.add_row(row_);
    averager_.finish_in_black();
  }

 private:
  void add_row() {
    averager_.add_row(row_);
    // Clearing the row after handing it over is what lets finish_in_black send a row begun but not
    // completed.
    std::fill(row_.begin(), row_.end(), ega_palette_rgb[0]);
    ++rows_added_;
  }

  AreaAverager& averager_;
  std::vector<Rgb> row_;
  int rows_added_ = 0;
};

}  // namespace

ExitCode run_thumbnail(std::span<const std::string> arguments, CommandIo& /*io*/) {
  const ParsedArguments parsed = parse_arguments("thumbnail", arguments, thumbnail_options);
  if (parsed.operands.size() != 2)
    throw usage_error("thumbnail: give ARCHIVE and OUTPUT.png (see egaarc thumbnail --help)");
  const int size_px = parsed.whole_number("--size", 1, largest_size_px, default_size_px);

  const ArchiveFile file(parsed.operands[0]);
  const ArchiveTable table = read_archive_table(file);
  require_readable_table(table, file);
  const std::size_t index =
      picked_picture(parsed.value("--picture").value_or("1"), table.offsets.size(), file.path());
  const std::int32_t offset = table.offsets[index];
  const PictureHeader header = read_record_header(file, offset);
  const std::string picture =
      "picture " + std::to_string(picture_number(index)) + " at offset " + std::to_string(offset);
  // The kind is tested before the size, so a record of another kind is reported as such whatever
  // its width and height fields hold.
  if (header.kind != drawn_picture_kind) {
    throw file_problem(file.path(), picture + " is not a picture (kind " + std::to_string(header.kind) + ")");
  }
  if (header.width <= 0 || header.height <= 0) {
    throw file_problem(file.path(), picture + " has nothing to draw (width " + std::to_string(header.width) +
                                        ", height " + std::to_string(header.height) + ")");
  }

  const PixelSize size = fitted_size(header.width, header.height, size_px);
  const auto write_image = [&](std::FILE* image, const std::filesystem::path& image_path) {
    EgaPngWriter writer(image, image_path, static_cast<std::uint32_t>(size.width),
                        static_cast<std::uint32_t>(size.height), PixelShape::square, PngPixels::rgb);
    AreaAverager averager({header.width, header.height}, size,
                          [&](std::span<const std::uint8_t> rgb_row) { writer.write_row(rgb_row); });
    AveragingSink sink(averager, header.width);
    // Past the end of the file the picture goes on in colour 0 only, so
    // decoding may stop there.
    const ArchiveBlockSource stream(file, std::int64_t{offset} + picture_header_size_bytes);
    const FastDecodeOptions options{PastStreamEnd::stop_in_zeros, stream.bytes_in_file()};
    fast_decode_linear(header, stream, RowSpans<AveragingSink>(sink, header.width),
                       DecodeExtent::whole_picture, options);
    // Must come before writer.finish(), because the rows still owed reach the writer through the
    // averager's callback.
    sink.finish_in_black(header.height);
    writer.finish();
  };
  OutputFile image(
      parsed.operands[1], Replacement::allowed,
      parsed.has("--in-place") ? OutputPlacement::into_named_file : OutputPlacement::as_shell_user_expects);
  write_image(image.stream(), image.name());
  image.commit(Durability::left_to_system);
  return ExitCode::success;
}

}  // namespace egaview::egaarc

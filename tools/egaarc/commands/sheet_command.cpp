#include "tools/egaarc/commands/sheet_command.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "archive/fast_pixel_decoder.h"
#include "archive/row_spans.h"
#include "archive/run_count_memo.h"
#include "platform/services/font8x8.h"
#include "tools/egaarc/commands/argument_parser.h"
#include "tools/egaarc/commands/picture_selection.h"
#include "tools/egaarc/files/archive_block_source.h"
#include "tools/egaarc/files/archive_file.h"
#include "tools/egaarc/files/archive_table.h"
#include "tools/egaarc/files/atomic_file.h"
#include "tools/egaarc/images/ega_png_writer.h"
#include "tools/egaarc/images/sheet_layout.h"
#include "tools/egaarc/records/record_survey.h"
#include "tools/egaarc/records/running_on_streams.h"

namespace egaview::egaarc {

namespace {

constexpr std::array sheet_options = {
    OptionDefinition{"--output", "-o", OptionValue::required},
    OptionDefinition{"--columns", "", OptionValue::required},
};

constexpr int default_columns = 8;
constexpr int largest_columns = 64;

// Dark grey around the thumbnails, so that a picture's black edge shows.
constexpr std::uint8_t background_colour = 8;
constexpr std::uint8_t label_colour = 15;
constexpr std::uint8_t note_colour = 7;
constexpr std::uint8_t cleared_screen_colour = 0;
constexpr int glyph_size_px = 8;

// One row of tiles across the sheet, written out before the next is drawn.
class TileBand {
 public:
  explicit TileBand(int columns)
      : width_px_(columns * tile_width_px),
        pixels_(static_cast<std::size_t>(width_px_) * tile_height_px, background_colour) {}

  int width_px() const { return width_px_; }

  void clear() { std::fill(pixels_.begin(), pixels_.end(), background_colour); }

  void set(int x, int y, std::uint8_t colour) {
    pixels_[static_cast<std::size_t>(y) * width_px_ + x] = colour;
  }

  void fill(int left, int top, int width, int height, std::uint8_t colour) {
    for (int y = top; y < top + height; ++y) {
      std::fill_n(pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_px_ + left, width, colour);
    }
  }

  void draw_text(int left, int top, std::string_view text, std::uint8_t colour) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const Glyph& glyph = glyph_for(static_cast<unsigned char>(text[i]));
      const int glyph_left = left + static_cast<int>(i) * glyph_size_px;
      for (int row = 0; row < glyph_size_px; ++row) {
        for (int column = 0; column < glyph_size_px; ++column) {
          if (glyph[static_cast<std::size_t>(row)] & (0x80 >> column))
            set(glyph_left + column, top + row, colour);
        }
      }
    }
  }

  std::span<const std::uint8_t> row(int y) const {
    return std::span(pixels_).subspan(static_cast<std::size_t>(y) * width_px_,
                                      static_cast<std::size_t>(width_px_));
  }

 private:
  int width_px_;
  std::vector<std::uint8_t> pixels_;
};

// For each picture column (or row) and the one past the last, the first
// thumbnail column (or row) that shows it or one after it, so that a span of
// the picture maps to a span of the thumbnail; and the picture column each
// thumbnail column shows.
struct SampledSide {
  std::vector<int> first_shown_from;
  std::vector<int> shown;

  SampledSide(int size_px, int thumbnail_px, auto shown_by)
      : first_shown_from(static_cast<std::size_t>(size_px) + 1),
        shown(static_cast<std::size_t>(thumbnail_px)) {
    first_shown_from.back() = thumbnail_px;
    for (int x = size_px - 1; x >= 0; --x) {
      const int t = shown_by(x);
      first_shown_from[static_cast<std::size_t>(x)] =
          t >= 0 ? t : first_shown_from[static_cast<std::size_t>(x) + 1];
      if (t >= 0) shown[static_cast<std::size_t>(t)] = x;
    }
  }

  int first_from(int x) const { return first_shown_from[static_cast<std::size_t>(x)]; }
};

// How a picture of one size maps to its thumbnail, kept for the next picture
// of the same size (the tables of a large picture take a while to build).
struct ThumbnailLayout {
  int width;
  int height;
  Thumbnail thumbnail;
  SampledSide columns;
  SampledSide rows;

  ThumbnailLayout(int width_px, int height_px)
      : width(width_px),
        height(height_px),
        thumbnail(width_px, height_px),
        columns(width_px, thumbnail.width_px(), [this](int x) { return thumbnail.column_for(x); }),
        rows(height_px, thumbnail.height_px(), [this](int y) { return thumbnail.row_for(y); }) {}
};

// Keeps the pixels of a whole picture that its thumbnail shows, a span of
// the picture at a time, so that a run costs the thumbnail pixels it covers.
class ThumbnailRows {
 public:
  ThumbnailRows(TileBand& band, int left, int top, const ThumbnailLayout& layout)
      : band_(band),
        left_(left),
        top_(top),
        columns_(layout.columns),
        rows_(layout.rows),
        thumbnail_(layout.thumbnail) {}

  void codes(int x, int y, const std::uint8_t* codes, int count) {
    const int row = thumbnail_.row_for(y);
    if (row < 0) return;
    for (int column = columns_.first_from(x); column < columns_.first_from(x + count); ++column)
      band_.set(left_ + column, top_ + row, codes[columns_.shown[static_cast<std::size_t>(column)] - x]);
  }

  void fill(int x, int y, int count, std::uint8_t colour) {
    const int row = thumbnail_.row_for(y);
    if (row < 0) return;
    const int first = columns_.first_from(x);
    band_.fill(left_ + first, top_ + row, columns_.first_from(x + count) - first, 1, colour);
  }

  void fill_rows(int first_row, int end_row, std::uint8_t colour) {
    const int first = rows_.first_from(first_row);
    band_.fill(left_, top_ + first, thumbnail_.width_px(), rows_.first_from(end_row) - first, colour);
  }

 private:
  TileBand& band_;
  int left_;
  int top_;
  const SampledSide& columns_;
  const SampledSide& rows_;
  const Thumbnail& thumbnail_;
};

// What the thumbnails of one sheet share: the run counts remembered, and the
// layout of the size drawn last.
struct SheetMemory {
  RunCountMemo run_counts;
  std::optional<ThumbnailLayout> layout;

  const ThumbnailLayout& layout_for(int width, int height) {
    if (!layout || layout->width != width || layout->height != height) layout.emplace(width, height);
    return *layout;
  }
};

// The thumbnail of a stream that runs on over the records after it: each
// pixel it shows from the item that draws it, found by running_on, in pixel
// order, so that one item serves every pixel it covers.
void draw_running_on_thumbnail(TileBand& band, int left, std::int64_t stream_offset, int width,
                               const ThumbnailLayout& layout, RunningOnStreams& running_on) {
  const Thumbnail& thumbnail = layout.thumbnail;
  std::optional<ItemAt> item;
  for (int row = 0; row < thumbnail.height_px(); ++row) {
    const std::int64_t row_start = std::int64_t{layout.rows.shown[static_cast<std::size_t>(row)]} * width;
    for (int column = 0; column < thumbnail.width_px(); ++column) {
      const std::int64_t pixel = row_start + layout.columns.shown[static_cast<std::size_t>(column)];
      if (!item || pixel >= item->first_pixel + item->pixels) {
        item = running_on.item_at(stream_offset, pixel);
        // The rest of the picture is drawn from zeros past the end of the
        // file, in the cleared screen's colour.
        if (!item) return;
      }
      band.set(left + column, thumbnail_top_px + row, item->colour);
    }
  }
}

void draw_thumbnail(TileBand& band, int left, const ArchiveFile& file, std::int32_t offset,
                    const PictureHeader& header, SheetMemory& memory, RunningOnStreams& running_on) {
  const ThumbnailLayout& layout = memory.layout_for(header.width, header.height);
  const Thumbnail& thumbnail = layout.thumbnail;
  // The thumbnail starts as the cleared screen; past the end of the file the
  // picture goes on in that colour only, so decoding may stop there.
  band.fill(left, thumbnail_top_px, thumbnail.width_px(), thumbnail.height_px(), cleared_screen_colour);
  ThumbnailRows rows(band, left, thumbnail_top_px, layout);
  const std::int64_t stream_offset = std::int64_t{offset} + picture_header_size_bytes;
  const ArchiveBlockSource stream(file, stream_offset);
  // Decoding may stop once past the record after this one too; a stream
  // that runs on over it is drawn again from the items of the bytes it
  // shares with the records it runs over.
  const std::int64_t bytes_before_next = std::clamp<std::int64_t>(
      running_on.next_record_offset(offset) - stream_offset, 0, stream.bytes_in_file());
  const FastDecodeOptions options{PastStreamEnd::stop_in_zeros, bytes_before_next, &memory.run_counts,
                                  stream_offset};
  const std::int64_t read = fast_decode_linear(header, stream, RowSpans<ThumbnailRows>(rows, header.width),
                                               DecodeExtent::whole_picture, options);
  if (read <= bytes_before_next || bytes_before_next == stream.bytes_in_file()) return;
  band.fill(left, thumbnail_top_px, thumbnail.width_px(), thumbnail.height_px(), cleared_screen_colour);
  draw_running_on_thumbnail(band, left, stream_offset, header.width, layout, running_on);
}

void draw_tile(TileBand& band, int column, std::size_t index, const ArchiveFile& file, std::int32_t offset,
               SheetMemory& memory, RunningOnStreams& running_on) {
  const int left = column * tile_width_px + tile_margin_px;
  band.draw_text(left, tile_margin_px, std::to_string(picture_number(index)), label_colour);
  const PictureHeader header = read_record_header(file, offset);
  if (header.kind != drawn_picture_kind) {
    band.draw_text(left, thumbnail_top_px, "kind " + std::to_string(header.kind), note_colour);
  } else if (header.width <= 0 || header.height <= 0) {
    band.draw_text(left, thumbnail_top_px, "nothing to draw", note_colour);
  } else {
    draw_thumbnail(band, left, file, offset, header, memory, running_on);
  }
}

}  // namespace

ExitCode run_sheet(std::span<const std::string> arguments, CommandIo& io) {
  const ParsedArguments parsed = parse_arguments("sheet", arguments, sheet_options);
  if (parsed.operands.size() != 1) throw usage_error("sheet: give one ARCHIVE (see egaarc sheet --help)");
  const std::optional<std::string> output = parsed.value("--output");
  if (!output) throw usage_error("sheet: give the image to write with -o FILE.png");
  const int columns_wanted = parsed.whole_number("--columns", 1, largest_columns, default_columns);

  const ArchiveFile file(parsed.operands[0]);
  const ArchiveTable table = read_archive_table(file);
  require_readable_table(table, file);
  const std::size_t count = table.offsets.size();
  const auto columns =
      static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(columns_wanted), count));
  const std::size_t tile_rows =
      (count + static_cast<std::size_t>(columns) - 1) / static_cast<std::size_t>(columns);

  AtomicFile image(*output);
  TileBand band(columns);
  EgaPngWriter writer(image.stream(), image.target(), static_cast<std::uint32_t>(band.width_px()),
                      static_cast<std::uint32_t>(tile_rows * tile_height_px), PixelShape::ega);
  SheetMemory memory;
  RunningOnStreams running_on(file, table.offsets);
  ProgressLine progress(io.err, io.progress, "drawing");
  for (std::size_t tile_row = 0; tile_row < tile_rows; ++tile_row) {
    band.clear();
    for (int column = 0; column < columns; ++column) {
      const std::size_t index =
          tile_row * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column);
      if (index < count) draw_tile(band, column, index, file, table.offsets[index], memory, running_on);
    }
    for (int y = 0; y < tile_height_px; ++y) writer.write_row(band.row(y));
    progress.show(
        static_cast<std::int64_t>(std::min(count, (tile_row + 1) * static_cast<std::size_t>(columns))),
        static_cast<std::int64_t>(count));
  }
  writer.finish();
  image.commit(Replacement::allowed, Durability::left_to_system);
  progress.finish();
  return ExitCode::success;
}

}  // namespace egaview::egaarc

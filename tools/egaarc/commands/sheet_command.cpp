#include "tools/egaarc/commands/sheet_command.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "archive/fast_pixel_decoder.h"
#include "archive/offset_table_layout.h"
#include "archive/row_spans.h"
#include "archive/run_count_memo.h"
#include "platform/services/font8x8.h"
#include "tools/egaarc/commands/argument_parser.h"
#include "tools/egaarc/commands/picture_selection.h"
#include "tools/egaarc/files/archive_block_source.h"
#include "tools/egaarc/files/archive_file.h"
#include "tools/egaarc/files/archive_table.h"
#include "tools/egaarc/files/output_file.h"
#include "tools/egaarc/images/ega_png_writer.h"
#include "tools/egaarc/images/sheet_layout.h"
#include "tools/egaarc/records/record_survey.h"
#include "tools/egaarc/records/running_on_streams.h"
#include "tools/egaarc/reports/quoted_text.h"

namespace egaview::egaarc {

namespace {

constexpr std::array sheet_options = {
    OptionDefinition{"--output", "-o", OptionValue::required},
    OptionDefinition{"--columns", "", OptionValue::required},
    OptionDefinition{"--pictures", "", OptionValue::required},
    OptionDefinition{"--page", "", OptionValue::required},
};

constexpr int default_columns = 8;
constexpr int largest_columns = 64;

// Dark grey around the thumbnails, so that a picture's black edge shows.
constexpr std::uint8_t background_colour = 8;
constexpr std::uint8_t label_colour = 15;
constexpr std::uint8_t note_colour = 7;
constexpr std::uint8_t cleared_screen_colour = 0;
constexpr int glyph_size_px = 8;

// Rows of pixels across the sheet, a row of tiles or the title, written out
// before the next is drawn.
class TileBand {
 public:
  TileBand(int width_px, int height_px)
      : width_px_(width_px), pixels_(static_cast<std::size_t>(width_px_) * height_px, background_colour) {}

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

// The title of a page: the archive's name and the pictures on the page, as
// much as fits, in the font's characters (one placeholder for each character
// past ASCII).
std::string page_title(const std::filesystem::path& archive, std::size_t first_number,
                       std::size_t last_number, std::size_t picture_count, int width_px) {
  std::string name;
  const std::string file_name = archive.filename().native();
  for (const char c : file_name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80 || byte >= 0xC0) name += byte >= 0x20 && byte < 0x7F ? c : '\x7F';
  }
  const std::string pictures = first_number == last_number ? "picture " + std::to_string(first_number)
                                                           : "pictures " + std::to_string(first_number) +
                                                                 "-" + std::to_string(last_number);
  const std::string title = name + ": " + pictures + " of " + std::to_string(picture_count);
  return title.substr(0, static_cast<std::size_t>((width_px - 2 * tile_margin_px) / glyph_size_px));
}

// FILE.png for a sheet of one page or one page asked for; FILE-N.png beside
// it for page N of several.
std::filesystem::path page_path(const std::filesystem::path& output, std::size_t page_number, bool numbered) {
  if (!numbered) return output;
  std::filesystem::path path = output;
  path.replace_filename(output.stem().native() + "-" + std::to_string(page_number) +
                        output.extension().native());
  return path;
}

}  // namespace

ExitCode run_sheet(std::span<const std::string> arguments, CommandIo& io) {
  const ParsedArguments parsed = parse_arguments("sheet", arguments, sheet_options);
  if (parsed.operands.size() != 1) throw usage_error("sheet: give one ARCHIVE (see egaarc sheet --help)");
  const std::optional<std::string> output = parsed.value("--output");
  if (!output) throw usage_error("sheet: give the image to write with -o FILE.png");
  const int columns_wanted = parsed.whole_number("--columns", 1, largest_columns, default_columns);
  const int page_asked = parsed.whole_number("--page", 1, max_table_entries, 0);

  const ArchiveFile file(parsed.operands[0]);
  const ArchiveTable table = read_archive_table(file);
  require_readable_table(table, file);
  const std::optional<std::string> picked = parsed.value("--pictures");
  const std::vector<std::size_t> shown =
      picked_pictures(picked ? std::vector<std::string>{*picked} : std::vector<std::string>{},
                      table.offsets.size(), file.path());
  const auto columns =
      static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(columns_wanted), shown.size()));
  const SheetPages pages(shown.size(), columns);
  if (page_asked > 0 && static_cast<std::size_t>(page_asked) > pages.page_count()) {
    throw file_error(file.path(), "no page '" + std::to_string(page_asked) + "'; the sheet has pages 1 to " +
                                      std::to_string(pages.page_count()));
  }
  const std::size_t first_page = page_asked > 0 ? static_cast<std::size_t>(page_asked - 1) : 0;
  const std::size_t end_page = page_asked > 0 ? first_page + 1 : pages.page_count();
  const bool numbered = page_asked == 0 && pages.page_count() > 1;
  // Pages beside one another are files; standard output, a device or a FIFO
  // takes one.
  if (numbered && output_kind(*output, Replacement::allowed) != OutputKind::replaced) {
    throw usage_error("sheet: " + quoted_name(*output) + " takes one page of the " +
                      std::to_string(pages.page_count()) + "; give --page N");
  }

  TileBand band(pages.width_px(), tile_height_px);
  TileBand title(pages.width_px(), title_height_px);
  SheetMemory memory;
  RunningOnStreams running_on(file, table.offsets);
  ProgressLine progress(io.err, io.progress, "drawing");
  const auto tiles_to_draw =
      static_cast<std::int64_t>(pages.end_tile(end_page - 1) - pages.first_tile(first_page));
  std::int64_t tiles_drawn = 0;
  for (std::size_t page = first_page; page < end_page; ++page) {
    const std::size_t first = pages.first_tile(page);
    const std::size_t end = pages.end_tile(page);
    OutputFile image(page_path(*output, page + 1, numbered), Replacement::allowed);
    EgaPngWriter writer(image.stream(), image.name(), static_cast<std::uint32_t>(pages.width_px()),
                        static_cast<std::uint32_t>(pages.height_px(page)), PixelShape::ega);
    title.clear();
    title.draw_text(tile_margin_px, tile_margin_px,
                    page_title(file.path(), picture_number(shown[first]), picture_number(shown[end - 1]),
                               table.offsets.size(), pages.width_px()),
                    label_colour);
    for (int y = 0; y < title_height_px; ++y) writer.write_row(title.row(y));
    for (std::size_t row_first = first; row_first < end; row_first += static_cast<std::size_t>(columns)) {
      band.clear();
      for (int column = 0; column < columns && row_first + static_cast<std::size_t>(column) < end; ++column) {
        const std::size_t index = shown[row_first + static_cast<std::size_t>(column)];
        draw_tile(band, column, index, file, table.offsets[index], memory, running_on);
        ++tiles_drawn;
      }
      for (int y = 0; y < tile_height_px; ++y) writer.write_row(band.row(y));
      progress.show(tiles_drawn, tiles_to_draw);
    }
    writer.finish();
    image.commit(Durability::left_to_system);
  }
  progress.finish();
  return ExitCode::success;
}

}  // namespace egaview::egaarc

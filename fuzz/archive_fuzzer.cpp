// Fuzzes the viewer on whole archive files: the header, the offset table and
// every picture, each shown through show_picture as the key loop would.
//
// A drawn picture must be the one its bytes describe: the screen that
// show_picture leaves (drawn by the fast decoder) is compared with the same
// record decoded from memory by the plain decoder, with the same bytes read
// by both decoders; and, for a picture of moderate size, with the picture
// decoded at its own size by both, which must agree with each other and
// with the screen wherever both have pixels.
//
// The work of one input is bounded, so that the fuzzer tries many inputs a
// second: a table of thousands of pictures shows the first few dozen, until
// their codes add up to a few screens.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <vector>

#include "app/build_offset_table.h"
#include "app/show_picture.h"
#include "archive/memory_byte_source.h"
#include "archive/picture.h"
#include "archive/picture_header.h"
#include "archive/pixel_stream_decoder.h"
#include "archive/screen_decoder.h"
#include "fuzz/fuzz_archive_file.h"
#include "fuzz/fuzz_check.h"
#include "platform/hosts/headless/headless_host.h"

namespace {

using egaview::fuzzing::require;

// Pictures of more pixels than this are not decoded at their own size.
constexpr std::int64_t max_whole_picture_px = 1 << 16;

// The pictures one input shows, and the codes they decode together.
constexpr int max_shown_pictures = 32;
constexpr std::int64_t max_codes_per_input = 8 * egaview::screen_width_px * egaview::screen_height_px;

// A drawn picture decodes at most its width times 200 rows of codes; one
// that would decode more than four screens is not shown, since at several
// hundred nanoseconds a code under the sanitizers a few such pictures would
// slow the fuzzer to a crawl. Wider pictures of fewer rows are still shown,
// and the end-to-end tests draw the largest sizes.
constexpr std::int64_t max_decoded_codes = 4 * egaview::screen_width_px * egaview::screen_height_px;

std::int64_t decoded_codes(const egaview::PictureHeader& header) {
  if (header.width <= 0 || header.height <= 0) return 0;
  return std::int64_t{header.width} * std::min<int>(header.height, egaview::screen_height_px);
}

// A screen drawn as plot_pixel draws it.
struct ScreenCanvas {
  egaview::Framebuffer frame;

  void plot_pixel(int x, int y, int colour) {
    if (x >= 0 && x < egaview::screen_width_px && y >= 0 && y < egaview::screen_height_px) {
      frame.pixels[static_cast<std::size_t>(y * egaview::screen_width_px + x)] =
          static_cast<std::uint8_t>(std::min(colour, 15));
    }
  }
};

std::span<const std::uint8_t> bytes_from(std::span<const std::uint8_t> bytes, std::int64_t offset) {
  return offset < static_cast<std::int64_t>(bytes.size()) ? bytes.subspan(static_cast<std::size_t>(offset))
                                                          : std::span<const std::uint8_t>();
}

egaview::PictureHeader header_at(std::span<const std::uint8_t> bytes, std::int32_t offset) {
  egaview::MemoryByteSource record(bytes_from(bytes, offset));
  return egaview::read_picture_header(record);
}

void check_drawn_picture(const egaview::Framebuffer& shown, std::span<const std::uint8_t> bytes,
                         std::int32_t offset) {
  const egaview::PictureHeader header = header_at(bytes, offset);
  const std::span<const std::uint8_t> stream =
      bytes_from(bytes, std::int64_t{offset} + egaview::picture_header_size_bytes);

  egaview::MemoryByteSource screen_source(stream);
  ScreenCanvas screen;
  const std::int64_t screen_bytes =
      egaview::decode_pixel_stream(header, screen_source, screen, egaview::DecodeExtent::visible_screen);
  require(shown == screen.frame, "the screen shows the record decoded from memory");
  std::vector<std::uint8_t> fast_screen(egaview::screen_pixel_count);
  egaview::MemoryBlockSource fast_screen_source(stream);
  require(egaview::fast_decode_screen(header, fast_screen_source,
                                      egaview::ScreenPixels(fast_screen.data(), fast_screen.size())) ==
              screen_bytes,
          "both decoders read as many bytes for the screen");

  if (header.width <= 0 || header.height <= 0) return;
  if (std::int64_t{header.width} * header.height > max_whole_picture_px) return;
  egaview::MemoryByteSource picture_source(stream);
  egaview::Picture picture(header.width, header.height);
  const std::int64_t picture_bytes =
      egaview::decode_pixel_stream(header, picture_source, picture, egaview::DecodeExtent::whole_picture);
  std::vector<std::uint8_t> fast_picture(picture.codes().size());
  egaview::MemoryBlockSource fast_picture_source(stream);
  const egaview::LinearPixels fast_pixels(fast_picture.data(), std::ssize(fast_picture));
  require(egaview::fast_decode_linear(header, fast_picture_source, fast_pixels,
                                      egaview::DecodeExtent::whole_picture) == picture_bytes,
          "both decoders read as many bytes for the whole picture");
  require(fast_picture == picture.codes(), "both decoders give the same whole picture");
  const int columns = std::min<int>(header.width, egaview::screen_width_px);
  const int rows = std::min<int>(header.height, egaview::screen_height_px);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      require(picture.pixel(x, y) == shown.get_pixel(x, y), "the screen shows the picture's top-left part");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const egaview::fuzzing::FuzzArchiveFile archive;
  const std::span<const std::uint8_t> bytes(data, size);
  archive.write(bytes);
  egaview::HeadlessHost host;
  egaview::Platform platform(host, {});

  egaview::OffsetTable table;
  table.dimension_table(0, 0);
  try {
    egaview::build_offset_table(platform, archive.name(), table);
  } catch (const egaview::RuntimeError& error) {
    require(error.code == egaview::ErrorCode::subscript_out_of_range, "a refused table is error 9");
    return 0;
  }

  // A picture's index shows only in its kind report, so each offset is
  // shown once: it would draw the same again.
  std::set<std::int32_t> shown_offsets;
  std::int64_t codes_left = max_codes_per_input;
  for (int index = table.table_lower_bound(); index <= table.table_upper_bound(); ++index) {
    if (std::ssize(shown_offsets) == max_shown_pictures) break;
    const std::int32_t offset = table.entry(static_cast<std::int16_t>(index));
    if (!shown_offsets.insert(offset).second) continue;
    const egaview::PictureHeader header = header_at(bytes, offset);
    const bool drawn = header.kind == egaview::drawn_picture_kind;
    if (drawn && decoded_codes(header) > std::min(max_decoded_codes, codes_left)) continue;
    if (drawn) codes_left -= decoded_codes(header);
    egaview::show_picture(platform, archive.name(), static_cast<std::int16_t>(index), offset);
    require(platform.files().free_file_number() == 1, "the archive file is closed again");
    if (drawn) {
      require(platform.display_mode() == egaview::DisplayMode::graphics, "a drawn picture is in graphics");
      check_drawn_picture(platform.framebuffer(), bytes, offset);
    }
  }
  return 0;
}

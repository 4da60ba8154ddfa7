#include "app/show_picture.h"

#include "app/numbered_file_source.h"
#include "archive/picture_header.h"
#include "archive/screen_decoder.h"

namespace egaview {

namespace {

void report_kind(Platform& platform, std::int16_t kind, std::int16_t index) {
  platform.set_text_cursor(2, 1);
  platform.print_text("check failed:");
  platform.print_number(kind);
  platform.print_number(index);
}

}  // namespace

PictureHeader show_picture(Platform& platform, std::string_view file_name, std::int16_t index,
                           std::int32_t offset) {
  Files& files = platform.files();
  const FileNumber number = files.free_file_number();
  files.open_binary(file_name, number);
  files.seek_position(number, offset + 1);  // positions count from 1
  NumberedFileSource record(files, number);
  const PictureHeader header = read_picture_header(record);
  if (header.kind != drawn_picture_kind) {
    report_kind(platform, header.kind, index);
  } else {
    platform.set_graphics_mode();
    platform.clear_screen();
    // The stream is read in blocks from right after the header and drawn
    // into the screen a span at a time, as the plain decoder would draw it
    // pixel by pixel.
    const NumberedFileBlocks stream(files, number, offset + 1 + picture_header_size_bytes);
    fast_decode_screen(header, stream, platform.pixels_to_draw());
  }
  files.close_file(number);
  return header;
}

}  // namespace egaview

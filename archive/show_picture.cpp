#include "archive/show_picture.h"

#include <array>
#include <optional>
#include <span>

#include "archive/picture_header.h"
#include "archive/pixel_stream_decoder.h"

namespace egaview {

namespace {

// The pixel stream is read from the archive file one byte per read.
class FileByteSource {
 public:
  FileByteSource(Files& files, FileNumber number) : files_(files), number_(number) {}

  std::uint8_t next_byte() {
    std::uint8_t byte = 0;
    files_.read_bytes(number_, std::nullopt, std::span(&byte, 1));
    return byte;
  }

 private:
  Files& files_;
  FileNumber number_;
};

// Every pixel goes to the screen through plot_pixel.
class ScreenSink {
 public:
  explicit ScreenSink(Platform& platform) : platform_(platform) {}

  void plot_pixel(int x, int y, int colour) { platform_.plot_pixel(x, y, colour); }

 private:
  Platform& platform_;
};

std::int16_t read_word(Files& files, FileNumber number) {
  std::array<std::uint8_t, 2> bytes{};
  files.read_bytes(number, std::nullopt, bytes);
  return word_from_bytes(bytes[0], bytes[1]);
}

// The four words are read one by one, in the order they lie in the record.
PictureHeader read_picture_header(Files& files, FileNumber number) {
  PictureHeader header;
  header.kind = read_word(files, number);
  header.width = read_word(files, number);
  header.height = read_word(files, number);
  header.fourth_word = read_word(files, number);
  return header;
}

void report_kind(Platform& platform, std::int16_t kind, std::int16_t index) {
  platform.set_text_cursor(2, 1);
  platform.print_text("check failed:");
  platform.print_number(kind);
  platform.print_number(index);
}

}  // namespace

void show_picture(Platform& platform, std::string_view file_name, std::int16_t index, std::int32_t offset) {
  Files& files = platform.files();
  const FileNumber number = files.free_file_number();
  files.open_binary(file_name, number);
  files.seek_position(number, offset + 1);  // positions count from 1
  const PictureHeader header = read_picture_header(files, number);
  if (header.kind != drawn_picture_kind) {
    report_kind(platform, header.kind, index);
  } else {
    platform.set_graphics_mode();
    platform.clear_screen();
    FileByteSource source(files, number);
    ScreenSink screen(platform);
    decode_pixel_stream(header, source, screen, DecodeExtent::visible_screen);
  }
  files.close_file(number);
}

}  // namespace egaview

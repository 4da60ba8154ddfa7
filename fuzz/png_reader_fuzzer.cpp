// Fuzzes egaarc's reading of PNG images. The chunks' CRCs are recomputed
// before each input is read, since libpng would refuse almost every mutated
// chunk for its CRC and the fuzzer, which cannot see into libpng, would
// never get past them.
//
// Whatever the bytes, reading must end in a picture or in one line of error
// with the exit code of a problem in the file, and the picture's memory must
// be bounded by the data: every pixel needs at least one bit of the image
// data, which deflate inflates at most 1032 times.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "archive/picture.h"
#include "fuzz/fuzz_archive_file.h"
#include "fuzz/fuzz_check.h"
#include "tools/egaarc/images/ega_png_reader.h"
#include "tools/egaarc/reports/command_failure.h"

namespace {

using egaview::fuzzing::require;

constexpr std::size_t signature_bytes = 8;
constexpr std::size_t chunk_frame_bytes = 12;  // length, type, CRC

std::uint32_t big_endian_32(const std::uint8_t* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
         bytes[3];
}

// Gives each whole chunk after the signature the CRC of its type and data.
void fix_chunk_crcs(std::vector<std::uint8_t>& png) {
  std::size_t chunk = signature_bytes;
  while (chunk + chunk_frame_bytes <= png.size()) {
    const std::uint32_t length = big_endian_32(&png[chunk]);
    if (length > png.size() - chunk - chunk_frame_bytes) return;
    const std::size_t crc_at = chunk + 8 + length;
    const auto crc = static_cast<std::uint32_t>(crc32(0, &png[chunk + 4], static_cast<uInt>(length + 4)));
    for (std::size_t i = 0; i < 4; ++i) png[crc_at + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    chunk = crc_at + 4;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const egaview::fuzzing::FuzzArchiveFile file;
  std::vector<std::uint8_t> png(data, data + size);
  fix_chunk_crcs(png);
  file.write(png);
  // The last byte picks how colours are matched, so that each way is tried.
  constexpr egaview::egaarc::ColourMatching matchings[] = {egaview::egaarc::ColourMatching::exact,
                                                           egaview::egaarc::ColourMatching::nearest,
                                                           egaview::egaarc::ColourMatching::diffused};
  const auto matching = matchings[size == 0 ? 0 : data[size - 1] % std::size(matchings)];
  try {
    const egaview::Picture picture = egaview::egaarc::read_ega_png(file.name(), matching);
    const std::int64_t pixels = std::int64_t{picture.width()} * picture.height();
    require(pixels <= 8 * (1032 * static_cast<std::int64_t>(size) + 258), "the pixels fit the data");
  } catch (const egaview::egaarc::CommandFailure& failure) {
    const std::string_view message = failure.what();
    require(message.find('\n') == std::string_view::npos, "an error is one line");
    require(failure.code() == egaview::egaarc::ExitCode::problems_found,
            "a bad image is a problem in the file");
  }
  return 0;
}

// A record's pixel stream read from the archive file in blocks, where
// stopping in the zeros past the end of the file loses nothing a caller
// draws.
#include "tools/egaarc/files/archive_block_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "archive/fast_pixel_decoder.h"
#include "archive/memory_byte_source.h"
#include "archive/picture.h"
#include "archive/pixel_stream_decoder.h"
#include "tests/unit/test_support.h"

namespace egaview::egaarc {
namespace {

using testing::Bytes;
using testing::TempDir;

// Gives a picture the pixels it is given; the picture starts as colour 0
// like the cleared screen.
struct PictureSink {
  std::vector<std::uint8_t>* pixels;
  void codes(std::int64_t position, const std::uint8_t* codes, int count) const {
    std::copy_n(codes, count, pixels->begin() + position);
  }
  void run(std::int64_t position, std::int64_t count, std::uint8_t colour) const {
    std::fill_n(pixels->begin() + position, count, colour);
  }
};

// Stopping in the zeros past the end of the file draws the same picture as
// reading zeros there, and reads more than the file holds exactly when the
// stream needs it: random streams cut at every length, including runs whose
// count is completed by the first missing byte.
TEST(ArchiveBlockSource, StoppingInTheZerosLosesNoPixel) {
  TempDir dir;
  std::mt19937 random(2017);
  const PictureHeader header{3, 13, 40, 0};
  for (int trial = 0; trial < 300; ++trial) {
    Bytes stream(1 + random() % 24);
    // Few colours make many runs; 0xFF bytes make long run counts.
    for (std::uint8_t& byte : stream)
      byte = random() % 4 == 0 ? 0xFF : static_cast<std::uint8_t>(random() % 3 * 0x11 + random() % 2);
    const ArchiveFile file(dir.write_file("s.arc", stream));

    Picture with_zeros(header.width, header.height);
    MemoryByteSource zeros(stream);
    const std::int64_t bytes_with_zeros =
        decode_pixel_stream(header, zeros, with_zeros, DecodeExtent::whole_picture);

    std::vector<std::uint8_t> stopped(with_zeros.codes().size());
    const ArchiveBlockSource blocks(file, 0);
    const FastDecodeOptions options{PastStreamEnd::stop_in_zeros, blocks.bytes_in_file()};
    const std::int64_t bytes =
        fast_decode_linear(header, blocks, PictureSink{&stopped}, DecodeExtent::whole_picture, options);
    ASSERT_EQ(stopped, with_zeros.codes()) << "trial " << trial;
    ASSERT_EQ(bytes > std::ssize(stream), bytes_with_zeros > std::ssize(stream)) << "trial " << trial;
  }
}

}  // namespace
}  // namespace egaview::egaarc

// Reading a record's pixel stream from the archive file: zeros past its end,
// or a stop there that loses nothing its caller needs.
#include "tools/egaarc/file_byte_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "archive/picture.h"
#include "archive/pixel_stream_decoder.h"
#include "tests/unit/test_support.h"

namespace egaview::egaarc {
namespace {

using testing::Bytes;
using testing::TempDir;

// Reads count bytes from offset on, recording where the source stopped.
struct ReadOutcome {
  Bytes bytes;
  bool stopped = false;
  bool went_past_end = false;
};

ReadOutcome read_bytes(const ArchiveFile& file, std::int64_t offset, int count, PastFileEnd past_end) {
  FileByteSource source(file, offset, past_end);
  ReadOutcome outcome;
  try {
    for (int i = 0; i < count; ++i) outcome.bytes.push_back(source.next_byte());
  } catch (const StreamPastFileEnd&) {
    outcome.stopped = true;
  }
  outcome.went_past_end = source.went_past_file_end();
  return outcome;
}

TEST(FileByteSource, ReadsTheFileThenActsAsAskedAtItsEnd) {
  TempDir dir;
  const ArchiveFile file(dir.write_file("a.arc", {1, 2, 3, 4}));
  const struct {
    PastFileEnd past_end;
    Bytes bytes;
    bool stopped;
  } cases[] = {
      {PastFileEnd::read_zeros, {3, 4, 0, 0, 0}, false},
      {PastFileEnd::stop, {3, 4}, true},
      {PastFileEnd::stop_once_only_colour_0_follows, {3, 4, 0}, true},
  };
  for (const auto& c : cases) {
    const ReadOutcome outcome = read_bytes(file, 2, 5, c.past_end);
    EXPECT_EQ(outcome.bytes, c.bytes);
    EXPECT_EQ(outcome.stopped, c.stopped);
    EXPECT_TRUE(outcome.went_past_end);
  }
  EXPECT_FALSE(read_bytes(file, 0, 4, PastFileEnd::stop).went_past_end);
}

TEST(FileByteSource, ReadsAcrossItsBufferAndFromAnOffsetPastTheEnd) {
  TempDir dir;
  Bytes bytes(40000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  const ArchiveFile file(dir.write_file("a.arc", bytes));
  EXPECT_EQ(read_bytes(file, 5, 39995, PastFileEnd::stop).bytes, Bytes(bytes.begin() + 5, bytes.end()));
  EXPECT_EQ(read_bytes(file, 50000, 2, PastFileEnd::read_zeros).bytes, Bytes(2, 0));
}

// Draws every pixel it is given; starts as colour 0 like the cleared screen.
struct PictureSink {
  Picture& picture;
  void plot_pixel(int x, int y, int colour) { picture.plot_pixel(x, y, colour); }
};

// Stopping at the second byte past the end draws the same picture as reading
// zeros there: random streams cut at every length, including runs whose count
// is completed by the first missing byte.
TEST(FileByteSource, StopOnceOnlyColour0FollowsLosesNoPixel) {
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
    PictureSink zeros_sink{with_zeros};
    FileByteSource zeros(file, 0, PastFileEnd::read_zeros);
    decode_pixel_stream(header, zeros, zeros_sink, DecodeExtent::whole_picture);

    Picture stopped(header.width, header.height);
    PictureSink stopped_sink{stopped};
    FileByteSource stopping(file, 0, PastFileEnd::stop_once_only_colour_0_follows);
    try {
      decode_pixel_stream(header, stopping, stopped_sink, DecodeExtent::whole_picture);
    } catch (const StreamPastFileEnd&) {
    }
    ASSERT_EQ(stopped, with_zeros) << "trial " << trial;
  }
}

}  // namespace
}  // namespace egaview::egaarc

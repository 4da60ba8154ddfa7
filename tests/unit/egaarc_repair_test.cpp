// egaarc repair: random archives damaged as files get damaged give back
// every picture whose bytes were untouched, pixel-exact, in an archive that
// egaarc check passes; a sound archive comes back as it was, with exit 0.
#include "tools/egaarc/commands/repair_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "archive/memory_byte_source.h"
#include "archive/picture.h"
#include "archive/pixel_stream_decoder.h"
#include "tests/support/plain_stream_end.h"
#include "tests/unit/egaarc_test_support.h"
#include "tests/unit/test_support.h"

namespace egaview::egaarc {
namespace {

using testing::Bytes;
using testing::read_file;
using testing::run_tool;
using testing::TempDir;
using testing::ToolRun;

// Runs of random colours, some of them long enough for chains of 255 chunks.
Picture random_picture(std::mt19937& random, int width, int height) {
  return testing::random_runs_picture(random, width, height, [](std::mt19937& lengths) {
    return lengths() % 8 == 0 ? static_cast<int>(200 + lengths() % 900) : static_cast<int>(1 + lengths() % 6);
  });
}

struct Archive {
  std::vector<Picture> pictures;
  std::vector<RecordBytes> records;
  Bytes bytes;
  // Where each record starts and ends in bytes.
  std::vector<std::pair<std::int64_t, std::int64_t>> extents;
};

// The sizes such archives hold: the screen's, smaller ones, and larger ones
// that the viewer cuts, up to the largest width or height there is.
Picture random_sized_picture(std::mt19937& random) {
  const auto below = [&](int limit) { return static_cast<int>(1 + random() % static_cast<unsigned>(limit)); };
  switch (random() % 9) {
    case 0: return random_picture(random, 320, 200);
    case 1: return random_picture(random, 200, 120);
    case 2: return random_picture(random, 64, 48);
    case 3: return random_picture(random, 321, 7);
    case 4: return random_picture(random, 400, 250);
    case 5: return random_picture(random, 32767, below(2));
    case 6: return random_picture(random, below(2), 32767);
    case 7: return random_picture(random, below(4), below(150));
    default: return random_picture(random, below(200), below(150));
  }
}

// 3 to 9 pictures of random sizes.
Archive random_archive(std::mt19937& random) {
  Archive archive;
  const auto picture_count = static_cast<int>(3 + random() % 7);
  for (int i = 0; i < picture_count; ++i) {
    archive.pictures.push_back(random_sized_picture(random));
    archive.records.push_back(drawn_picture_record(archive.pictures.back()));
  }
  archive.bytes = archive_bytes(archive.records);
  std::int64_t offset = 7 + 3 * (picture_count + 1);
  for (const RecordBytes& record : archive.records) {
    archive.extents.emplace_back(offset, offset + std::ssize(record));
    offset += std::ssize(record);
  }
  return archive;
}

// The pictures of an archive as the viewer's table names them, decoded at
// their own size; a record of another kind or one whose stream ends past
// the end of the file fails the test.
std::vector<Picture> pictures_of(const Bytes& archive) {
  const auto value_at = [&](std::size_t at) {
    return archive.at(at) + 256 * archive.at(at + 1) + 65536 * archive.at(at + 2);
  };
  const int end_offset = value_at(1);
  std::vector<Picture> pictures;
  for (std::size_t entry = 7; value_at(entry) != end_offset; entry += 3) {
    const auto offset = static_cast<std::size_t>(value_at(entry));
    const PictureHeader header{
        static_cast<std::int16_t>(archive.at(offset) | archive.at(offset + 1) << 8),
        static_cast<std::int16_t>(archive.at(offset + 2) | archive.at(offset + 3) << 8),
        static_cast<std::int16_t>(archive.at(offset + 4) | archive.at(offset + 5) << 8), 0};
    EXPECT_EQ(header.kind, 3) << "record at " << offset;
    Picture picture(header.width, header.height);
    const auto stream = std::span(archive).subspan(offset + 8);
    MemoryByteSource source(stream);
    EXPECT_LE(decode_pixel_stream(header, source, picture, DecodeExtent::whole_picture), std::ssize(stream))
        << "record at " << offset;
    pictures.push_back(picture);
  }
  return pictures;
}

// Whether the damage always shows: bytes changed inside a stream may leave
// it the same length, and the archive then looks sound.
enum class Shows { always, maybe };

struct Damage {
  std::string name;
  Shows shows;
  // Damages the archive's bytes; returns the pictures whose bytes it touched.
  std::function<std::vector<std::size_t>(Archive&, std::mt19937&)> apply;
};

void overwrite(Bytes& bytes, std::int64_t begin, std::int64_t end,
               const std::function<std::uint8_t()>& value) {
  for (std::int64_t i = begin; i < end; ++i) bytes[static_cast<std::size_t>(i)] = value();
}

// A few bytes changed inside the pixel stream of one picture.
void change_stream(Archive& archive, std::size_t victim, std::mt19937& random) {
  const auto [begin, end] = archive.extents[victim];
  for (int i = 0; i < 3; ++i) {
    const auto at =
        static_cast<std::size_t>(begin + 8 + static_cast<std::int64_t>(random() % (end - begin - 8)));
    archive.bytes[at] = static_cast<std::uint8_t>(archive.bytes[at] ^ (1 + random() % 255));
  }
}

// The picture in the middle.
std::vector<std::size_t> change_a_stream(Archive& archive, std::mt19937& random) {
  const std::size_t victim = archive.pictures.size() / 2;
  change_stream(archive, victim, random);
  return {victim};
}

// The pictures on both sides of the one in the middle, which is left alone
// between two changed ones.
std::vector<std::size_t> change_both_neighbours(Archive& archive, std::mt19937& random) {
  const std::size_t alone = archive.pictures.size() / 2;
  change_stream(archive, alone - 1, random);
  change_stream(archive, alone + 1, random);
  return {alone - 1, alone + 1};
}

const std::vector<Damage>& damages() {
  static const std::vector<Damage> all = {
      {"table zeroed", Shows::always,
       [](Archive& a, std::mt19937&) {
         overwrite(a.bytes, 0, a.extents.front().first, [] { return std::uint8_t{0}; });
         return std::vector<std::size_t>{};
       }},
      {"table overwritten with random bytes", Shows::always,
       [](Archive& a, std::mt19937& random) {
         overwrite(a.bytes, 7, a.extents.front().first, [&] { return static_cast<std::uint8_t>(random()); });
         return std::vector<std::size_t>{};
       }},
      {"entries overwritten with offsets into the file", Shows::always,
       [](Archive& a, std::mt19937& random) {
         const std::int64_t table_end = a.extents.front().first;
         const auto size = static_cast<std::uint32_t>(a.bytes.size());
         for (std::int64_t entry = 7; entry + 3 < table_end; entry += 3) {
           const std::uint32_t value = static_cast<std::uint32_t>(table_end) + random() % (size - table_end);
           for (int i = 0; i < 3; ++i)
             a.bytes[static_cast<std::size_t>(entry + i)] = static_cast<std::uint8_t>(value >> (8 * i));
         }
         return std::vector<std::size_t>{};
       }},
      {"end offset lost", Shows::always,
       [](Archive& a, std::mt19937&) {
         overwrite(a.bytes, 1, 4, [] { return std::uint8_t{0x5A}; });
         return std::vector<std::size_t>{};
       }},
      {"file cut inside its last picture", Shows::always,
       [](Archive& a, std::mt19937&) {
         const auto [begin, end] = a.extents.back();
         a.bytes.resize(static_cast<std::size_t>(begin + 8 + (end - begin - 8) / 2));
         return std::vector<std::size_t>{a.pictures.size() - 1};
       }},
      {"a few bytes changed inside one picture's stream", Shows::maybe, change_a_stream},
      {"table zeroed and a few bytes changed inside one picture's stream", Shows::always,
       [](Archive& a, std::mt19937& random) {
         overwrite(a.bytes, 0, a.extents.front().first, [] { return std::uint8_t{0}; });
         return change_a_stream(a, random);
       }},
      {"table zeroed and a few bytes changed inside the streams on both sides of one picture", Shows::always,
       [](Archive& a, std::mt19937& random) {
         overwrite(a.bytes, 0, a.extents.front().first, [] { return std::uint8_t{0}; });
         return change_both_neighbours(a, random);
       }},
  };
  return all;
}

class Repair : public ::testing::Test {
 protected:
  ToolRun repair(const Bytes& damaged, std::vector<std::string> options = {}) {
    const std::string in = dir.write_file("damaged.arc", damaged).string();
    std::vector<std::string> arguments = {"repair", in, out.string(), "--force"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return run_tool(arguments);
  }

  TempDir dir;
  std::filesystem::path out = dir.path() / "repaired.arc";
};

TEST_F(Repair, EveryUntouchedPictureComesBackPixelExactFromEveryDamage) {
  for (const Damage& damage : damages()) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
      SCOPED_TRACE(damage.name + ", seed " + std::to_string(seed));
      std::mt19937 random(seed);
      Archive archive = random_archive(random);
      const std::vector<std::size_t> touched = damage.apply(archive, random);

      const ToolRun run = repair(archive.bytes);
      if (damage.shows == Shows::always || run.status != 0) {
        EXPECT_EQ(run.status, 1) << run.out << run.err;
      }
      const std::vector<Picture> repaired = pictures_of(read_file(out));
      // The untouched pictures in file order, each matched by a later
      // picture of the repaired archive; at most the touched ones besides.
      auto next = repaired.begin();
      for (std::size_t i = 0; i < archive.pictures.size(); ++i) {
        if (std::find(touched.begin(), touched.end(), i) != touched.end()) continue;
        next = std::find(next, repaired.end(), archive.pictures[i]);
        ASSERT_NE(next, repaired.end()) << "picture " << i << " is missing\n" << run.out;
        ++next;
      }
      EXPECT_LE(repaired.size(), archive.pictures.size()) << run.out;
      EXPECT_EQ(run_tool({"check", out.string()}).status, 0) << run_tool({"check", out.string()}).out;
    }
  }
}

TEST_F(Repair, ASoundArchiveComesBackAsItWasWithExit0) {
  std::mt19937 random(5);
  const Archive archive = random_archive(random);
  const ToolRun run = repair(archive.bytes);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(read_file(out), archive.bytes);
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), std::ssize(archive.pictures) + 1) << run.out;
  EXPECT_EQ(run.out.find("found by the scan"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("no record explains"), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "");
}

// Two copies of the format's worked example, 16 bytes each, with the table
// of one entry zeroed: the first record is taken where the table would end,
// the second where the first ends, and the report says so.
TEST_F(Repair, ReportsEachRecordAndTheBytesNoRecordExplains) {
  const Bytes record = testing::picture_record(3, 8, 2, testing::worked_example_stream);
  Bytes damaged = testing::archive_of({record, record});
  std::fill(damaged.begin() + 1, damaged.begin() + 16, 0);
  damaged.insert(damaged.end(), {0x1A, 0x1A, 0x1A});  // padding to a block, as a transfer leaves it
  const ToolRun run = repair(damaged);
  const std::string in = (dir.path() / "damaged.arc").string();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            in + ": the end offset is 0, so the offset table closes before its first entry\n" + in +
                ": offset 16: picture 8 x 2, 16 bytes, found by the scan, its stream ending where "
                "another picture's header begins\n" +
                in +
                ": offset 32: picture 8 x 2, 16 bytes, found by the scan where the record before ends\n" +
                in + ": offsets 7 to 15, 9 bytes: no record explains them\n" + in +
                ": offsets 48 to 50, 3 bytes: no record explains them\n" + out.string() +
                ": 2 records written, 2 of them pictures\n");
  EXPECT_EQ(read_file(out), testing::archive_of({record, record}));

  // --quiet: the summary alone, in the singular for one record.
  damaged = testing::archive_of({record});
  std::fill(damaged.begin() + 1, damaged.begin() + 13, 0);
  const ToolRun quiet = repair(damaged, {"--quiet"});
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.out, out.string() + ": 1 record written, 1 of them a picture\n");
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(read_file(out), testing::archive_of({record}));
}

// Zeroes the end offset and the table of an archive of count records.
Bytes with_table_zeroed(Bytes archive, std::size_t count) {
  std::fill(archive.begin() + 1, archive.begin() + 7 + 3 * static_cast<std::ptrdiff_t>(count + 1), 0);
  return archive;
}

// Which rule of the scan found each record, in the report: where the table
// ends, where the record before ends, a stream ending at a header, at the
// end of the file, and at a record found (working backwards over what a
// damaged picture's stream ran on over).
TEST_F(Repair, EachRecordFoundByTheScanIsReportedWithTheRuleThatFoundIt) {
  const Bytes worked = testing::picture_record(3, 8, 2, testing::worked_example_stream);
  const std::string in = (dir.path() / "damaged.arc").string();

  // The table closes, but its one entry names no record.
  Bytes entry_lost = testing::archive_of({worked});
  std::fill(entry_lost.begin() + 7, entry_lost.begin() + 10, 0);
  EXPECT_NE(
      repair(entry_lost)
          .out.find(in +
                    ": offset 13: picture 8 x 2, 16 bytes, found by the scan where the offset table ends\n"),
      std::string::npos);

  // Five records at 25, 41, 57, 73 and 89; the second one's width is
  // changed so that its stream runs on over the third and ends inside the
  // fourth's stream.
  const auto changed_width = [&] {
    const Bytes after = testing::archive_of({worked, worked, worked, worked, worked});
    for (int width = 1; width < 5000; ++width) {
      const PictureHeader header{3, static_cast<std::int16_t>(width), 1, 0};
      const std::optional<std::int64_t> length =
          testing::plain_stream_length_bytes(header, std::span(after).subspan(41 + 8));
      if (length && 41 + 8 + *length > 73 + 8 && 41 + 8 + *length < 89) return width;
    }
    return 0;
  }();
  ASSERT_NE(changed_width, 0);
  Bytes overrun = with_table_zeroed(testing::archive_of({worked, worked, worked, worked, worked}), 5);
  overrun[41 + 2] = static_cast<std::uint8_t>(changed_width);
  overrun[41 + 3] = static_cast<std::uint8_t>(changed_width >> 8);
  overrun[41 + 4] = 1;
  const ToolRun run = repair(overrun);
  for (const std::string& line : {
           std::string(
               "offset 25: picture 8 x 2, 16 bytes, found by the scan, its stream ending where another "
               "picture's header begins\n"),
           "offset 41: picture " + std::to_string(changed_width) + " x 1, ",
           std::string("found by the scan where the record before ends\n"),
           std::string(
               "offset 57: picture 8 x 2, 16 bytes, found by the scan, its stream ending where the record "
               "after begins\n"),
           std::string(
               "offset 73: picture 8 x 2, 16 bytes, found by the scan, its stream ending where the record "
               "after begins\n"),
           std::string(
               "offset 89: picture 8 x 2, 16 bytes, found by the scan, its stream ending where the file "
               "ends\n"),
       }) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
  }
  const std::vector<Picture> repaired = pictures_of(read_file(out));
  ASSERT_EQ(repaired.size(), 5U) << run.out;
  for (const std::size_t intact : {0U, 2U, 3U, 4U}) EXPECT_EQ(repaired[intact], repaired[0]) << intact;
}

// Between records overwritten whole, headers and all, nothing confirms a
// picture's stream: one no larger than the screen is kept, a larger one is
// not, and its bytes are reported as explained by no record.
TEST_F(Repair, APictureThatNothingConfirmsIsKeptOnlyWhenNoLargerThanTheScreen) {
  std::mt19937 random(9);
  const Picture small = random_picture(random, 64, 48);
  const Picture wide = random_picture(random, 321, 7);
  const Bytes overwritten(40, 0x11);
  const Bytes small_record = drawn_picture_record(small);
  const Bytes wide_record = drawn_picture_record(wide);
  const Bytes damaged = with_table_zeroed(
      testing::archive_of({overwritten, small_record, overwritten, wide_record, overwritten}), 5);
  const ToolRun run = repair(damaged);
  EXPECT_EQ(run.status, 1);
  const std::int64_t small_at = 7 + 3 * 6 + 40;
  const std::int64_t wide_at = small_at + std::ssize(small_record) + 40;
  EXPECT_NE(
      run.out.find("offset " + std::to_string(small_at) + ": picture 64 x 48, " +
                   std::to_string(small_record.size()) +
                   " bytes, found by the scan, no larger than the screen, its stream followed by bytes no "
                   "record explains\n"),
      std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("picture 321 x 7"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("offsets " + std::to_string(wide_at - 40) + " to " +
                         std::to_string(damaged.size() - 1) + ", "),
            std::string::npos)
      << run.out;
  EXPECT_EQ(pictures_of(read_file(out)), std::vector<Picture>{small});
}

// Entries need not ascend and may repeat; the repaired table names each
// record once, in file order, which counts as a repair.
TEST_F(Repair, ATableOutOfFileOrderOrNamingARecordTwiceComesBackInFileOrder) {
  const Bytes first = testing::picture_record(3, 8, 2, testing::worked_example_stream);
  const Bytes second = testing::picture_record(3, 1, 1, {0x70});
  const Bytes in_order = testing::archive_of({first, second});
  for (const std::vector<int>& order : {std::vector<int>{1, 0}, std::vector<int>{0, 1, 0}}) {
    const auto table_end = static_cast<std::int32_t>(7 + 3 * (order.size() + 1));
    const std::vector<std::int32_t> offsets = {table_end, table_end + 16};
    std::vector<std::int32_t> entries;
    for (const int record : order) entries.push_back(offsets[static_cast<std::size_t>(record)]);
    entries.push_back(table_end + 25);
    Bytes damaged = testing::table_file(table_end + 25, entries);
    damaged.insert(damaged.end(), first.begin(), first.end());
    damaged.insert(damaged.end(), second.begin(), second.end());
    const ToolRun run = repair(damaged);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_EQ(pictures_of(read_file(out)), pictures_of(in_order)) << run.out;
    EXPECT_EQ(run_tool({"check", out.string()}).status, 0);
  }
}

TEST_F(Repair, RecordsOfAnotherKindThatTheTableNamesKeepTheirPlace) {
  const Bytes picture = testing::picture_record(3, 8, 2, testing::worked_example_stream);
  const Bytes other = testing::picture_record(7, 1, 1, {});
  const ToolRun run = repair(testing::archive_of({picture, other, picture}));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("offset 35: kind 7, 8 bytes, named by the table, kept in its place\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(read_file(out), testing::archive_of({picture, other, picture}));
}

// Records of another kind that stand between two records, as an archive
// written with them holds them, are their own bytes: no picture is looked
// for inside them. Here the first one's header holds, one byte in, that of
// a picture of 2 x 1 whose stream (0, then 0 0 and a run count of 1) would
// end inside the second one's header.
TEST_F(Repair, NoPictureIsLookedForInsideRecordsOfAnotherKindBetweenTwoRecords) {
  const Bytes holding_a_header = {0x00, 0x03, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00};  // kind 768
  const Bytes other = {0x05, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00};             // kind 5
  const Bytes picture = testing::picture_record(3, 8, 2, testing::worked_example_stream);
  const Bytes archive = testing::archive_of({holding_a_header, other, picture});
  const ToolRun run = repair(archive);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out.find("found by the scan"), std::string::npos) << run.out;
  EXPECT_EQ(read_file(out), archive);
}

TEST_F(Repair, APictureCutByTheEndOfTheFileIsLeftOutOrCompletedWithColour0) {
  const Bytes picture = testing::picture_record(3, 8, 2, testing::worked_example_stream);
  Bytes damaged = testing::archive_of({picture, picture});
  damaged.resize(damaged.size() - 3);  // the second stream loses 3F E0 and the byte before

  const ToolRun left_out = repair(damaged);
  EXPECT_EQ(left_out.status, 1);
  EXPECT_NE(
      left_out.out.find("offset 32: picture 8 x 2, 13 bytes, named by the table, its pixel stream cut by "
                        "the end of the file: left out (--keep-cut keeps it)\n"),
      std::string::npos)
      << left_out.out;
  EXPECT_EQ(pictures_of(read_file(out)).size(), 1U);

  const ToolRun kept = repair(damaged, {"--keep-cut"});
  EXPECT_EQ(kept.status, 1);
  EXPECT_NE(kept.out.find("cut by the end of the file: kept, completed with colour 0\n"), std::string::npos)
      << kept.out;
  const std::vector<Picture> repaired = pictures_of(read_file(out));
  ASSERT_EQ(repaired.size(), 2U);
  // As the viewer draws it: the stream read on as zeros, 44 04 99 00 12 then
  // 00 00: codes 2 and 0 and a run of 0s.
  Picture expected(8, 2);
  const std::vector<int> codes = {4, 4, 4, 4, 4, 4, 9, 9, 1, 2, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 16; ++i) expected.plot_pixel(i % 8, i / 8, codes[static_cast<std::size_t>(i)]);
  EXPECT_EQ(repaired[1], expected);
  EXPECT_EQ(run_tool({"check", out.string()}).status, 0);
}

// Random bytes with a full-screen picture's header every 64 bytes: every
// header is a candidate whose stream decodes through the ones after it.
// Whatever the scan takes, the archive written passes check.
TEST_F(Repair, BytesFullOfFalseHeadersGiveASoundArchive) {
  std::mt19937 random(11);
  Bytes bytes(1 << 18);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
  const Bytes header = {3, 0, 0x40, 0x01, 0xC8, 0x00, 0, 0};
  for (std::size_t at = 7; at + header.size() <= bytes.size(); at += 64)
    std::copy(header.begin(), header.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  const ToolRun run = repair(bytes);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run_tool({"check", out.string()}).status, 0);
}

// Random bytes hold headers of kind 3 of every size, most of whose streams
// end inside the file; none is taken for a picture.
TEST_F(Repair, RandomBytesGiveNoPicture) {
  for (const unsigned seed : {21U, 22U, 23U, 24U}) {
    std::mt19937 random(seed);
    Bytes bytes(1 << 20);
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
    const ToolRun run = repair(bytes);
    EXPECT_EQ(run.status, 1) << "seed " << seed;
    EXPECT_EQ(run.out.find(": picture "), std::string::npos) << "seed " << seed << "\n" << run.out;
  }
}

TEST_F(Repair, WritesNothingOverAnExistingFileOrWithoutPictures) {
  const std::string in = dir.write_file("in.arc", testing::worked_example_archive).string();
  dir.write_file("repaired.arc", {1, 2, 3});
  const ToolRun refused = run_tool({"repair", in, out.string()});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "egaarc: " + out.string() + ": already exists (--force replaces it)\n");
  EXPECT_EQ(read_file(out), (Bytes{1, 2, 3}));

  const std::string empty = dir.write_file("nothing.arc", Bytes(100, 0)).string();
  const ToolRun nothing = run_tool({"repair", empty, (dir.path() / "new.arc").string()});
  EXPECT_EQ(nothing.status, 1);
  EXPECT_EQ(nothing.err, "egaarc: " + empty + ": no picture records found; nothing written\n");
  EXPECT_EQ(dir.listing(), (std::vector<std::string>{"in.arc", "nothing.arc", "repaired.arc"}));

  EXPECT_EQ(run_tool({"repair", in}).status, 2);
  EXPECT_EQ(run_tool({"repair", in, out.string(), "--keep"}).status, 2);
}

TEST_F(Repair, CheckPointsToRepairWhenTheTableIsDamaged) {
  Bytes damaged = testing::worked_example_archive;
  std::fill(damaged.begin() + 1, damaged.begin() + 4, 0);
  const std::string in = dir.write_file("in.arc", damaged).string();
  const ToolRun run = run_tool({"check", in});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find(in + ": egaarc repair may recover the pictures from the records themselves\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run_tool({"check", dir.write_file("sound.arc", testing::worked_example_archive).string()})
                .out.find("egaarc repair"),
            std::string::npos);
}

}  // namespace
}  // namespace egaview::egaarc

/*
 * Turns pictures into records and records into one archive in memory. A picture is encoded to a
 * pixel stream and put behind its header words. archive_bytes then checks the total length and
 * writes header, offset table and records in a single pass, with every offset computed from the
 * record sizes beforehand.
 */
#include "archive/archive_writer.h"

#include <stdexcept>

#include "archive/offset_table_layout.h"
#include "archive/run_length_encoder.h"

namespace egaview {

namespace {

// Low byte first. The unsigned cast keeps the bit pattern of a negative value, so -2 becomes FE
// FF.
void append_word(std::vector<std::uint8_t>& bytes, std::int16_t value) {
  const auto bits = static_cast<std::uint16_t>(value);
  bytes.push_back(static_cast<std::uint8_t>(bits & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(bits >> 8));
}

// Low byte first, so 0x012345 becomes 45 23 01. Bits above the 24th are dropped silently;
// archive_bytes checks the length before calling this.
void append_24_bit_value(std::vector<std::uint8_t>& bytes, std::size_t value) {
  for (int shift = 0; shift < 24; shift += 8)
    bytes.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
}

}  // namespace

RecordBytes picture_record(const PictureHeader& header, std::span<const std::uint8_t> body) {
  RecordBytes record;
  record.reserve(picture_header_size_bytes + body.size());
  append_word(record, header.kind);
  append_word(record, header.width);
  append_word(record, header.height);
  append_word(record, header.fourth_word);
  record.insert(record.end(), body.begin(), body.end());
  return record;
}

RecordBytes drawn_picture_record(const Picture& picture) {
  const PictureHeader header{drawn_picture_kind, picture.width(), picture.height(), 0};
  return picture_record(header, encode_pixel_stream(picture.codes()));
}

std::int64_t archive_length_bytes(std::int64_t record_count, std::int64_t record_bytes) {
  if (record_count > max_table_entries) throw std::length_error("an archive holds at most 16,384 pictures");
  const std::int64_t length =
      archive_header_size_bytes + table_entry_size_bytes * (record_count + 1) + record_bytes;
  if (length >= offset_limit) throw std::length_error("an archive must be shorter than 16 MiB");
  return length;
}

std::vector<std::uint8_t> archive_bytes(std::span<const RecordBytes> records) {
  std::int64_t record_bytes = 0;
  for (const RecordBytes& record : records) {
    if (record.empty()) throw std::invalid_argument("a picture record cannot be empty");
    record_bytes += std::ssize(record);
  }
  const auto end_offset = static_cast<std::size_t>(archive_length_bytes(std::ssize(records), record_bytes));
  const std::size_t records_start =
      std::size_t{archive_header_size_bytes} + std::size_t{table_entry_size_bytes} * (records.size() + 1);

  std::vector<std::uint8_t> archive;
  archive.reserve(end_offset);
  archive.push_back(0);  // byte 0 and bytes 4 to 6 are never read
  append_24_bit_value(archive, end_offset);
  append_24_bit_value(archive, 0);
  // Two records of 10 and 20 bytes start at 7 + 3 * 3 = 16, which gives the entries 16 and 26 and
  // the closing entry 46.
  std::size_t offset = records_start;
  for (const RecordBytes& record : records) {
    append_24_bit_value(archive, offset);
    offset += record.size();
  }
  // No record is empty, so every entry before this one is smaller and a reader cannot stop early.
  append_24_bit_value(archive, end_offset);
  for (const RecordBytes& record : records) archive.insert(archive.end(), record.begin(), record.end());
  return archive;
}

}  // namespace egaview

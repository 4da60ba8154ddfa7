#include "tools/egaarc/record_scan.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_map>

#include "archive/memory_byte_source.h"
#include "archive/offset_table_layout.h"
#include "archive/offset_table_scan.h"
#include "archive/stream_end_finder.h"

namespace egaview::egaarc {

namespace {

enum class Start { nothing, picture, cut_picture };

// What starts at an offset, read as a kind-3 record of any size.
struct RecordStart {
  Start start = Start::nothing;
  PictureHeader header;
  std::int64_t end = 0;  // for a picture, the first byte after its stream
};

// A record the table names, before the scan fills the gaps between them.
struct NamedRecord {
  std::int64_t offset;
  FoundKind kind;
  PictureHeader header;
  std::int64_t end;
};

// The offset table as far as it can be trusted.
struct TableReading {
  bool closes = false;
  // The first byte after the table: after the closing entry, or where the
  // first record it names begins; the archive's header alone when no entry
  // names a record.
  std::int64_t table_end = first_entry_file_offset;
  std::vector<std::int64_t> entries;
};

class Scanner {
 public:
  explicit Scanner(std::span<const std::uint8_t> bytes)
      : bytes_(bytes), size_(static_cast<std::int64_t>(bytes.size())), finder_(bytes) {}

  RecordScan scan() {
    const TableReading table = read_table();
    std::vector<NamedRecord> named = named_records(table);
    walk(table, named);
    return finish(table, named);
  }

 private:
  // The bytes from offset on, zeros past their end.
  MemoryByteSource source_at(std::int64_t offset) const {
    return MemoryByteSource(bytes_.subspan(static_cast<std::size_t>(std::min(offset, size_))));
  }

  PictureHeader header_at(std::int64_t offset) const {
    MemoryByteSource source = source_at(offset);
    return read_picture_header(source);
  }

  std::uint8_t byte_at(std::int64_t offset) const {
    return offset < size_ ? bytes_[static_cast<std::size_t>(offset)] : std::uint8_t{0};
  }

  bool header_in_file(std::int64_t offset) const {
    return offset >= 0 && offset + picture_header_size_bytes <= size_;
  }

  const RecordStart& record_at(std::int64_t offset) {
    const auto [known, is_new] = starts_.try_emplace(offset);
    if (!is_new) return known->second;
    RecordStart& record = known->second;
    if (!header_in_file(offset)) return record;
    record.header = header_at(offset);
    if (record.header.kind != drawn_picture_kind || record.header.width < 1 || record.header.height < 1)
      return record;
    const std::optional<std::int64_t> end = finder_.stream_end(
        offset + picture_header_size_bytes, std::int64_t{record.header.width} * record.header.height);
    record.start = end ? Start::picture : Start::cut_picture;
    record.end = end.value_or(size_);
    return record;
  }

  // Whether a search takes offset for the start of a picture's header.
  bool plausible_header(std::int64_t offset) const {
    if (byte_at(offset) != drawn_picture_kind || byte_at(offset + 1) != 0 || !header_in_file(offset))
      return false;
    const PictureHeader header = header_at(offset);
    return header.width >= 1 && header.width <= largest_searched_width_px && header.height >= 1 &&
           header.height <= largest_searched_height_px;
  }

  // The entries up to the closing one. Of a table that does not close, only
  // the entries before the first that names no picture are taken, since
  // past it the entries may be anything, the records' bytes among them. No
  // entry is read at or past the first picture an entry names.
  TableReading read_table() {
    MemoryByteSource end_offset_bytes = source_at(end_offset_file_offset);
    const std::int32_t end_offset = read_24_bit_value(end_offset_bytes);
    // Every entry that starts inside the file, up to one more than the
    // viewer can hold.
    const std::int64_t entries_in_file =
        std::max<std::int64_t>(0, size_ - first_entry_file_offset + table_entry_size_bytes - 1) /
        table_entry_size_bytes;
    std::vector<std::int32_t> entries;
    MemoryByteSource entry_bytes = source_at(first_entry_file_offset);
    const TableScan scan = scan_offset_table(end_offset, entry_bytes,
                                             std::min<std::int64_t>(entries_in_file, max_table_entries + 1),
                                             [&](std::int32_t entry) { entries.push_back(entry); });

    TableReading table;
    std::int64_t first_named = std::numeric_limits<std::int64_t>::max();
    std::optional<std::size_t> first_not_named;
    for (const std::int32_t entry : entries) {
      const std::int64_t entry_offset =
          first_entry_file_offset + table_entry_size_bytes * std::ssize(table.entries);
      if (entry_offset >= first_named) break;
      table.entries.push_back(entry);
      if (entry >= entry_offset + table_entry_size_bytes && record_at(entry).start == Start::picture) {
        if (!first_not_named) first_named = std::min<std::int64_t>(first_named, entry);
      } else if (!first_not_named) {
        first_not_named = table.entries.size() - 1;
      }
    }
    if (scan.end == TableEnd::closing_entry && table.entries.size() == entries.size() &&
        scan.stop_file_offset() <= first_named) {
      table.closes = true;
      table.table_end = scan.stop_file_offset();
      return table;
    }
    if (first_not_named) table.entries.resize(*first_not_named);
    if (!table.entries.empty()) {
      table.table_end = std::min<std::int64_t>(
          first_entry_file_offset + table_entry_size_bytes * std::ssize(table.entries), first_named);
    }
    return table;
  }

  // The records the table's entries name, each once, in file order: the
  // pictures, and the records of another kind when the table closes and they
  // lie inside no picture.
  std::vector<NamedRecord> named_records(const TableReading& table) {
    std::vector<std::int64_t> offsets(table.entries.begin(), table.entries.end());
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    std::vector<NamedRecord> pictures;
    std::vector<NamedRecord> others;
    for (const std::int64_t offset : offsets) {
      if (offset < table.table_end || !header_in_file(offset)) continue;
      const RecordStart& record = record_at(offset);
      switch (record.start) {
        case Start::picture:
          pictures.push_back({offset, FoundKind::picture, record.header, record.end});
          break;
        case Start::cut_picture:
          pictures.push_back({offset, FoundKind::cut_picture, record.header, record.end});
          break;
        case Start::nothing:
          if (table.closes)
            others.push_back(
                {offset, FoundKind::other_record, header_at(offset), offset + picture_header_size_bytes});
          break;
      }
    }
    // Both lists ascend, so one pass finds how far the pictures that start
    // before each other record reach.
    std::vector<NamedRecord> named = pictures;
    std::int64_t reach = 0;
    auto picture = pictures.begin();
    for (const NamedRecord& other : others) {
      for (; picture != pictures.end() && picture->offset < other.offset; ++picture) {
        if (picture->kind == FoundKind::picture) reach = std::max(reach, picture->end);
      }
      if (reach <= other.offset) named.push_back(other);
    }
    std::sort(named.begin(), named.end(),
              [](const NamedRecord& a, const NamedRecord& b) { return a.offset < b.offset; });
    // A cut picture takes the bytes up to the next record the table names.
    for (std::size_t i = 0; i < named.size(); ++i) {
      if (named[i].kind == FoundKind::cut_picture && i + 1 < named.size())
        named[i].end = std::max(named[i + 1].offset, named[i].offset + picture_header_size_bytes);
    }
    return named;
  }

  void add(std::int64_t offset, std::int64_t end, const PictureHeader& header, RecordSource source,
           FoundKind kind) {
    found_.push_back(FoundRecord{offset, end - offset, header, source, kind});
  }

  // Whether a picture found by the search, ending at end, is followed by
  // what an archive holds after a record.
  bool followed_as_records_are(std::int64_t end, std::int64_t gap_end) {
    return end == size_ || end == gap_end || record_at(end).start != Start::nothing;
  }

  // The first offset in [from, to) where a plausible picture starts whose
  // stream ends inside the file, at or before to, followed as records are.
  std::optional<std::int64_t> search(std::int64_t from, std::int64_t to) {
    for (std::int64_t offset = from; offset < to && offset + picture_header_size_bytes <= size_; ++offset) {
      if (!plausible_header(offset)) continue;
      const RecordStart& record = record_at(offset);
      if (record.start != Start::picture || record.end > to) continue;
      if (followed_as_records_are(record.end, to)) return offset;
    }
    return std::nullopt;
  }

  // Fills the gaps between the records the table names: from the end of
  // each record on, records that follow one another, and where none starts,
  // a search from just after the start of the record before, since a
  // damaged stream may have run on past the next record's start.
  void walk(const TableReading& table, const std::vector<NamedRecord>& named) {
    std::int64_t cursor = table.table_end;
    std::optional<std::int64_t> last_start;
    std::size_t next_named = 0;
    for (;;) {
      for (; next_named < named.size() && named[next_named].offset <= cursor; ++next_named) {
        const NamedRecord& record = named[next_named];
        add(record.offset, record.end, record.header, RecordSource::table, record.kind);
        if (record.end > cursor) {
          cursor = record.end;
          last_start = record.offset;
        }
      }
      if (cursor >= size_) return;
      const std::int64_t gap_end = next_named < named.size() ? named[next_named].offset : size_;
      const RecordStart& here = record_at(cursor);
      if (here.start == Start::picture) {
        add(cursor, here.end, here.header, RecordSource::scan, FoundKind::picture);
        last_start = cursor;
        cursor = here.end;
        continue;
      }
      const RecordStart at_cursor = here;
      const std::optional<std::int64_t> found =
          search(std::max(table.table_end, last_start ? *last_start + 1 : cursor + 1), gap_end);
      last_start.reset();
      if (at_cursor.start == Start::cut_picture && (!found || *found > cursor)) {
        const std::int64_t end = found.value_or(gap_end);
        add(cursor, std::max(end, cursor + picture_header_size_bytes), at_cursor.header, RecordSource::scan,
            FoundKind::cut_picture);
        cursor = end;
        continue;
      }
      cursor = found.value_or(gap_end);
    }
  }

  RecordScan finish(const TableReading& table, const std::vector<NamedRecord>& named) {
    RecordScan scan;
    std::stable_sort(found_.begin(), found_.end(), [](const FoundRecord& a, const FoundRecord& b) {
      return a.offset < b.offset ||
             (a.offset == b.offset && a.source == RecordSource::table && b.source == RecordSource::scan);
    });
    // A record of another kind that lies inside a picture found is a table
    // entry that points into the picture's bytes, not a record.
    std::int64_t picture_reach = 0;
    for (const FoundRecord& record : found_) {
      if (!scan.records.empty() && scan.records.back().offset == record.offset) continue;
      if (record.kind == FoundKind::other_record && record.offset < picture_reach) continue;
      if (record.kind == FoundKind::picture)
        picture_reach = std::max(picture_reach, record.offset + record.length_bytes);
      scan.records.push_back(record);
    }

    std::int64_t explained_to = table.table_end;
    for (const FoundRecord& record : scan.records) {
      if (record.offset > explained_to) scan.unexplained.push_back({explained_to, record.offset});
      explained_to = std::max(explained_to, record.offset + record.length_bytes);
    }
    if (explained_to < size_) scan.unexplained.push_back({explained_to, size_});

    scan.archive_sound = table_sound(table, named) && scan.unexplained.empty() &&
                         std::all_of(scan.records.begin(), scan.records.end(),
                                     [](const FoundRecord& r) { return r.source == RecordSource::table; });
    return scan;
  }

  // The table closes within the file and names, in file order and each
  // once, pictures that end inside the file and do not overlap.
  bool table_sound(const TableReading& table, const std::vector<NamedRecord>& named) const {
    if (!table.closes || table.table_end > size_ || table.entries.empty() ||
        std::ssize(table.entries) > max_table_entries || named.size() != table.entries.size())
      return false;
    for (std::size_t i = 0; i < named.size(); ++i) {
      if (named[i].kind != FoundKind::picture || named[i].offset != table.entries[i]) return false;
      if (i + 1 < named.size() && named[i].end > named[i + 1].offset) return false;
    }
    return true;
  }

  std::span<const std::uint8_t> bytes_;
  std::int64_t size_;
  StreamEndFinder finder_;
  std::unordered_map<std::int64_t, RecordStart> starts_;
  std::vector<FoundRecord> found_;
};

}  // namespace

RecordScan scan_records(std::span<const std::uint8_t> bytes) { return Scanner(bytes).scan(); }

}  // namespace egaview::egaarc

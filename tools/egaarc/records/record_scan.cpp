#include "tools/egaarc/records/record_scan.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <unordered_set>

#include "archive/memory_byte_source.h"
#include "archive/offset_table_layout.h"
#include "archive/offset_table_scan.h"
#include "tools/egaarc/records/picture_starts.h"

namespace egaview::egaarc {

namespace {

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

// A picture the scan takes, and the rule that took it.
struct Taken {
  std::int64_t offset;
  FoundBy found_by;
};

// Whether a picture that nothing confirms is taken when no larger than the
// screen.
enum class Unconfirmed { refused, screen_sized_taken };

bool screen_sized(const PictureHeader& header) {
  return header.width <= largest_unconfirmed_width_px && header.height <= largest_unconfirmed_height_px;
}

class Scanner {
 public:
  explicit Scanner(std::span<const std::uint8_t> bytes)
      : bytes_(bytes),
        size_(static_cast<std::int64_t>(bytes.size())),
        starts_(bytes, first_entry_file_offset) {}

  RecordScan scan() {
    const TableReading table = read_table();
    const std::vector<NamedRecord> named = named_records(table);
    walk(table, named);
    std::vector<std::int64_t> looked_back_from = {size_};
    for (const FoundRecord& record : found_) looked_back_from.push_back(record.offset);
    work_backwards(table, std::move(looked_back_from));
    const std::size_t before_filling = found_.size();
    fill_unconfirmed(table);
    looked_back_from.clear();
    for (std::size_t i = before_filling; i < found_.size(); ++i) looked_back_from.push_back(found_[i].offset);
    work_backwards(table, std::move(looked_back_from));
    return finish(table, named);
  }

 private:
  // The bytes from offset on, zeros past their end.
  MemoryByteSource source_at(std::int64_t offset) const {
    return MemoryByteSource(bytes_.subspan(static_cast<std::size_t>(std::min(offset, size_))));
  }

  bool header_in_file(std::int64_t offset) const {
    return offset >= 0 && offset + picture_header_size_bytes <= size_;
  }

  bool picture_at(std::int64_t offset) {
    const PictureStart* start = starts_.at(offset);
    return start != nullptr && starts_.stream_end(*start);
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
      if (entry >= entry_offset + table_entry_size_bytes && picture_at(entry)) {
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
      if (const PictureStart* start = starts_.at(offset)) {
        if (const std::optional<std::int64_t> end = starts_.stream_end(*start)) {
          pictures.push_back({offset, FoundKind::picture, start->header, *end});
        } else {
          pictures.push_back({offset, FoundKind::cut_picture, start->header, size_});
        }
      } else if (table.closes) {
        MemoryByteSource header = source_at(offset);
        others.push_back({offset, FoundKind::other_record, read_picture_header(header),
                          offset + picture_header_size_bytes});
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

  void add(std::int64_t offset, std::int64_t end, const PictureHeader& header, FoundBy found_by,
           FoundKind kind) {
    found_.push_back(FoundRecord{offset, end - offset, header, found_by, kind});
    found_starts_.insert(offset);
  }

  // The rule by which what follows a stream that ends at end confirms it:
  // the end of the file, a record found (the next one the table names, at
  // gap_end, among them) or another picture's header.
  std::optional<FoundBy> confirming_follower(std::int64_t end, std::int64_t gap_end) const {
    if (end == size_) return FoundBy::before_file_end;
    if (end == gap_end || found_starts_.contains(end)) return FoundBy::before_record;
    if (starts_.at(end) != nullptr) return FoundBy::before_header;
    return std::nullopt;
  }

  // The first picture not found yet that starts in [from, to) and whose
  // stream ends inside the file, at or before to, confirmed by what follows
  // it; or, when unconfirmed ones are taken, no larger than the screen.
  std::optional<Taken> search(std::int64_t from, std::int64_t to, Unconfirmed unconfirmed) {
    for (const PictureStart& start : starts_.from(from)) {
      if (start.offset >= to) break;
      if (found_starts_.contains(start.offset)) continue;
      const std::optional<std::int64_t> end = starts_.stream_end(start);
      if (!end || *end > to) continue;
      if (const std::optional<FoundBy> rule = confirming_follower(*end, to))
        return Taken{start.offset, *rule};
      if (unconfirmed == Unconfirmed::screen_sized_taken && screen_sized(start.header))
        return Taken{start.offset, FoundBy::screen_sized};
    }
    return std::nullopt;
  }

  // Takes the picture the search found; returns where it ends.
  std::int64_t take(const Taken& taken) {
    const PictureStart& start = *starts_.at(taken.offset);
    const std::int64_t end = *starts_.stream_end(start);
    add(taken.offset, end, start.header, taken.found_by, FoundKind::picture);
    return end;
  }

  // Fills the gaps between the records the table names: from the end of
  // each record on, records that follow one another, and where none starts,
  // the next picture that what follows it confirms. A damaged stream may
  // have run on past the next record's start; what it ran over is looked
  // for later, backwards from the records found and in the bytes that no
  // confirmed record explains.
  void walk(const TableReading& table, const std::vector<NamedRecord>& named) {
    std::int64_t cursor = table.table_end;
    std::size_t next_named = 0;
    for (;;) {
      for (; next_named < named.size() && named[next_named].offset <= cursor; ++next_named) {
        const NamedRecord& record = named[next_named];
        add(record.offset, record.end, record.header, FoundBy::table, record.kind);
        cursor = std::max(cursor, record.end);
      }
      if (cursor >= size_) return;
      const std::int64_t gap_end = next_named < named.size() ? named[next_named].offset : size_;
      const PictureStart* here = starts_.at(cursor);
      const FoundBy following = cursor == table.table_end ? FoundBy::after_table : FoundBy::after_record;
      const std::optional<std::int64_t> here_end = here != nullptr ? starts_.stream_end(*here) : std::nullopt;
      if (here_end) {
        add(cursor, *here_end, here->header, following, FoundKind::picture);
        cursor = *here_end;
        continue;
      }
      const std::optional<Taken> found = search(cursor + 1, gap_end, Unconfirmed::refused);
      if (here != nullptr) {
        // A picture whose stream the end of the file cuts takes the bytes
        // up to the next record.
        const std::int64_t end = found ? found->offset : gap_end;
        add(cursor, std::max(end, cursor + picture_header_size_bytes), here->header, following,
            FoundKind::cut_picture);
      }
      cursor = found ? take(*found) : gap_end;
    }
  }

  // The records found whose bytes are their own, so that no other record
  // starts inside them, in file order: the pictures whose streams something
  // sure follows, and the records of another kind that stand between two
  // records (the table's end or the end of the file among them), as an
  // archive written with them holds them; an entry that points into some
  // picture's bytes seldom does.
  std::vector<FoundRecord> confirmed_records(const TableReading& table) const {
    std::unordered_set<std::int64_t> ends = {table.table_end};
    for (const FoundRecord& record : found_) ends.insert(record.offset + record.length_bytes);
    std::vector<FoundRecord> confirmed;
    for (const FoundRecord& record : sorted_found()) {
      const std::int64_t end = record.offset + record.length_bytes;
      switch (record.kind) {
        case FoundKind::picture:
          if (confirming_follower(end, -1)) confirmed.push_back(record);
          break;
        case FoundKind::other_record:
          if (ends.contains(record.offset) && (end == size_ || found_starts_.contains(end)))
            confirmed.push_back(record);
          break;
        case FoundKind::cut_picture: break;
      }
    }
    return confirmed;
  }

  // From each of ends (the starts of records found, or the end of the file),
  // the picture whose stream ends exactly there, if it starts inside no
  // confirmed record and no confirmed record starts inside it: a picture
  // between two damaged ones, which the stream of the one before may have
  // run on over. Each picture found so is looked back from in turn.
  void work_backwards(const TableReading& table, std::vector<std::int64_t> ends) {
    // Confirmed records by their start, each to its end.
    std::map<std::int64_t, std::int64_t> confirmed_spans;
    for (const FoundRecord& record : confirmed_records(table))
      confirmed_spans[record.offset] = record.offset + record.length_bytes;
    const auto free_of_confirmed = [&](std::int64_t begin, std::int64_t end) {
      const auto after = confirmed_spans.upper_bound(begin);
      if (after != confirmed_spans.end() && after->first < end) return false;
      return after == confirmed_spans.begin() || std::prev(after)->second <= begin;
    };
    // The pictures that may be taken so, by the end of their streams: those
    // that start inside no confirmed record. Confirmed records only grow in
    // number, so the first list serves the later passes.
    if (!pictures_by_end_) {
      std::vector<std::pair<std::int64_t, std::int64_t>> by_end;
      for (const PictureStart& start : starts_.from(0)) {
        if (!free_of_confirmed(start.offset, start.offset + 1)) continue;
        if (const std::optional<std::int64_t> end = starts_.stream_end(start))
          by_end.emplace_back(*end, start.offset);
      }
      std::sort(by_end.begin(), by_end.end());
      pictures_by_end_ = std::move(by_end);
    }
    while (!ends.empty()) {
      const std::int64_t end = ends.back();
      ends.pop_back();
      // In file order: the first that fits keeps any later one, which starts
      // inside it, out.
      const auto [first, last] = std::equal_range(
          pictures_by_end_->begin(), pictures_by_end_->end(), std::pair{end, std::int64_t{-1}},
          [](const auto& a, const auto& b) { return a.first < b.first; });
      for (const auto& [stream_end, offset] : std::span(first, last)) {
        if (found_starts_.contains(offset) || !free_of_confirmed(offset, end)) continue;
        add(offset, end, starts_.at(offset)->header,
            end == size_ ? FoundBy::before_file_end : FoundBy::before_record, FoundKind::picture);
        confirmed_spans[offset] = end;
        ends.push_back(offset);
      }
    }
  }

  // In the bytes that no confirmed record explains (those of no record, and
  // those of records whose streams nothing sure follows, which may have run
  // on over others), pictures whose streams end there, in file order, each
  // after the one before: those that what follows confirms, and those no
  // larger than the screen.
  void fill_unconfirmed(const TableReading& table) {
    for (const ByteRange& range : unexplained_ranges(table, confirmed_records(table))) {
      std::int64_t from = range.begin;
      while (const std::optional<Taken> found = search(from, range.end, Unconfirmed::screen_sized_taken))
        from = take(*found);
    }
  }

  // The records found in file order; of two at one offset, the table's first.
  std::vector<FoundRecord> sorted_found() const {
    std::vector<FoundRecord> sorted = found_;
    std::stable_sort(sorted.begin(), sorted.end(), [](const FoundRecord& a, const FoundRecord& b) {
      return a.offset < b.offset ||
             (a.offset == b.offset && a.found_by == FoundBy::table && b.found_by != FoundBy::table);
    });
    return sorted;
  }

  // The bytes from the table's end on that none of records, in file order,
  // explains.
  std::vector<ByteRange> unexplained_ranges(const TableReading& table,
                                            const std::vector<FoundRecord>& records) const {
    std::vector<ByteRange> ranges;
    std::int64_t explained_to = table.table_end;
    for (const FoundRecord& record : records) {
      if (record.offset > explained_to) ranges.push_back({explained_to, record.offset});
      explained_to = std::max(explained_to, record.offset + record.length_bytes);
    }
    if (explained_to < size_) ranges.push_back({explained_to, size_});
    return ranges;
  }

  RecordScan finish(const TableReading& table, const std::vector<NamedRecord>& named) const {
    RecordScan scan;
    // A record of another kind that lies inside a picture found is a table
    // entry that points into the picture's bytes, not a record.
    std::int64_t picture_reach = 0;
    for (const FoundRecord& record : sorted_found()) {
      if (!scan.records.empty() && scan.records.back().offset == record.offset) continue;
      if (record.kind == FoundKind::other_record && record.offset < picture_reach) continue;
      if (record.kind == FoundKind::picture)
        picture_reach = std::max(picture_reach, record.offset + record.length_bytes);
      scan.records.push_back(record);
    }
    scan.unexplained = unexplained_ranges(table, scan.records);
    scan.archive_sound = table_sound(table, named) && scan.unexplained.empty() &&
                         std::all_of(scan.records.begin(), scan.records.end(),
                                     [](const FoundRecord& r) { return r.found_by == FoundBy::table; });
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
  PictureStarts starts_;
  std::vector<FoundRecord> found_;
  std::unordered_set<std::int64_t> found_starts_;
  // (end, offset) of the pictures that working backwards may take, made at
  // its first pass.
  std::optional<std::vector<std::pair<std::int64_t, std::int64_t>>> pictures_by_end_;
};

}  // namespace

RecordScan scan_records(std::span<const std::uint8_t> bytes) { return Scanner(bytes).scan(); }

}  // namespace egaview::egaarc

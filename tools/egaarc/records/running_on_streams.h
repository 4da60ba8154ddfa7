// The records of an archive in file order, and the pixel streams among them
// that run on past the start of the record after them. Such records share
// their bytes: decoding each stream on its own would read the same bytes
// again for every record, in time growing with the square of their number.
// The stream end finder reads each part of them once; it needs them in
// memory, so the whole file is read when such a stream is first asked
// about, up to 256 MiB of it: a stream that needs bytes past them throws
// CommandFailure (exit code 2).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "archive/stream_end_finder.h"
#include "tools/egaarc/files/archive_file.h"

namespace egaview::egaarc {

class RunningOnStreams {
 public:
  // offsets: the records' offsets, in any order and repeated or not; file
  // must outlive the object.
  RunningOnStreams(const ArchiveFile& file, std::span<const std::int32_t> offsets);

  // Each offset once, in file order.
  std::span<const std::int32_t> offsets_in_file_order() const { return offsets_; }

  // Where the record after the one at offset starts, or the end of the file.
  std::int64_t next_record_offset(std::int32_t offset) const;

  // The first byte after the stream at stream_offset of pixel_count pixels
  // (1 or more), as the viewer reads it, the bytes past the end of the file
  // read as zeros: past the end of the file when the stream needs bytes
  // there; nullopt when it needs more of them than complete an item that the
  // end of the file cuts.
  std::optional<std::int64_t> stream_end(std::int64_t stream_offset, std::int64_t pixel_count);

  // The item that draws pixel number pixel of the stream at stream_offset,
  // read the same way; nullopt when only zeros past the end of the file
  // draw it, all in colour 0.
  std::optional<ItemAt> item_at(std::int64_t stream_offset, std::int64_t pixel);

 private:
  StreamEndFinder& finder();
  // Throws when the bytes held are not the whole file and an answer needs
  // bytes past them: end_nibble is the nibble after the stream or the item
  // found, nullopt when none was found.
  void refuse_past_held_bytes(std::optional<std::int64_t> end_nibble) const;

  const ArchiveFile& file_;
  std::vector<std::int32_t> offsets_;
  std::vector<std::uint8_t> bytes_;
  std::int64_t held_bytes_ = 0;
  std::optional<StreamEndFinder> finder_;
};

}  // namespace egaview::egaarc

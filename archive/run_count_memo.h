// Where long chains of 255 chunks end, remembered across the pictures that
// one program decodes from the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>

namespace egaview {

// A run count is a chain of chunks of 255 closed by a chunk below 255. Read
// from a given nibble, the chain ends at the same nibble whichever picture
// reads it, and so does a chain read from any later nibble of the same phase
// (high or low nibble of a byte) inside it. Records that share their bytes
// (a stream running through the records after it, or a common tail) would
// otherwise each read the same long chain again.
//
// Positions are nibbles counted from the start of the bytes that every user
// of one memo reads, twice the byte offset plus 1 for a low nibble.
class RunCountMemo {
 public:
  // The nibble of the chunk below 255 that closes a chain of 255 chunks read
  // from nibble, if a remembered chain holds nibble.
  std::optional<std::int64_t> chain_end(std::int64_t nibble) const;

  // Every chunk from start up to end (of the same phase) is 255, and the
  // chunk at end is not.
  void remember(std::int64_t start, std::int64_t end);

  std::size_t chains_remembered() const { return chains_[0].size() + chains_[1].size(); }

 private:
  // Per phase, the chains by their start, each to its end.
  std::array<std::map<std::int64_t, std::int64_t>, 2> chains_;
};

}  // namespace egaview

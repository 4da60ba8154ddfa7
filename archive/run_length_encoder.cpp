#include "archive/run_length_encoder.h"

#include "archive/nibble_writer.h"

#include <cstddef>
#include <stdexcept>

namespace egaview {

namespace {

constexpr int continued_chunk = 255;

// Writes one maximal run of equal codes. The code before the run differs
// from it, or a run count came last; either way its first code starts no
// run, and the run does not affect how the next one is written.
//
// In nibbles, a single code costs 1 and a run of n >= 2 costs the two codes
// plus two per chunk: 4 + 2 * floor((n - 2) / 255). One run is never longer
// than two runs of the same pixels, so the only choice is whether to leave
// the run's last pixel as a single code after it. That saves a nibble
// exactly when the run count n - 2 is a positive multiple of 255, where the
// chunk of 255 and the closing chunk of 0 would otherwise be needed.
void put_maximal_run(NibbleWriter& nibbles, int code, std::size_t length) {
  nibbles.put(code);
  if (length == 1) return;
  const std::size_t run_count = length - 2;
  const bool last_pixel_single = run_count > 0 && run_count % continued_chunk == 0;
  nibbles.put(code);
  nibbles.put_run_count(static_cast<std::int64_t>(last_pixel_single ? run_count - 1 : run_count));
  if (last_pixel_single) nibbles.put(code);
}

}  // namespace

std::vector<std::uint8_t> encode_pixel_stream(std::span<const std::uint8_t> codes) {
  NibbleWriter nibbles;
  std::size_t start = 0;
  while (start < codes.size()) {
    const std::uint8_t code = codes[start];
    if (code > 15) throw std::invalid_argument("a colour code must be 0 to 15");
    std::size_t end = start + 1;
    while (end < codes.size() && codes[end] == code) ++end;
    put_maximal_run(nibbles, code, end - start);
    start = end;
  }
  return nibbles.take_bytes();
}

}  // namespace egaview

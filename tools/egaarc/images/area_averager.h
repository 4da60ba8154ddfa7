// Scales an image to another size by area averaging: each pixel of the result
// is the mean colour of the part of the source it covers. The source comes a
// row at a time and the result leaves a row at a time, so memory stays a few
// rows whatever the sizes.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "tools/egaarc/images/ega_colours.h"

namespace egaview::egaarc {

struct PixelSize {
  int width = 1;
  int height = 1;
};

class AreaAverager {
 public:
  // Receives each row of the result as red, green, blue bytes, top row first.
  using RowWriter = std::function<void(std::span<const std::uint8_t> rgb_row)>;

  // Both sizes at least 1 x 1.
  AreaAverager(PixelSize source, PixelSize target, RowWriter write_row);

  // The next source row, source.width colours. Writes the result's rows that
  // this row completes; the last source row completes the last of them.
  // Rows past the source's height are ignored.
  void add_row(std::span<const Rgb> row);
  // The source rows not yet added are all black; writes the rest of the
  // result.
  void finish_in_black();

 private:
  // A stretch of one axis that lies in one source pixel and one target
  // pixel; weight is its length in units where a source pixel is
  // target-count units long and a target pixel source-count units long.
  struct Overlap {
    int source;
    int target;
    std::uint32_t weight;
  };
  static std::vector<Overlap> overlaps(int source_count, int target_count);
  // Adds row_sums_, the sums of the next source row, to the target rows it
  // overlaps, writing each one it completes.
  void add_row_sums();

  RowWriter write_row_;
  // Every target pixel's overlaps add up to the source's width across and
  // its height down.
  std::uint64_t whole_weight_;
  std::vector<Overlap> columns_;
  std::vector<Overlap> rows_;
  std::size_t next_row_overlap_ = 0;
  // Per target column and channel: the sum over the current source row, and
  // over the current target row so far.
  std::vector<std::uint64_t> row_sums_;
  // The source row that row_sums_ was summed from: a row equal to it has
  // the same sums, which spares the work across for the rows of an area of
  // one colour, however wide.
  std::vector<Rgb> summed_row_;
  std::vector<std::uint64_t> target_sums_;
  std::vector<std::uint8_t> target_row_;
};

}  // namespace egaview::egaarc

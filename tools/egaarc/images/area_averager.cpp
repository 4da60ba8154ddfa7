/*
 * Shrinks or enlarges an image in two steps, first across and then down, with integer weights
 * throughout. The constructor cuts both axes into overlaps once; add_row sums a source row into
 * row_sums_, and add_row_sums weights those sums into target_sums_ and hands each finished row to
 * write_row_. Rows must arrive from the top down, because next_row_overlap_ only moves forward.
 */
#include "tools/egaarc/images/area_averager.h"

#include <algorithm>

namespace egaview::egaarc {

namespace {

constexpr int channel_count = 3;
constexpr int channel_shifts[channel_count] = {16, 8, 0};

}  // namespace

// With 3 source and 2 target pixels the line is 6 units long and gives (0, 0, 2), (1, 0, 1), (1,
// 1, 1), (2, 1, 2) as source, target, weight; the weights of each target add up to 3.
std::vector<AreaAverager::Overlap> AreaAverager::overlaps(int source_count, int target_count) {
  // Source pixel s spans [s * target_count, (s + 1) * target_count) and
  // target pixel t spans [t * source_count, (t + 1) * source_count) of the
  // same line; each stretch between two consecutive boundaries is one overlap.
  std::vector<Overlap> result;
  const std::int64_t end = std::int64_t{source_count} * target_count;
  std::int64_t position = 0;
  int source = 0;
  int target = 0;
  while (position < end) {
    const std::int64_t source_end = std::int64_t{source + 1} * target_count;
    const std::int64_t target_end = std::int64_t{target + 1} * source_count;
    const std::int64_t stop = std::min(source_end, target_end);
    result.push_back({source, target, static_cast<std::uint32_t>(stop - position)});
    position = stop;
    if (stop == source_end) ++source;
    if (stop == target_end) ++target;
  }
  return result;
}

AreaAverager::AreaAverager(PixelSize source, PixelSize target, RowWriter write_row)
    : write_row_(std::move(write_row)),
      whole_weight_(static_cast<std::uint64_t>(source.width) * static_cast<std::uint64_t>(source.height)),
      columns_(overlaps(source.width, target.width)),
      rows_(overlaps(source.height, target.height)),
      row_sums_(static_cast<std::size_t>(target.width) * channel_count),
      target_sums_(row_sums_.size()),
      target_row_(row_sums_.size()) {}

void AreaAverager::add_row(std::span<const Rgb> row) {
  if (next_row_overlap_ == rows_.size()) return;
  // summed_row_ starts empty, so the first row does not match and is summed in full.
  if (std::equal(row.begin(), row.end(), summed_row_.begin(), summed_row_.end())) {
    add_row_sums();
    return;
  }
  summed_row_.assign(row.begin(), row.end());
  std::fill(row_sums_.begin(), row_sums_.end(), 0);
  for (const Overlap& column : columns_) {
    const Rgb rgb = row[static_cast<std::size_t>(column.source)];
    std::uint64_t* sums = &row_sums_[static_cast<std::size_t>(column.target) * channel_count];
    for (int channel = 0; channel < channel_count; ++channel)
      sums[channel] += ((rgb >> channel_shifts[channel]) & 0xFF) * std::uint64_t{column.weight};
  }
  add_row_sums();
}

void AreaAverager::finish_in_black() {
  // The zeroed sums no longer belong to the remembered row, so it is forgotten.
  summed_row_.clear();
  std::fill(row_sums_.begin(), row_sums_.end(), 0);
  while (next_row_overlap_ < rows_.size()) add_row_sums();
}

void AreaAverager::add_row_sums() {
  const int source_row = rows_[next_row_overlap_].source;
  while (next_row_overlap_ < rows_.size() && rows_[next_row_overlap_].source == source_row) {
    const Overlap& overlap = rows_[next_row_overlap_++];
    for (std::size_t i = 0; i < target_sums_.size(); ++i) target_sums_[i] += row_sums_[i] * overlap.weight;
    // The overlaps are ordered by target, so a change of target means nothing more will be added
    // to this row.
    const bool target_row_complete =
        next_row_overlap_ == rows_.size() || rows_[next_row_overlap_].target != overlap.target;
    if (!target_row_complete) continue;
    // Adding half the divisor rounds to nearest: a sum of 1000 over a weight of 6 gives 1003 / 6 =
    // 167.
    for (std::size_t i = 0; i < target_sums_.size(); ++i)
      target_row_[i] = static_cast<std::uint8_t>((target_sums_[i] + whole_weight_ / 2) / whole_weight_);
    std::fill(target_sums_.begin(), target_sums_.end(), 0);
    write_row_(target_row_);
  }
}

}  // namespace egaview::egaarc

/*
 * Keeps chains in one ordered map per nibble parity, so a lookup is a single tree search.
 */
#include "archive/run_count_memo.h"

namespace egaview {

std::optional<std::int64_t> RunCountMemo::chain_end(std::int64_t nibble) const {
  const auto& chains = chains_[static_cast<std::size_t>(nibble & 1)];
  auto after = chains.upper_bound(nibble);
  // Only the nearest start at or before nibble is tested: with a chain 10 to 50, nibble 20 gives
  // 50 and 52 gives nothing.
  if (after == chains.begin()) return std::nullopt;
  const auto& [start, end] = *std::prev(after);
  if (nibble > end) return std::nullopt;
  return end;
}

void RunCountMemo::remember(std::int64_t start, std::int64_t end) {
  auto& chains = chains_[static_cast<std::size_t>(start & 1)];
  const auto [known, is_new] = chains.try_emplace(start, end);
  // A start remembered twice keeps its larger end.
  if (!is_new && known->second < end) known->second = end;
}

}  // namespace egaview

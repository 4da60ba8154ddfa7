// Fuzzes the terminal key decoder with bytes arriving in pieces, with pauses
// (input_idle) and sequences' bounds (drop_unfinished) between some of them.
//
// Every key must be a key text of the PC keyboard: one character, or NUL and
// a scan code. Each key uses up at least one byte, without ESC every byte is
// a key, a pause leaves no lone ESC pending and a bound nothing. The keys must not depend on how
// the reads cut the bytes: the same bursts fed whole give the same keys.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/tty/terminal_key_decoder.h"

namespace {

using egaview::fuzzing::require;

std::vector<std::string> take_keys(egaview::TerminalKeyDecoder& decoder) {
  std::vector<std::string> keys;
  while (std::optional<std::string> key = decoder.take_key()) keys.push_back(std::move(*key));
  return keys;
}

bool is_key_text(const std::string& key) {
  if (key.size() == 1) return true;
  return key.size() == 2 && key[0] == '\0' && key[1] != '\0';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  // The same bytes and pauses go to both: read by read, and burst by burst.
  egaview::TerminalKeyDecoder in_pieces;
  egaview::TerminalKeyDecoder at_once;
  std::size_t bytes_fed = 0;
  std::size_t keys_taken = 0;

  // A burst is what arrives between two pauses; its pieces are single reads.
  while (provider.remaining_bytes() > 0) {
    const bool pending_before = in_pieces.awaiting_more_bytes();
    const int piece_count = provider.ConsumeIntegralInRange(1, 4);
    std::string burst;
    for (int piece = 0; piece < piece_count; ++piece) {
      const std::string bytes = provider.ConsumeRandomLengthString(64);
      in_pieces.feed(bytes);
      burst += bytes;
    }
    at_once.feed(burst);
    bytes_fed += burst.size();
    switch (provider.ConsumeIntegralInRange(0, 2)) {
      case 1:
        in_pieces.input_idle();
        at_once.input_idle();
        require(in_pieces.awaiting_more_bytes() == in_pieces.sequence_begun(),
                "a pause leaves no lone ESC pending");
        break;
      case 2:
        in_pieces.drop_unfinished();
        at_once.drop_unfinished();
        require(!in_pieces.awaiting_more_bytes(), "a sequence's bound leaves nothing pending");
        break;
      default: break;
    }

    const std::vector<std::string> keys = take_keys(in_pieces);
    require(keys == take_keys(at_once), "the keys do not depend on how the bytes were read");
    require(in_pieces.awaiting_more_bytes() == at_once.awaiting_more_bytes(),
            "what is pending does not depend on how the bytes were read");
    for (const std::string& key : keys) require(is_key_text(key), "a key is a key text");
    if (!pending_before && burst.find('\x1b') == std::string::npos) {
      require(keys.size() == burst.size(), "without ESC every byte is one key");
    }
    keys_taken += keys.size();
    require(keys_taken <= bytes_fed, "each key uses up at least one byte");
  }
  return 0;
}

// The keys a host has read and not yet handed to the viewer, in the order
// typed.
#pragma once

#include <deque>
#include <string>
#include <utility>

#include "platform/services/host.h"

namespace egaview {

using KeyQueue = std::deque<std::string>;

// Takes the first queued key; with none queued, when_empty and no key.
inline KeyPoll take_queued_key(KeyQueue& keys, PollOutcome when_empty) {
  if (keys.empty()) return {when_empty, {}};
  KeyPoll poll{PollOutcome::key, std::move(keys.front())};
  keys.pop_front();
  return poll;
}

}  // namespace egaview

// The keys of the web page: its keyboard, its buttons and its swipes, which
// the page (web/index.html) queues as key names until the viewer takes them.
#pragma once

#include <deque>
#include <string>

namespace egaview {

enum class PageRun { going, ended };

// Appends the key text of every key the page has queued to keys; when there
// is none, first yields to the browser until a key arrives or wait_ms have
// passed (given no_time_limit_ms, until a key arrives or the run ends).
// ended once the page has asked the run to end (it was given another
// archive); no key is taken then.
PageRun wait_for_page_keys(int wait_ms, std::deque<std::string>& keys);

}  // namespace egaview

// The viewer's key loop over the demo archive: one tour is Right through
// every picture, End (already there: nothing is drawn) and Home, each key
// taken by the navigation loop, the picture read and drawn, and the frame
// handed to the window, as in the real program. Items are pictures shown,
// the first one at the loop's entry included.
//
// The window needs an X server (DISPLAY).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "app/build_offset_table.h"
#include "app/navigation_loop.h"
#include "app/viewer.h"
#include "bench/temp_archive.h"
#include "platform/hosts/linux/screen_choice.h"
#include "platform/services/host.h"
#include "platform/services/platform.h"
#include "tools/demo_pictures.h"

namespace egaview {
namespace {

using namespace std::string_literals;

// Types the keys of one tour at a time, then ends the input. Frames go to the
// program's screen, which stays open across tours, so that a tour measures no
// start-up.
class TourHost final : public Host {
 public:
  TourHost(Screen& screen, std::vector<std::string> tour_keys)
      : screen_(screen), tour_keys_(std::move(tour_keys)) {}

  void start_tour() { next_key_ = 0; }

  void write_output(std::string_view) override {}
  OutputKind output_kind() const override { return OutputKind::plain; }
  TextScreen text_screen() const override { return {}; }
  Redirection redirection() const override { return {true, true}; }
  KeyPoll next_key(int) override {
    if (next_key_ == tour_keys_.size()) return {PollOutcome::input_ended, {}};
    return {PollOutcome::key, tour_keys_[next_key_++]};
  }
  bool open_graphics_screen(std::string_view) override { return true; }
  void set_title(std::string_view title) override { screen_.set_title(title); }
  void present(const Framebuffer& frame) override { screen_.present(frame); }
  void restore() override {}

 private:
  Screen& screen_;
  std::vector<std::string> tour_keys_;
  std::size_t next_key_ = 0;
};

std::vector<std::string> tour_keys(int picture_count) {
  std::vector<std::string> keys(static_cast<std::size_t>(picture_count - 1), "\0M"s);
  keys.push_back("\0O"s);
  keys.push_back("\0G"s);
  return keys;
}

void BM_NavigationTour(benchmark::State& state) {
  static const std::unique_ptr<Screen> screen = open_screen("navigation_bench", ScreenChoice::window, 0);
  if (!screen) {
    state.SkipWithError("no window: set DISPLAY");
    return;
  }
  const std::vector<RecordBytes> records = demo_records();
  const TempArchive archive(records);
  const int picture_count = static_cast<int>(records.size());
  TourHost host(*screen, tour_keys(picture_count));
  Platform platform(host, {archive.name()});
  Viewer viewer;
  viewer.file_name = platform.command_tail();
  build_offset_table(platform, viewer.file_name, viewer.offset_table);

  for (auto _ : state) {
    host.start_tour();
    try {
      run_navigation_loop(platform, viewer);
    } catch (const ProgramEnd&) {
      // The end of the tour's keys ends the loop as the end of input does.
    }
  }
  // The picture at the entry, one per Right, none for End, one for Home.
  const int pictures_per_tour = picture_count + 1;
  state.SetItemsProcessed(state.iterations() * pictures_per_tour);
  state.counters["pictures_per_tour"] = pictures_per_tour;
}
BENCHMARK(BM_NavigationTour)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace egaview

BENCHMARK_MAIN();

/*
 * Gathers what the compositor tells of each output and reduces it to the bounds the window is
 * drawn for. A bound output's events gather in its entry, and done turns them into the facts that
 * bounds reads, then calls changed_. Which facts count depends on the surface's enter and leave
 * events. The entries own the proxies while entered_ holds bare pointers to them, so an output
 * that goes has to leave both lists.
 */
#include "platform/screens/wayland/wayland_outputs.h"

#include <algorithm>
#include <utility>

namespace egaview {

namespace {

// wl_output.scale and done came with version 2, release with 3.
constexpr std::uint32_t lowest_output_version = 2;
constexpr std::uint32_t output_version = 3;

// A quarter turn, flipped or not, swaps width and height; a half turn or a plain flip keeps them.
bool turned_sideways(std::int32_t transform) {
  switch (transform) {
    case WL_OUTPUT_TRANSFORM_90:
    case WL_OUTPUT_TRANSFORM_270:
    case WL_OUTPUT_TRANSFORM_FLIPPED_90:
    case WL_OUTPUT_TRANSFORM_FLIPPED_270: return true;
    default: return false;
  }
}

}  // namespace

const wl_output_listener WaylandOutputs::listener = {
    // geometry: only the transform counts, which turns the mode's size.
    [](void* data, wl_output* output, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
       const char*, const char*, std::int32_t transform) {
      if (Output* known = static_cast<WaylandOutputs*>(data)->find(output)) {
        known->turned = turned_sideways(transform);
      }
    },
    [](void* data, wl_output* output, std::uint32_t flags, std::int32_t width_px, std::int32_t height_px,
       std::int32_t) {
      Output* known = static_cast<WaylandOutputs*>(data)->find(output);
      // An output may also list modes it is not using, whose sizes must not replace the current
      // one.
      if (known == nullptr || (flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
      known->pending.width_px = std::max(width_px, 0);
      known->pending.height_px = std::max(height_px, 0);
    },
    // done: the round of changes is complete.
    [](void* data, wl_output* output) {
      auto* self = static_cast<WaylandOutputs*>(data);
      if (Output* known = self->find(output)) {
        known->facts = known->pending;
        // Only the copy is swapped. A 1920 x 1080 mode turned by 90 gives 1080 x 1920, and a later
        // round that sends just a scale starts from 1920 x 1080 again; swapping pending would undo
        // the turn at every second done.
        if (known->turned) std::swap(known->facts.width_px, known->facts.height_px);
      }
      self->changed_();
    },
    [](void* data, wl_output* output, std::int32_t scale) {
      if (Output* known = static_cast<WaylandOutputs*>(data)->find(output)) {
        known->pending.scale = std::max(scale, 1);
      }
    },
    [](void*, wl_output*, const char*) {},
    [](void*, wl_output*, const char*) {},
};

WaylandOutputs::WaylandOutputs(std::function<void()> changed) : changed_(std::move(changed)) {}

void WaylandOutputs::add(wl_registry* registry, std::uint32_t name, std::uint32_t version) {
  if (version < lowest_output_version) return;
  // The version is capped at 3, so an output offered at 4 sends no name or description events.
  auto output = std::make_unique<Output>();
  output->output.reset(static_cast<wl_output*>(
      wl_registry_bind(registry, name, &wl_output_interface, std::min(version, output_version))));
  output->name = name;
  wl_output_add_listener(output->output.get(), &listener, this);
  outputs_.push_back(std::move(output));
}

void WaylandOutputs::remove(std::uint32_t name) {
  const auto removed = std::erase_if(outputs_, [&](const std::unique_ptr<Output>& output) {
    if (output->name != name) return false;
    // Dropped while the proxy still exists. A pointer left behind would keep entered_ from being
    // empty, and bounds could then match no output at all.
    std::erase(entered_, output->output.get());
    return true;
  });
  if (removed != 0) changed_();
}

void WaylandOutputs::enter(wl_output* output) {
  if (find(output) == nullptr) return;
  entered_.push_back(output);
  changed_();
}

void WaylandOutputs::leave(wl_output* output) {
  std::erase(entered_, output);
  changed_();
}

DrawingBounds WaylandOutputs::bounds() const {
  std::vector<OutputFacts> on;
  for (const auto& output : outputs_) {
    const bool entered = std::find(entered_.begin(), entered_.end(), output->output.get()) != entered_.end();
    // With nothing entered, at first or after the last leave, every output counts.
    if (entered || entered_.empty()) on.push_back(output->facts);
  }
  return drawing_bounds(on);
}

WaylandOutputs::Output* WaylandOutputs::find(wl_output* output) {
  for (const auto& known : outputs_) {
    if (known->output.get() == output) return known.get();
  }
  return nullptr;
}

}  // namespace egaview

// The compositor's outputs and the ones the window's surface is on: what
// the window is drawn for (the scale, the largest size), told again at the
// end of every round of an output's changes.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/screens/wayland/buffer_size.h"
#include "platform/screens/wayland/wayland_proxies.h"

namespace egaview {

class WaylandOutputs {
 public:
  // changed is called whenever the bounds may have changed.
  explicit WaylandOutputs(std::function<void()> changed);
  WaylandOutputs(const WaylandOutputs&) = delete;
  WaylandOutputs& operator=(const WaylandOutputs&) = delete;

  // The output global name, offered at version.
  void add(wl_registry* registry, std::uint32_t name, std::uint32_t version);
  // Forgets the output of that global name, if it is one.
  void remove(std::uint32_t name);

  // The surface entered or left output.
  void enter(wl_output* output);
  void leave(wl_output* output);

  // The bounds of the outputs the surface is on; before it is on one, of
  // all, so that a single HiDPI output gets its first frame at device
  // pixels already.
  DrawingBounds bounds() const;

 private:
  struct Output {
    ProxyPointer<wl_output> output;
    std::uint32_t name = 0;
    // Taken at the done that ends each round of the output's events.
    OutputFacts facts;
    OutputFacts pending;
    bool turned = false;
  };

  static const wl_output_listener listener;
  Output* find(wl_output* output);

  std::function<void()> changed_;
  std::vector<std::unique_ptr<Output>> outputs_;
  std::vector<wl_output*> entered_;
};

}  // namespace egaview

// Wakes a wait that cannot watch a descriptor itself (SDL's event wait):
// while watching, a thread of its own sleeps in poll() on the descriptor and
// calls wake once it is readable. Nothing runs between watches, so an idle
// program is never woken by it.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace egaview {

class DescriptorWaker {
 public:
  // wake is called on the waker's thread, which blocks every signal so that
  // they all go to the program's own thread.
  explicit DescriptorWaker(std::function<void()> wake);
  ~DescriptorWaker();
  DescriptorWaker(const DescriptorWaker&) = delete;
  DescriptorWaker& operator=(const DescriptorWaker&) = delete;

  // Calls wake once, as soon as descriptor is readable (bytes, its end or an
  // error), unless stop_watching comes first. The descriptor is not read.
  void watch(int descriptor);

  // Returns once wake can no longer be called for the last watch.
  void stop_watching();

 private:
  enum class Request { none, watch, stop, quit };

  void run();
  void interrupt_poll() const;

  std::function<void()> wake_;
  int interrupt_fd_;  // an eventfd that ends the thread's poll
  std::mutex mutex_;
  std::condition_variable changed_;
  Request request_ = Request::none;
  int descriptor_ = -1;
  std::thread thread_;
};

}  // namespace egaview

/*
 * Runs one thread that sleeps on a condition variable until a watch is asked for, then in poll()
 * on the descriptor and an eventfd. request_, guarded by mutex_, carries orders to the thread and,
 * once back at none, its answer. Writing to the eventfd breaks the poll, so stopping need not wait
 * for input.
 */
#include "platform/screens/window/descriptor_waker.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace egaview {

DescriptorWaker::DescriptorWaker(std::function<void()> wake)
    : wake_(std::move(wake)), interrupt_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  sigset_t all_signals;
  sigset_t previous_mask;
  sigfillset(&all_signals);
  // A new thread inherits its creator's signal mask, so signals are blocked before it starts and
  // the caller's mask is put back after.
  pthread_sigmask(SIG_BLOCK, &all_signals, &previous_mask);
  thread_ = std::thread([this] { run(); });
  pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
}

DescriptorWaker::~DescriptorWaker() {
  {
    const std::lock_guard lock(mutex_);
    request_ = Request::quit;
  }
  // The thread may be asleep in either place: the notify ends its wait, the eventfd write its
  // poll.
  changed_.notify_all();
  interrupt_poll();
  thread_.join();
  if (interrupt_fd_ >= 0) close(interrupt_fd_);
}

void DescriptorWaker::watch(int descriptor) {
  {
    const std::lock_guard lock(mutex_);
    descriptor_ = descriptor;
    request_ = Request::watch;
  }
  changed_.notify_all();
}

void DescriptorWaker::stop_watching() {
  std::unique_lock lock(mutex_);
  if (request_ != Request::watch) return;
  // Written under the lock: the thread drains it under the lock once it
  // sees the stop, so that no interrupt is left over for the next watch.
  request_ = Request::stop;
  interrupt_poll();
  changed_.wait(lock, [this] { return request_ == Request::none; });
}

void DescriptorWaker::interrupt_poll() const {
  const std::uint64_t one = 1;
  if (interrupt_fd_ >= 0) (void)!write(interrupt_fd_, &one, sizeof one);
}

void DescriptorWaker::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return request_ != Request::none; });
    if (request_ == Request::quit) return;
    pollfd entries[2] = {{descriptor_, POLLIN, 0}, {interrupt_fd_, POLLIN, 0}};
    lock.unlock();
    int ready = 0;
    do {
      ready = poll(entries, interrupt_fd_ >= 0 ? 2 : 1, -1);
    } while (ready < 0 && errno == EINTR);
    // Called without the lock, but before the reset to none that stop_watching waits for. So wake
    // must not call stop_watching itself: it would wait for its own return.
    if (entries[0].revents != 0) wake_();
    lock.lock();
    if (request_ == Request::quit) return;
    if (request_ == Request::stop) {
      std::uint64_t count = 0;
      (void)!read(interrupt_fd_, &count, sizeof count);
    }
    request_ = Request::none;
    changed_.notify_all();
  }
}

}  // namespace egaview

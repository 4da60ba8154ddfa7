#include "platform/screens/window/descriptor_waker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace egaview {
namespace {

// Counts the wakes; lets a test wait for the next one.
class WakeCounter {
 public:
  void wake() {
    const std::lock_guard lock(mutex_);
    ++wakes_;
    changed_.notify_all();
  }
  // True once wakes reaches count within a generous time.
  bool reaches(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return wakes_ >= count; });
  }
  int wakes() {
    const std::lock_guard lock(mutex_);
    return wakes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int wakes_ = 0;
};

class DescriptorWakerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pipe(pipe_ends_), 0); }
  void TearDown() override {
    close(pipe_ends_[0]);
    close(pipe_ends_[1]);
  }

  int pipe_ends_[2] = {-1, -1};
  WakeCounter counter_;
  DescriptorWaker waker_{[this] { counter_.wake(); }};
};

TEST_F(DescriptorWakerTest, WakesOnceWhenTheDescriptorBecomesReadableAndReadsNothing) {
  waker_.watch(pipe_ends_[0]);
  ASSERT_EQ(write(pipe_ends_[1], "k", 1), 1);
  EXPECT_TRUE(counter_.reaches(1));
  waker_.stop_watching();
  EXPECT_EQ(counter_.wakes(), 1);
  char byte = 0;
  EXPECT_EQ(read(pipe_ends_[0], &byte, 1), 1);
}

TEST_F(DescriptorWakerTest, NoWakeWithoutInputAndNoneAfterStopping) {
  for (int round = 0; round < 200; ++round) {
    waker_.watch(pipe_ends_[0]);
    waker_.stop_watching();
  }
  EXPECT_EQ(counter_.wakes(), 0);
  // A stop that came before the thread polled leaves nothing over that
  // would end the next watch early: this one still wakes for input.
  waker_.watch(pipe_ends_[0]);
  ASSERT_EQ(write(pipe_ends_[1], "k", 1), 1);
  EXPECT_TRUE(counter_.reaches(1));
  waker_.stop_watching();
}

TEST_F(DescriptorWakerTest, WakesAtTheEndOfInput) {
  close(pipe_ends_[1]);
  pipe_ends_[1] = -1;
  waker_.watch(pipe_ends_[0]);
  EXPECT_TRUE(counter_.reaches(1));
  waker_.stop_watching();
}

}  // namespace
}  // namespace egaview

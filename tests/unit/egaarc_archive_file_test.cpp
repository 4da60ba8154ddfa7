// Archives that are not regular files: standard input, pipes and FIFOs read
// whole, up to the largest archive the format allows.
#include "tools/egaarc/files/archive_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/unit/test_support.h"
#include "tools/egaarc/reports/command_failure.h"

namespace egaview::egaarc {
namespace {

using testing::Bytes;
using testing::TempDir;

// A pipe whose read end a name in /proc reaches, written by a thread.
class WrittenPipe {
 public:
  // The bytes are written by a thread because a pipe holds only a limited amount: a longer write
  // waits until someone reads, and the reader is the test's own thread.
  explicit WrittenPipe(Bytes bytes) : bytes_(std::move(bytes)) {
    EXPECT_EQ(::pipe(ends_), 0);
    writer_ = std::thread([this] {
      // One write may take fewer bytes than asked, so the loop goes on from where the last one
      // stopped and gives up on an error. Closing the write end afterwards is what lets a reader
      // see the end of the stream.
      for (std::size_t done = 0; done < bytes_.size();) {
        const ssize_t count = ::write(ends_[1], bytes_.data() + done, bytes_.size() - done);
        if (count <= 0) break;
        done += static_cast<std::size_t>(count);
      }
      ::close(ends_[1]);
    });
  }
  ~WrittenPipe() {
    ::close(ends_[0]);
    // The thread uses bytes_ and ends_, so it must be finished before they are destroyed;
    // destroying a thread that is still joinable would also end the program.
    writer_.join();
  }
  // The thread holds this object's address and the object owns the descriptors, so it can be
  // neither copied nor moved.
  WrittenPipe(const WrittenPipe&) = delete;
  WrittenPipe& operator=(const WrittenPipe&) = delete;

  // Opening this name gives ArchiveFile a descriptor of its own for the same pipe; ends_[0] stays
  // with this object.
  std::filesystem::path name() const { return "/proc/self/fd/" + std::to_string(ends_[0]); }

 private:
  Bytes bytes_;
  int ends_[2] = {-1, -1};
  std::thread writer_;
};

TEST(ArchiveFile, PipeIsReadWholeAndByOffset) {
  const WrittenPipe pipe({1, 2, 3, 4, 5});
  const ArchiveFile file(pipe.name());
  EXPECT_EQ(file.size_bytes(), 5);
  Bytes bytes(4);
  file.read_at(3, bytes);
  EXPECT_EQ(bytes, (Bytes{4, 5, 0, 0}));  // zeros past the end, as in a regular file
  // The buffer still holds 4 and 5 here, so a read wholly past the end must write zeros, not leave
  // the bytes as they were.
  file.read_at(9, bytes);
  EXPECT_EQ(bytes, (Bytes{0, 0, 0, 0}));
}

// The limit itself is accepted; the next test goes one byte over it.
TEST(ArchiveFile, StreamAsLongAsTheLargestArchiveIsRead) {
  const WrittenPipe pipe(Bytes(static_cast<std::size_t>(largest_streamed_input_bytes), 7));
  const ArchiveFile file(pipe.name());
  EXPECT_EQ(file.size_bytes(), largest_streamed_input_bytes);
}

TEST(ArchiveFile, LongerStreamIsRefused) {
  const WrittenPipe pipe(Bytes(static_cast<std::size_t>(largest_streamed_input_bytes) + 1, 7));
  // Caught by hand, not with EXPECT_THROW, because the exit code and the message are checked too;
  // ADD_FAILURE reports a constructor that does not throw.
  try {
    const ArchiveFile file(pipe.name());
    ADD_FAILURE() << "read";
  } catch (const CommandFailure& failure) {
    EXPECT_EQ(failure.code(), ExitCode::usage_or_io_error);
    EXPECT_EQ(failure.what(),
              pipe.name().string() + ": more than 16 MiB from a stream, more than an archive holds");
  }
}

TEST(ArchiveFile, FifoIsReadOnceItsWriterComes) {
  TempDir dir;
  const auto fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for writing waits until it is opened for reading, so doing both in one thread
  // would hang.
  std::thread writer([&] {
    std::FILE* out = std::fopen(fifo.c_str(), "wb");
    std::fputs("abc", out);
    std::fclose(out);
  });
  const ArchiveFile file(fifo);
  writer.join();
  EXPECT_EQ(file.size_bytes(), 3);
}

// Pipes and FIFOs are accepted although they are not regular files, but a folder is refused by the
// constructor, before anything can be read from it.
TEST(ArchiveFile, DirectoryIsRefused) {
  TempDir dir;
  try {
    const ArchiveFile file(dir.path());
    ADD_FAILURE() << "opened";
  } catch (const CommandFailure& failure) {
    EXPECT_EQ(failure.what(), dir.path().string() + ": not a regular file");
  }
}

}  // namespace
}  // namespace egaview::egaarc

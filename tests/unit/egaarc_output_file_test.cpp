// Where one output goes, decided by what its name is: standard output, a
// FIFO or socket written in place and left as it was, a regular file or a
// link's target replaced, a directory refused.
#include "tools/egaarc/files/output_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/unit/test_support.h"
#include "tools/egaarc/reports/command_failure.h"

namespace egaview::egaarc {
namespace {

using testing::Bytes;
using testing::read_file;
using testing::TempDir;

// Drives output_kind and OutputFile against real files, links, FIFOs and sockets in a temporary
// directory, then looks at what stands there. An output is opened with a name and a Replacement,
// written through stream() and finished by commit(); leaving its scope without commit() abandons
// it. A refusal is thrown as a CommandFailure, which failure_of turns into text to compare.
const Bytes old_bytes{'o', 'l', 'd'};

// The text sits in the stream's buffer until commit, and several tests read the result while the
// OutputFile is still alive, so commit itself has to deliver it. Reading back on the same running
// system needs no stronger durability.
void write_text(OutputFile& file, const char* text) {
  std::fputs(text, file.stream());
  file.commit(Durability::left_to_system);
}

// The message of the CommandFailure that call throws, or nothing.
template <typename Call>
std::optional<std::string> failure_of(Call call) {
  try {
    call();
  } catch (const CommandFailure& failure) {
    // Other exception types pass through and fail the test. When nothing is thrown the result is
    // empty, which equals no message, not even an empty one.
    return failure.what();
  }
  return std::nullopt;
}

// What the descriptor gives until its writers are gone.
std::string read_all(int descriptor) {
  std::string text;
  char buffer[256];
  // A read gives 0 once all writers have closed and -1 on an error, and both end the loop. On a
  // blocking descriptor a writer left open would make this wait forever.
  for (ssize_t count; (count = ::read(descriptor, buffer, sizeof buffer)) > 0;) text.append(buffer, count);
  return text;
}

TEST(OutputFile, EachKindOfNameAndReplacement) {
  TempDir dir;
  dir.write_file("file.png", old_bytes);
  std::filesystem::create_directory(dir.path() / "folder");
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("file.png", dir.path() / "link.png");
  std::filesystem::create_symlink("missing.png", dir.path() / "dangling.png");
  struct Case {
    std::string name;
    Replacement replacement;
    std::optional<OutputKind> kind;  // none: refused with message
    std::string message;
  };
  // A link counts as what it leads to: link.png exists through file.png and is refused, while
  // dangling.png leads to nothing and passes without force. Force does not help against a
  // directory. A folder that does not exist is no error at this stage, but a regular file used as
  // a folder is.
  const std::vector<Case> cases = {
      {"-", Replacement::refused, OutputKind::standard_output, ""},
      {"new.png", Replacement::refused, OutputKind::replaced, ""},
      {"file.png", Replacement::allowed, OutputKind::replaced, ""},
      {"file.png", Replacement::refused, std::nullopt, "already exists (--force replaces it)"},
      {"link.png", Replacement::refused, std::nullopt, "already exists (--force replaces it)"},
      {"dangling.png", Replacement::refused, OutputKind::replaced, ""},
      {"fifo", Replacement::refused, OutputKind::written_in_place, ""},
      {"folder", Replacement::allowed, std::nullopt, "is a directory"},
      {"no-folder/x.png", Replacement::allowed, OutputKind::replaced, ""},
      {"file.png/x.png", Replacement::allowed, std::nullopt, "cannot write: Not a directory"},
  };
  for (const Case& c : cases) {
    // The bare "-" must not be joined to the folder, or it would name an ordinary file there
    // instead of standard output.
    const std::filesystem::path name = c.name == "-" ? "-" : dir.path() / c.name;
    if (c.kind) {
      EXPECT_EQ(output_kind(name, c.replacement), *c.kind) << c.name;
    } else {
      EXPECT_EQ(failure_of([&] { output_kind(name, c.replacement); }), name.string() + ": " + c.message)
          << c.name;
    }
  }
}

TEST(OutputFile, LinkKeptAndItsTargetReplaced) {
  TempDir dir;
  dir.write_file("target.png", old_bytes);
  std::filesystem::create_directory(dir.path() / "sub");
  std::filesystem::create_symlink("../target.png", dir.path() / "sub" / "link.png");
  std::filesystem::create_symlink("link.png", dir.path() / "sub" / "link-to-link.png");
  // Each relative target is resolved from the folder of its own link: link-to-link.png leads to
  // sub/link.png, and that to ../target.png, which is target.png beside sub.
  OutputFile file(dir.path() / "sub" / "link-to-link.png", Replacement::allowed);
  EXPECT_EQ(file.kind(), OutputKind::replaced);
  write_text(file, "new");
  EXPECT_EQ(read_file(dir.path() / "target.png"), (Bytes{'n', 'e', 'w'}));
  // Renaming a new file over the given name would have put a regular file in place of the link, so
  // both links are checked.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "sub" / "link.png"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "sub" / "link-to-link.png"));
}

TEST(OutputFile, DanglingLinksTargetIsMade) {
  TempDir dir;
  std::filesystem::create_symlink("made.png", dir.path() / "link.png");
  {
    OutputFile abandoned(dir.path() / "link.png", Replacement::refused);
    std::fputs("partial", abandoned.stream());
  }
  // Neither made.png nor a temporary file is left over, so the second attempt below starts from
  // the same state and again needs no permission to replace.
  EXPECT_EQ(dir.listing(), std::vector<std::string>{"link.png"});
  OutputFile file(dir.path() / "link.png", Replacement::refused);
  write_text(file, "new");
  EXPECT_EQ(read_file(dir.path() / "made.png"), (Bytes{'n', 'e', 'w'}));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link.png"));
}

TEST(OutputFile, LinkLoopIsRefused) {
  TempDir dir;
  std::filesystem::create_symlink("b", dir.path() / "a");
  std::filesystem::create_symlink("a", dir.path() / "b");
  const std::filesystem::path name = dir.path() / "a";
  // Replacement is allowed here, so the refusal comes from the loop alone: a leads to b and b back
  // to a.
  EXPECT_EQ(failure_of([&] { OutputFile file(name, Replacement::allowed); }),
            name.string() + ": cannot write: Too many levels of symbolic links");
}

TEST(OutputFile, FifoIsWrittenInPlaceAndKeptWhateverHappens) {
  TempDir dir;
  const auto fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A reader that is there before the writer, so that the open does not wait.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  {
    OutputFile abandoned(fifo, Replacement::refused);
    EXPECT_EQ(abandoned.kind(), OutputKind::written_in_place);
    // What has been flushed into a FIFO cannot be taken back. The open reader keeps these bytes in
    // the pipe until the next writer comes.
    std::fputs("partial ", abandoned.stream());
    std::fflush(abandoned.stream());
  }
  OutputFile file(fifo, Replacement::refused);
  write_text(file, "whole");
  ::fcntl(reader, F_SETFL, 0);
  // The second output is still in scope, so this read ends only because commit has closed its
  // stream. Both texts arrive, in order.
  EXPECT_EQ(read_all(reader), "partial whole");
  ::close(reader);
  // The name itself is examined, to show that neither the abandoned nor the committed output
  // removed the FIFO or put a file in its place.
  struct stat status {};
  ASSERT_EQ(::lstat(fifo.c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

TEST(OutputFile, SocketIsConnectedAndWritten) {
  TempDir dir;
  const auto name = dir.path() / "socket";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path has to fit into the small fixed array of the address with room for the closing zero,
  // which the zeroed struct supplies; hence less than, not equal.
  ASSERT_LT(name.native().size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, name.c_str(), name.native().size());
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // From here the system queues a connection before accept is called. That lets one thread
  // connect, write and close first, and accept and read afterwards.
  ASSERT_EQ(::listen(listener, 1), 0);
  {
    OutputFile file(name, Replacement::refused);
    EXPECT_EQ(file.kind(), OutputKind::written_in_place);
    write_text(file, "through the socket");
  }
  const int connection = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(connection, 0);
  // The output has left its scope, so its end is closed and the read comes to an end.
  EXPECT_EQ(read_all(connection), "through the socket");
  ::close(connection);
  ::close(listener);
  EXPECT_TRUE(std::filesystem::is_socket(name));
}

TEST(OutputFile, StandardOutputIsWrittenAsItIs) {
  TempDir dir;
  const auto captured = dir.path() / "captured";
  const int capture = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(capture, 0);
  // Text already buffered for the real standard output must go out before the descriptor is
  // switched, or it would land in the captured file.
  std::fflush(stdout);
  // Keeps the real standard output so that it can be put back; later test reports depend on it.
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(capture, STDOUT_FILENO);
  ::close(capture);
  {
    OutputFile file("-", Replacement::refused);
    EXPECT_EQ(file.kind(), OutputKind::standard_output);
    write_text(file, "data");
  }
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  EXPECT_EQ(read_file(captured), (Bytes{'d', 'a', 't', 'a'}));
  EXPECT_EQ(dir.listing(), std::vector<std::string>{"captured"});
}

// The kernel follows no link that another user put in a sticky directory
// open to all, and neither does the output: else anyone could steer it onto
// a file of theirs choosing.
TEST(OutputFile, OtherUsersLinkInSharedDirectoryIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  TempDir dir;
  const auto shared = dir.path() / "shared";
  std::filesystem::create_directory(shared);
  // The leading 1 is the sticky bit and 777 lets everyone write, as in /tmp.
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  dir.write_file("precious", old_bytes);
  const auto link = shared / "out.png";
  std::filesystem::create_symlink(dir.path() / "precious", link);
  constexpr uid_t other_user = 54321;
  // Changes the owner of the link itself; chown would follow it and give away the file it leads
  // to.
  ASSERT_EQ(::lchown(link.c_str(), other_user, other_user), 0);
  EXPECT_EQ(failure_of([&] { OutputFile file(link, Replacement::allowed); }),
            link.string() + ": is another user's symbolic link in a shared directory; not followed");
  // The refusal must come before anything is written, so the file behind the link keeps its old
  // bytes.
  EXPECT_EQ(read_file(dir.path() / "precious"), old_bytes);
}

}  // namespace
}  // namespace egaview::egaarc

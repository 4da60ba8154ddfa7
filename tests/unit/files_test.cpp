// The numbered files on a temporary directory: reads, positions, names and
// the host's refusals.
#include "platform/services/files.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>

#include "platform/services/runtime_error.h"
#include "tests/unit/test_support.h"

namespace egaview {
namespace {

using egaview::testing::Bytes;
using egaview::testing::ScopedCurrentDirectory;
using egaview::testing::TempDir;

// Reads that start here or just below run past what a 32-bit position can hold.
constexpr std::int32_t max_position = std::numeric_limits<std::int32_t>::max();

// The number of the run-time error the operation raised, 0 for none.
int error_number_of(const std::function<void()>& operation) {
  try {
    // Only RuntimeError turns into a number. Any other exception leaves this helper and fails the
    // test.
    operation();
  } catch (const RuntimeError& error) {
    return static_cast<int>(error.code);
  }
  return 0;
}

Bytes random_bytes(std::size_t count) {
  // The fixed seed gives the same bytes on each run. Two calls also share their leading bytes: the
  // shorter result is the beginning of the longer one.
  std::mt19937 generator(20170716);
  Bytes bytes(count);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(generator());
  return bytes;
}

// Ends the test program when a call blocks for longer than the limit.
class BlockingGuard {
 public:
  // After ten seconds SIGALRM arrives, and its default action ends the process; the destructor
  // cancels it. A process has a single alarm, so guards must not overlap, and a copy's destructor
  // would cancel the alarm of the original.
  BlockingGuard() { alarm(10); }
  ~BlockingGuard() { alarm(0); }
  BlockingGuard(const BlockingGuard&) = delete;
  BlockingGuard& operator=(const BlockingGuard&) = delete;
};

// Gives each test its own current directory and its own set of numbered files. The files are
// mostly written with small letters and opened in capitals, so opening them also goes through the
// name match.
class FilesTest : public ::testing::Test {
 protected:
  Bytes read(FileNumber number, std::optional<std::int32_t> position, std::size_t count) {
    // The filler makes a byte that read_bytes leaves untouched show up as 0xEE instead of passing
    // for one of the zeros expected past the end.
    Bytes bytes(count, 0xEE);
    files_.read_bytes(number, position, bytes);
    return bytes;
  }

  // Reads one byte at a time, as the decoder does.
  Bytes read_byte_by_byte(FileNumber number, std::size_t count) {
    Bytes bytes(count);
    // Each span covers one element of the result, so the read writes straight into it, and the
    // missing position makes each call go on where the last one stopped.
    for (auto& byte : bytes) files_.read_bytes(number, std::nullopt, std::span(&byte, 1));
    return bytes;
  }

  // The order of these members matters: in_dir_ needs dir_.path(), and files_, declared last, is
  // destroyed first, before the directory its files live in.
  TempDir dir_;
  ScopedCurrentDirectory in_dir_{dir_.path()};
  Files files_;
};

TEST_F(FilesTest, BytesAtAndPastTheEndReadAsZeros) {
  dir_.write_file("two.bin", {0xAB, 0xCD});
  files_.open_binary("TWO.BIN", 1);
  // Position 2 is the last byte, so one byte comes from the file and two are zeros. The position
  // still moves by the full three, to 5, where the next read goes on.
  EXPECT_EQ(read(1, 2, 3), (Bytes{0xCD, 0x00, 0x00}));
  EXPECT_EQ(read(1, std::nullopt, 2), (Bytes{0x00, 0x00}));
  EXPECT_EQ(read(1, 1, 1), (Bytes{0xAB}));
  EXPECT_EQ(read(1, 1000, 4), (Bytes{0, 0, 0, 0}));
  // A read from far past the end does not hide the bytes before it.
  EXPECT_EQ(read(1, 1, 2), (Bytes{0xAB, 0xCD}));
}

TEST_F(FilesTest, PositionsCountFromOne) {
  Bytes bytes(20);
  // Each byte holds its own position, 1 to 20, so the expected values below can be read as
  // positions.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
  dir_.write_file("count.bin", bytes);
  files_.open_binary("COUNT.BIN", 1);

  EXPECT_EQ(read(1, std::nullopt, 2), (Bytes{1, 2})) << "a new file reads from its start";
  EXPECT_EQ(read(1, 5, 2), (Bytes{5, 6}));
  EXPECT_EQ(read(1, std::nullopt, 2), (Bytes{7, 8})) << "a read continues where the last one ended";
  files_.seek_position(1, 3);
  EXPECT_EQ(read(1, std::nullopt, 1), (Bytes{3}));
  EXPECT_EQ(read(1, 10, 1), (Bytes{10})) << "a given position overrides the current one";
  files_.seek_position(1, 100);
  EXPECT_EQ(read(1, std::nullopt, 2), (Bytes{0, 0})) << "a seek beyond the end";
  EXPECT_EQ(files_.file_length(1), 20);
  EXPECT_EQ(read(1, std::nullopt, 1), (Bytes{0})) << "file_length leaves the position alone";
  // Position 20 is the last byte. Had file_length left the position at the end of the file, the
  // read after it would give 0, 0 instead of 20, 0; the check at 102 above could not show that.
  files_.seek_position(1, 20);
  EXPECT_EQ(files_.file_length(1), 20);
  EXPECT_EQ(read(1, std::nullopt, 2), (Bytes{20, 0}));
}

TEST_F(FilesTest, PositionsBelowOneAreBadRecordNumbers) {
  dir_.write_file("one.bin", {7});
  files_.open_binary("ONE.BIN", 1);
  // The smallest value matters because a position becomes an offset by subtracting 1, which would
  // overflow 32 bits if the range were not checked first.
  for (const std::int32_t position : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
    // Both ways of giving a position, a seek and a positioned read, refuse with 63.
    EXPECT_EQ(error_number_of([&] { files_.seek_position(1, position); }), 63) << position;
    EXPECT_EQ(error_number_of([&] { read(1, position, 1); }), 63) << position;
  }
  EXPECT_EQ(read(1, std::nullopt, 1), (Bytes{7})) << "a refused position leaves the current one";
}

TEST_F(FilesTest, ReadsAtTheLastPositionsGiveZerosAndStaySafe) {
  dir_.write_file("one.bin", {7});
  files_.open_binary("ONE.BIN", 1);
  // Four bytes from 2,147,483,646 end at 2,147,483,650, more than a 32-bit position holds. The
  // second read therefore starts from a position that must not have wrapped round to a negative or
  // small one.
  files_.seek_position(1, max_position - 1);
  EXPECT_EQ(read(1, std::nullopt, 4), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(read(1, std::nullopt, 4), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(read(1, max_position, 3), (Bytes{0, 0, 0}));
  // Position 1 still gives the file's byte, so the reads at the far end have not spoiled the
  // file's state.
  EXPECT_EQ(read(1, 1, 1), (Bytes{7}));
}

TEST_F(FilesTest, ByteByByteReadsGiveTheWholeFile) {
  // Larger than several read buffers, and not a multiple of any.
  const Bytes bytes = random_bytes(300'007);
  dir_.write_file("large.bin", bytes);
  files_.open_binary("LARGE.BIN", 1);
  EXPECT_EQ(read_byte_by_byte(1, bytes.size()), bytes);
  // The loop above stopped exactly at the end, so these three reads start at position 300,008.
  EXPECT_EQ(read_byte_by_byte(1, 3), (Bytes{0, 0, 0}));
}

TEST_F(FilesTest, ReadsAcrossBufferEdgesGiveTheFilesBytes) {
  const Bytes bytes = random_bytes(300'007);
  dir_.write_file("large.bin", bytes);
  files_.open_binary("LARGE.BIN", 1);
  // The positions lie around multiples of 65,536: the first case covers 65,533 to 65,540 and so
  // crosses one. The case at 299,990 gets 18 bytes from the file and 12 zeros, and the one at
  // 200,000 ends exactly on the last byte, since 200,000 + 100,008 - 1 is 300,007.
  const struct {
    std::int32_t position;
    std::size_t count;
  } cases[] = {
      {65'536 - 3, 8}, {65'536 + 1, 2}, {1, 200'000}, {131'072 - 1, 3},  {10, 1},
      {299'990, 30},   {65'537, 1},     {65'536, 1},  {1, bytes.size()}, {200'000, 100'008},
  };
  for (const auto& c : cases) {
    // Starts as zeros and is filled only as far as the file reaches, so the rest already holds
    // what a read past the end gives.
    Bytes expected(c.count, 0);
    const auto offset = static_cast<std::size_t>(c.position - 1);
    for (std::size_t i = 0; i < c.count && offset + i < bytes.size(); ++i) expected[i] = bytes[offset + i];
    EXPECT_EQ(read(1, c.position, c.count), expected)
        << "position " << c.position << ", " << c.count << " bytes";
  }
}

TEST_F(FilesTest, OneByteReadsAreServedFromTheBuffer) {
  const Bytes bytes = random_bytes(1000);
  const auto path = dir_.write_file("pic.bin", bytes);
  files_.open_binary("PIC.BIN", 1);
  // This one-byte read has to bring the whole 1000-byte file into the buffer; the check after the
  // overwrite depends on it.
  EXPECT_EQ(read(1, 1, 1), (Bytes{bytes[0]}));
  // Overwriting the file in place shows which reads went to the file.
  std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out) << std::string(1000, 'x');
  // The old bytes are expected, not 'x', because these reads must not go back to the file. Opening
  // the stream with both in and out keeps it from truncating the file, so its length stays 1000.
  EXPECT_EQ(read_byte_by_byte(1, 999), Bytes(bytes.begin() + 1, bytes.end()));
}

// One-byte reads run ahead of the file's own position; every other
// operation must see where they got to, on this file and on another.
TEST_F(FilesTest, OneByteReadsKeepThePositionForEveryOtherOperation) {
  const Bytes first = random_bytes(70'000);
  const Bytes second = random_bytes(5'000);
  dir_.write_file("first.bin", first);
  dir_.write_file("second.bin", second);
  files_.open_binary("FIRST.BIN", 1);
  files_.open_binary("SECOND.BIN", 2);

  EXPECT_EQ(read_byte_by_byte(1, 5), Bytes(first.begin(), first.begin() + 5));
  EXPECT_EQ(read(1, std::nullopt, 3),
            Bytes(first.begin() + 5, first.begin() + 8));  // several bytes go on from there
  EXPECT_EQ(read_byte_by_byte(1, 2), Bytes(first.begin() + 8, first.begin() + 10));
  EXPECT_EQ(read_byte_by_byte(2, 4), Bytes(second.begin(), second.begin() + 4));  // another file in between
  EXPECT_EQ(read_byte_by_byte(1, 2), Bytes(first.begin() + 10, first.begin() + 12));
  EXPECT_EQ(files_.file_length(1), 70'000);
  // 5, 3, 2 and 2 bytes have been read from this file so far, so the next is the one at offset 12.
  // Neither the reads on file 2 nor file_length have moved it.
  EXPECT_EQ(read_byte_by_byte(1, 1), Bytes{first[12]});
  files_.seek_position(1, 3);
  EXPECT_EQ(read_byte_by_byte(1, 2), Bytes(first.begin() + 2, first.begin() + 4));
  // Position 65,536 is offset 65,535, so the one-byte reads that follow start at offset 65,536.
  EXPECT_EQ(read(1, 65'536, 1), Bytes{first[65'535]});  // a positioned one-byte read
  EXPECT_EQ(read_byte_by_byte(1, 3), Bytes(first.begin() + 65'536, first.begin() + 65'539));
  // Position 70,000 is the last byte; the two reads after it are past the end and give zeros.
  files_.seek_position(1, 70'000);
  EXPECT_EQ(read_byte_by_byte(1, 3), (Bytes{first[69'999], 0, 0}));

  EXPECT_EQ(read(1, 100, 1), Bytes{first[99]});  // leaves more of the window to read inline
  files_.close_file(1);
  files_.open_binary("SECOND.BIN", 1);  // the number again, now another file
  // The new file must start at its first byte. Bytes still buffered for the old file under this
  // number would go on from position 101.
  EXPECT_EQ(read_byte_by_byte(1, 2), Bytes(second.begin(), second.begin() + 2));
  // Number 2 has given four bytes, so its next is offset 4, although the same file is now open
  // under number 1 as well with a position of its own.
  EXPECT_EQ(read_byte_by_byte(2, 1), Bytes{second[4]});
  files_.close_all_files();
  // A closed number must raise an error even for one-byte reads, which could otherwise be answered
  // from bytes still buffered.
  EXPECT_THROW(read_byte_by_byte(1, 1), RuntimeError);
}

TEST_F(FilesTest, LengthIsTheFilesLengthAsNow) {
  const auto path = dir_.write_file("shrinks.bin", random_bytes(5000));
  files_.open_binary("SHRINKS.BIN", 1);
  EXPECT_EQ(files_.file_length(1), 5000);
  // The file shrinks while it is open, so a length remembered from open_binary would still say
  // 5000.
  std::filesystem::resize_file(path, 12);
  EXPECT_EQ(files_.file_length(1), 12);
}

TEST_F(FilesTest, NamesMatchWithoutRegardToCase) {
  std::filesystem::create_directories("Pics/old");
  dir_.write_file("demo.arc", {1});
  dir_.write_file("Pics/old/Demo.Arc", {2});
  dir_.write_file("Pics/old/DEMO.arc", {3});
  dir_.write_file("Pics/old/demo.arc", {4});
  // All three names in Pics/old match DEMO.ARC without regard to case and none matches exactly.
  // DEMO.arc comes first because its capital E sorts before the small e of the other two.
  const struct {
    const char* name;
    std::uint8_t first_byte;
  } cases[] = {
      {"DEMO.ARC", 1},
      {"DEMO.ARC   ", 1},
      // Of several matches the first in byte order.
      {"PICS/OLD/DEMO.ARC", 3},
      {"PICS/OLD/../../DEMO.ARC ", 1},
  };
  for (const auto& c : cases) {
    files_.open_binary(c.name, 1);
    EXPECT_EQ(read(1, 1, 1), (Bytes{c.first_byte})) << c.name;
    // The next round uses number 1 again, and opening a number that is still open is error 55.
    files_.close_file(1);
  }
}

TEST_F(FilesTest, TheNameAsTypedPrefersItsOwnSpelling) {
  std::filesystem::create_directories("pics");
  std::filesystem::create_directories("PICS");
  dir_.write_file("pics/demo.arc", {1});
  dir_.write_file("pics/DEMO.ARC", {2});
  dir_.write_file("PICS/demo.arc", {3});
  dir_.write_file("PICS/DEMO.ARC", {4});
  dir_.write_file("PICS/Demo.arc", {5});
  // The two directories and the files in them differ only in case, and the first byte tells which
  // file was opened. For Pics/Demo.Arc no directory is spelled so, which leaves PICS as the first
  // in byte order, and in it DEMO.ARC comes before Demo.arc and demo.arc: byte 4.
  const struct {
    const char* typed;
    std::uint8_t first_byte;
  } cases[] = {
      {"pics/demo.arc", 1},
      {"pics/DEMO.ARC", 2},
      {"PICS/demo.arc", 3},
      {"PICS/DEMO.ARC", 4},
      {"PICS/Demo.arc ", 5},
      // No part spelled so: the first in byte order that differs in case.
      {"Pics/Demo.Arc", 4},
      {"pics/dEMO.arc", 2},
  };
  for (const auto& c : cases) {
    // The program asks for the name in capitals; name_as_typed ties that form to the spelling
    // typed, which open_binary then prefers.
    std::string program_name = c.typed;
    for (char& letter : program_name)
      letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    files_.name_as_typed(program_name, c.typed, NameRules::dos_name);
    files_.open_binary(program_name, 1);
    EXPECT_EQ(read(1, 1, 1), (Bytes{c.first_byte})) << c.typed;
    files_.close_file(1);
  }
  // Any other name is looked up as it is given.
  files_.open_binary("pics/demo.arc", 1);
  // The typed name still in force is pics/dEMO.arc, for the program name PICS/DEMO.ARC. It would
  // lead to byte 2; this name differs from it in case and so finds its own exact match.
  EXPECT_EQ(read(1, 1, 1), (Bytes{1}));
}

TEST_F(FilesTest, AHostPathOpensAsItIs) {
  // The DOS rules would refuse this name twice over, for its characters and for being longer than
  // 129.
  const std::string folder = "Sammlung [1991]; \"Größe\" +ärger=café|" + std::string(200, 'x');
  std::filesystem::create_directories(folder);
  dir_.write_file(folder + "/Bild, 1*?.arc", {7});
  dir_.write_file("lower.arc", {8});
  // The length shows whether the file was found: the existing ones hold one byte, and a missing
  // one opens as empty. Under host_path that includes a path whose directory is missing, which is
  // error 76 for a DOS name.
  const struct {
    std::string path;
    std::int32_t length;
  } cases[] = {
      {(dir_.path() / folder / "Bild, 1*?.arc").string(), 1},
      {folder + "/Bild, 1*?.arc", 1},
      // No case folding, no trailing blanks dropped: these name no file.
      {"LOWER.ARC", 0},
      {"lower.arc ", 0},
      {folder + "/missing/x.arc", 0},
  };
  for (const auto& c : cases) {
    ASSERT_GT(c.path.size(), std::size_t{0});
    // The program's name is only a key here; the file opened is the path registered with it.
    files_.name_as_typed("THE NAME", c.path, NameRules::host_path);
    files_.open_binary("THE NAME", 1);
    EXPECT_EQ(files_.file_length(1), c.length) << c.path;
    files_.close_file(1);
  }
  // Only the program's name is a host path; any other name follows the DOS rules.
  EXPECT_EQ(error_number_of([&] { files_.open_binary("A,B.ARC", 1); }), 64);
  // A host path skips the DOS name rules but not the check for a regular file, so a directory
  // still gives 75.
  files_.name_as_typed("THE NAME", ".", NameRules::host_path);
  EXPECT_EQ(error_number_of([&] { files_.open_binary("THE NAME", 1); }), 75);
}

TEST_F(FilesTest, BadNamesAreRefusedBeforeAnyLookUp) {
  // Files that would match two of the names below exist, so 64 shows that the name itself was
  // refused and not that a look-up failed.
  dir_.write_file("a?b", {1});
  dir_.write_file(std::string(130, 'a'), {1});
  EXPECT_EQ(error_number_of([&] { files_.open_binary("", 1); }), 52);
  EXPECT_EQ(error_number_of([&] { files_.open_binary("A?B", 1); }), 64);
  EXPECT_EQ(error_number_of([&] { files_.open_binary("DEMO;1", 1); }), 64);
  EXPECT_EQ(error_number_of([&] { files_.open_binary(std::string(130, 'A'), 1); }), 64);
  EXPECT_EQ(files_.free_file_number(), 1) << "a refused name opens nothing";
}

TEST_F(FilesTest, NameLengthDoesNotCountTheCurrentDirectory) {
  // The two directory names alone make the full path longer than 200 characters, while the name
  // given stays at the limit of 129.
  const auto deep = dir_.path() / std::string(100, 'd') / std::string(100, 'e');
  std::filesystem::create_directories(deep);
  ScopedCurrentDirectory in_deep(deep);
  // The temporary stream is destroyed at the end of this statement, so the byte is in the file
  // before it is opened below.
  std::ofstream(deep / std::string(129, 'a')) << "x";
  files_.open_binary(std::string(129, 'A'), 1);
  EXPECT_EQ(files_.file_length(1), 1);
}

TEST_F(FilesTest, MissingFileInAnExistingDirectoryIsEmptyAndNotCreated) {
  std::filesystem::create_directory("sub");
  // Taken before the opens, so that a file created by one of them would show as a difference at
  // the end.
  const auto before = dir_.listing();
  files_.open_binary("NEW.ARC", 1);
  files_.open_binary("SUB/NEW.ARC", 2);
  for (const FileNumber number : {1, 2}) {
    EXPECT_EQ(files_.file_length(number), 0);
    EXPECT_EQ(read(number, 1, 8), Bytes(8, 0));
    EXPECT_EQ(read_byte_by_byte(number, 3), Bytes(3, 0));
  }
  files_.close_all_files();
  EXPECT_EQ(dir_.listing(), before);
  EXPECT_TRUE(std::filesystem::is_empty("sub"));
}

TEST_F(FilesTest, FileThatVanishesOpensEmptyNextTime) {
  const auto path = dir_.write_file("gone.arc", {3, 0, 8, 0});
  files_.open_binary("GONE.ARC", 1);
  EXPECT_EQ(read(1, 1, 2), (Bytes{3, 0}));
  files_.close_file(1);
  std::filesystem::remove(path);
  // The second open has to look for the file again; anything kept from the first would show as
  // length 4 or as the bytes 3, 0.
  files_.open_binary("GONE.ARC", 1);
  EXPECT_EQ(files_.file_length(1), 0);
  EXPECT_EQ(read(1, 1, 2), (Bytes{0, 0}));
}

TEST_F(FilesTest, MissingDirectoryIsPathNotFound) {
  dir_.write_file("plain.txt", {1});
  // A regular file in the place of a directory gives the same error as a directory that does not
  // exist.
  for (const char* name : {"NODIR/PIC.ARC", "PLAIN.TXT/PIC.ARC", "/NO-SUCH-DIRECTORY-HERE/PIC.ARC"}) {
    EXPECT_EQ(error_number_of([&] { files_.open_binary(name, 1); }), 76) << name;
  }
}

TEST_F(FilesTest, AnythingButARegularFileIsRefusedWithoutBlocking) {
  std::filesystem::create_directory("sub");
  // Opening a pipe for reading normally waits until a writer opens it, and none does here, so a
  // plain open would hang the test.
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The relative name keeps the address short, since sun_path has room for about a hundred bytes
  // and the temporary directory's path may be longer. It works because the fixture has made that
  // directory the current one.
  std::strcpy(address.sun_path, "sock");
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  // Covers the rest of the test, so an open that waits ends the program with a signal instead of
  // hanging it.
  const BlockingGuard guard;
  // A directory in three spellings, a pipe, a socket and a character device all give the same
  // error, 75.
  for (const char* name : {"SUB", "SUB/", ".", "PIPE", "SOCK", "/DEV/NULL"}) {
    EXPECT_EQ(error_number_of([&] { files_.open_binary(name, 1); }), 75) << name;
    // A refused open must not keep the number taken, or the next round would fail with 55 instead
    // of 75.
    EXPECT_EQ(files_.free_file_number(), 1) << name;
  }
  close(listener);
}

TEST_F(FilesTest, UnreadableFileIsPathFileAccessError) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root from reading";
  const auto path = dir_.write_file("locked.arc", {1});
  // The name can still be found, since that needs rights on the directory only; it is opening the
  // file that fails.
  std::filesystem::permissions(path, std::filesystem::perms::none);
  EXPECT_EQ(error_number_of([&] { files_.open_binary("LOCKED.ARC", 1); }), 75);
}

TEST_F(FilesTest, ReadOnlyFileInReadOnlyDirectoryOpens) {
  std::filesystem::create_directory("ro");
  const auto path = dir_.write_file("ro/pic.arc", {9});
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  // Comes after the file is written, since no file can be created in the directory from here on.
  // Read permission lets its entries be listed for the name match, execute permission lets them be
  // reached. An open that asked for write access would fail on the file.
  std::filesystem::permissions("ro", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  files_.open_binary("RO/PIC.ARC", 1);
  EXPECT_EQ(read(1, 1, 1), (Bytes{9}));
}

TEST_F(FilesTest, NumbersOutsideTheRangeOrNotOpenAreBadFileNumbers) {
  for (const FileNumber number :
       std::initializer_list<FileNumber>{0, -1, 256, std::numeric_limits<FileNumber>::max()}) {
    // The name is good and could be opened as an empty file, so 52 can only come from the number.
    EXPECT_EQ(error_number_of([&] { files_.open_binary("NEW.ARC", number); }), 52) << number;
  }
  // 1 and 255 are in range but not open; the others are out of range. Both kinds give the same
  // error.
  for (const FileNumber number : {0, 1, 255, 256, -7}) {
    EXPECT_EQ(error_number_of([&] { files_.file_length(number); }), 52) << number;
    EXPECT_EQ(error_number_of([&] { read(number, std::nullopt, 1); }), 52) << number;
    // Position 0 would be error 63 on an open file, so 52 shows that the number is checked before
    // the position.
    EXPECT_EQ(error_number_of([&] { read(number, 0, 1); }), 52) << number;
    EXPECT_EQ(error_number_of([&] { files_.seek_position(number, 1); }), 52) << number;
    // Closing a number that is not open, or not even in range, does nothing; an exception here
    // would fail the test.
    files_.close_file(number);
  }
}

TEST_F(FilesTest, OpeningAnOpenNumberIsFileAlreadyOpen) {
  dir_.write_file("pic.arc", {5});
  files_.open_binary("PIC.ARC", 3);
  EXPECT_EQ(error_number_of([&] { files_.open_binary("PIC.ARC", 3); }), 55);
  EXPECT_EQ(read(3, 1, 1), (Bytes{5})) << "the open file stays open";
}

TEST_F(FilesTest, FreeNumberIsTheLowestNotOpen) {
  EXPECT_EQ(files_.free_file_number(), 1);
  // None of these files exists, yet each open succeeds as an empty file and takes its number.
  files_.open_binary("A", 1);
  files_.open_binary("B", 2);
  files_.open_binary("C", 4);
  // The gap at 3 is found although 4 is taken, so the search is for the lowest free number and not
  // for one past the highest.
  EXPECT_EQ(files_.free_file_number(), 3);
  files_.close_file(1);
  EXPECT_EQ(files_.free_file_number(), 1);
  // Number 1 is already closed; a second close is accepted and changes nothing.
  files_.close_file(1);
  files_.close_all_files();
  EXPECT_EQ(files_.free_file_number(), 1);
  EXPECT_EQ(error_number_of([&] { files_.file_length(2); }), 52) << "close_all_files closed it";

  for (FileNumber number = 1; number <= max_file_number; ++number) files_.open_binary("A", number);
  // With all 255 numbers taken the answer is 256, one past the range, and not an error. The error
  // comes only when open_binary is given that number.
  EXPECT_EQ(files_.free_file_number(), 256);
  EXPECT_EQ(error_number_of([&] { files_.open_binary("A", files_.free_file_number()); }), 52);
}

}  // namespace
}  // namespace egaview

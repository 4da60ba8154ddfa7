/*
 * Builds the fixtures the unit tests run on: temporary directories, archives in bytes, and a
 * current directory that is put back afterwards. Records and whole archives are made by the
 * archive writer, while table_file lays out header and table by hand, so a test can give it
 * offsets that fit no real archive. Failures while setting up throw and so fail the test; failures
 * while removing a directory are ignored, since they happen in a destructor.
 */
#include "tests/unit/test_support.h"

#include "archive/archive_writer.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace egaview::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "egaview-test-XXXXXX").string();
  // mkdtemp overwrites the six X characters in place, so it needs a writable string, and path_ is
  // taken from that string afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may leave read-only or unreadable entries behind; make them removable first.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    // Rights are added when an entry is visited, before the loop's next step descends into it, so
    // an unreadable directory can still be entered.
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write_file(const std::string& name, const Bytes& bytes) const {
  const auto file = path_ / name;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
  return file;
}

std::vector<std::string> TempDir::listing() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes picture_record(int kind, int width, int height, const Bytes& stream) {
  const PictureHeader header{static_cast<std::int16_t>(kind), static_cast<std::int16_t>(width),
                             static_cast<std::int16_t>(height), 0};
  return egaview::picture_record(header, stream);
}

Bytes archive_of(const std::vector<Bytes>& records) { return archive_bytes(records); }

Bytes table_file(std::int32_t end_offset, const std::vector<std::int32_t>& entries) {
  Bytes bytes{0};
  // Appends the low byte first: 29 becomes 1D 00 00.
  const auto append_24_bits = [&bytes](std::int32_t value) {
    for (int shift = 0; shift < 24; shift += 8)
      bytes.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
  };
  append_24_bits(end_offset);
  append_24_bits(0);
  for (const std::int32_t entry : entries) append_24_bits(entry);
  return bytes;
}

std::size_t straightforward_stream_bytes(const Bytes& codes) {
  std::size_t nibbles = 0;
  for (std::size_t start = 0; start < codes.size();) {
    std::size_t end = start + 1;
    while (end < codes.size() && codes[end] == codes[start]) ++end;
    const std::size_t length = end - start;
    // Two nibbles for the doubled code and two for each count chunk. A run of 2 has count 0 and
    // takes 4 nibbles; a run of 257 has count 255, needs a chunk of 0 after it, and takes 6.
    nibbles += length == 1 ? 1 : 2 + 2 * ((length - 2) / 255 + 1);
    start = end;
  }
  // An odd number of nibbles fills up its last byte.
  return (nibbles + 1) / 2;
}

const Bytes worked_example_stream = {0x44, 0x04, 0x99, 0x00, 0x12, 0x20, 0x3F, 0xE0};

const Bytes worked_example_archive = {0x00, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x00, 0x00,
                                      0x1D, 0x00, 0x00, 0x03, 0x00, 0x08, 0x00, 0x02, 0x00, 0x00,
                                      0x00, 0x44, 0x04, 0x99, 0x00, 0x12, 0x20, 0x3F, 0xE0};

ScopedCurrentDirectory::ScopedCurrentDirectory(const std::filesystem::path& directory)
    : previous_(std::filesystem::current_path()) {
  // Runs after previous_ was saved in the initializer list. The current directory belongs to the
  // whole process, so objects of this class must be nested and not overlap across threads.
  std::filesystem::current_path(directory);
}

ScopedCurrentDirectory::~ScopedCurrentDirectory() { std::filesystem::current_path(previous_); }

}  // namespace egaview::testing

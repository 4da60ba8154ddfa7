#include "tests/unit/test_support.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace egaview::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "egaview-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may leave read-only or unreadable entries behind; make them removable first.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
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
  for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

void append_word(Bytes& bytes, int value) {
  bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void append_24_bits(Bytes& bytes, std::size_t value) {
  for (int shift = 0; shift < 24; shift += 8) bytes.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
}

}  // namespace

Bytes picture_record(int kind, int width, int height, const Bytes& stream) {
  Bytes record;
  append_word(record, kind);
  append_word(record, width);
  append_word(record, height);
  append_word(record, 0);
  record.insert(record.end(), stream.begin(), stream.end());
  return record;
}

Bytes archive_of(const std::vector<Bytes>& records) {
  const std::size_t table_end = 7 + 3 * (records.size() + 1);
  std::size_t end_offset = table_end;
  for (const Bytes& record : records) end_offset += record.size();

  Bytes archive{0};
  append_24_bits(archive, end_offset);
  append_24_bits(archive, 0);
  std::size_t offset = table_end;
  for (const Bytes& record : records) {
    append_24_bits(archive, offset);
    offset += record.size();
  }
  append_24_bits(archive, end_offset);
  for (const Bytes& record : records) archive.insert(archive.end(), record.begin(), record.end());
  return archive;
}

ScopedCurrentDirectory::ScopedCurrentDirectory(const std::filesystem::path& directory)
    : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(directory);
}

ScopedCurrentDirectory::~ScopedCurrentDirectory() { std::filesystem::current_path(previous_); }

}  // namespace egaview::testing

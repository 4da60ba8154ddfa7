/*
 * Turns the operands into one flat list of archives and errors, in the order given. Folders go to
 * a Walk, which descends depth first and appends to the same list. One Walk serves all operands,
 * so a folder reached from two of them gives its archives once.
 */
#include "tools/egaarc/files/archive_collection.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <system_error>
#include <utility>

namespace egaview::egaarc {

namespace {

constexpr std::string_view archive_extension = ".arc";

// Only A to Z are folded, whatever the locale: "X.ARC" matches, and so does a bare ".arc".
bool has_archive_extension(const std::string& name) {
  if (name.size() < archive_extension.size()) return false;
  return std::equal(archive_extension.begin(), archive_extension.end(),
                    name.end() - static_cast<std::ptrdiff_t>(archive_extension.size()),
                    [](char wanted, char c) {
                      return wanted == (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
                    });
}

class Walk {
 public:
  explicit Walk(std::vector<ArchiveOperand>& found) : found_(found) {}

  // folder's identity: its device and inode, as stat gives them.
  void folder(const std::filesystem::path& path, const struct stat& identity) {
    // The folder is marked before its entries are read, so a link back to it further down returns
    // here at once.
    if (!walked_.insert({identity.st_dev, identity.st_ino}).second) return;
    std::error_code error;
    std::vector<std::string> names;
    for (std::filesystem::directory_iterator entries(path, error), end; !error && entries != end;
         entries.increment(error)) {
      names.push_back(entries->path().filename().native());
    }
    // The names read before the error are dropped: the folder gives one error and no archives.
    if (error) {
      found_.push_back({path, "cannot read the folder: " + error.message()});
      return;
    }
    // The system lists entries in no fixed order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const std::filesystem::path entry = path / name;
      struct stat status {};
      if (stat(entry.c_str(), &status) != 0) {
        if (has_archive_extension(name)) found_.push_back({entry, ""});
      } else if (S_ISDIR(status.st_mode)) {
        // Tested before the extension, so a folder called "x.arc" is walked and not listed as an
        // archive.
        folder(entry, status);
      } else if (has_archive_extension(name)) {
        found_.push_back({entry, ""});
      }
    }
  }

 private:
  std::vector<ArchiveOperand>& found_;
  std::set<std::pair<dev_t, ino_t>> walked_;
};

}  // namespace

std::vector<ArchiveOperand> collect_archives(std::span<const std::string> operands, FolderWalk walk) {
  std::vector<ArchiveOperand> found;
  Walk walked(found);
  for (const std::string& operand : operands) {
    struct stat status {};
    if (operand == "-" || stat(operand.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
      found.push_back({operand, ""});
    } else if (walk == FolderWalk::refused) {
      found.push_back({operand, "a folder (-r reads the archives in it and the folders below)"});
    } else {
      walked.folder(operand, status);
    }
  }
  return found;
}

}  // namespace egaview::egaarc

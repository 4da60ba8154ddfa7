/*
 * Resolves a typed name to a host path, ignoring ASCII case where no exact entry exists.
 * resolve_name refuses bad names, splits the rest at slashes and matches one component at a time,
 * each in the directory built from the earlier matches. The first error ends the walk and is
 * returned instead of a path.
 */
#include "platform/services/file_name_mapping.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/services/host_error_codes.h"

namespace egaview {

namespace {

constexpr std::string_view refused_characters = "*?\"+,:;<=>[]|";

bool is_refused(char c) {
  // Where char is signed, bytes from 128 up would compare as below 32 without the cast, and UTF-8
  // names would be refused.
  const auto byte = static_cast<unsigned char>(c);
  return byte < 32 || byte == 127 || refused_characters.find(c) != std::string_view::npos;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// Directories are "" for the current one, "/" for the root, else a path
// without a trailing "/".
std::string join(const std::string& directory, std::string_view entry) {
  if (directory.empty()) return std::string(entry);
  if (directory == "/") return "/" + std::string(entry);
  return directory + "/" + std::string(entry);
}

enum class ComponentRole { directory, final_entry };

struct DirectoryCloser {
  void operator()(DIR* directory) const { closedir(directory); }
};

// The entry of directory that matches component: exactly when there is one,
// else the first in byte order that differs only in case.
std::variant<std::string, ErrorCode> match_component(const std::string& directory, std::string_view component,
                                                     ComponentRole role) {
  if (component == "." || component == "..") return std::string(component);

  struct stat status;
  // lstat does not follow the entry itself, so a dangling symbolic link still counts as an exact
  // match.
  if (lstat(join(directory, component).c_str(), &status) == 0) return std::string(component);
  if (errno != ENOENT) return error_code_for_errno(errno);

  const std::unique_ptr<DIR, DirectoryCloser> listing(opendir(directory.empty() ? "." : directory.c_str()));
  if (!listing) return error_code_for_errno(errno);
  std::optional<std::string> best;
  for (;;) {
    // readdir reports its failures only through errno.
    errno = 0;
    const dirent* entry = readdir(listing.get());
    if (entry == nullptr) break;
    const std::string_view entry_name = entry->d_name;
    // Keeping the smallest name makes the result independent of readdir's order: "readme" picks
    // "README" over "Readme".
    if (equal_ignoring_case(entry_name, component) && (!best || entry_name < *best)) best = entry_name;
  }
  if (errno != 0) return error_code_for_errno(errno);
  if (best) return *std::move(best);
  // An unmatched last component keeps its typed spelling, so the path can name a file that does
  // not exist yet.
  if (role == ComponentRole::final_entry) return std::string(component);
  return ErrorCode::path_not_found;
}

}  // namespace

std::optional<ErrorCode> name_refusal(std::string_view name) {
  if (name.empty()) return ErrorCode::bad_file_name_or_number;
  if (name.size() > max_file_name_length) return ErrorCode::bad_file_name;
  if (name.find_first_not_of(' ') == std::string_view::npos) return ErrorCode::bad_file_name;
  for (const char c : name) {
    if (is_refused(c)) return ErrorCode::bad_file_name;
  }
  return std::nullopt;
}

NameComponents name_components(std::string_view name) {
  // Trailing spaces are dropped; a name of spaces alone gives npos + 1, which is 0, and so an
  // empty view.
  const std::string_view matched_name = name.substr(0, name.find_last_not_of(' ') + 1);
  NameComponents parts;
  parts.absolute = matched_name.starts_with('/');
  parts.ends_in_slash = matched_name.ends_with('/');
  std::size_t start = 0;
  while (start <= matched_name.size()) {
    // Without a further slash the end is the size, and start then passes it and ends the loop.
    // "/a//b/" gives "a" and "b", the empty pieces being skipped.
    const std::size_t slash = std::min(matched_name.find('/', start), matched_name.size());
    const std::string_view component = matched_name.substr(start, slash - start);
    start = slash + 1;
    if (!component.empty()) parts.components.push_back(component);
  }
  return parts;
}

NameResolution resolve_name(std::string_view name) {
  if (const auto refusal = name_refusal(name)) return *refusal;
  const NameComponents parts = name_components(name);

  std::string path = parts.absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.components.size(); ++i) {
    const bool last = i + 1 == parts.components.size();
    // A trailing slash makes even the last component a directory, so an unmatched "new/" is
    // path_not_found while "new" resolves to itself.
    const auto role = last && !parts.ends_in_slash ? ComponentRole::final_entry : ComponentRole::directory;
    auto match = match_component(path, parts.components[i], role);
    if (const auto* error = std::get_if<ErrorCode>(&match)) return *error;
    path = join(path, std::get<std::string>(match));
  }
  // back() has a character to read: a name ending in a slash is absolute or has a component before
  // it. For "/" the slash is already there.
  if (parts.ends_in_slash && path.back() != '/') path += '/';
  return path;
}

}  // namespace egaview

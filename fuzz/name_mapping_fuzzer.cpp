// Fuzzes the mapping of the viewer's file names onto host paths, in a
// directory of its own that holds names differing only in case, a
// subdirectory, a symbolic link loop and a dangling link.
//
// A name that name_refusal refuses maps to that error; any other name that
// maps to a path maps to one of the same components, each equal to the
// name's ignoring case, absolute when the name is, and ending in "/" when
// the name does. The name the web page fetches for a name is refused
// exactly when the name is, holds no "//" (nothing that leads to another
// host) and maps to what the name maps to.
#include <strings.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/hosts/web/served_name.h"
#include "platform/services/file_name_mapping.h"
#include "platform/services/platform.h"

namespace {

using egaview::fuzzing::require;

// Makes the directory and enters it; the directory goes when the process
// ends.
class NameDirectory {
 public:
  NameDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "egaview-names-XXXXXX").string();
    require(mkdtemp(pattern.data()) != nullptr, "the name directory can be made");
    directory_ = pattern;
    for (const char* name : {"DEMO.ARC", "demo.arc", "Mixed.Arc", "Sub/inner.ARC"}) {
      std::filesystem::create_directories((directory_ / name).parent_path());
      std::ofstream(directory_ / name) << "x";
    }
    std::filesystem::create_symlink("loop", directory_ / "loop");
    std::filesystem::create_symlink("nowhere", directory_ / "dangling");
    std::filesystem::current_path(directory_);
  }
  ~NameDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(directory_.parent_path(), ignored);
    std::filesystem::remove_all(directory_, ignored);
  }
  NameDirectory(const NameDirectory&) = delete;
  NameDirectory& operator=(const NameDirectory&) = delete;

 private:
  std::filesystem::path directory_;
};

std::vector<std::string_view> components_of(std::string_view path) {
  std::vector<std::string_view> components;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    if (slash > start) components.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return components;
}

// The fuzzer runs in the C locale, where strncasecmp folds ASCII letters
// only, as the mapping does; accepted names hold no NUL.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

void check_path(std::string_view name, const std::string& path) {
  const std::string_view matched_name = name.substr(0, name.find_last_not_of(' ') + 1);
  const std::vector<std::string_view> name_components = components_of(matched_name);
  const std::vector<std::string_view> path_components = components_of(path);
  require(name_components.size() == path_components.size(), "a path has the name's components");
  for (std::size_t i = 0; i < name_components.size(); ++i) {
    require(equal_ignoring_case(name_components[i], path_components[i]),
            "each component of a path is the name's, ignoring case");
  }
  require((path.front() == '/') == (matched_name.front() == '/'), "a path is absolute when the name is");
  require((path.back() == '/') == (matched_name.back() == '/'), "a path ends in / when the name does");
}

}  // namespace

void check_served_name(const std::string& typed_name) {
  const std::string name = egaview::without_leading_blanks(typed_name);
  const std::optional<std::string> served = egaview::served_name(typed_name);
  require(served.has_value() == !egaview::name_refusal(name).has_value(),
          "the page fetches no name that the viewer refuses");
  if (!served) return;
  require(served->find("//") == std::string::npos, "a served name holds no //");
  require(egaview::resolve_name(*served) == egaview::resolve_name(name),
          "a served name maps as the name does");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const NameDirectory directory;
  const std::string name(reinterpret_cast<const char*>(data), size);
  check_served_name(name);
  const std::optional<egaview::ErrorCode> refusal = egaview::name_refusal(name);
  const egaview::NameResolution resolution = egaview::resolve_name(name);
  if (refusal) {
    require(
        std::get_if<egaview::ErrorCode>(&resolution) && std::get<egaview::ErrorCode>(resolution) == *refusal,
        "a refused name maps to its refusal");
    return 0;
  }
  if (const auto* path = std::get_if<std::string>(&resolution)) check_path(name, *path);
  return 0;
}

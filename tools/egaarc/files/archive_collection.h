// The archives that operands name: files as given, and with a walk the
// archives in the folders given and all folders below them.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace egaview::egaarc {

enum class FolderWalk { refused, recursive };

// An archive to read, or an operand that names none.
struct ArchiveOperand {
  std::filesystem::path path;
  std::string
      error;  // empty, or why path gives no archive (a folder without a walk, one that cannot be read)
};

// Each operand that is not a folder as it is (whatever its name, "-" too,
// and one that does not exist, for the reader to report). A folder without
// FolderWalk::recursive is an error; with it, its files whose names end in
// ".arc" in any case and the folders in it, walked in turn, in the order of
// their names compared as bytes. Links are followed, but no folder is walked
// twice, so that a link to a folder above it ends no walk in a loop; a link
// in a folder that leads nowhere is given as it is when its name ends in
// ".arc". Takes the time of the walk and memory for one folder's names
// and the archives found.
std::vector<ArchiveOperand> collect_archives(std::span<const std::string> operands, FolderWalk walk);

}  // namespace egaview::egaarc

#pragma once
// Directories as the program uses them: change by path, and the search of
// ordinary files by an eight-plus-three name pattern.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// A file name in the eight-plus-three layout: name and extension, each filled with blanks.
struct ShortName {
  std::string name;       // exactly 8 characters
  std::string extension;  // exactly 3 characters
};

/// Makes path (resolved as DOS resolves names) the current directory; false when that fails.
bool changeDirectory(std::string_view path);

/// The ordinary files of the current directory (no directories, no dot files) whose
/// extension matches the three-character pattern ("?" matches any character, the blank
/// of a short extension included; letters compared ignoring case), in directory order,
/// each shown in the eight-plus-three layout.
std::vector<ShortName> findFiles(std::string_view extensionPattern);

}  // namespace platform

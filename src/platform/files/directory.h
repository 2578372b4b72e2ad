#pragma once
// Directories as the program uses them: change by path, and the search of
// ordinary files by an eight-plus-three name pattern.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

/// A file name in the eight-plus-three layout: name and extension, each filled with blanks.
struct ShortName {
  std::string name;       // exactly 8 characters
  std::string extension;  // exactly 3 characters
};

/// Makes path (resolved as DOS resolves names) the current directory; false when that fails.
[[nodiscard]] bool changeDirectory(std::string_view path);

/// The ordinary files of the current directory (no directories, no dot files, no leftover temporaries) whose
/// extension matches the three-character pattern ("?" matches any character, the blank
/// of a short extension included; letters compared ignoring case), each shown in the
/// eight-plus-three layout, in alphabetical order of the names shown (a Linux directory's
/// own order looks random to a user).
std::vector<ShortName> findFiles(std::string_view extensionPattern);

/// The short names of the ordinary files of a directory ("" for the current one), as
/// pairs of the real name and its eight-plus-three form, sorted by real name. A name
/// that fits (at most 8 + 3 characters of letters, digits and !#$%&'()-@^_`{}~, one
/// dot at most) is shown as it is in capitals; any other, and a second name that
/// differs only in case, gets an alias: the first six usable characters before the
/// last dot, "~" and a number (fewer characters as the number grows) that makes it
/// unique, and the first three characters after the last dot.
std::vector<std::pair<std::string, ShortName>> shortNames(const std::string& directory);

/// The real name of the file of directory whose alias (as shortNames gives it) is
/// name, compared ignoring case; "" when there is none.
std::string fileWithShortName(const std::string& directory, std::string_view name);

}  // namespace platform

// Directory change and the eight-plus-three file search.

#include "platform/files/directory.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/files/directory_listing.h"
#include "platform/files/file.h"

namespace platform {
namespace {

bool isShortNameCharacter(unsigned char c) {
  // Blank and dot are not in the set. The test for 0 is needed because strchr also finds the
  // terminating NUL of its string.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         (c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr);
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The part before the last dot and the part after it (empty without a dot).
std::pair<std::string, std::string> splitName(const std::string& name) {
  // Only the last dot separates: "a.b.c" gives "a.b" and "c".
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {name, std::string()};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// True when the name can be shown as it is, apart from capitals. A second dot fails because it
// lands in the base, where dots are not allowed. A trailing dot is refused because the joined
// short form would lose it.
bool fitsShortName(const std::string& name) {
  const auto [base, extension] = splitName(name);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
  if (name.back() == '.') return false;
  for (char c : base) {
    if (!isShortNameCharacter(static_cast<unsigned char>(c))) return false;
  }
  for (char c : extension) {
    if (!isShortNameCharacter(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Capitals; blanks and dots left out, any other character that a short name cannot
// hold becomes "_".
std::string usableCharacters(const std::string& text) {
  // For example, "my file+1" becomes "MYFILE_1". The result may be empty and is not cut to length
  // here.
  std::string out;
  for (char c : text) {
    if (c == ' ' || c == '.') continue;
    out += isShortNameCharacter(static_cast<unsigned char>(c)) ? upper(c) : '_';
  }
  return out;
}

std::string upperCase(std::string text) {
  for (char& c : text) c = upper(c);
  return text;
}

ShortName padded(const std::string& base, const std::string& extension) {
  ShortName s;
  s.name = base.substr(0, 8);
  s.name.resize(8, ' ');
  s.extension = extension.substr(0, 3);
  s.extension.resize(3, ' ');
  return s;
}

std::string joined(const ShortName& s) {
  // For an all-blank field find_last_not_of returns npos, and adding 1 wraps to 0, so the
  // substring is empty.
  std::string base = s.name.substr(0, s.name.find_last_not_of(' ') + 1);
  std::string extension = s.extension.substr(0, s.extension.find_last_not_of(' ') + 1);
  return extension.empty() ? base : base + "." + extension;
}

// The ordinary files of a directory that are not hidden, in the directory's order.
std::vector<std::string> ordinaryFiles(const std::string& directory) {
  std::vector<std::string> names;
  const std::string dir = directory.empty() ? "." : directory;
  listing::forEachEntry(directory, [&](const listing::Entry& e) {
    // Hidden files, and temporaries a killed save left behind, are no user's files.
    if (e.name[0] == '.' || isLeftoverTemporary(e.name)) return;
    bool regular = e.type == DT_REG;
    // Some file systems do not report a type, and a link counts as what it leads to, so both need
    // stat. A link that leads nowhere fails stat and is left out.
    if (e.type == DT_UNKNOWN || e.type == DT_LNK) {
      struct stat st {};
      const std::string path = dir + "/" + e.name;
      regular = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    if (regular) names.push_back(e.name);
  });
  return names;
}

// Pairs each real name with a unique short name in two passes. Names that already fit claim theirs
// first, so a generated alias cannot take the name of an existing file. Sorting beforehand makes
// the numbering depend on the set of names, not on the order the directory lists them.
std::vector<std::pair<std::string, ShortName>> shortNamesOf(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  std::vector<std::pair<std::string, ShortName>> result(names.size());
  std::set<std::string> taken;
  std::vector<size_t> needAlias;
  for (size_t i = 0; i < names.size(); ++i) {
    result[i].first = names[i];
    // The insert runs only for names that fit, and fails when another name has the same capitals.
    // With "README" and "readme", the first in byte order keeps README and the other gets
    // README~1.
    if (fitsShortName(names[i]) && taken.insert(upperCase(names[i])).second) {
      const auto [base, extension] = splitName(names[i]);
      result[i].second = padded(upperCase(base), upperCase(extension));
    } else {
      needAlias.push_back(i);
    }
  }
  for (size_t i : needAlias) {
    const auto [base, extension] = splitName(names[i]);
    std::string stem = usableCharacters(base);
    // A base made only of blanks leaves nothing to build on.
    if (stem.empty()) stem = "_";
    const std::string ext = usableCharacters(extension).substr(0, 3);
    for (unsigned n = 1;; ++n) {
      const std::string tail = "~" + std::to_string(n);
      // The stem gives way to the number so that both fit in 8 characters: "longfilename.txt"
      // becomes LONGFI~1.TXT, "longfilenote.txt" LONGFI~2.TXT, and from ~10 on only five letters
      // of the stem remain.
      const ShortName candidate = padded(stem.substr(0, 8 - tail.size()) + tail, ext);
      if (taken.insert(joined(candidate)).second) {
        result[i].second = candidate;
        break;
      }
    }
  }
  return result;
}

// The extension must hold at least 3 characters, which padded() ensures. A shorter pattern is
// filled with blanks, so "C" matches only the extension "C"; characters after the third are
// ignored.
bool extensionMatches(const std::string& extension, std::string_view pattern) {
  for (size_t i = 0; i < 3; ++i) {
    const char p = i < pattern.size() ? upper(pattern[i]) : ' ';
    if (p != '?' && p != upper(extension[i])) return false;
  }
  return true;
}

}  // namespace

bool changeDirectory(std::string_view path) {
  if (path.empty()) return false;
  const std::string resolved = resolveFileName(path);
  // The current directory belongs to the whole process, so later relative names and findFiles()
  // follow this change.
  return ::chdir(resolved.c_str()) == 0;
}

std::vector<std::pair<std::string, ShortName>> shortNames(const std::string& directory) {
  return shortNamesOf(ordinaryFiles(directory));
}

std::vector<ShortName> findFiles(std::string_view extensionPattern) {
  std::vector<ShortName> found;
  // Aliases are worked out over all ordinary files before the pattern is applied, so a file shows
  // the same alias whatever extension is searched for.
  for (const auto& [real, shown] : shortNamesOf(ordinaryFiles(""))) {
    if (extensionMatches(shown.extension, extensionPattern)) found.push_back(shown);
  }
  // Short names are unique, so this order is total.
  std::sort(found.begin(), found.end(),
            [](const ShortName& a, const ShortName& b) { return joined(a) < joined(b); });
  return found;
}

// Finds the real name behind a short one, ignoring case, and returns it without the directory;
// empty means no match. Generated aliases contain "~", so a name without one is answered without
// reading the directory.
std::string fileWithShortName(const std::string& directory, std::string_view name) {
  if (name.find('~') == std::string_view::npos) return std::string();
  const std::string wanted = upperCase(std::string(name));
  for (const auto& [real, alias] : shortNames(directory)) {
    if (joined(alias) == wanted) return real;
  }
  return std::string();
}

}  // namespace platform

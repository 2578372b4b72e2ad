#pragma once
// Test support: whole files read and written byte for byte, and the few other things
// tests do to files (pipes, owners, directory listings).

#include <string>
#include <string_view>
#include <vector>

namespace support {

/// The bytes of the named file; "" when it cannot be read.
std::string readFile(const std::string& path);

/// Writes bytes as the whole named file (created or emptied); false when that fails.
bool writeFile(const std::string& path, std::string_view bytes);

/// Makes a named pipe (mode 0644); false with errno set when that fails.
bool makeFifo(const std::string& path);

/// True when the tests run as root, whom permission bits do not bind.
bool isRoot();

/// Gives the file to another owner (root only); false when that fails.
bool changeOwner(const std::string& path, unsigned user, unsigned group);

/// The names (not paths) of the entries of directory whose extension is extension
/// (".pld"), compared ignoring case, in sorted order; empty when it cannot be read.
std::vector<std::string> filesWithExtension(const std::string& directory, std::string_view extension);

/// An anonymous file in memory holding bytes, opened by the name path() gives while the
/// object lives (for inputs that should touch no disk, as in the fuzz targets).
class MemoryFile {
 public:
  explicit MemoryFile(std::string_view bytes);
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  /// True when the file was made and holds every byte.
  bool ok() const { return ok_; }
  /// A name under which the file opens.
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  bool ok_ = false;
  std::string path_;
};

}  // namespace support

#pragma once
// Test support: scratch directories that go when the test is done, and the working
// directory changed for a while.

#include <string>
#include <string_view>

namespace support {

/// A fresh directory under TMPDIR (else /tmp), named prefix + six random characters.
/// It lasts until the test process ends, when it is removed with what it holds (only by
/// the process that made it, and only while the name still holds that directory); a
/// caller may remove it earlier with removeScratchDirectory. Aborts when none can be made.
std::string scratchDirectory(std::string_view prefix = "ardgal");

/// Removes a directory scratchDirectory made, with what it holds, now.
void removeScratchDirectory(const std::string& path);

/// A scratch directory that survives no exit of this process, also through _exit, a
/// signal or a timeout: a small keeper process makes it, waits until this process is gone
/// and removes it. For the fuzz targets, which end that way. "" when the keeper cannot
/// start (the caller then falls back on scratchDirectory).
std::string keptScratchDirectory(std::string_view prefix);

/// A scratch directory of one test: made when the object is, removed with what it holds
/// when the object goes.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(std::string_view prefix = "ardgal") : path_(scratchDirectory(prefix)) {}
  ~ScratchDirectory() { removeScratchDirectory(path_); }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  /// The directory.
  const std::string& path() const { return path_; }
  /// The path of name inside it.
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

/// Makes directory the working directory while the object lives, then goes back.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::string& directory);
  ~CurrentDirectory();
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

 private:
  std::string previous_;
};

}  // namespace support

#pragma once
// Test support: what a test may change in its own process to make writes fail (the file
// size limit, the action of SIGXFSZ, the mount namespace, the working directory), and a
// guard that puts all of it back for the tests after it.

#include <memory>
#include <string>

namespace support {

/// The process state a test may change, as text: two equal texts are the same state.
std::string processState();

/// Saves the process state when made and puts it back when destroyed: the file size
/// limit, the action of SIGXFSZ, the working directory and the mount namespace (joining
/// the old one again leaves the test's mounts behind, in a namespace nobody uses).
class ProcessStateGuard {
 public:
  ProcessStateGuard();
  ~ProcessStateGuard();
  ProcessStateGuard(const ProcessStateGuard&) = delete;
  ProcessStateGuard& operator=(const ProcessStateGuard&) = delete;

  /// Moves the process into a mount namespace of its own whose mounts are private, so
  /// that mounts made next stay inside it; false where the system does not allow it.
  bool privateMounts();
  /// Mounts a tmpfs of the given size ("16k") on directory (after privateMounts()).
  bool mountTmpfs(const std::string& directory, const std::string& size);
  /// Makes directory a read-only bind mount of itself (after privateMounts()); binds root too.
  bool bindReadOnly(const std::string& directory);
  /// Unmounts what is mounted on directory.
  void unmount(const std::string& directory);
  /// Limits the size of files this process writes to bytes, with SIGXFSZ ignored, so that
  /// a write past the limit fails instead of ending the process.
  void limitFileSize(unsigned long bytes);
  /// Puts back the file size limit and the action of SIGXFSZ as they were when the guard was made.
  void restoreFileSizeLimit();

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

/// Saves an environment variable (or that it is unset) when made and puts it back when destroyed.
class EnvironmentGuard {
 public:
  explicit EnvironmentGuard(std::string name);
  ~EnvironmentGuard();
  EnvironmentGuard(const EnvironmentGuard&) = delete;
  EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

 private:
  std::string name_;
  bool wasSet_ = false;
  std::string value_;
};

}  // namespace support

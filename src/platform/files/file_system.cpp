// Plain operations on names in the file system: status, exclusive creation, removal,
// renaming, permission bits and the running program's path.

#include "platform/files/file_system.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/directory_listing.h"
#include "platform/files/file.h"

namespace platform {
namespace {

// st is taken by reference, so it is read only after the stat call in the same argument list has
// filled it, whatever order the arguments are evaluated in. A failed call gives the default
// status, with exists false.
FileStatus statusFrom(int result, const struct stat& st) {
  FileStatus status;
  if (result != 0) return status;
  status.exists = true;
  status.regular = S_ISREG(st.st_mode);
  // The mask drops the file type bits: 0100640 becomes 0640.
  status.mode = st.st_mode & 07777;
  return status;
}

}  // namespace

FileStatus fileStatus(std::string_view name) {
  struct stat st {};
  return statusFrom(::stat(std::string(name).c_str(), &st), st);
}

FileStatus linkStatus(std::string_view name) {
  struct stat st {};
  return statusFrom(::lstat(std::string(name).c_str(), &st), st);
}

bool createNewFile(std::string_view name) {
  // O_EXCL makes the check and the creation one step, so of two processes racing for a name only
  // one succeeds.
  const int fd = ::open(std::string(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  ::close(fd);
  // Told only after the system call succeeded, so that a listing kept by a DirectoryListingScope
  // matches the disk.
  listing::added(name);
  return true;
}

bool createEmptyTemporaryBeside(std::string_view target, unsigned mode, std::string* path) {
  const int fd = createTemporaryBeside(target, mode, path);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool removeFile(std::string_view name) {
  if (::unlink(std::string(name).c_str()) != 0) return false;
  listing::removed(name);
  return true;
}

bool renameFile(std::string_view from, std::string_view to) {
  if (::rename(std::string(from).c_str(), std::string(to).c_str()) != 0) return false;
  listing::removed(from);
  listing::added(to);
  return true;
}

bool renameUnflushed(std::string_view from, std::string_view to) {
  const std::string source(from), target(to);
  // The exchange needs both names to exist; when the target is new it fails and the plain rename
  // at the end does the work.
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    struct stat st {};
    // After the swap, source names what target held before. lstat does not follow a symbolic link,
    // so a link counts as not regular and is swapped back too.
    if (::lstat(source.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      ::unlink(source.c_str());
      listing::removed(from);
      listing::added(to);
      return true;
    }
    // Something other than a regular file held the name (a directory made meanwhile): it
    // goes back, and the plain rename below fails as it would have.
    ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE);
  }
  return renameFile(from, to);
}

std::string outputFileProblem(std::string_view name) {
  std::string target;
  if (!followLinks(std::string(name), &target)) return std::strerror(errno);
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    return S_ISREG(st.st_mode) ? "" : std::string(kNotARegularFile);
  }
  // Only ENOENT leaves a file that could be created; any other error is the answer itself.
  if (errno != ENOENT) return std::strerror(errno);
  // Nothing of that name: the file is made in its directory, which must be one.
  const size_t slash = target.find_last_of('/');
  if (slash == std::string::npos) return "";
  // For "/a.jed" the slash is at 0 and substr would give an empty name, so the root is named
  // outright; "out/a.jed" gives "out".
  const std::string directory = slash == 0 ? "/" : target.substr(0, slash);
  if (::stat(directory.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? "" : directory + " is not a directory";
  if (errno == ENOENT) return "the directory " + directory + " does not exist";
  if (errno == ENOTDIR) return directory + " is not a directory";
  return std::strerror(errno);
}

void failWritesPastFileSizeLimit() {
  struct sigaction ignore {};
  // The setting holds for the whole process, and programs it executes inherit an ignored signal.
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

bool setPermissions(std::string_view name, unsigned mode) {
  return ::chmod(std::string(name).c_str(), static_cast<mode_t>(mode)) == 0;
}

std::string programPath() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "";
  // readlink writes no terminating zero, so the length comes from its result.
  return std::string(buffer, static_cast<size_t>(n));
}

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace platform

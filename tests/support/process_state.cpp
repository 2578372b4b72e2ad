// Test support: the process state a test may change, and its guard.

#include "support/process_state.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace support {

// Captures, changes and restores process-wide settings that decide whether writes succeed.
// processState renders them as text for comparison, while ProcessStateGuard copies them at
// construction, offers calls that alter them and puts the copies back in its destructor.
// EnvironmentGuard does the same for one variable. Because the settings belong to the whole
// process, overlapping guards must end in reverse order of creation.
std::string processState() {
  struct rlimit fileSize {};
  ::getrlimit(RLIMIT_FSIZE, &fileSize);
  struct sigaction xfsz {};
  ::sigaction(SIGXFSZ, nullptr, &xfsz);
  // The inode number of this entry identifies the mount namespace, so the text changes when the
  // process moves to another.
  struct stat mountNamespace {};
  ::stat("/proc/self/ns/mnt", &mountNamespace);
  std::error_code ignored;
  std::ostringstream out;
  out << "file size limit " << fileSize.rlim_cur << "/" << fileSize.rlim_max << ", SIGXFSZ "
      << (xfsz.sa_handler == SIG_IGN ? "ignored" : xfsz.sa_handler == SIG_DFL ? "default" : "caught")
      << ", mount namespace " << mountNamespace.st_ino << ", directory "
      << std::filesystem::current_path(ignored);
  return out.str();
}

struct ProcessStateGuard::Saved {
  struct rlimit fileSize {};
  struct sigaction xfsz {};
  // An open descriptor keeps the old namespace reachable for setns; -1 means it could not be
  // opened.
  int mountNamespace = -1;
  std::filesystem::path directory;
};

ProcessStateGuard::ProcessStateGuard() : saved_(std::make_unique<Saved>()) {
  ::getrlimit(RLIMIT_FSIZE, &saved_->fileSize);
  ::sigaction(SIGXFSZ, nullptr, &saved_->xfsz);
  saved_->mountNamespace = ::open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
  std::error_code ignored;
  saved_->directory = std::filesystem::current_path(ignored);
}

ProcessStateGuard::~ProcessStateGuard() {
  struct stat now {}, before {};
  // Differing inodes show that the process has moved; otherwise setns, which needs privileges, is
  // not called.
  if (saved_->mountNamespace >= 0 && ::stat("/proc/self/ns/mnt", &now) == 0 &&
      ::fstat(saved_->mountNamespace, &before) == 0 && now.st_ino != before.st_ino) {
    // Joining a mount namespace also moves to its root directory.
    ::setns(saved_->mountNamespace, CLONE_NEWNS);
  }
  if (saved_->mountNamespace >= 0) ::close(saved_->mountNamespace);
  restoreFileSizeLimit();
  std::error_code ignored;
  // This must follow setns, which would otherwise undo it.
  std::filesystem::current_path(saved_->directory, ignored);
}

bool ProcessStateGuard::privateMounts() {
  // The new namespace inherits shared propagation, so without the recursive MS_PRIVATE step later
  // mounts could spread back to the old one.
  return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool ProcessStateGuard::mountTmpfs(const std::string& directory, const std::string& size) {
  return ::mount("tmpfs", directory.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
}

bool ProcessStateGuard::bindReadOnly(const std::string& directory) {
  // Two calls are needed because the first bind does not apply MS_RDONLY; the remount does.
  return ::mount(directory.c_str(), directory.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
         ::mount(nullptr, directory.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

void ProcessStateGuard::unmount(const std::string& directory) { ::umount(directory.c_str()); }

// The signal is ignored before the limit drops, leaving no moment in which a write could end the
// process.
void ProcessStateGuard::limitFileSize(unsigned long bytes) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
  struct rlimit limited {};
  ::getrlimit(RLIMIT_FSIZE, &limited);
  // Only the soft limit moves, since an unprivileged process could not raise a lowered hard limit
  // again.
  limited.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &limited);
}

void ProcessStateGuard::restoreFileSizeLimit() {
  ::setrlimit(RLIMIT_FSIZE, &saved_->fileSize);
  ::sigaction(SIGXFSZ, &saved_->xfsz, nullptr);
}

EnvironmentGuard::EnvironmentGuard(std::string name) : name_(std::move(name)) {
  if (const char* value = std::getenv(name_.c_str())) {
    // This tells a variable set to empty text from one that is unset.
    wasSet_ = true;
    value_ = value;
  }
}

EnvironmentGuard::~EnvironmentGuard() {
  if (wasSet_)
    ::setenv(name_.c_str(), value_.c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

}  // namespace support

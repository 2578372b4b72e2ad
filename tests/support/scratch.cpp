// Test support: scratch directories removed when done, the keeper of the fuzz targets'
// directory, and the working directory changed for a while.

#include "support/scratch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace support {
namespace {

// The scratch directories this test process made, removed when it ends. Only the
// process that made them removes them (a child of a test that ends through exit() must
// not take its parent's files away), and only while the name still holds the directory
// it made (once removed, the name is free for another process).
class ScratchDirectories {
 public:
  ~ScratchDirectories() {
    if (::getpid() != owner_) return;
    for (const Made& made : made_) {
      if (stillOurs(made)) {
        std::error_code ignored;
        std::filesystem::remove_all(made.path, ignored);
      }
    }
  }
  void add(const std::string& path) {
    struct stat made {};
    if (::lstat(path.c_str(), &made) == 0) made_.push_back({path, made.st_dev, made.st_ino});
  }
  void remove(const std::string& path) {
    for (const Made& made : made_) {
      if (made.path == path && stillOurs(made)) {
        std::error_code ignored;
        std::filesystem::remove_all(made.path, ignored);
      }
    }
    std::erase_if(made_, [&](const Made& made) { return made.path == path; });
  }

 private:
  struct Made {
    std::string path;
    dev_t device;
    ino_t inode;
  };
  static bool stillOurs(const Made& made) {
    struct stat now {};
    return ::lstat(made.path.c_str(), &now) == 0 && now.st_dev == made.device && now.st_ino == made.inode;
  }
  pid_t owner_ = ::getpid();
  std::vector<Made> made_;
};

ScratchDirectories& scratchDirectories() {
  static ScratchDirectories directories;
  return directories;
}

std::string scratchPattern(std::string_view prefix) {
  const char* base = std::getenv("TMPDIR");
  return std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + std::string(prefix) + "XXXXXX";
}

}  // namespace

std::string scratchDirectory(std::string_view prefix) {
  std::string pattern = scratchPattern(prefix);
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  scratchDirectories().add(pattern);
  return pattern;
}

void removeScratchDirectory(const std::string& path) { scratchDirectories().remove(path); }

// The keeper leaves the session and ignores the terminal's signals, so that Ctrl-C or a
// killed process group cannot end it first; it learns that this process is gone when the
// pipe this process holds open for its whole life reads end of file.
std::string keptScratchDirectory(std::string_view prefix) {
  std::string pattern = scratchPattern(prefix);
  int life[2];    // held open by this process for its whole life
  int answer[2];  // the directory's name, from the keeper
  if (::pipe2(life, O_CLOEXEC) != 0) return "";
  if (::pipe2(answer, O_CLOEXEC) != 0) {
    ::close(life[0]);
    ::close(life[1]);
    return "";
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(life[1]);
    ::close(answer[0]);
    ::setsid();
    for (int sig : {SIGINT, SIGHUP, SIGQUIT, SIGPIPE}) std::signal(sig, SIG_IGN);
    // The caller's output stays the caller's: whoever reads it sees its end at once.
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
      if (null > 2) ::close(null);
    }
    if (::mkdtemp(pattern.data()) == nullptr) ::_exit(1);
    const bool told = ::write(answer[1], pattern.data(), pattern.size()) == static_cast<ssize_t>(pattern.size());
    ::close(answer[1]);
    if (told) {
      char byte = 0;
      for (;;) {
        const ssize_t n = ::read(life[0], &byte, 1);
        if (n == 0 || (n < 0 && errno != EINTR)) break;
      }
    }
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
    ::_exit(0);
  }
  ::close(life[0]);
  ::close(answer[1]);
  std::string name;
  if (pid > 0) {
    char buffer[512];
    for (;;) {
      const ssize_t n = ::read(answer[0], buffer, sizeof buffer);
      if (n > 0) {
        name.append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        break;
      }
    }
  }
  ::close(answer[0]);
  if (name.empty()) ::close(life[1]);
  return name;  // life[1] stays open, unseen by programs this process starts
}

CurrentDirectory::CurrentDirectory(const std::string& directory) {
  std::error_code ec;
  previous_ = std::filesystem::current_path(ec).string();
  std::filesystem::current_path(directory, ec);
  if (ec) std::abort();
}

CurrentDirectory::~CurrentDirectory() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

}  // namespace support

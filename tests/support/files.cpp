// Test support: whole files, pipes, owners, directory listings and files in memory.

#include "support/files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace support {

// Reads and writes whole files through binary streams, wraps a few POSIX calls as true-or-false
// results, and lists a directory by name ending. The free functions keep no state between calls.
// MemoryFile does: it owns a descriptor from construction to destruction, and its path is of use
// only in between.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so a late write error reaches the stream state before
  // the result is read.
  out.close();
  return !out.fail();
}

bool makeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0644) == 0; }

bool isRoot() { return ::geteuid() == 0; }

bool changeOwner(const std::string& path, unsigned user, unsigned group) {
  return ::chown(path.c_str(), static_cast<uid_t>(user), static_cast<gid_t>(group)) == 0;
}

std::vector<std::string> filesWithExtension(const std::string& directory, std::string_view extension) {
  auto lower = [](std::string s) {
    // tolower is defined only for unsigned char values and EOF, so a negative char must be
    // converted first.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const std::string wanted = lower(std::string(extension));
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // With ".pld", "A.PLD" matches by its last four characters, while a file named just ".pld" is
    // too short to count.
    if (name.size() > wanted.size() && lower(name.substr(name.size() - wanted.size())) == wanted)
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

MemoryFile::MemoryFile(std::string_view bytes) {
  fd_ = ::memfd_create("ardgal_test", MFD_CLOEXEC);
  if (fd_ < 0) return;
  path_ = "/proc/self/fd/" + std::to_string(fd_);
  size_t done = 0;
  // write may take fewer bytes than asked, so each round continues at done. An early return leaves
  // ok_ false, and the destructor still closes fd_.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
  ok_ = true;
}

MemoryFile::~MemoryFile() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace support

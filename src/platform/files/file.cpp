// Files in text and binary mode, file names resolved as the program expects, safe replacement.

#include "platform/files/file.h"

#include "platform/files/directory.h"
#include "platform/files/directory_listing.h"
#include "platform/files/file_system.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace platform {
namespace {

// Finds an entry of directory dir named like component: exact first, else ignoring case.
std::string matchComponent(const std::string& dir, const std::string& component) {
  const std::string probe = (dir.empty() ? std::string() : dir + "/") + component;
  struct stat st {};
  if (::lstat(probe.c_str(), &st) == 0) return component;
  std::vector<std::string> candidates;
  const bool listed = listing::forEachEntry(dir, [&](const listing::Entry& e) {
    // A temporary left by a killed save is never the file a name means.
    if (::strcasecmp(e.name.c_str(), component.c_str()) == 0 && !isLeftoverTemporary(e.name))
      candidates.push_back(e.name);
  });
  if (!listed) return component;
  if (!candidates.empty()) {
    // Several names that differ only in case: take the first in sorted order so the
    // choice does not depend on the directory's order.
    return *std::min_element(candidates.begin(), candidates.end());
  }
  // The eight-plus-three alias that the directory listing shows for a long name.
  std::string real = fileWithShortName(dir, component);
  return real.empty() ? component : real;
}

// A seed for the names of temporaries, different in every process: from the system's
// random source (one call; std::random_device probes the processor for its own source
// first, which costs more in a virtual machine than the rest of a compile), else from the
// process number and the clock.
uint64_t randomSeed() {
  uint64_t seed = 0;
  if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof seed)) return seed;
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return (static_cast<uint64_t>(::getpid()) << 32) ^ static_cast<uint64_t>(now.tv_nsec) ^
         (static_cast<uint64_t>(now.tv_sec) << 20);
}

}  // namespace

bool isLeftoverTemporary(std::string_view fileName) {
  if (fileName.substr(0, kTemporaryPrefix.size()) == kTemporaryPrefix) return true;
  // Earlier versions saved through NAME.~sv.
  constexpr std::string_view kOldSuffix = ".~sv";
  return fileName.size() > kOldSuffix.size() &&
         ::strncasecmp(fileName.data() + fileName.size() - kOldSuffix.size(), kOldSuffix.data(), kOldSuffix.size()) ==
             0;
}

int createTemporaryBeside(std::string_view target, unsigned mode, std::string* path) {
  const std::string name(target);
  const size_t slash = name.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // mkstemp fixes the mode to 0600; the target's own bits are wanted, so the name is
  // drawn here and created exclusively, trying again on a clash.
  static thread_local std::mt19937_64 random{randomSeed()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = dir + std::string(kTemporaryPrefix) + base + "-";
    for (int i = 0; i < 6; ++i) candidate += kLetters[random() % (sizeof kLetters - 1)];
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      listing::added(candidate);
      *path = std::move(candidate);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

std::string resolveFileName(std::string_view name) {
  std::string input(name);
  if (input.empty()) return input;
  // Most names exist as they are given: one look at the whole name settles them. The
  // result is the name the walk below would give, repeated slashes made one.
  std::string plain;
  plain.reserve(input.size());
  for (char c : input) {
    if (c != '/' || plain.empty() || plain.back() != '/') plain += c;
  }
  struct stat whole {};
  if (::lstat(plain.c_str(), &whole) == 0) return plain;
  std::string result;
  size_t pos = 0;
  if (input[0] == '/') {
    result = "/";
    pos = 1;
  }
  while (pos <= input.size()) {
    size_t slash = input.find('/', pos);
    if (slash == std::string::npos) slash = input.size();
    std::string component = input.substr(pos, slash - pos);
    if (!component.empty()) {
      std::string dir = result;
      if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
      if (component != "." && component != "..") component = matchComponent(dir, component);
      if (!result.empty() && result.back() != '/') result += '/';
      result += component;
    }
    if (slash == input.size()) break;
    pos = slash + 1;
  }
  if (!input.empty() && input.back() == '/' && (result.empty() || result.back() != '/')) result += '/';
  return result;
}

bool fileReadable(std::string_view name) {
  const std::string path = resolveFileName(name);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::access(path.c_str(), R_OK) == 0;
}

std::string inputFileProblem(std::string_view name) {
  const std::string path = resolveFileName(name);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  if (!S_ISREG(st.st_mode)) return std::string(kNotARegularFile);
  if (::access(path.c_str(), R_OK) != 0) return std::strerror(errno);
  return {};
}

bool sameFile(std::string_view a, std::string_view b) {
  struct stat sa {}, sb {};
  return ::stat(resolveFileName(a).c_str(), &sa) == 0 && ::stat(resolveFileName(b).c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string fileIdentity(std::string_view name) {
  struct stat st {};
  if (::stat(resolveFileName(name).c_str(), &st) != 0) return "";
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// Writes all bytes to fd; false (errno set) when a write fails.
bool writeAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool followLinks(const std::string& path, std::string* target) {
  std::string current = path;
  // The same bound the system puts on the links of one path.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *target = std::move(current);
      return true;
    }
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
    if (n < 0) return false;
    link.resize(static_cast<size_t>(n));
    if (!link.empty() && link.front() != '/') {
      const size_t slash = current.find_last_of('/');
      if (slash != std::string::npos) link = current.substr(0, slash + 1) + link;
    }
    current = std::move(link);
  }
  errno = ELOOP;
  return false;
}

namespace {

// errno value when the user may not replace the existing file st, or 0.
int replaceRefusal(const std::string& path, const struct stat& st, ReplaceCheck check) {
  switch (check) {
    case ReplaceCheck::None:
      return 0;
    case ReplaceCheck::Access:
      return ::access(path.c_str(), W_OK) == 0 ? 0 : errno;
    case ReplaceCheck::OwnerWritable:
      // Root passes every access() check, so the mode bits decide. A file of another user
      // would become this user's file by the rename, and lose its links: refused.
      return st.st_uid == ::geteuid() && (st.st_mode & S_IWUSR) != 0 ? 0 : EACCES;
  }
  return 0;
}

}  // namespace

bool beginReplace(std::string_view name, ReplaceCheck check, PendingReplace& pending, std::string* error,
                  ReplaceFlush flush, ReplaceTarget kind) {
  pending = PendingReplace{};
  pending.flush = flush;
  std::string target = resolveFileName(name);
  auto fail = [&](const std::string& what) {
    if (error != nullptr) *error = what + ": " + std::strerror(errno);
    return false;
  };
  // A symbolic link stays a link: the file it leads to is the one replaced, or created.
  if (!followLinks(target, &target)) return fail("Can't write " + std::string(name));
  struct stat st {};
  const bool existed = ::stat(target.c_str(), &st) == 0;
  if (existed && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return fail("Can't write " + target);
  }
  if (existed) {
    if (const int refusal = replaceRefusal(target, st, check)) {
      errno = refusal;
      return fail("Can't write " + target);
    }
  }
  pending.target = target;
  pending.existed = existed;
  if (existed && !S_ISREG(st.st_mode) && kind == ReplaceTarget::RegularFile) {
    errno = EINVAL;
    if (error != nullptr) *error = "Can't write " + target + ": " + std::string(kNotARegularFile);
    return false;
  }
  if (existed && !S_ISREG(st.st_mode)) {
    // A device or a pipe cannot be renamed over without destroying it: write into it.
    pending.fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (pending.fd < 0) return fail("Can't write " + target);
    pending.inPlace = true;
    return true;
  }
  // A new file gets 0666 less the umask, as any created file does.
  pending.mode = existed ? (st.st_mode & 07777) : 0666;
  pending.fd = createTemporaryBeside(target, pending.mode, &pending.temp);
  if (pending.fd < 0) return fail("Can't create a temporary file beside " + target);
  return true;
}

void abandonReplace(PendingReplace& pending) {
  if (pending.fd >= 0) ::close(pending.fd);
  if (!pending.inPlace && !pending.temp.empty() && ::unlink(pending.temp.c_str()) == 0) listing::removed(pending.temp);
  pending = PendingReplace{};
}

bool finishReplace(PendingReplace& pending, std::string_view bytes, std::string* error) {
  auto fail = [&](const std::string& what) {
    const int saved = errno;
    if (error != nullptr) *error = what + ": " + std::strerror(saved);
    abandonReplace(pending);
    errno = saved;
    return false;
  };
  if (pending.fd < 0) {
    errno = EBADF;
    return fail("Can't write " + pending.target);
  }
  if (!writeAll(pending.fd, bytes)) return fail("Can't write " + pending.target);
  if (pending.inPlace) {
    const int fd = pending.fd;
    pending.fd = -1;
    if (::close(fd) != 0) return fail("Can't write " + pending.target);
    pending = PendingReplace{};
    return true;
  }
  if (pending.flush == ReplaceFlush::ToDisk && ::fsync(pending.fd) != 0 && errno != EINVAL && errno != EROFS)
    return fail("Can't write " + pending.target);
  const int fd = pending.fd;
  pending.fd = -1;
  if (::close(fd) != 0) return fail("Can't write " + pending.target);
  if (pending.existed) ::chmod(pending.temp.c_str(), pending.mode);
  if (pending.flush == ReplaceFlush::None) {
    if (!renameUnflushed(pending.temp, pending.target)) return fail("Can't replace " + pending.target);
  } else {
    if (::rename(pending.temp.c_str(), pending.target.c_str()) != 0) return fail("Can't replace " + pending.target);
    listing::removed(pending.temp);
    listing::added(pending.target);
  }
  pending = PendingReplace{};
  return true;
}

bool replaceFile(std::string_view name, std::string_view bytes, std::string* error, ReplaceCheck check,
                 ReplaceFlush flush, ReplaceTarget kind) {
  PendingReplace pending;
  return beginReplace(name, check, pending, error, flush, kind) && finishReplace(pending, bytes, error);
}

File::~File() {
  discard();
  closeUnchecked();
}

File::File(File&& other) noexcept { *this = std::move(other); }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    closeUnchecked();
    file_ = other.file_;
    memory_ = other.memory_;
    text_ = other.text_;
    writing_ = other.writing_;
    failed_ = other.failed_;
    readFailed_ = other.readFailed_;
    atEnd_ = other.atEnd_;
    replacing_ = other.replacing_;
    pendingReplace_ = std::move(other.pendingReplace_);
    failAt_ = other.failAt_;
    path_ = std::move(other.path_);
    memoryData_ = std::move(other.memoryData_);
    memoryPos_ = other.memoryPos_;
    pending_ = other.pending_;
    observer_ = std::move(other.observer_);
    other.file_ = nullptr;
    other.memory_ = false;
    other.replacing_ = false;
    other.pendingReplace_ = PendingReplace{};
    other.pending_ = -1;
  }
  return *this;
}

bool File::open(std::string_view name, FileMode mode) { return openExact(resolveFileName(name), mode); }

bool File::openExact(std::string_view name, FileMode mode) {
  closeUnchecked();
  path_ = std::string(name);
  text_ = mode == FileMode::ReadText || mode == FileMode::WriteText;
  writing_ = mode == FileMode::WriteText || mode == FileMode::WriteBinary;
  failed_ = false;
  readFailed_ = false;
  atEnd_ = false;
  pending_ = -1;
  if (path_.empty()) return false;
  if (writing_) {
    // Emptied only when it holds something: ext4 writes out and waits for a file that
    // was cut to nothing when it is closed, which an empty file just made (a temporary)
    // need not pay.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || (S_ISREG(st.st_mode) && st.st_size != 0 && ::ftruncate(fd, 0) != 0)) {
      const int why = errno;
      ::close(fd);
      errno = why;
      return false;
    }
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
      const int why = errno;
      ::close(fd);
      errno = why;
      return false;
    }
    listing::added(path_);
    return true;
  }
  // Opened without waiting, so that a pipe with no writer cannot block; only a regular
  // file is read: a device may never end, a pipe may wait for ever.
  const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int why = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = why;
    return false;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  file_ = ::fdopen(fd, "rb");
  if (file_ == nullptr) {
    const int why = errno;
    ::close(fd);
    errno = why;
  }
  return file_ != nullptr;
}

bool File::openReplacing(std::string_view name, FileMode mode, ReplaceCheck check, ReplaceFlush flush,
                         ReplaceTarget kind) {
  closeUnchecked();
  std::string why;
  PendingReplace pending;
  if (!beginReplace(name, check, pending, &why, flush, kind)) return false;
  openMemory(mode);
  path_ = pending.target;
  pendingReplace_ = std::move(pending);
  replacing_ = true;
  return true;
}

void File::discard() {
  if (!replacing_) return;
  abandonReplace(pendingReplace_);
  replacing_ = false;
  memory_ = false;
  failed_ = true;  // nothing was written
  memoryData_.clear();
}

void File::openMemory(FileMode mode) {
  closeUnchecked();
  memory_ = true;
  text_ = mode == FileMode::ReadText || mode == FileMode::WriteText;
  writing_ = true;
  failed_ = false;
  readFailed_ = false;
  failAt_ = -1;
  atEnd_ = false;
  memoryData_.clear();
  memoryPos_ = 0;
  path_ = "(memory)";
}

void File::openMemoryInput(std::string bytes, FileMode mode, long failAt) {
  closeUnchecked();
  memory_ = true;
  text_ = mode == FileMode::ReadText || mode == FileMode::WriteText;
  writing_ = false;
  failed_ = false;
  readFailed_ = false;
  failAt_ = failAt;
  atEnd_ = false;
  memoryData_ = std::move(bytes);
  memoryPos_ = 0;
  path_ = "(memory)";
}

int File::rawGet() {
  if (pending_ >= 0) {
    const int c = pending_;
    pending_ = -1;
    return c;
  }
  if (readFailed_) return -1;
  if (memory_) {
    if (!writing_ && failAt_ >= 0 && memoryPos_ == static_cast<size_t>(failAt_)) {
      readFailed_ = true;
      return -1;
    }
    if (writing_ || memoryPos_ >= memoryData_.size()) return -1;
    return static_cast<unsigned char>(memoryData_[memoryPos_++]);
  }
  if (file_ == nullptr || writing_) return -1;
  // One File is never read from two threads at once: no lock per byte.
  const int c = ::getc_unlocked(file_);
  if (c != EOF) return c;
  if (std::ferror(file_)) readFailed_ = true;
  return -1;
}

void File::rawUnget(int c) { pending_ = c; }

int File::getc() {
  if (atEnd_) return -1;
  int c = rawGet();
  if (!text_) return c;
  if (c == 26) {
    atEnd_ = true;
    return -1;
  }
  if (c == '\r') {
    const int d = rawGet();
    if (d == '\n') return '\n';
    if (d >= 0) rawUnget(d);
  }
  return c;
}

bool File::rewind() {
  pending_ = -1;
  atEnd_ = false;
  if (memory_) {
    memoryPos_ = 0;
    return true;
  }
  if (file_ == nullptr) return false;
  std::rewind(file_);
  return true;
}

long File::tell() const {
  long pos;
  if (memory_) {
    pos = static_cast<long>(memoryPos_);
  } else {
    if (file_ == nullptr) return -1;
    pos = std::ftell(file_);
  }
  return pending_ >= 0 ? pos - 1 : pos;
}

bool File::seek(long position) {
  pending_ = -1;
  atEnd_ = false;
  if (memory_) {
    if (position < 0 || static_cast<size_t>(position) > memoryData_.size()) return false;
    memoryPos_ = static_cast<size_t>(position);
    return true;
  }
  return file_ != nullptr && std::fseek(file_, position, SEEK_SET) == 0;
}

bool File::rawPut(int c) {
  if (memory_) {
    // A replacement streams its bytes to the temporary once they pass kReplaceSpill, so
    // that a long output (the messages of a large source) is never held whole in memory;
    // the rename at close() still makes it appear at once.
    if (replacing_ && memoryData_.size() >= kReplaceSpill) {
      if (!failed_ && !writeAll(pendingReplace_.fd, memoryData_)) failed_ = true;
      memoryData_.clear();
    }
    memoryData_.push_back(static_cast<char>(c));
    return !failed_ || !replacing_;
  }
  if (file_ == nullptr || !writing_) return false;
  if (std::fputc(c, file_) == EOF) {
    failed_ = true;
    return false;
  }
  return true;
}

bool File::putc(int c) {
  if (!isOpen()) return false;
  if (observer_) {
    const char ch = static_cast<char>(c);
    observer_(std::string_view(&ch, 1));
  }
  if (text_ && c == '\n' && !rawPut('\r')) return false;
  return rawPut(c & 0xFF);
}

bool File::write(std::string_view text) {
  if (!isOpen()) return false;
  if (observer_) observer_(text);
  if (memory_) {
    // The runs between line ends go in whole.
    size_t start = 0;
    for (size_t end = text_ ? text.find('\n') : std::string_view::npos; end != std::string_view::npos;
         end = text.find('\n', start)) {
      memoryData_.append(text.substr(start, end - start));
      memoryData_.append("\r\n");
      start = end + 1;
    }
    memoryData_.append(text.substr(start));
    // As rawPut: a replacement goes on to the temporary past kReplaceSpill bytes.
    if (replacing_ && memoryData_.size() >= kReplaceSpill) {
      if (!failed_ && !writeAll(pendingReplace_.fd, memoryData_)) failed_ = true;
      memoryData_.clear();
    }
    return !failed_ || !replacing_;
  }
  bool ok = true;
  for (char ch : text) {
    if (text_ && ch == '\n') ok = rawPut('\r') && ok;
    ok = rawPut(static_cast<unsigned char>(ch)) && ok;
  }
  return ok;
}

bool File::printf(const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) {
    va_end(copy);
    return false;
  }
  bool ok;
  if (static_cast<size_t>(n) < sizeof small) {
    ok = write(std::string_view(small, static_cast<size_t>(n)));
  } else {
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, copy);
    ok = write(std::string_view(big.data(), static_cast<size_t>(n)));
  }
  va_end(copy);
  return ok;
}

bool File::flush() {
  if (file_ != nullptr && writing_ && std::fflush(file_) != 0) failed_ = true;
  return !failed_;
}

bool File::close() {
  bool ok = !failed_;
  if (replacing_) {
    replacing_ = false;
    std::string why;
    if (ok) {
      ok = finishReplace(pendingReplace_, memoryData_, &why);
    } else {
      abandonReplace(pendingReplace_);
    }
    if (!ok) failed_ = true;
  }
  if (file_ != nullptr) {
    if (std::fclose(file_) != 0) {
      failed_ = true;
      ok = false;
    }
    file_ = nullptr;
  }
  memory_ = false;
  pending_ = -1;
  return ok;
}

}  // namespace platform

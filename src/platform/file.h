#pragma once
// Files as the program uses them: opened by name in text mode (CR before LF
// dropped on reading, LF written as CR LF, byte 26 ends a text file) or byte
// for byte, with names resolved the way DOS finds them whatever their case.

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

enum class FileMode { ReadText, WriteText, ReadBinary, WriteBinary };

/// Resolves a name to the file or directory on disk: each component of the path is
/// taken exactly when it exists, else the one whose name matches ignoring case, else
/// the file whose eight-plus-three alias it is (as the directory listing shows it).
/// A last component that matches nothing is kept as given.
std::string resolveFileName(std::string_view name);

/// True when the name (resolved as above) is an existing file that can be opened for reading.
bool fileReadable(std::string_view name);

/// True when both names (resolved as above) are one existing file, whatever links lead to it.
bool sameFile(std::string_view a, std::string_view b);

/// Prefix of every temporary file the program makes beside a target: a leftover of a
/// killed run is recognisable by it and never taken for a user's file.
constexpr std::string_view kTemporaryPrefix = ".ardgal-tmp-";

/// Creates a new empty file (mode bits given, before the umask) in the directory of
/// target, named kTemporaryPrefix + target's last component + "-" + six random
/// characters, created exclusively so that no other process can hold the same name.
/// Returns the open descriptor (close-on-exec) and the name in path, or -1 with errno set.
int createTemporaryBeside(std::string_view target, unsigned mode, std::string* path);

/// Writes bytes to a new file beside the named one and renames it over the target,
/// keeping the target's permission bits; the target is untouched unless every byte was
/// written and the new file closed without error. On failure error says why.
bool replaceFile(std::string_view name, std::string_view bytes, std::string* error);

/// One open file, or none. Move-only; closes itself when destroyed.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  /// Opens the named file (resolved with resolveFileName); false when that fails.
  /// Writing modes create the file or empty it.
  bool open(std::string_view name, FileMode mode);
  /// Opens the file of exactly this name, never one whose name differs only in case.
  bool openExact(std::string_view name, FileMode mode);
  /// Opens an output file in memory (tests, batch capture); contents() holds what was written.
  void openMemory(FileMode mode = FileMode::WriteText);
  /// Opens an input file in memory holding the given bytes, as if read from disk.
  void openMemoryInput(std::string bytes, FileMode mode = FileMode::ReadText);
  bool isOpen() const { return file_ != nullptr || memory_; }
  /// The name the file was opened with (resolved).
  const std::string& path() const { return path_; }

  /// The next byte, or -1 at the end. Text mode drops CR before LF and ends at byte 26.
  int getc();
  /// Back to the first byte.
  bool rewind();
  /// Position for seek(); valid between reads in both modes.
  long tell() const;
  bool seek(long position);

  /// Writes one byte; in text mode LF is written as CR LF.
  bool putc(int c);
  bool write(std::string_view text);
  bool printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool flush();
  /// Closes the file; true when everything was written and the close succeeded.
  bool close();
  /// True once a write or the close failed.
  bool failed() const { return failed_; }

  /// What a memory file holds, as the bytes a disk file would hold.
  const std::string& contents() const { return memoryData_; }
  /// Receives every text written (before CR LF translation), e.g. to echo messages.
  void setObserver(std::function<void(std::string_view)> observer) { observer_ = std::move(observer); }

 private:
  int rawGet();
  void rawUnget(int c);
  bool rawPut(int c);

  std::FILE* file_ = nullptr;
  bool memory_ = false;
  bool text_ = false;
  bool writing_ = false;
  bool failed_ = false;
  bool atEnd_ = false;  // text mode: byte 26 seen
  std::string path_;
  std::string memoryData_;
  size_t memoryPos_ = 0;
  int pending_ = -1;  // a byte read ahead (text mode CR check)
  std::function<void(std::string_view)> observer_;
};

}  // namespace platform

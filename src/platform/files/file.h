#pragma once
// Files as the program uses them: opened by name in text mode (CR before LF
// dropped on reading, LF written as CR LF, byte 26 ends a text file) or byte
// for byte, with names resolved the way DOS finds them whatever their case.

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

/// Text modes translate line breaks (CR LF on disk) and end at byte 26; binary modes take bytes as they are.
enum class FileMode { ReadText, WriteText, ReadBinary, WriteBinary };

/// Resolves a name to the file or directory on disk: each component of the path is
/// taken exactly when it exists, else the one whose name matches ignoring case, else
/// the file whose eight-plus-three alias it is (as the directory listing shows it).
/// A last component that matches nothing is kept as given.
std::string resolveFileName(std::string_view name);

/// While one lives (one compile, one batch run), resolving a name that does not exist
/// exactly reads its directory at most once: the listing is kept, and the files this
/// process makes, renames and removes through this layer change it. A file another
/// process makes meanwhile is not seen by a name that differs from it in case, so a
/// scope covers work that is short and runs on its own, never a user's whole session.
/// Scopes nest; the listings go when the last one ends.
class DirectoryListingScope {
 public:
  DirectoryListingScope();
  ~DirectoryListingScope();
  DirectoryListingScope(const DirectoryListingScope&) = delete;
  DirectoryListingScope& operator=(const DirectoryListingScope&) = delete;
};

/// True when the name (resolved as above) is an existing file that can be opened for reading.
bool fileReadable(std::string_view name);

/// Why the name (resolved as above) cannot be read as an input file, or "" when it can:
/// it must be a regular file once symbolic links are followed ("Not a regular file" for a
/// device or a pipe, which could block or never end, "Is a directory", or the system's
/// reason such as "No such file or directory" or "Permission denied").
std::string inputFileProblem(std::string_view name);
/// The reason inputFileProblem gives for a name that leads to a device or a pipe.
constexpr std::string_view kNotARegularFile = "Not a regular file";

/// True when both names (resolved as above) are one existing file, whatever links lead to it.
bool sameFile(std::string_view a, std::string_view b);
/// The identity of the existing file the name (resolved as above, links followed) leads
/// to, as text: two names give the same text exactly when sameFile holds. "" when the name
/// leads to nothing.
std::string fileIdentity(std::string_view name);

/// Prefix of every temporary file the program makes beside a target: a leftover of a
/// killed run is recognisable by it and never taken for a user's file.
constexpr std::string_view kTemporaryPrefix = ".ardgal-tmp-";

/// True for a name (last component only) that a save of this program or of an earlier
/// version leaves behind when it is killed: kTemporaryPrefix... or NAME.~sv. Name
/// resolution and the directory listing never take such a file for a user's file.
bool isLeftoverTemporary(std::string_view fileName);

/// Creates a new empty file (mode bits given, before the umask) in the directory of
/// target, named kTemporaryPrefix + target's last component + "-" + six random
/// characters, created exclusively so that no other process can hold the same name.
/// Returns the open descriptor (close-on-exec) and the name in path, or -1 with errno set.
int createTemporaryBeside(std::string_view target, unsigned mode, std::string* path);

/// Follows symbolic links from path to the name they finally lead to, which need not exist
/// (a dangling link names the file to create). False with errno ELOOP for a loop or a chain
/// too long to follow.
bool followLinks(const std::string& path, std::string* target);

/// Who may replace an existing file.
enum class ReplaceCheck {
  None,          ///< anyone who may write in its directory (the batch compiler's outputs)
  Access,        ///< whoever the system would let open it for writing (access W_OK)
  OwnerWritable  ///< only its owner, and only while the owner's write bit is set: the mode
                 ///< bits decide, also for root, and a file of another user is never
                 ///< handed over to this one by a rename
};

/// Whether a replacement waits for its bytes to reach the disk before the rename.
enum class ReplaceFlush {
  ToDisk,  ///< fsync before the rename: after a crash the name holds the old file or the
           ///< new one, whole (the user's own text, which nothing can make again)
  None     ///< the rename alone: for files a compile makes again from the source (JEDEC,
           ///< document, message, product-term files, the Verilog model); still replaced
           ///< whole, and a reader never sees half of one
};

/// What an existing target of a replacement may be.
enum class ReplaceTarget {
  AnyFile,     ///< a regular file, or a device or a pipe, which is written into in place
  RegularFile  ///< a regular file only: a device or a pipe is refused without being opened,
               ///< so that the caller never waits for a reader
};

/// A replacement begun and not yet finished (see File::openReplacing).
struct PendingReplace {
  int fd = -1;          ///< the temporary file, or the target itself when inPlace
  std::string temp;     ///< name of the temporary file
  std::string target;   ///< the file replaced, links followed
  bool inPlace = false; ///< a device or a pipe: written into, never renamed over
  unsigned mode = 0;    ///< permission bits the new file gets
  bool existed = false;
  ReplaceFlush flush = ReplaceFlush::ToDisk;
};

/// First half of replaceFile: follows links, checks the target and creates the temporary
/// file beside it (or opens a device in place). False, with error saying why, when the
/// target cannot be replaced.
[[nodiscard]] bool beginReplace(std::string_view name, ReplaceCheck check, PendingReplace& pending, std::string* error,
                  ReplaceFlush flush = ReplaceFlush::ToDisk, ReplaceTarget kind = ReplaceTarget::AnyFile);
/// Second half: writes every byte, flushes (unless ReplaceFlush::None), closes and renames the temporary over the
/// target. On any failure the temporary is removed and the target left as it was.
[[nodiscard]] bool finishReplace(PendingReplace& pending, std::string_view bytes, std::string* error);
/// Gives a begun replacement up: the temporary is removed, the target untouched.
void abandonReplace(PendingReplace& pending);

/// Writes bytes to a new file beside the named one and renames it over the target,
/// keeping the target's permission bits; the target is untouched unless every byte was
/// written and the new file closed without error. A symbolic link stays a link: the file
/// it leads to is replaced, or created when it does not exist. On failure error says why.
[[nodiscard]] bool replaceFile(std::string_view name, std::string_view bytes, std::string* error,
                 ReplaceCheck check = ReplaceCheck::None, ReplaceFlush flush = ReplaceFlush::ToDisk,
                 ReplaceTarget kind = ReplaceTarget::AnyFile);

/// One open file, or none. Move-only; closes itself when destroyed.
class File {
 public:
  /// No file.
  File() = default;
  ~File();
  /// Takes other's file; other is left with none.
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  /// Opens the named file (resolved with resolveFileName); false when that fails.
  /// Writing modes create the file or empty it. Reading modes open only a regular file
  /// (links followed): a device, a pipe or a directory is refused without waiting.
  [[nodiscard]] bool open(std::string_view name, FileMode mode);
  /// Bytes a replacing file holds in memory before it writes them on to the temporary.
  static constexpr size_t kReplaceSpill = 1 << 20;
  /// Opens an output file that replaces the named one whole when it is closed: what is
  /// written is kept in memory (beyond kReplaceSpill bytes it goes on to the temporary),
  /// the temporary file beside the target is created now (so that a target that cannot be
  /// written is known at once) and renamed over the target by a close() that wrote every
  /// byte. A failed close, or a file destroyed or discarded without close(), leaves the
  /// target as it was. False (errno set) when the target cannot be replaced.
  [[nodiscard]] bool openReplacing(std::string_view name, FileMode mode, ReplaceCheck check = ReplaceCheck::Access,
                     ReplaceFlush flush = ReplaceFlush::ToDisk, ReplaceTarget kind = ReplaceTarget::AnyFile);
  /// Throws away what was written to a replacing file; the target stays as it was.
  void discard();
  /// Opens the file of exactly this name, never one whose name differs only in case.
  [[nodiscard]] bool openExact(std::string_view name, FileMode mode);
  /// Opens an output file in memory (tests, batch capture); contents() holds what was written.
  void openMemory(FileMode mode = FileMode::WriteText);
  /// Opens an input file in memory holding the given bytes, as if read from disk. With
  /// failAt, reading the byte at that position fails as a disk read error does (tests).
  void openMemoryInput(std::string bytes, FileMode mode = FileMode::ReadText, long failAt = -1);
  /// True while a file (on disk or in memory) is open.
  bool isOpen() const { return file_ != nullptr || memory_; }
  /// The name the file was opened with (resolved).
  const std::string& path() const { return path_; }

  /// The next byte, or -1 at the end or after a read error (readFailed() tells which).
  /// Text mode drops CR before LF and ends at byte 26.
  int getc();
  /// True once a read failed (an I/O error, not the end). The file then reads as ended
  /// until it is opened again, also after rewind() or seek(): its contents are not known.
  bool readFailed() const { return readFailed_; }
  /// Back to the first byte.
  [[nodiscard]] bool rewind();
  /// Position for seek(); valid between reads in both modes.
  long tell() const;
  /// Back to a position tell() gave; false when that fails.
  [[nodiscard]] bool seek(long position);

  /// Writes one byte; in text mode LF is written as CR LF.
  bool putc(int c);
  /// Writes text as putc would; false once a write failed.
  bool write(std::string_view text);
  /// Writes formatted text as write would; false once a write failed.
  bool printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  /// Hands buffered bytes to the system; false when that fails.
  [[nodiscard]] bool flush();
  /// Closes the file; true when everything was written and the close succeeded.
  [[nodiscard]] bool close();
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
  /// Closes a file still open when this File is opened again, moved over or destroyed;
  /// its owner has checked close() wherever the file's contents mattered.
  void closeUnchecked() { static_cast<void>(close()); }

  std::FILE* file_ = nullptr;
  bool memory_ = false;
  bool text_ = false;
  bool writing_ = false;
  bool failed_ = false;
  bool readFailed_ = false;
  bool atEnd_ = false;  // text mode: byte 26 seen
  bool replacing_ = false;
  PendingReplace pendingReplace_;
  long failAt_ = -1;  // memory input: position whose read fails
  std::string path_;
  std::string memoryData_;
  size_t memoryPos_ = 0;
  int pending_ = -1;  // a byte read ahead (text mode CR check)
  std::function<void(std::string_view)> observer_;
};

}  // namespace platform

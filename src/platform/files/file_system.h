#pragma once
// Plain operations on names in the file system, for the callers outside this layer that
// need them: existence and kind, exclusive creation, removal, renaming, permission bits,
// and the path of the running program. Names are taken exactly as given (no case or
// alias resolution: see file.h for that). Failures leave errno set, so that a caller can
// say why with std::strerror(errno).

#include <string>
#include <string_view>

namespace platform {

/// What the file system says of one name.
struct FileStatus {
  bool exists = false;   ///< the name leads to something
  bool regular = false;  ///< a regular file (not a directory, device, pipe or, for linkStatus, link)
  unsigned mode = 0;     ///< its permission bits (07777)
};

/// The file the name leads to, symbolic links followed; exists is false (errno set) when none.
FileStatus fileStatus(std::string_view name);

/// The name itself, a symbolic link not followed; exists is false (errno set) when none.
FileStatus linkStatus(std::string_view name);

/// Creates an empty file of exactly this name (mode 0666 before the umask) only when
/// nothing of that name exists, a dangling link included. False with errno set (EEXIST
/// when the name is taken) otherwise.
[[nodiscard]] bool createNewFile(std::string_view name);

/// Creates an empty file beside target, named as createTemporaryBeside (file.h) names it,
/// and closes it; its name goes to path. False with errno set when it cannot be made.
[[nodiscard]] bool createEmptyTemporaryBeside(std::string_view target, unsigned mode, std::string* path);

/// Removes the name (a link itself, not what it leads to); false with errno set when that fails.
[[nodiscard]] bool removeFile(std::string_view name);

/// Renames from over to in one step; false with errno set when that fails.
[[nodiscard]] bool renameFile(std::string_view from, std::string_view to);

/// Renames from over to in one step, for a file that a compile can make again and that was
/// not flushed: where to exists the two are swapped and the old file, now under from,
/// removed. A reader finds the old file or the new one under to, whole, as with a rename;
/// but ext4 (and others) write a file out and wait for the disk when it is renamed over
/// another, a guard for programs that never flush, which costs more than a whole compile.
/// Where the system cannot swap, a plain rename. False with errno set when that fails.
[[nodiscard]] bool renameUnflushed(std::string_view from, std::string_view to);

/// Why an output file cannot be written under exactly this name, or "" when it can be
/// tried: links followed, the name must lead to a regular file, or to nothing inside an
/// existing directory. Only names are looked at, nothing is opened, so a pipe or a device
/// never makes the caller wait. The reasons: "Is a directory", "Not a regular file" (a
/// device or a pipe), "the directory D does not exist", "D is not a directory", or the
/// system's reason (a loop of links, a directory that may not be searched).
std::string outputFileProblem(std::string_view name);

/// From now on a write past the file size limit (ulimit -f) fails with EFBIG instead of
/// ending the process with SIGXFSZ, so that the program can report it and clean up.
void failWritesPastFileSizeLimit();

/// Sets the permission bits of the named file; false with errno set when that fails.
[[nodiscard]] bool setPermissions(std::string_view name, unsigned mode);

/// The path of the running program's file, or "" when the system does not tell.
std::string programPath();

/// True when the process's standard error is a terminal (messages may show their
/// source line there; a file or a pipe gets the messages alone).
bool standardErrorIsTerminal();

}  // namespace platform

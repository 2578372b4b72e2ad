#pragma once
// Test support: running a program as a child process, alone or many at once.

#include <string>
#include <vector>

namespace support {

/// A file a descriptor of the child is opened on (for writing; created or emptied).
struct Redirect {
  int fd;            ///< 0, 1 or 2
  std::string path;  ///< e.g. "/dev/null", "/dev/full", "stderr3.txt"
};

/// Starts the program args[0] with args (args[0] included) and this process's
/// environment, its descriptors redirected as given; its process id, or -1 when it
/// could not start.
int startProcess(const std::vector<std::string>& args, const std::vector<Redirect>& redirects = {});

/// Waits for a child startProcess started; its exit status, or -1 when it did not exit
/// normally (a signal) or could not be waited for.
int waitProcess(int pid);

/// startProcess then waitProcess: the exit status, -1 when it did not start or exit.
int runProcess(const std::vector<std::string>& args, const std::vector<Redirect>& redirects = {});

/// runProcess for a child whose files may grow to at most bytes (the limit `ulimit -f`
/// sets), with SIGXFSZ at its default action, so a write past the limit ends the child
/// unless the program itself takes the signal: -1 then, as for any other signal. Its
/// standard output goes to /dev/null, its standard error through a pipe (which the limit
/// does not bind) into standardError.
int runProcessWithFileSizeLimit(const std::vector<std::string>& args, unsigned long bytes, std::string* standardError);

}  // namespace support

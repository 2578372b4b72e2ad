// Test support: child processes.

#include "support/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

// Starts children with posix_spawn and reduces their end to one int. The id from startProcess goes
// to waitProcess, and runProcess chains the two, so a failed start passes through as -1 without
// any waiting.
extern char** environ;

namespace support {

int startProcess(const std::vector<std::string>& args, const std::vector<Redirect>& redirects) {
  if (args.empty()) return -1;
  // argv needs writable char pointers, so it points into these copies, which must stay unchanged
  // until the spawn.
  std::vector<std::string> copies(args);
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  bool prepared = true;
  for (const Redirect& r : redirects)
    prepared = prepared &&
               posix_spawn_file_actions_addopen(&actions, r.fd, r.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) == 0;
  pid_t pid = -1;
  const bool started = prepared && posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  return started ? static_cast<int>(pid) : -1;
}

int waitProcess(int pid) {
  // waitpid reads 0 and negative ids as groups or any child, so they stop here.
  if (pid <= 0) return -1;
  int status = 0;
  pid_t done = -1;
  // A signal handler can interrupt the wait, which is then repeated.
  do {
    done = ::waitpid(static_cast<pid_t>(pid), &status, 0);
  } while (done < 0 && errno == EINTR);
  return done == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int runProcess(const std::vector<std::string>& args, const std::vector<Redirect>& redirects) {
  return waitProcess(startProcess(args, redirects));
}

}  // namespace support

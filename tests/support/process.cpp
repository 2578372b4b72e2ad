// Test support: child processes.

#include "support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

// Runs programs as children by two routes that both end in waitProcess. Plain runs use posix_spawn
// with file actions for the redirects; the size-limited run forks by hand so that the child can
// set its own limit before execv, and drains the child's standard error before waiting. Neither
// route searches PATH, so args[0] must be a path.
extern char** environ;

namespace support {

int startProcess(const std::vector<std::string>& args, const std::vector<Redirect>& redirects) {
  if (args.empty()) return -1;
  // The argument vector needs writable pointers; they point into these copies, which must stay
  // unchanged until the spawn.
  std::vector<std::string> copies(args);
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  bool prepared = true;
  // After one failed action the rest are skipped and nothing is spawned, but the actions are still
  // destroyed.
  for (const Redirect& r : redirects)
    prepared = prepared &&
               posix_spawn_file_actions_addopen(&actions, r.fd, r.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) == 0;
  pid_t pid = -1;
  const bool started = prepared && posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  return started ? static_cast<int>(pid) : -1;
}

int waitProcess(int pid) {
  // Lets a failed start pass through as -1; waitpid itself would take 0 or -1 as a wait for other
  // children.
  if (pid <= 0) return -1;
  int status = 0;
  pid_t done = -1;
  do {
    done = ::waitpid(static_cast<pid_t>(pid), &status, 0);
  } while (done < 0 && errno == EINTR);
  return done == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int runProcess(const std::vector<std::string>& args, const std::vector<Redirect>& redirects) {
  return waitProcess(startProcess(args, redirects));
}

int runProcessWithFileSizeLimit(const std::vector<std::string>& args, unsigned long bytes, std::string* standardError) {
  standardError->clear();
  if (args.empty()) return -1;
  // Built before the fork, since allocating memory in the child may not be safe.
  std::vector<std::string> copies(args);
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pipeEnds[2];
  // Close-on-exec drops both pipe ends at execv; the copy dup2 makes on descriptor 2 stays open.
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    return -1;
  }
  if (pid == 0) {
    // The child: only calls that are safe after fork, then the program.
    const int null = ::open("/dev/null", O_WRONLY);
    if (null < 0 || ::dup2(null, 1) < 0 || ::dup2(pipeEnds[1], 2) < 0) ::_exit(127);
    const struct rlimit limit {static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
    ::signal(SIGXFSZ, SIG_DFL);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipeEnds[1]);
  char buffer[4096];
  // Reading to end of file before waiting keeps a child that fills the pipe from blocking for
  // good. The end comes only because the parent's own write end is closed above.
  for (;;) {
    const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
    if (n > 0) {
      standardError->append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(pipeEnds[0]);
  return waitProcess(static_cast<int>(pid));
}

}  // namespace support

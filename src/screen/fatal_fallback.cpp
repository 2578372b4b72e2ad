// A stand-in for the terminal layer's fatal-error exit, for programs (tests,
// tools) that use the window library without linking the real terminal. The
// terminal layer's own definition takes precedence wherever it is linked.

#include <cstdio>
#include <cstdlib>

#include "platform/terminal.h"

namespace platform {

[[gnu::weak]] void fatalError(const char* message) {
  std::printf("\nTERMINAL ERROR: %s\n", message);
  std::fflush(stdout);
  std::exit(1);
}

}  // namespace platform

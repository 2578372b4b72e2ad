// The program ardgal: the interactive GAL assembler in a terminal.

#include <unistd.h>

#include <climits>
#include <memory>
#include <string>

#include "frontend/compile_state.h"
#include "platform/terminal.h"
#include "screen/screen.h"
#include "shell/shell.h"

namespace {

/// The directory that holds the running program, or empty.
std::string programDirectory() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  std::string directory(path, static_cast<size_t>(length));
  const size_t slash = directory.rfind('/');
  return slash == std::string::npos ? std::string() : directory.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  std::unique_ptr<platform::Terminal> terminal = platform::Terminal::open(&error);
  if (terminal == nullptr) platform::fatalError(error.c_str());

  auto state = std::make_unique<frontend::CompileState>();
  state->dataBaseSearch.dataDirectory = ARDGAL_DATA_DIR;
  state->dataBaseSearch.programDirectory = programDirectory();

  int exitCode = 0;
  {
    screen::Screen screen(terminal->display(), terminal->keyboard());
    shell::Shell shell(screen, *state);
    exitCode = shell.run(argc, argv);
    if (exitCode != 0) platform::fatalError("Can't open the program's windows");
  }
  state.reset();  // flushes and closes the message file of the last compile
  terminal->restore();
  return exitCode;
}

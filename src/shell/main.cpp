// The program ardgal: the interactive GAL assembler in a terminal.

#include <cstdio>
#include <memory>
#include <string>

#include "devicedb/device_database.h"
#include "core/compile_state.h"
#include "platform/terminal/terminal.h"
#include "screen/screen.h"
#include "shell/options.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  // Usage and version are answered before the terminal is taken over, so they work in
  // a pipe and leave the screen as it was.
  const shell::Options options = shell::parseOptions(argc, argv);
  if (options.help || options.version) {
    const char* text = options.help ? shell::kUsageText : shell::kVersionText;
    const bool written = std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0;
    return written ? 0 : 1;
  }
  std::string error;
  std::unique_ptr<platform::Terminal> terminal = platform::Terminal::open(&error);
  if (terminal == nullptr) platform::fatalError(error.c_str());

  auto state = std::make_unique<core::CompileState>();
  state->dataBaseSearch = devicedb::programDataBaseSearch();

  int exitCode = 0;
  {
    screen::Screen screen(terminal->display(), terminal->keyboard());
    shell::Shell shell(screen, *state);
    exitCode = shell.run(argc, argv);
  }
  if (exitCode != 0) platform::fatalError("Can't open the program's windows");
  state.reset();  // flushes and closes the message file of the last compile
  terminal->restore();
  return exitCode;
}

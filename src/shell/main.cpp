// The program ardgal: the interactive GAL assembler in a terminal.

#include <memory>
#include <string>

#include "devicedb/device_database.h"
#include "core/compile_state.h"
#include "platform/terminal.h"
#include "screen/screen.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  std::string error;
  std::unique_ptr<platform::Terminal> terminal = platform::Terminal::open(&error);
  if (terminal == nullptr) platform::fatalError(error.c_str());

  auto state = std::make_unique<frontend::CompileState>();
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

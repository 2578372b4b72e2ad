// Parsing the program's command-line options.

#include "shell/options.h"

#include <cstring>

namespace shell {

// Printed with fputs, which adds no newline, so the text must end with its own.
const char* const kUsageText =
    "Usage: ardgal [-0 ... -9] [-B] [-F]\n"
    "The interactive assembler for GAL devices, on an 80 x 25 terminal.\n"
    "\n"
    "  -0 ... -9   colour palette of the windows (7 when none is given)\n"
    "  -B          black and white\n"
    "  -F          fast video: accepted; changes nothing on a terminal\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Only the character after \"-\" counts, a later option wins, other arguments\n"
    "are ignored. ardgalc(1) is the same compiler for the command line.\n";

const char* const kVersionText = "ardgal 1.0.0\n";

// Runs twice per session: main reads help and version, then Shell::run parses again for the window
// settings. It keeps no state, so both calls agree.
Options parseOptions(int argc, const char* const* argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    // A lone "-" passes this test; its second character is then the terminator, which matches no
    // option below.
    if (argument == nullptr || argument[0] != '-') continue;
    if (std::strcmp(argument, "--help") == 0) {
      options.help = true;
      continue;
    }
    if (std::strcmp(argument, "--version") == 0) {
      options.version = true;
      continue;
    }
    const char option = argument[1];
    if (option >= '0' && option <= '9') {
      // "-12" gives '1' - '0' = 1; the 2 is never read.
      options.palette = option - '0';
    } else if (option == 'B' || option == 'b') {
      // Flags are only ever set, so a later palette digit does not cancel this.
      options.monochrome = true;
    } else if (option == 'F' || option == 'f') {
      options.fastVideo = true;
    }
  }
  return options;
}

}  // namespace shell

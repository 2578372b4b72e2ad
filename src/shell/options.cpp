#include "shell/options.h"

namespace shell {

Options parseOptions(int argc, const char* const* argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (argument == nullptr || argument[0] != '-') continue;
    const char option = argument[1];
    if (option >= '0' && option <= '9') {
      options.palette = option - '0';
    } else if (option == 'B' || option == 'b') {
      options.monochrome = true;
    } else if (option == 'F' || option == 'f') {
      options.fastVideo = true;
    }
  }
  return options;
}

}  // namespace shell

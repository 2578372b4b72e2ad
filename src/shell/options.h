#pragma once
// The command-line options of the program: palette, black and white, fast video.

namespace shell {

/// What the command line asks for. Only arguments that begin with "-" count, and of
/// those only the second character; a later option wins over an earlier one.
struct Options {
  int palette = 7;          ///< "-0" .. "-9": the palette of all five windows
  bool monochrome = false;  ///< "-B" / "-b": black-and-white attributes
  bool fastVideo = false;   ///< "-F" / "-f": rows copied in one move (video mode 1)
  bool help = false;        ///< "--help": print the usage and end without the screen
  bool version = false;     ///< "--version": print the version and end without the screen
};

/// The text --help prints.
extern const char* const kUsageText;
/// The text --version prints.
extern const char* const kVersionText;

/// Reads the options from argv[1] .. argv[argc - 1]; everything else is ignored. The
/// words --help and --version are taken whole (their second character is no option).
Options parseOptions(int argc, const char* const* argv);

}  // namespace shell
